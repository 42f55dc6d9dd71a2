// Sessions against the station simulator: a controller with its detector, a
// plain COM port, test mode on testFile.txt and a ZA-1 converter.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <functional>
#include <memory>

#include "data/data_file_format.h"
#include "data/export_file_format.h"
#include "data/rotor_table.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/text_file.h"
#include "platform/try_lock_for.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/sim_station.h"
#include "tools/station_sim/station_sim.h"

namespace {

using namespace instrument;
using K = CalibrationConstants;
using station_sim::SimDevice;

// Calls read until it gives a sample or maxMs have gone by. Any other result, a bad line included,
// only leads to another try. On a timeout the last such result is returned, so a failed check
// shows why; with maxMs of 0 nothing is read and the result is kNoData.
int ReadUntilSample(const std::function<int(SampleRecord&)>& read, SampleRecord& s, uint32_t maxMs) {
    const uint32_t start = platform::TimeMs();
    int result = AcquisitionSession::kNoData;
    while (platform::TimeMs() - start < maxMs) {
        result = read(s);
        if (result == AcquisitionSession::kSampleOk) break;
        platform::SleepMs(2);
    }
    return result;
}

// Runs a session against simulated ports. The session belongs to the fixture and not to the test
// body, so it is also taken down in the right order when an ASSERT leaves a test early.
class SessionSimTest : public SimStationTest {
protected:
    void SetUp() override {
        // The base class goes first, since the simulator pointer and the folder copied below come
        // from it.
        SimStationTest::SetUp();
        sim = sim_.get();
        folder = folder_;
        // The handler keeps a pointer to this fixture, so it must be removed again before the
        // fixture goes away.
        SetVekWarningHandler([this](const std::string& text) { warnings.push_back(text); });
        services.startFolder = folder;
        services.runHeader.volume_per_mm = 0.5;
    }
    void TearDown() override {
        // The session goes first, while the simulated ports and the warning handler it may still
        // use are there. The simulator is taken down last.
        session.reset();
        SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    std::string folder;
    station_sim::StationSim* sim = nullptr;
    SessionTestServices services;
    SessionServices* svc = &services;
    std::unique_ptr<AcquisitionSession> session;
    std::vector<std::string> warnings;
};

TEST_F(SessionSimTest, PlainComPortDeliversLineSamplesWithOd) {
    // Both channels are set one decade below their source, 1000 to 10000 and 300 to 3000, so each
    // O.D. is 1.0 with unit constants and so is the ratio.
    sim->SetPlainComValues(1000, 300, 10000, 3000);
    // In hundredths of a millimetre, read back below as 12.34.
    sim->SetPistonPosition(1234);
    session = std::make_unique<AcquisitionSession>(folder, sim->Port(SimDevice::PlainCom).comNumber, 9600, false,
                                                   nullptr, false, 2, 0, svc);
    ASSERT_TRUE(session->IsPortOpen());
    CalibrationConstants k;
    k[K::kK1A] = k[K::kK1B] = 1.0;
    k[K::kK2A] = k[K::kK2B] = 1.0;
    session->SetCalibration(k);
    SampleRecord s;
    ASSERT_EQ(ReadUntilSample([&](SampleRecord& r) { return session->ReadNextSample(r, false, false); }, s, 3000), 0);
    EXPECT_EQ(s[kSlotSampleA], 1000);
    EXPECT_EQ(s[kSlotSampleB], 300);
    EXPECT_EQ(s[kSlotSourceA], 10000);
    EXPECT_EQ(s[kSlotSourceB], 3000);
    EXPECT_DOUBLE_EQ(s[kSlotPosition], 12.34);
    EXPECT_DOUBLE_EQ(s[kSlotOdA], 1.0);
    EXPECT_DOUBLE_EQ(s[kSlotOdB], 1.0);
    EXPECT_DOUBLE_EQ(s[kSlotRatio], 1.0);

    // Unplugged: the read fails once with one message, then no source.
    ASSERT_TRUE(sim->Unplug(sim->PortIndex(SimDevice::PlainCom)));
    const uint32_t start = platform::TimeMs();
    // Any start value other than kNoSource will do; it only has to let the loop run. Results that
    // come before the session gives up the port are passed over.
    int result = 0;
    while (result != AcquisitionSession::kNoSource && platform::TimeMs() - start < 3000)
        result = session->ReadNextSample(s, false, false);
    EXPECT_EQ(result, AcquisitionSession::kNoSource);
    // The loop may read many times, but the lost port is reported to the user once.
    EXPECT_EQ(services.CountErrors("Error: "), 1);
}

TEST_F(SessionSimTest, ControllerSettingsPacketsGiveCountsAndPositions) {
    sim->SetPistonPosition(2000);
    session = std::make_unique<AcquisitionSession>(folder, Com(SimDevice::Controller), 57600, true, nullptr, false, 2,
                                                   0, svc);
    ASSERT_TRUE(session->HasVekDevice());
    ASSERT_TRUE(session->GetVekDevice()->IsOpen());
    // The last port number passed to the session is the detector's, and 0 means there is none.
    EXPECT_EQ(session->GetDetector(), nullptr);
    SampleRecord s;
    ASSERT_EQ(ReadUntilSample([&](SampleRecord& r) { return session->ReadNextSample(r, false, false); }, s, 3000), 0);
    // The simulator's packet: A-to-D words 900000, ~951000, 1200000, 1250000.
    EXPECT_EQ(s[kSlotSampleB], 900000);
    // The words arrive as sample B, sample A, source B, source A. Only the second varies in the
    // simulator, so it alone gets a tolerance.
    EXPECT_NEAR(s[kSlotSampleA], 951000, 1001);
    EXPECT_EQ(s[kSlotSourceB], 1200000);
    EXPECT_EQ(s[kSlotSourceA], 1250000);
    // 20.00 mm at rest, less half an integration time of the duty cycle at
    // the minimum speed: P - D x T x 0.5 x S - S x 0.01.
    EXPECT_NEAR(s[kSlotPosition], 20.0 - 0.5 * 0.1 * 0.5 * 0.01 - 0.01 * 0.01, 1e-9);
    EXPECT_NEAR(s[kSlotPosition2], s[kSlotPosition], 1e-9);
    // The zero is taken off each position as it is read, so the next sample already shows it: 20 -
    // 5 = 15 mm, less the same lag of 0.00025 + 0.0001 = 0.00035 mm.
    session->GetVekDevice()->SetPositionZero(5.0);
    ASSERT_EQ(ReadUntilSample([&](SampleRecord& r) { return session->ReadNextSample(r, false, false); }, s, 3000), 0);
    EXPECT_NEAR(s[kSlotPosition], 15.0 - 0.00035, 1e-9) << "after the position zero";
}

// REFRESH forgets the last samples from the GUI thread, which may not wait
// for the reader's lock: the reader keeps reading meanwhile (a race the
// thread checker sees when the source is cleared from the GUI side), and
// after a reset the next sample is whole again.
TEST_F(SessionSimTest, ResetWhileTheReaderReadsLeavesWholeSamples) {
    sim->SetPistonPosition(2000);
    session = std::make_unique<AcquisitionSession>(folder, Com(SimDevice::Controller), 57600, true, nullptr, false, 2,
                                                   0, svc);
    ASSERT_TRUE(session->HasVekDevice());
    // Both are shared between the two threads without a lock and so have to be atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> samples{0};
    // From here to the join no ASSERT may be used: it would return from the test and destroy a
    // running std::thread, which ends the whole program. The source count in the reader's
    // condition makes sure that only samples with real contents are counted.
    std::thread reader([&] {
        SampleRecord r;
        while (!stop)
            if (session->ReadNextSample(r, false, false) == AcquisitionSession::kSampleOk && r[kSlotSourceA] == 1250000)
                ++samples;
    });
    const uint32_t start = platform::TimeMs();
    // Resets about once a millisecond until 20 samples have come through; the ten seconds only
    // keep a stalled reader from hanging the test.
    while (samples < 20 && platform::TimeMs() - start < 10000) {
        session->ResetLastSamples();
        platform::SleepMs(1);
    }
    stop = true;
    // The reader uses the session, so it must have ended before TearDown destroys it.
    reader.join();
    EXPECT_GE(samples, 20);
}

TEST_F(SessionSimTest, TestModeCyclesThroughTestFile) {
    std::string error;
    // The second line is bad on purpose, and the third has an O.D. B of 0 for the ratio check
    // below.
    ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder, "testFile.txt"),
                                        "100,1000,0.5,200,1000,0.25,1.5\r\nbad line\r\n300,1000,0.7,400,1000,0,2.5\r\n",
                                        &error));
    // Test mode wins over the request for a controller made by the first flag.
    session = std::make_unique<AcquisitionSession>(folder, 3, 9600, true, nullptr, true, 2, 0, svc);
    EXPECT_FALSE(session->HasVekDevice()) << "no controller in test mode";
    SampleRecord s;
    const uint32_t start = platform::TimeMs();
    ASSERT_EQ(session->ReadNextSample(s, false, false), 0);
    // One read is held back for about 50 ms; the limit is set a little lower to leave room for
    // timer rounding.
    EXPECT_GE(platform::TimeMs() - start, 45u) << "about 20 samples a second";
    EXPECT_EQ(s[kSlotSampleA], 100);
    EXPECT_EQ(s[kSlotSourceA], 1000);
    EXPECT_EQ(s[kSlotOdA], 0.5);
    EXPECT_EQ(s[kSlotSampleB], 200);
    EXPECT_EQ(s[kSlotOdB], 0.25);
    EXPECT_EQ(s[kSlotPosition], 1.5);
    EXPECT_EQ(s[kSlotPosition2], 1.5);
    EXPECT_EQ(s[kSlotRatio], 2.0);
    // The bad line takes a turn of its own and is not skipped silently, so the 300 line comes with
    // the next read.
    EXPECT_EQ(session->ReadNextSample(s, false, false), AcquisitionSession::kBadLine);
    ASSERT_EQ(session->ReadNextSample(s, false, false), 0);
    EXPECT_TRUE(std::isnan(s[kSlotRatio])) << "O.D. B exactly 0 gives the NaN pattern";
    // The fourth read of a file with three lines starts over, hence the first line's position
    // again.
    ASSERT_EQ(session->ReadNextSample(s, false, false), 0) << "from the top again";
    EXPECT_EQ(s[kSlotPosition], 1.5);

    // Without the file: one message, and no source.
    platform::RemoveFile(platform::JoinPath(folder, "testFile.txt"));
    AcquisitionSession missing(folder, 3, 9600, false, nullptr, true, 2, 0, svc);
    EXPECT_EQ(missing.ReadNextSample(s, false, false), AcquisitionSession::kNoSource);
    // The list covers the whole test, so this also shows that the first session gave no message.
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], "Error: Error, unable to open testFile.txt");
}

