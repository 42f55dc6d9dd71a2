// The detector driver against the station simulator over pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "data/em1_settings.h"
#include "data/sample_record.h"
#include "instrument/detector_channels.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "tests/instrument/detector_test_services.h"
#include "tests/support/mode_number.h"
#include "tests/support/sim_station.h"
#include "tools/station_sim/station_sim.h"

namespace {

using namespace instrument;
using station_sim::SimDevice;

constexpr int kDetectorCom = 6;

class PelkoDeviceTest : public SimStationTest {
protected:
    void UseFirmware(const std::string& version) {
        sim_->SetDetectorVersion(version);
        sim = sim_.get();
        folder = folder_;
        port = Index(SimDevice::Detector);
        services.startFolder = folder;
    }
    void TearDown() override {
        device.reset();
        SimStationTest::TearDown();
    }
    // Fast frames: 10 ms period, cycle fitted by the driver.
    void OpenStreaming(int frames = 1) {
        device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
        ASSERT_TRUE(device->IsOpen());
        ASSERT_TRUE(device->SendSettings(10, 4, 4, 4, frames, 3));
        ASSERT_TRUE(device->StartStreaming());
    }
    static bool WaitUntil(const std::function<bool()>& done, uint32_t maxMs) { return WaitFor(done, maxMs); }

