// The sample readers against the station simulator, without a page: what
// they hand the sink, the settings frozen at START, the collector pulse of a
// fraction mark, and a stalled or unplugged link.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "data/rotor_table.h"
#include "instrument/acquisition_session.h"
#include "instrument/collector_pulse.h"
#include "instrument/detector_reader.h"
#include "instrument/device_reader.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/pelko_device.h"
#include "instrument/reader_control.h"
#include "instrument/reader_sink.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/mode_number.h"
#include "tests/support/sim_station.h"
#include "tools/station_sim/station_sim.h"

namespace {

using namespace instrument;
using station_sim::SimDevice;

bool WaitFor(const std::function<bool()>& done, uint32_t maxMs) {
    const uint32_t start = platform::TimeMs();
    while (!done()) {
        if (platform::TimeMs() - start >= maxMs) return false;
        platform::SleepMs(5);
    }
    return true;
}

class CollectingSink : public ReaderSink {
public:
    struct Taken {
        SampleRecord sample;
        DetectionMode mode;
        bool detector;
    };
    void TakeSample(const SampleRecord& s, DetectionMode mode) override { Add({s, mode, false}); }
    void TakeDetectorSample(const SampleRecord& s, DetectionMode mode) override { Add({s, mode, true}); }
    // The zero calibration page is open.
    bool HoldsDeviceReader() override { return holds; }
    void RunEndReached() override { ++runEnds; }

    int LastMode() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_taken.empty() ? -1 : StoredMode(m_taken.back().mode);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_taken.size();
    }
    std::vector<Taken> Since(size_t from) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_taken.begin() + static_cast<long>(std::min(from, m_taken.size())), m_taken.end()};
    }
    std::atomic<int> runEnds{0};
    std::atomic<bool> holds{false};

private:
    void Add(const Taken& t) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_taken.push_back(t);
    }
    std::mutex m_mutex;
    std::vector<Taken> m_taken;
};

class SampleReadersSimTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        services.startFolder = folder_;
        services.runHeader.volume_per_mm = 0.5;
    }
    void TearDown() override {
        StopReaders();
        session.reset();
        SimStationTest::TearDown();
    }

    // A controller with its detector, streaming 20 ms frames.
    void Connect() {
        session = std::make_unique<AcquisitionSession>(folder_, Com(SimDevice::Controller), 57600, true, nullptr,
                                                       false, 2, Com(SimDevice::Detector), &services);
        detector = session->GetDetector();
        ASSERT_NE(detector, nullptr);
        ASSERT_TRUE(WaitFor([&] { return detector->IsStreaming(); }, 8000)) << "the warm-up starts it";
        ASSERT_TRUE(detector->SendSettings(20, 4, 4, 4, 1, 7));
        ASSERT_TRUE(detector->StartStreaming());
    }
    void StartDetectorReader() {
        control.detectorRunning = true;
        detectorThread = std::thread([this] {
            DetectorReader(*session, *detector, control, sink).Run();
            control.detectorRunning = false;
        });
    }
    void StartDeviceReader() {
        control.deviceRunning = true;
        deviceThread = std::thread([this] {
            DeviceReader(*session, control, sink).Run();
            control.deviceRunning = false;
        });
    }
    void StopReaders() {
        control.stopDevice = true;
        control.stopDetector = true;
        if (deviceThread.joinable()) deviceThread.join();
        if (detectorThread.joinable()) detectorThread.join();
    }
    bool MoreSamples(size_t n, uint32_t maxMs = 10000) {
        const size_t from = sink.Count();
        return WaitFor([&] { return sink.Count() >= from + n; }, maxMs);
    }

    SessionTestServices services;
    std::unique_ptr<AcquisitionSession> session;
    PelkoDevice* detector = nullptr;
    ReaderControl control;
    CollectingSink sink;
    std::thread detectorThread, deviceThread;
};