TEST_F(SessionSimTest, Za1SessionDeliversScaledReadings) {
    sim->SetZa1Signal(6553, {});
    // The converter is opened here and then moved into the session, which owns it from then on;
    // the local pointer is empty afterwards.
    auto converter = platform::FtdiLink::OpenBySerialNumber(sim->Port(SimDevice::Za1).serialNumber);
    ASSERT_TRUE(converter);
    session = std::make_unique<AcquisitionSession>(folder, sim->Port(SimDevice::Za1).comNumber, 9600, false,
                                                   std::move(converter), false, 2, 0, svc);
    // This kind of session has its event marker from the start, with no call to EnsureEventMarker.
    ASSERT_TRUE(session->HasEventMarker());
    EXPECT_TRUE(session->IsPortOpen());
    session->GetEventMarker()->UpdateSettings([&](Em1Settings& s) {
        s.aufs = 7;  // 2.0 AU
        s.samples_per_sec = 20;
    });
    SampleRecord s;
    ASSERT_EQ(ReadUntilSample([&](SampleRecord& r) { return session->ReadNextSample(r, false, false); }, s, 2000), 0);
    EXPECT_EQ(s[kSlotSampleA], 6553);
    // The reading is a share of the 16-bit full scale times the chosen range: 6553 / 65535 x 2.0
    // is about 0.2. The raw count stays in the sample slot.
    EXPECT_NEAR(s[kSlotOdA], 6553.0 / 65535.0 * 2.0, 1e-9);
    EXPECT_EQ(s[kSlotSampleB], 0) << "the trigger input";
    // The new signal type applies from the next reading on and leaves out the range, so the same
    // count now gives about 0.1.
    session->GetEventMarker()->UpdateSettings([](Em1Settings& s) { s.signal_type = 2; });
    ASSERT_EQ(ReadUntilSample([&](SampleRecord& r) { return session->ReadNextSample(r, false, false); }, s, 2000), 0);
    EXPECT_NEAR(s[kSlotOdA], 6553.0 / 65535.0, 1e-9) << "raw scale";
    EXPECT_GT(sim->Za1().requests, 1);
}