    std::string folder;
    station_sim::StationSim* sim = nullptr;
    int port = -1;
    DetectorTestServices services;
    std::unique_ptr<PelkoDevice> device;
};

struct Family {
    const char* version;
    double number;
    bool longFrame;
    int frameLength;
};

TEST_F(PelkoDeviceTest, EachFirmwareFamilyOpensSetsUpAndStreams) {
    const Family families[] = {
        {"Tamsel 0.01", 0.01, false, 12},
        {"Tamsel 0.41", 0.41, false, 13},
        {"Tamsel 0.02", 0.02, true, 17},
        {"Tamsel 0.63", 0.63, true, 18},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.version);
        UseFirmware(f.version);
        // Wire channels ch0..ch5; the driver's readings order long frames
        // as ch0, ch4, ch1, ch5, ch2, ch3.
        const uint32_t base[6] = {104400, 204400, 304400, 404400, 504400, 604400};
        for (int ch = 0; ch < 6; ++ch) sim->SetChannelBaseline(ch, base[ch]);

        device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
        ASSERT_TRUE(device->IsOpen());
        EXPECT_NEAR(device->GetFirmwareVersion(), f.number, 1e-9);
        EXPECT_EQ(device->IsNewFirmware(), f.longFrame);
        EXPECT_EQ(device->Firmware().frameLength, f.frameLength);
        EXPECT_FALSE(device->IsStreaming());

        services.mode = DetectionMode::kDualUv;
        ASSERT_TRUE(device->SendSettings(100, 20, 30, 40, 4, 5));
        const LedTimingSettings block = device->GetLedTiming();
        EXPECT_EQ(block.period, 100u);
        EXPECT_EQ(block.sensitivity, 5u);
        EXPECT_EQ(device->GetAveraging(), 4);
        const station_sim::DetectorRecord seen = sim->Detector();
        EXPECT_EQ(seen.led1Ms, 20);
        EXPECT_EQ(seen.led2Ms, 30);
        EXPECT_EQ(seen.sensitivity, 5);
        EXPECT_EQ(seen.cycleMs, static_cast<int>(block.cycle));
        if (f.longFrame) EXPECT_EQ(seen.led3Ms, 40);

        ASSERT_TRUE(device->StartStreaming());
        EXPECT_TRUE(sim->Detector().streaming);
        DetectorReading reading;
        ASSERT_TRUE(device->ReadAveragedSample(reading));
        const double expectLong[6] = {100000, 500000, 200000, 600000, 300000, 400000};
        const double expectShort[6] = {100000, 200000, 300000, 400000, 0, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(reading.r[i], (f.longFrame ? expectLong : expectShort)[i]) << i;

        // Dual UV on either family: SAMPLE/SOURCE of A and B.
        DetectorChannels channels;
        ChannelMapSwitches switches;
        if (f.longFrame)
            MapDetectorChannelsNew(&reading, &channels, ModeNumber(2), &switches);
        else
            MapDetectorChannels(&reading, &channels, ModeNumber(2), &switches);
        EXPECT_EQ(channels.sampleA, 100000);
        EXPECT_EQ(channels.sourceA, f.longFrame ? 200000 : 300000);

        ASSERT_TRUE(device->StopStreaming());
        EXPECT_TRUE(WaitUntil([&] { return !sim->Detector().streaming; }, 10000));
        device.reset();
        EXPECT_TRUE(services.Errors().empty()) << services.Errors().front();
    }
}

TEST_F(PelkoDeviceTest, PeakArrivesInTheMappedChannel) {
    UseFirmware("Tamsel 0.63");
    for (int ch = 0; ch < 6; ++ch) sim->SetChannelBaseline(ch, 104400);
    // A peak on wire ch4: reading r1, UV channel B SAMPLE in dual UV mode.
    // Broad enough that frames some 100 ms from its top read within the
    // tolerance (a loaded machine's simulator skips frames when it is late),
    // and late enough that a slow start of the reads still sees the top.
    sim->SetChannelPeaks(4, {{0.6, 0.4, 50000}});
    OpenStreaming();
    double highest = 0;
    const uint32_t start = platform::TimeMs();
    while (platform::TimeMs() - start < 800) {
        DetectorReading reading;
        ASSERT_TRUE(device->ReadAveragedSample(reading));
        DetectorChannels channels;
        ChannelMapSwitches switches;
        MapDetectorChannelsNew(&reading, &channels, ModeNumber(2), &switches);
        EXPECT_EQ(channels.sampleA, 100000);
        highest = std::max(highest, channels.sampleB);
    }
    EXPECT_NEAR(highest, 150000, 2500);
}

TEST_F(PelkoDeviceTest, AlternatingFramesCombineWithTheirPredecessor) {
    UseFirmware("Tamsel 0.63");
    const uint32_t base[6] = {104400, 204400, 304400, 404400, 504400, 604400};
    for (int ch = 0; ch < 6; ++ch) sim->SetChannelBaseline(ch, base[ch]);
    services.mode = DetectionMode::kDualFluorescence;  // dual fluorescence switches alternating mode on
    OpenStreaming();
    EXPECT_TRUE(sim->Detector().alternating);
    EXPECT_EQ(device->GetLedTiming().alternating, 1u);
    // Both phases carry the same steady values, so the combined reading
    // holds every photodiode in its place.
    const double expected[6] = {100000, 500000, 200000, 600000, 300000, 400000};
    for (int i = 0; i < 5; ++i) {
        DetectorReading reading;
        ASSERT_TRUE(device->ReadAveragedSample(reading));
        for (int r = 0; r < 6; ++r) EXPECT_EQ(reading.r[r], expected[r]) << r;
    }
    // The page's choice changes; a reader that hands over its run's
    // decoding keeps it, a reader without one follows the page.
    services.dualUvAlternating = true;
    DetectorReading reading;
    ASSERT_TRUE(device->ReadAveragedSample(reading, DetectorDecoding{ModeNumber(5), false}));
    for (int r = 0; r < 6; ++r) EXPECT_EQ(reading.r[r], expected[r]) << r;
    ASSERT_TRUE(device->ReadAveragedSample(reading));
    EXPECT_EQ(reading.r[2], 0.0) << "dual UV alternating leaves the visible photodiodes out";
    services.dualUvAlternating = false;
    services.mode = DetectionMode::kDualUv;
    ASSERT_TRUE(device->SendSettings(10, 4, 4, 4, 1, 3));
    EXPECT_FALSE(sim->Detector().alternating);
}

TEST_F(PelkoDeviceTest, CommandEchoesAndLimits) {
    UseFirmware("Tamsel 0.41");
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    ASSERT_TRUE(device->IsOpen());
    EXPECT_FALSE(device->SetLed1OnTime(511));
    EXPECT_TRUE(device->SetLed1OnTime(510));
    EXPECT_EQ(sim->Detector().led1Ms, 510);
    EXPECT_FALSE(device->SetLed3OnTime(10)) << "short-frame firmware has no LED3";
    EXPECT_FALSE(device->SetSensitivity(8));
    EXPECT_TRUE(device->SetSamplePeriod(20, 501));
    EXPECT_EQ(device->GetIntegrationTime(), 502u);
    EXPECT_EQ(sim->Detector().cycleMs, 20);
    EXPECT_TRUE(device->SetSamplePeriod(300, 400));
    EXPECT_EQ(sim->Detector().cycleMs, 400);
    EXPECT_FALSE(device->SetSamplePeriod(100, 600)) << "does not fit the wire";

    // A sensitivity of 8 fails the block after on-times and period went out.
    LedTimingSettings block;
    block.cycle = 50;
    block.period = 100;
    block.led1OnTime = 12;
    block.led2OnTime = 14;
    block.sensitivity = 8;
    EXPECT_FALSE(device->ApplyLedTiming(block, ModeNumber(0)));
    EXPECT_EQ(sim->Detector().led2Ms, 14);
    EXPECT_EQ(sim->Detector().cycleMs, 50);

    // Alternating mode follows the dual-UV setting on 0.41 firmware.
    block.sensitivity = 2;
    services.dualUvAlternating = true;
    EXPECT_TRUE(device->ApplyLedTiming(block, ModeNumber(2)));
    EXPECT_TRUE(sim->Detector().alternating);
    services.dualUvAlternating = false;
    EXPECT_TRUE(device->ApplyLedTiming(block, ModeNumber(2)));
    EXPECT_FALSE(sim->Detector().alternating);
}

TEST_F(PelkoDeviceTest, CollectorPulseLastsItsLengthAndOpensTheSpikeWindow) {
    UseFirmware("Tamsel 0.63");
    OpenStreaming();
    ASSERT_TRUE(device->StartCollectorPulse(260));
    EXPECT_FALSE(device->StartCollectorPulse(260)) << "one pulse at a time";
    EXPECT_TRUE(WaitUntil([&] { return device->GetSpikeFilter().IsPulseWindow(); }, 1000));
    // Readings keep flowing during the pulse.
    DetectorReading reading;
    EXPECT_TRUE(device->ReadAveragedSample(reading));
    ASSERT_TRUE(device->WaitForCollectorPulse(3000));
    const station_sim::DetectorRecord seen = sim->Detector();
    ASSERT_EQ(seen.collectorPulses.size(), 1u);
    ExpectCollectorPulse(seen.collectorPulses[0]);
    // The window stays open for the hold-off after the pulse.
    EXPECT_TRUE(device->GetSpikeFilter().IsPulseWindow());

    // The plain on/off commands as the detector reader uses them.
    EXPECT_TRUE(device->CollectorPulseOn());
    platform::SleepMs(260);
    EXPECT_TRUE(device->CollectorPulseOff());
    EXPECT_EQ(sim->Detector().collectorPulses.size(), 2u);
}

TEST_F(PelkoDeviceTest, GutterByCommandOrByDtrLine) {
    UseFirmware("Tamsel 0.63");
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    EXPECT_TRUE(device->SetGutterSignal(true));
    EXPECT_TRUE(device->SetGutterSignal(false));
    EXPECT_EQ(sim->Detector().gutterPulses.size(), 1u);
    EXPECT_TRUE(device->SetGutterLine(true));  // pseudo-terminals accept the line
    EXPECT_TRUE(device->SetGutterLine(false));
}

TEST_F(PelkoDeviceTest, WarmUpStartsWithDefaultsStopsWhenIdleAndRestartsOnActivity) {
    UseFirmware("Tamsel 0.63");
    services.inactivityMs = 1500;
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    ASSERT_TRUE(device->StartWarmUpThread());
    EXPECT_FALSE(device->StartWarmUpThread()) << "already running";
    ASSERT_TRUE(WaitUntil([&] { return sim->Detector().streaming; }, 8000));
    EXPECT_EQ(sim->Detector().sensitivity, 7);
    EXPECT_EQ(device->GetIntegrationTime(), 500u);
    // No activity: stopped after the inactivity time.
    // The simulator stops on the command; the driver once it has the echo.
    ASSERT_TRUE(WaitUntil([&] { return !sim->Detector().streaming && device->IsStopped(); }, 15000));
    services.activity = true;
    ASSERT_TRUE(WaitUntil([&] { return sim->Detector().streaming; }, 15000));
    EXPECT_TRUE(device->StopWarmUpThread(3000));
    EXPECT_FALSE(device->IsWarmUpRunning());
    EXPECT_TRUE(services.Errors().empty());
    EXPECT_GT(services.lampsOn.load(), 0);
}

TEST_F(PelkoDeviceTest, WarmUpEndsWithTheReaderStopAndThroughAStall) {
    UseFirmware("Tamsel 0.63");
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    ASSERT_TRUE(device->StartWarmUpThread());
    ASSERT_TRUE(WaitUntil([&] { return sim->Detector().streaming; }, 8000));
    services.stopReader = true;
    EXPECT_TRUE(WaitUntil([&] { return !device->IsWarmUpRunning(); }, 10000));

    // A stalled detector: the warm-up's commands time out, the stop is
    // still bounded.
    // (Some 3 s of command time-outs; the stall lasts far longer.)
    services.stopReader = false;
    sim->Stall(port, 60000);
    ASSERT_TRUE(device->StartWarmUpThread());
    const uint32_t start = platform::TimeMs();
    EXPECT_TRUE(device->StopWarmUpThread(PelkoDevice::kLockWaitMs));
    EXPECT_LT(platform::TimeMs() - start, 15000u);
}

TEST_F(PelkoDeviceTest, WarmUpAppliesTheUsersSettingsFile) {
    UseFirmware("Tamsel 0.63");
    services.userName = "ann";
    const std::string userFolder = platform::JoinPath(folder, "Users/ann");
    platform::MakeFolders(userFolder);
    std::string error;
    ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(userFolder, "settings.txt"),
                                        "[user_settings]\r\nsampleinterval 1\r\nled1ontime 24\r\nnum_to_avg 3\r\n",
                                        &error));
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    ASSERT_TRUE(device->StartWarmUpThread());
    ASSERT_TRUE(WaitUntil([&] { return sim->Detector().streaming; }, 8000));
    EXPECT_EQ(device->GetIntegrationTime(), 500u) << "sampleinterval 1 runs with 500";
    EXPECT_EQ(sim->Detector().led1Ms, 24);
    EXPECT_EQ(sim->Detector().led3Ms, 24);
    EXPECT_EQ(device->GetAveraging(), 3);
    EXPECT_TRUE(device->StopWarmUpThread(3000));

    // A missing user file is reported, through the queue only.
    services.userName = "nobody";
    ASSERT_TRUE(device->StartWarmUpThread());
    ASSERT_TRUE(WaitUntil([&] { return !device->IsWarmUpRunning(); }, 15000));
    EXPECT_EQ(services.CountErrors("Error, could not start Pelko with settings from user file: "), 1);
}