// Outside a run the window's mode is taken as it changes; a recording keeps
// the mode frozen at its START whatever the window says meanwhile.
TEST_F(SampleReadersSimTest, DetectorSamplesCarryTheModeFrozenAtStart) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    services.mode = DetectionMode::kDualUv;
    StartDetectorReader();
    ASSERT_TRUE(MoreSamples(5));
    for (const auto& t : sink.Since(0)) {
        EXPECT_TRUE(t.detector);
        EXPECT_EQ(t.mode, DetectionMode::kDualUv);
    }
    services.mode = DetectionMode::kDualFluorescence;
    ASSERT_TRUE(WaitFor([&] { return sink.LastMode() == 5; }, 5000)) << "taken up within its refresh";
    // Outside a run the line is read in long batches, in a run in short ones
    // (a sample's read time gives its position).
    EXPECT_EQ(detector->ReadBatchMs(), PelkoDevice::kIdleReadBatchMs);
    // The zero calibration averages the live samples: shorter batches meanwhile.
    sink.holds = true;
    EXPECT_TRUE(WaitFor([&] { return detector->ReadBatchMs() == PelkoDevice::kLiveReadBatchMs; }, 5000));
    ASSERT_TRUE(MoreSamples(5)) << "the samples go on";
    sink.holds = false;
    EXPECT_TRUE(WaitFor([&] { return detector->ReadBatchMs() == PelkoDevice::kIdleReadBatchMs; }, 5000));

    platform::MakeFolders(platform::JoinPath(folder_, "TEMP"));
    services.mode = DetectionMode::kDualUv;
    control.readersPaused = true;  // as START does
    ASSERT_TRUE(WaitFor([&] { return control.readsInProgress == 0; }, 5000));
    ASSERT_TRUE(session->StartRecording(platform::JoinPath(folder_, "TEMP/tempFile1.csv"), &services.runHeader));
    control.readersPaused = false;
    services.mode = DetectionMode::kDualFluorescence;  // the window changes; the run does not
    const size_t from = sink.Count();
    ASSERT_TRUE(MoreSamples(10));
    for (const auto& t : sink.Since(from)) EXPECT_EQ(t.mode, DetectionMode::kDualUv);
    EXPECT_EQ(detector->ReadBatchMs(), PelkoDevice::kReadBatchMs);
    EXPECT_GT(session->GetRecording().GetRowCount(), 0) << "the detector reader records";
    session->EndRecording();
}

// A stalled detector hands nothing and says so once; once it sends again the
// samples come back. Unplugged, the reader neither spins nor hangs: the stop
// request ends it.
TEST_F(SampleReadersSimTest, AStalledDetectorResumesAndAnUnpluggedOneStillStops) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    StartDetectorReader();
    ASSERT_TRUE(MoreSamples(5));
    sim_->Stall(sim_->PortIndex(SimDevice::Detector), 2500);
    ASSERT_TRUE(WaitFor([&] { return services.CountErrors("Error, the Pelko detector stopped sending data.") == 1; }, 8000));
    ASSERT_TRUE(MoreSamples(10, 15000)) << "samples after the stall";
    EXPECT_EQ(services.CountErrors("Error, the Pelko detector stopped sending data."), 1);

    ASSERT_TRUE(sim_->Unplug(sim_->PortIndex(SimDevice::Detector)));
    // The link is dropped just before the user is told: wait for both.
    const char* lost = "Error, lost the connection to the Pelko detector";
    ASSERT_TRUE(WaitFor([&] { return !detector->IsOpen() && services.CountErrors(lost) > 0; }, 8000));
    EXPECT_EQ(services.CountErrors(lost), 1);
    control.stopDetector = true;
    ASSERT_TRUE(WaitFor([&] { return !control.detectorRunning; }, 10000));
}

