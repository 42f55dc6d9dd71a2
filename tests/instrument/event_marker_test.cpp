/*
 * Tests the event marker in two halves. The first feeds piston positions to a marker without a
 * converter and compares where marks fall due with boundaries worked out from start distance, dead
 * volume and fraction length. The second connects it to a simulated converter and checks pacing,
 * trigger counting, checksums and the stop at the total distance. Settings go in through
 * UpdateSettings, Start begins a run's schedule, and a pending mark must be taken before the next
 * one can be told apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "instrument/event_marker.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/sim_station.h"
#include "tools/station_sim/station_sim.h"

namespace {

using instrument::EventMarker;

// Feeds a piston run in 0.1 mm steps and notes where marks fell due.
std::vector<double> MarksOverRun(EventMarker& marker, double from, double to, double step = 0.1) {
    std::vector<double> marks;
    // Rounding keeps a quotient just below a whole number from losing the last step. The loop
    // includes both ends, so 0 to 40 mm makes 401 positions.
    const int steps = static_cast<int>(std::lround((to - from) / step));
    for (int i = 0; i <= steps; ++i) {
        const double x = (from * 10 + i * step * 10) / 10.0;  // exact tenths
        marker.CheckMarkDue(x);
        if (marker.IsMarkPending()) {
            marks.push_back(std::round(x * 10) / 10);
            // Taking the mark clears it; otherwise each later step would be noted as a mark as
            // well.
            marker.TakePendingMark(nullptr, nullptr);
        }
    }
    return marks;
}

// The marker has no converter here and keeps a pointer to services, which is declared first so
// that it is destroyed last.
struct MarkerFixture : ::testing::Test {
    SessionTestServices services;
    EventMarker marker{nullptr, &services, services.Source()};
    void SetUp() override {
        services.runHeader.volume_per_mm = 0.25;
        marker.UpdateSettings([](Em1Settings& s) {
            s.start_dist = 10.0;
            s.deadvolume = 0.5;  // 2 mm at 0.25 ml/mm
            s.fraction_distance = 5.0;
            s.num_fractions = 3;
        });
    }
};

TEST_F(MarkerFixture, MarksFallDueAtEachBoundaryByDistance) {
    EXPECT_DOUBLE_EQ(marker.GetDeadVolumeDistance(), 2.0);
    // The first boundary is 10 + 2 = 12 mm and the rest follow every 5 mm. Three fractions need
    // four boundaries, so nothing falls due at 32 or 37 although the run passes both.
    EXPECT_EQ(MarksOverRun(marker, 0.0, 40.0), (std::vector<double>{12.0, 17.0, 22.0, 27.0}));
}

TEST_F(MarkerFixture, MarksByVolumeUseTheSameBoundariesInMillilitres) {
    // 1.25 ml fractions at 0.25 ml/mm are 5 mm of travel.
    marker.UpdateSettings([&](Em1Settings& s) {
        s.fraction_distance = 1.25 / services.runHeader.volume_per_mm;
        s.start_dist = 0.0;
    });
    // The boundaries are 2, 7, 12 and 17 mm. A last mark at 2.01 counts the first as done, which
    // leaves three.
    marker.SetLastMarkPosition(marker.GetDeadVolumeDistance() + 0.01);  // the scan start's own mark
    EXPECT_EQ(MarksOverRun(marker, 0.0, 30.0), (std::vector<double>{7.0, 12.0, 17.0}));
}

// After the run clock starts, the first boundary (start distance + dead
// volume) is marked too, also when both are 0: the first fraction's mark is
// where the saved file begins.
TEST_F(MarkerFixture, StartMarksEveryBoundaryFromTheFirst) {
    struct Case {
        double startDist, deadVolume;  // mm, ml (0.25 ml/mm)
        std::vector<double> marks;
    } cases[] = {
        {0.0, 0.0, {0.0, 5.0, 10.0, 15.0}},
        {0.0, 0.5, {2.0, 7.0, 12.0, 17.0}},
        {10.0, 0.0, {10.0, 15.0, 20.0, 25.0}},
        {10.0, 0.5, {12.0, 17.0, 22.0, 27.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.startDist << " dead " << c.deadVolume);
        marker.UpdateSettings([&](Em1Settings& s) {
            s.start_dist = c.startDist;
            s.deadvolume = c.deadVolume;
        });
        // Start has to clear this. A last mark at 100 mm lies beyond all the boundaries of the run
        // and would suppress them.
        marker.SetLastMarkPosition(100.0);  // an earlier run's last mark
        marker.Start();
        // The clock starts one dead volume before zero, at -2 mm for 0.5 ml.
        EXPECT_EQ(marker.GetPosition(), -marker.GetDeadVolumeDistance());
        EXPECT_EQ(MarksOverRun(marker, 0.0, 40.0), c.marks);
    }
}

TEST_F(MarkerFixture, JumpOverBoundariesGivesOneMarkAndSkipsThem) {
    marker.CheckMarkDue(11.0);
    EXPECT_FALSE(marker.IsMarkPending());
    // The step from 11 to 23 passes 12, 17 and 22 but leaves a single pending mark. Only 27 is
    // still to come.
    marker.CheckMarkDue(23.0);
    EXPECT_TRUE(marker.TakePendingMark(nullptr, nullptr));
    EXPECT_EQ(MarksOverRun(marker, 23.0, 30.0), (std::vector<double>{27.0}));
}

TEST_F(MarkerFixture, NothingWhileMeniscusSearchOrWithoutAutomaticMarks) {
    services.meniscusSearching = true;
    EXPECT_TRUE(MarksOverRun(marker, 0.0, 40.0).empty());
    EXPECT_EQ(marker.GetPosition(), 0.0) << "the clock position is not fed either";
    services.meniscusSearching = false;
    services.autoSendEventMarks = false;
    EXPECT_TRUE(MarksOverRun(marker, 0.0, 40.0).empty());
    // Without automatic marks the position is still followed, unlike during a meniscus search.
    EXPECT_NEAR(marker.GetPosition(), 40.0, 1e-6);
    marker.AdvanceFraction();  // FRAC ADV works regardless
    EXPECT_TRUE(marker.IsMarkPending());
    marker.Stop();
    EXPECT_FALSE(marker.IsMarkPending());
}

// A meniscus search that gave up at 23.25 mm: no marks while it ran, then
// the first boundary where it gave up and whole fractions after it, not the
// boundaries counted from the start distance; the next run counts from its
// start again.
TEST_F(MarkerFixture, ARestartedScheduleCountsWholeFractionsFromItsPosition) {
    marker.Start();
    services.meniscusSearching = true;
    EXPECT_TRUE(MarksOverRun(marker, 0.0, 23.2).empty());
    services.meniscusSearching = false;
    marker.RestartScheduleAt(23.25);
    // The boundaries are 23.25, 28.25, 33.25 and 38.25. Positions come in tenths, so each mark
    // shows at the next tenth.
    EXPECT_EQ(MarksOverRun(marker, 23.3, 45.0), (std::vector<double>{23.3, 28.3, 33.3, 38.3}));
    marker.Start();
    EXPECT_EQ(MarksOverRun(marker, 0.0, 40.0), (std::vector<double>{12.0, 17.0, 22.0, 27.0}));
}

TEST_F(MarkerFixture, DeadVolumesAndDivisionsByZero) {
    EXPECT_NEAR(marker.GetTotalDeadVolume(290.0), 0.1 + 0.2 + 0.01 * 290.0, 1e-12);
    marker.UpdateSettings([](Em1Settings& s) { s.length_of_tubing = 100.0; });
    // 100 of tubing at 0.01 each adds 1.0 to the fixed 0.3, and 1.3 ml at 0.25 ml/mm is 5.2 mm.
    EXPECT_NEAR(marker.GetTotalDeadVolumeDistance(), (0.3 + 1.0) / 0.25, 1e-12);
    // Without a usable volume per mm, or without a run header, the distances are 0 rather than
    // infinite.
    services.runHeader.volume_per_mm = 0.0;
    EXPECT_EQ(marker.GetDeadVolumeDistance(), 0.0);
    EXPECT_EQ(marker.GetTotalDeadVolumeDistance(), 0.0);
    services.hasRunHeader = false;
    EXPECT_EQ(marker.GetDeadVolumeDistance(), 0.0);
}

TEST(EventMarkerTest, ChecksumCoversThePayloadOnly) {
    // 16 header bytes, 48 payload bytes and the checksum at index 64. The sum is kept to 8 bits
    // and wraps. A block of only 16 bytes has no room for payload or checksum and is refused.
    uint8_t block[16 + 48 + 1] = {};
    block[0] = 0x03;  // 48 payload bytes
    block[5] = 0x77;  // header bytes are not summed
    for (int i = 0; i < 48; ++i) block[16 + i] = static_cast<uint8_t>(i * 7);
    uint8_t sum = 0;
    for (int i = 0; i < 48; ++i) sum = static_cast<uint8_t>(sum + block[16 + i]);
    block[64] = sum;
    EXPECT_TRUE(instrument::IsEm1ChecksumValid(block, sizeof block));
    block[64] ^= 1;
    EXPECT_FALSE(instrument::IsEm1ChecksumValid(block, sizeof block));
    EXPECT_FALSE(instrument::IsEm1ChecksumValid(block, 16));
}

class Za1Test : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        sim = sim_.get();
        services.runHeader.volume_per_mm = 0.5;
    }
    void TearDown() override {
        // The marker owns the link to the simulated port, so it goes before the base class takes
        // the station down.
        marker.reset();
        SimStationTest::TearDown();
    }
    // Gives null when the port can't be opened. The short time-outs keep a read with no answer
    // from holding up a test for long.
    std::unique_ptr<platform::FtdiLink> OpenConverter() {
        auto link = platform::FtdiLink::OpenBySerialNumber(sim->Port(station_sim::SimDevice::Za1).serialNumber);
        if (link) link->SetTimeouts(500, 500);
        return link;
    }

    station_sim::StationSim* sim = nullptr;
    SessionTestServices services;
    std::unique_ptr<EventMarker> marker;
};

TEST_F(Za1Test, ReadsAveragesAndPacesTheConverter) {
    sim->SetZa1Signal(30000, {});
    marker = std::make_unique<EventMarker>(OpenConverter(), &services, services.Source());
    ASSERT_TRUE(marker->HasEm1Converter());
    marker->UpdateSettings([&](Em1Settings& s) {
        s.samples_per_sec = 10;
        s.aufs = 6;  // 1.0 AU full scale
    });
    double reading = 0;
    int trigger = -1, third = -1;
    ASSERT_TRUE(marker->ReadEm1Sample(reading, trigger, third));  // the first starts the clock
    EXPECT_EQ(reading, 30000.0);
    EXPECT_EQ(trigger, 0);
    EXPECT_NEAR(marker->ScaleEm1Reading(reading), 30000.0 / 65535.0, 1e-12);
    // Readings come every 100 ms of the clock; faster requests get nothing.
    int delivered = 0;
    const uint32_t start = platform::TimeMs();
    while (platform::TimeMs() - start < 1000) delivered += marker->ReadEm1Sample(reading, trigger, third);
    // Ten readings are due in 1000 ms at one per 100 ms; the range leaves room for timing at both
    // ends.
    EXPECT_GE(delivered, 8);
    EXPECT_LE(delivered, 11);
    EXPECT_GT(sim->Za1().requests, delivered);
}

TEST_F(Za1Test, TriggerStartsTheScanOnceUntilItFalls) {
    marker = std::make_unique<EventMarker>(OpenConverter(), &services, services.Source());
    marker->UpdateSettings([](Em1Settings& s) { s.samples_per_sec = 50; });
    double reading;
    int trigger, third;
    sim->SetZa1Trigger(40000);
    ASSERT_TRUE(marker->ReadEm1Sample(reading, trigger, third));
    EXPECT_EQ(trigger, 40000);
    EXPECT_EQ(services.startStopCalls, 1);
    EXPECT_EQ(marker->TriggerCount(), 1);
    for (int i = 0; i < 5; ++i) marker->ReadEm1Sample(reading, trigger, third);
    EXPECT_EQ(marker->TriggerCount(), 1) << "a trigger that stays high counts once";
    sim->SetZa1Trigger(10000);
    // This read has to see the low level. Without it the second 40000 would look like the first
    // trigger still held, and the count would stay at 1.
    marker->ReadEm1Sample(reading, trigger, third);
    sim->SetZa1Trigger(40000);
    marker->ReadEm1Sample(reading, trigger, third);
    EXPECT_EQ(marker->TriggerCount(), 2);
}

TEST_F(Za1Test, BadSumsAndAStoppedMarkerDeliverNothing) {
    marker = std::make_unique<EventMarker>(OpenConverter(), &services, services.Source());
    double reading;
    int trigger, third;
    // Spoils one reply only, so the first read fails and the second succeeds.
    sim->CorruptChecks(sim->PortIndex(station_sim::SimDevice::Za1), 1);
    EXPECT_FALSE(marker->ReadEm1Sample(reading, trigger, third));
    EXPECT_TRUE(marker->ReadEm1Sample(reading, trigger, third));
    marker->UpdateSettings([&](Em1Settings& s) {
        s.total_distance = 5.0;
        s.speed = 100.0;  // 5 mm in 50 ms of clock
    });
    marker->Start();
    platform::SleepMs(120);
    // The result doesn't matter: this read is where the marker notices that 120 ms have taken it
    // past 5 mm and stops itself.
    marker->ReadEm1Sample(reading, trigger, third);
    EXPECT_TRUE(marker->IsStopped()) << "the clock passed the total distance";
    EXPECT_FALSE(marker->ReadEm1Sample(reading, trigger, third));
    marker->Stop();  // drains the converter within its short time-outs
}

}  // namespace