// ---- faults -------------------------------------------------------------------

TEST_F(PelkoDeviceTest, UnplugMidStreamFailsFastReportsOnceAndStopsCleanly) {
    UseFirmware("Tamsel 0.63");
    OpenStreaming();
    ASSERT_TRUE(device->StartWarmUpThread());
    DetectorReading reading;
    // The warm-up lays its default timing over the stream first; a read that
    // meets that restart fails, a later one gets data.
    ASSERT_TRUE(WaitUntil([&] { return device->ReadAveragedSample(reading); }, 15000));
    ASSERT_TRUE(sim->Unplug(port));
    const uint32_t start = platform::TimeMs();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(device->ReadAveragedSample(reading) && i > 2);
    // Twenty failed reads take their pause (some 2 s in all, more on a
    // loaded machine) but never a time-out each (20 s).
    EXPECT_LT(platform::TimeMs() - start, 15000u);
    EXPECT_FALSE(device->StartStreaming());
    EXPECT_FALSE(device->CollectorPulseOn());
    EXPECT_EQ(services.CountErrors("Error, lost the connection to the Pelko detector"), 1);
    EXPECT_TRUE(device->StopWarmUpThread(3000));
    const uint32_t before = platform::TimeMs();
    device.reset();
    EXPECT_LT(platform::TimeMs() - before, 2000u);
}