// A fraction mark due while recording is taken with a collector pulse that
// goes off after its time.
TEST_F(SampleReadersSimTest, APendingMarkIsTakenWithAPulseOfItsLength) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EventMarker& marker = session->EnsureEventMarker();
    marker.UpdateSettings([&](Em1Settings& s) {
        s.start_dist = 1.0;
        s.deadvolume = 0.5;
        s.fraction_distance = 2.0;
        s.num_fractions = 2;
    });
    platform::MakeFolders(platform::JoinPath(folder_, "TEMP"));
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.5 3.5\n");
    services.pageContext.rotorTable = &rotors;
    services.runHeader.manufacturer = "Beckman", services.runHeader.model = "SW41Ti";
    ASSERT_TRUE(session->StartRecording(platform::JoinPath(folder_, "TEMP/tempFile1.csv"), &services.runHeader));
    session->GetFractionTracker()->CountFraction();

    CollectorPulse pulse(*detector);
    std::atomic<bool> withoutPulse{false};
    marker.CheckMarkDue(2.0);
    ASSERT_TRUE(marker.IsMarkPending());
    pulse.Step(marker, *session, withoutPulse);
    EXPECT_TRUE(pulse.IsOn());
    EXPECT_FALSE(marker.IsMarkPending()) << "taken";
    EXPECT_FALSE(pulse.End(false)) << "not before its time";
    ASSERT_TRUE(WaitFor(
        [&] {
            pulse.Step(marker, *session, withoutPulse);
            return !pulse.IsOn();
        },
        5000));
    // A mark while the start mark goes without a pulse: taken, no pulse.
    marker.CheckMarkDue(4.0);
    ASSERT_TRUE(marker.IsMarkPending());
    withoutPulse = true;
    pulse.Step(marker, *session, withoutPulse);
    EXPECT_FALSE(pulse.IsOn());
    EXPECT_FALSE(withoutPulse);
    EXPECT_FALSE(marker.IsMarkPending());
    session->EndRecording();
    const station_sim::DetectorRecord seen = sim_->Detector();
    ASSERT_EQ(seen.collectorPulses.size(), 1u);
    ExpectCollectorPulse(seen.collectorPulses[0]);
}

// Beside a detector and outside a run the controller's packets are no
// samples: the device reader takes them a few at a time, a backlog at once,
// and the controller's last settings still follow it.
TEST_F(SampleReadersSimTest, BesideADetectorTheControllersPacketsStayCurrent) {
    sim_->SetPistonPosition(1000);
    Connect();
    VekDevice* vek = session->GetVekDevice();
    ASSERT_NE(vek, nullptr);
    StartDeviceReader();
    std::optional<Cmd0SettingsPacket> first;
    ASSERT_TRUE(WaitFor([&] { return (first = vek->GetLastCmd0()).has_value(); }, 10000));

    // Idle while five packets pile up in the link, the piston moved meanwhile.
    control.readersPaused = true;
    sim_->SetPistonPosition(1500);
    ASSERT_TRUE(WaitFor([&] { return vek->GetFtdiHandle()->BytesAvailable() >= 5 * kCmd0Size; }, 10000));
    control.readersPaused = false;
    EXPECT_TRUE(WaitFor([&] { return !vek->Cmd0Waiting(); }, 10000)) << "the backlog is taken";
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::optional<Cmd0SettingsPacket> last = vek->GetLastCmd0();
            return last && last->uiPistonPos != first->uiPistonPos;
        },
        10000))
        << "the piston's new place";
    EXPECT_EQ(sink.Count(), 0u) << "the detector reader gives the samples";
}

// Without a detector the device reader hands on the controller's samples in
// the window's mode; the stop request ends it.
TEST_F(SampleReadersSimTest, TheDeviceReaderHandsOnControllerSamples) {
    sim_->SetPistonPosition(2000);
    session = std::make_unique<AcquisitionSession>(folder_, Com(SimDevice::Controller), 57600, true, nullptr, false,
                                                   2, 0, &services);
    ASSERT_TRUE(session->HasVekDevice());
    EXPECT_EQ(session->GetDetector(), nullptr);
    services.mode = DetectionMode::kSingleFluorescence;
    StartDeviceReader();
    ASSERT_TRUE(MoreSamples(3)) << "controller packets";
    for (const auto& t : sink.Since(0)) {
        EXPECT_FALSE(t.detector);
        EXPECT_EQ(t.mode, DetectionMode::kSingleFluorescence);
        EXPECT_NEAR(t.sample[kSlotPosition], 20.0, 0.01) << "the piston at rest";
    }
    control.stopDevice = true;
    ASSERT_TRUE(WaitFor([&] { return !control.deviceRunning; }, 10000));
}

}  // namespace