TEST_F(SessionSimTest, ControllerSessionReadsDetectorAndPulsesAtFractionBoundaries) {
    session = std::make_unique<AcquisitionSession>(folder, sim->Port(SimDevice::Controller).comNumber, 57600, true,
                                                   nullptr, false, 2, sim->Port(SimDevice::Detector).comNumber, svc);
    ASSERT_TRUE(session->HasVekDevice());
    EXPECT_TRUE(session->GetVekDevice()->IsOpen());
    PelkoDevice* detector = session->GetDetector();
    ASSERT_NE(detector, nullptr);
    ASSERT_TRUE(detector->IsOpen());
    // The warm-up thread starts the detector with the default settings.
    const uint32_t start = platform::TimeMs();
    while (!detector->IsStreaming() && platform::TimeMs() - start < 8000) platform::SleepMs(20);
    // Waiting for the warm-up thread to finish its start keeps its default settings from arriving
    // after the ones sent next.
    ASSERT_TRUE(detector->IsStreaming());
    ASSERT_TRUE(detector->SendSettings(20, 4, 4, 4, 1, 7));
    ASSERT_TRUE(detector->StartStreaming());

    CalibrationConstants k;
    k[K::kK1A] = k[K::kK1B] = 1.0;
    k[K::kK2A] = k[K::kK2B] = 1.0;
    session->SetCalibration(k);
    services.mode = DetectionMode::kDualUv;
    SampleRecord s;
    {
        // Takes the detector's lock with a time limit, so a thread that never lets go fails the
        // test and does not hang it. The braces give the lock back right after the sample.
        std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex(), std::defer_lock);
        ASSERT_TRUE(platform::TryLockForMs(lock, 5000));
        ASSERT_EQ(session->ReadDetectorSample(s, *session->RunSettingsNow()), 0);
    }
    // Simulator baselines (wire ch0..ch5) 400000, 300000, 500000, 450000,
    // 60000, 50000, less the dark offset, mapped for dual UV.
    EXPECT_EQ(s[kSlotSampleA], 395600);
    // The dark offset is 4400 counts here: ch1 gives 300000 - 4400. In dual UV mode ch0 and ch1
    // are sample and source A, ch4 and ch5 sample and source B.
    EXPECT_EQ(s[kSlotSourceA], 295600);
    EXPECT_EQ(s[kSlotSampleB], 55600);
    EXPECT_EQ(s[kSlotSourceB], 45600);
    // The sample baseline lies above its source, so this O.D. is negative, about -0.127.
    EXPECT_NEAR(s[kSlotOdA], -std::log10(395600.0 / 295600.0), 1e-12);
    EXPECT_NEAR(s[kSlotRatio], s[kSlotOdA] / s[kSlotOdB], 1e-12);
    // Fluorescence-only modes carry the fluorescence minus its zero and no O.D.
    SampleRecord f;
    // A value planted to show that a fluorescence mode leaves the O.D. slot alone.
    f[kSlotOdA] = 0.123;
    // The mode must change before RunSettingsNow is called below, as the detector's channels are
    // mapped by the settings passed in.
    services.mode = DetectionMode::kDualFluorescence;
    ASSERT_EQ(session->ReadDetectorSample(f, *session->RunSettingsNow()), 0);
    EXPECT_EQ(f[kSlotSampleB], 495600);  // r4 = ch2
    EXPECT_EQ(f[kSlotSourceB], 445600);  // r5 = ch3
    EXPECT_EQ(f[kSlotOdA], 0.123);

    // Fraction marks over a simulated piston run, answered with collector
    // pulses as the detector reader does.
    EventMarker& marker = session->EnsureEventMarker();
    // The first mark is due at start distance plus dead volume, 1.0 + 0.5 / 0.5 = 2.0 mm. Two
    // fractions of 2.0 mm follow, which puts the other marks at 4.0 and 6.0.
    marker.UpdateSettings([&](Em1Settings& s) {
        s.start_dist = 1.0;
        s.deadvolume = 0.5;  // 1 mm at 0.5 ml/mm
        s.fraction_distance = 2.0;
        s.num_fractions = 2;
    });
    platform::MakeFolders(platform::JoinPath(folder, "TEMP"));
    const std::string tempPath = platform::JoinPath(folder, "TEMP/tempFile2026121212000.csv");
    // The header block takes the run's volume per mm from the rotor table.
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.5 3.5\n");
    services.pageContext.rotorTable = &rotors;
    services.runHeader.manufacturer = "Beckman", services.runHeader.model = "SW41Ti";
    // The fraction tracker is asked for only after recording has started, and the rows checked
    // further down are those written from here on.
    ASSERT_TRUE(session->StartRecording(tempPath, &services.runHeader));
    ASSERT_NE(session->GetFractionTracker(), nullptr);
    session->GetFractionTracker()->CountFraction();  // the scan start's boundary
    std::vector<double> due;
    for (int tenth = 0; tenth <= 80; ++tenth) {
        // Dividing a whole number keeps 2.0, 4.0 and 6.0 exact. Adding up steps of 0.1 would
        // drift, and the exact comparison of the marks below would fail.
        const double x = tenth / 10.0;
        SampleRecord sample = s;
        sample[kSlotPosition] = sample[kSlotPosition2] = x;
        // The row is written before the mark is looked at, so a fraction closed at 2.0 mm gets its
        // number on the row at 2.1 mm.
        session->WriteSampleToTempFile(sample);
        marker.CheckMarkDue(x);
        if (!marker.IsMarkPending()) continue;
        ASSERT_TRUE(detector->CollectorPulseOn());
        // Taking the mark clears the pending state, so each boundary gives one pulse and the
        // following steps go on without one.
        EXPECT_TRUE(marker.TakePendingMark(session->GetVekDevice(), session.get()));
        due.push_back(x);
        // The line has to stay on for the full pulse time before it is switched off, since the
        // simulator records the pulses and they are checked at the end.
        platform::SleepMs(PelkoDevice::kPulseMs);
        ASSERT_TRUE(detector->CollectorPulseOff());
    }
    // Nothing is due after 6.0 although the piston runs on to 8.0, because both fractions are used
    // up.
    EXPECT_EQ(due, (std::vector<double>{2.0, 4.0, 6.0}));
    EXPECT_EQ(session->GetFractionTracker()->Sizes(), (std::vector<double>{2.0, 2.0, 2.0}));
    // Each closed fraction numbers the next recorded row.
    std::vector<int> marks;
    for (const TempFileRecord& row : session->GetRecording().GetRows())
        if (row.mark > 0) marks.push_back(row.mark);
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 3}));
    // Each marked row's cell is kept by its position, for the live plot's
    // labels; the run end's dead-volume fraction is the file's "A".
    FractionTracker& tracker = *session->GetFractionTracker();
    for (const TempFileRecord& row : session->GetRecording().GetRows())
        if (row.marked) EXPECT_EQ(tracker.RowMarkAt(row.position), row.mark) << row.position;
    // The row at 7.9 was recorded but carries no mark, so the lookup must come back empty and not
    // return a neighbour's.
    EXPECT_FALSE(tracker.RowMarkAt(7.9).has_value());
    SampleRecord end = s;
    end[kSlotPosition] = end[kSlotPosition2] = 9.0;
    // The final fraction is added before the last sample, so that the row at 9.0 can take up its
    // mark.
    tracker.AddFinalFraction(1.0);
    EXPECT_TRUE(session->AddSample(end, true));
    EXPECT_EQ(tracker.RowMarkAt(9.0), kFractionAppended);
    session->EndRecording();
    EXPECT_TRUE(platform::FileExists(tempPath)) << "kept for Rescue Lost Data";
    const station_sim::DetectorRecord seen = sim->Detector();
    // One pulse for each of the three marks; the final fraction at the run end sends none.
    ASSERT_EQ(seen.collectorPulses.size(), 3u);
    for (const station_sim::Pulse& p : seen.collectorPulses) ExpectCollectorPulse(p);
    EXPECT_TRUE(services.Errors().empty());
}

}  // namespace