// A collector pulse that fails on a lost link: the loss is the one message,
// whoever finds it (the pulse thread, an earlier read, the reader's pulse).
TEST_F(PelkoDeviceTest, PulseOnALostLinkGivesOneMessage) {
    struct Case {
        const char* name;
        std::function<void(PelkoDevice&)> fail;
    } cases[] = {
        {"pulse thread finds the loss",
         [](PelkoDevice& d) {
             ASSERT_TRUE(d.StartCollectorPulse(260));
             ASSERT_TRUE(d.WaitForCollectorPulse(3000));
         }},
        {"pulse thread after a failed read",
         [](PelkoDevice& d) {
             DetectorReading reading;
             for (int i = 0; i < 5; ++i) d.ReadAveragedSample(reading);
             ASSERT_TRUE(d.StartCollectorPulse(260));
             ASSERT_TRUE(d.WaitForCollectorPulse(3000));
         }},
        {"reader's pulse on and off",
         [](PelkoDevice& d) {
             EXPECT_FALSE(d.CollectorPulseOn());
             EXPECT_FALSE(d.CollectorPulseOff());
         }},
    };
    UseFirmware("Tamsel 0.63");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = services.Errors().size();
        ASSERT_TRUE(sim->Replug(port));
        OpenStreaming();
        ASSERT_TRUE(sim->Unplug(port));
        c.fail(*device);
        platform::SleepMs(100);
        const std::vector<std::string> all = services.Errors();
        const std::vector<std::string> errors(all.begin() + static_cast<long>(before), all.end());
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_EQ(errors[0].rfind("Error, lost the connection to the Pelko detector", 0), 0u) << errors[0];
        device.reset();
    }

    // A detector that is there but does not answer: the pulse's own message.
    ASSERT_TRUE(sim->Replug(port));
    OpenStreaming();
    const size_t before = services.Errors().size();
    sim->Stall(port, 3000);
    ASSERT_TRUE(device->StartCollectorPulse(260));
    ASSERT_TRUE(device->WaitForCollectorPulse(PelkoDevice::kLockWaitMs));
    const std::vector<std::string> all = services.Errors();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
              std::vector<std::string>{"Error, could not send the collector pulse through the Pelko detector."});
}

// What the GUI thread asks reads published state: it answers while a reader
// holds the link through a stalled read (each up to the 1000 ms time-out).
TEST_F(PelkoDeviceTest, QueriesAnswerWhileAStalledReadHoldsTheLink) {
    UseFirmware("Tamsel 0.63");
    OpenStreaming(4);
    sim->Stall(port, 4000);
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        DetectorReading r;
        const uint32_t start = platform::TimeMs();
        while (platform::TimeMs() - start < 3000) device->ReadAveragedSample(r);
        reading = false;
    });
    platform::SleepMs(100);
    uint32_t longest = 0;
    int asked = 0;
    while (reading) {
        const uint32_t t = platform::TimeMs();
        EXPECT_TRUE(device->IsOpen());
        EXPECT_EQ(device->GetAveraging(), 4);
        longest = std::max(longest, platform::TimeMs() - t);
        ++asked;
        platform::SleepMs(20);
    }
    reader.join();
    EXPECT_GT(asked, 10);
    EXPECT_LT(longest, 500u) << "a query waited for the read";
}

TEST_F(PelkoDeviceTest, StallTimesOutWithinTheLinkTimeOutAndRecovers) {
    UseFirmware("Tamsel 0.02");
    OpenStreaming();
    DetectorReading reading;
    ASSERT_TRUE(device->ReadAveragedSample(reading));
    // Far longer than the link's time-out, and ended by the test.
    sim->Stall(port, 60000);
    const uint32_t start = platform::TimeMs();
    std::optional<DetectorReading> frame;
    do {
        frame = device->ReadFrame();
    } while (frame && platform::TimeMs() - start < 500);  // what was already on the line
    EXPECT_FALSE(frame);
    EXPECT_LT(platform::TimeMs() - start, 3 * (500 + PelkoDevice::kLinkTimeoutMs));
    EXPECT_EQ(services.CountErrors("Error, the Pelko detector stopped sending data."), 1);
    EXPECT_FALSE(device->ReadFrame());
    EXPECT_EQ(services.CountErrors("Error, the Pelko detector stopped sending data."), 1) << "once";
    // After the stall frames flow again.
    sim->Stall(port, 0);
    EXPECT_TRUE(WaitUntil([&] { return device->ReadFrame().has_value(); }, 8000));
}

// Told once whether the reader takes the noise as it comes or, on a loaded
// machine, finds it on the line together with the good frames after it.
TEST_F(PelkoDeviceTest, GarbageAndBadChecksumsAreDroppedAndReadingResynchronises) {
    for (const bool garbage : {true, false})
        for (const int lateMs : {0, 600}) {
            SCOPED_TRACE(std::string(garbage ? "garbage" : "bad checksums") + ", read " + std::to_string(lateMs) +
                         " ms late");
            UseFirmware("Tamsel 0.63");
            for (int ch = 0; ch < 6; ++ch) sim->SetChannelBaseline(ch, 14400);
            OpenStreaming();
            const int toldBefore = services.CountErrors("Error, the Pelko detector sends unreadable data.");
            if (garbage)
                sim->InjectGarbage(port, 700);
            else
                sim->CorruptChecks(port, 20);
            platform::SleepMs(lateMs);
            int good = 0;
            for (int i = 0; i < 60; ++i) {
                std::optional<DetectorReading> frame = device->ReadFrame();
                if (!frame) continue;
                ++good;
                EXPECT_EQ(frame->r[0], 14400) << "no reading is made of broken bytes";
            }
            EXPECT_GT(good, 30);
            EXPECT_GT(device->DroppedBytes(), garbage ? 100u : 17u * 20);
            // Told once, however many reads the noise spoiled.
            EXPECT_EQ(services.CountErrors("Error, the Pelko detector sends unreadable data.") - toldBefore, 1);
            device.reset();
        }
}

TEST_F(PelkoDeviceTest, ABacklogOnTheLineIsReadInOrder) {
    UseFirmware("Tamsel 0.02");
    for (int ch = 0; ch < 6; ++ch) sim->SetChannelBaseline(ch, 14400);
    // A steady rise on ch0 through the first seconds: every frame reads more
    // than the one sent before it.
    sim->SetChannelPeaks(0, {{10.0, 4.0, 800000}});
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    ASSERT_TRUE(device->IsOpen());
    ASSERT_TRUE(device->SetSamplePeriod(0, 2));  // a frame each ms, as fast as the line goes
    ASSERT_TRUE(device->StartStreaming());
    // The reader falls behind and frames pile up on the line; each read
    // then finds more than one frame waiting.
    platform::SleepMs(400);
    double last = 0;
    int backwards = 0;
    for (int i = 0; i < 1000; ++i) {
        std::optional<DetectorReading> frame = device->ReadFrame();
        ASSERT_TRUE(frame) << i;
        if (frame->r[0] < last) ++backwards;
        last = frame->r[0];
    }
    EXPECT_EQ(backwards, 0) << "readings came out of the order they were sent in";
}

// The reader waits for the line's next batch before it takes the detector's
// locks: the driver tells how long that is, and that frames already
// received, or a stopped stream, need no wait.
TEST_F(PelkoDeviceTest, NextBatchIsDueWhenItsTimeHasComeOrFramesWait) {
    UseFirmware("Tamsel 0.02");
    OpenStreaming();
    device->SetReadBatchMs(PelkoDevice::kIdleReadBatchMs);
    // Reads until what the line held is taken: then the next batch lies
    // ahead (read without a pause, or the frames would outrun the reads).
    auto takeBatch = [&] {
        for (int i = 0; i < 20000; ++i) {
            if (!device->ReadFrame()) return false;
            if (device->BatchDueInMs() > 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(takeBatch());
    EXPECT_LE(device->BatchDueInMs(), PelkoDevice::kIdleReadBatchMs);
    ASSERT_TRUE(WaitUntil([&] { return device->BatchDueInMs() == 0; }, 2000)) << "due once its time has passed";
    // The batch holds several frames: after the first the others wait, and
    // the next read needs no pause.
    ASSERT_TRUE(device->ReadFrame());
    EXPECT_EQ(device->BatchDueInMs(), 0u);
    ASSERT_TRUE(takeBatch());
    ASSERT_TRUE(device->StopStreaming());
    EXPECT_EQ(device->BatchDueInMs(), 0u) << "a stopped stream is started again without a pause";
}

TEST_F(PelkoDeviceTest, WrongEchoFailsTheCommandAndLedTimesRetry) {
    UseFirmware("Tamsel 0.63");
    device = std::make_unique<PelkoDevice>(kDetectorCom, &services);
    sim->WrongEcho(port, 1);
    EXPECT_FALSE(device->SetSensitivity(4));
    EXPECT_TRUE(device->SetSensitivity(4));
    // On-times try three times: two wrong echoes still succeed, three fail.
    sim->WrongEcho(port, 2);
    EXPECT_TRUE(device->SetLed2OnTime(30));
    sim->WrongEcho(port, 3);
    EXPECT_FALSE(device->SetLed2OnTime(32));
    EXPECT_EQ(device->GetLed2OnTime(), 30u);
    ASSERT_TRUE(device->StartStreaming());
    sim->WrongEcho(port, 3);
    EXPECT_FALSE(device->StopStreaming()) << "three attempts, three wrong echoes";
    EXPECT_TRUE(device->IsStreaming());
    EXPECT_TRUE(device->StopStreaming());
}

// A start whose echo goes wrong leaves the detector streaming while the
// driver holds it stopped. The reader keeps asking for the stream: a later
// start must get it, not read frames where the echo should be for ever.
TEST_F(PelkoDeviceTest, AStartWhoseEchoWentWrongStreamsOnALaterTry) {
    UseFirmware("Tamsel 0.63");
    OpenStreaming();
    ASSERT_TRUE(device->StopStreaming());
    sim->WrongEcho(port, 1);
    EXPECT_FALSE(device->StartStreaming());
    EXPECT_FALSE(device->IsStreaming());
    bool started = false;
    for (int i = 0; i < 5 && !started; ++i) {
        // Frames on the line first, as the reader's next try finds them.
        const uint64_t frames = sim->Detector().framesSent;
        WaitUntil([&] { return sim->Detector().framesSent > frames + 3; }, 300);
        started = device->StartStreaming();
    }
    ASSERT_TRUE(started) << "the stream was never taken up";
    EXPECT_TRUE(sim->Detector().streaming);
    DetectorReading reading;
    EXPECT_TRUE(device->ReadAveragedSample(reading));
}

// The warm-up thread starts the stream after applying the user's settings
// while a reader, finding it stopped, starts it too: both starts succeed,
// the detector streams, and no silence is reported. A slow line keeps the
// first start's frames queued ahead of any second echo.
TEST_F(PelkoDeviceTest, TwoStartsAtOnceLeaveTheDetectorStreaming) {
    UseFirmware("Tamsel 0.63");
    OpenStreaming();
    sim->SetSlowBytes(port, 1);
    int streamed = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(device->StopStreaming());
        ASSERT_TRUE(WaitUntil([&] { return !sim->Detector().streaming; }, 2000));
        std::atomic<int> ready{0};
        std::atomic<int> started{0};
        auto start = [&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            if (device->StartStreaming()) ++started;
        };
        std::thread a(start);
        std::thread b(start);
        a.join();
        b.join();
        // A start may fail on the slow line's echo (it answers false); none
        // may leave the driver saying it streams while the detector stopped.
        if (device->IsStreaming()) {
            ASSERT_TRUE(sim->Detector().streaming) << "said to stream, but stopped";
            EXPECT_TRUE(device->ReadFrame().has_value());
            ++streamed;
        }
    }
    EXPECT_GT(streamed, 50);
    EXPECT_EQ(services.CountErrors("Error, the Pelko detector stopped sending data."), 0);
}

TEST_F(PelkoDeviceTest, MissingDetectorLeavesEverythingFailingQuickly) {
    UseFirmware("Tamsel 0.63");
    PelkoDevice missing(42, &services);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.GetFirmwareVersion(), 0.0);
    EXPECT_FALSE(missing.StartStreaming());
    EXPECT_FALSE(missing.SetSensitivity(1));
    EXPECT_FALSE(missing.ReadFrame());
    DetectorReading reading;
    EXPECT_FALSE(missing.ReadAveragedSample(reading));
    EXPECT_FALSE(ProbeDetectorPort(42, nullptr));
    EXPECT_TRUE(ProbeDetectorPort(kDetectorCom, nullptr));
    EXPECT_FALSE(SendDetectorSettings(nullptr, 100, 1, 1, 1, 1, 1));
}

TEST_F(PelkoDeviceTest, DriftMovesAChannelAtItsRateUntilStopped) {
    UseFirmware("Tamsel 0.63");
    for (int ch = 0; ch < 6; ++ch) sim->SetChannelBaseline(ch, 104400);
    OpenStreaming();
    // The newest frames: what waited in the receive buffer goes first.
    auto sampleA = [&] {
        device->PurgeReceive();
        DetectorReading reading;
        EXPECT_TRUE(device->ReadAveragedSample(reading));
        DetectorChannels channels;
        ChannelMapSwitches switches;
        MapDetectorChannelsNew(&reading, &channels, ModeNumber(2), &switches);
        return channels.sampleA;
    };
    EXPECT_EQ(sampleA(), 100000);
    const uint32_t start = platform::TimeMs();
    sim->SetChannelDrift(0, 20000.0);
    platform::SleepMs(600);
    double drifted = sampleA();
    const double expected = 20.0 * (platform::TimeMs() - start);
    EXPECT_GT(drifted - 100000, expected * 0.5);
    EXPECT_LT(drifted - 100000, expected * 1.5);
    // Stopped, it stays where it got to.
    sim->SetChannelDrift(0, 0.0);
    drifted = sampleA();
    platform::SleepMs(300);
    EXPECT_NEAR(sampleA(), drifted, 2000.0);
}

}  // namespace
