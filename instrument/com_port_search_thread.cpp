/*
 * Runs the search on one worker thread that shares an atomic state block with the owning object.
 * Start clears the results, copies the probes and the setup and launches Run; Run stores found
 * ports in the state and sends statuses to the sink, while the owner polls the getters or Wait. A
 * stop request is only a flag that Run reads between probes, so stopping can take as long as one
 * probe. The running flag, set before the thread exists and cleared as Run's last act, decides
 * whether the thread can be joined without a long wait.
 */
#include "instrument/com_port_search_thread.h"

#include <algorithm>
#include <optional>

#include "instrument/detector_protocol.h"
#include "instrument/detector_services.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"

namespace instrument {

// Held by shared_ptr from both the object and Run, so a worker detached by the destructor still
// has valid flags to write. A port value of 0 means none.
struct ComPortSearchThread::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<int> detectorTried{0};
    std::atomic<int> controllerTried{0};
    std::atomic<int> detectorFound{0};
    std::atomic<int> controllerFound{0};
};

namespace {

// A probe asks a port whether the detector is there; a port that stays
// silent is the answer, not an error for the user (the search says what it
// found). Everything else goes to the page's services.
class ProbeServices final : public DetectorServices {
public:
    explicit ProbeServices(DetectorServices& page) : m_page(page) {}
    DetectionMode GetRunDetectionMode() override { return m_page.GetRunDetectionMode(); }
    bool IsDualUvAlternating() override { return m_page.IsDualUvAlternating(); }
    bool GetChannelMapSwitches(ChannelMapSwitches& out) override { return m_page.GetChannelMapSwitches(out); }
    std::optional<std::string> GetRunUserName() override { return m_page.GetRunUserName(); }
    std::string GetUserSettingsPath(const std::string& user) override { return m_page.GetUserSettingsPath(user); }
    std::string GetLastUserFolder() override { return m_page.GetLastUserFolder(); }
    uint32_t GetInactivityTimeoutMs() override { return m_page.GetInactivityTimeoutMs(); }
    bool TakeUserActivity() override { return m_page.TakeUserActivity(); }
    bool IsLiveViewShown() override { return m_page.IsLiveViewShown(); }
    bool IsLedSetupPageOpen() override { return m_page.IsLedSetupPageOpen(); }
    bool IsQuitting() override { return m_page.IsQuitting(); }
    bool IsDeviceReaderStopRequested() override { return m_page.IsDeviceReaderStopRequested(); }
    platform::TimedMutex* GetSessionMutex() override { return m_page.GetSessionMutex(); }
    void SetStatusLamps(bool on) override { m_page.SetStatusLamps(on); }
    void QueueErrorMessage(const std::string&) override {}

private:
    DetectorServices& m_page;
};

}  // namespace

bool ProbeDetectorPortStrict(int comNumber, DetectorServices* services) {
    // The quiet wrapper is declared before the device so that it is destroyed after it; without
    // services the device gets a null pointer.
    std::optional<ProbeServices> quiet;
    if (services) quiet.emplace(*services);
    PelkoDevice probe(comNumber, quiet ? &*quiet : nullptr);
    return IsPlausibleDetectorVersion(probe.Firmware());
}

ComPortSearchThread::ComPortSearchThread() : state_(std::make_shared<State>()) {}

ComPortSearchThread::~ComPortSearchThread() {
    RequestStop();
    Wait(kStopWaitMs);
    // A probe that outlives the bound keeps its own share of the state.
    if (thread_.joinable()) {
        // Wait has normally joined already; a thread still probing is detached because destroying
        // a joinable std::thread terminates the program.
        if (state_->running) thread_.detach();
        else thread_.join();
    }
}

void ComPortSearchThread::SetProbes(Probe detector, Probe controller) {
    detectorProbe_ = std::move(detector);
    controllerProbe_ = std::move(controller);
}

void ComPortSearchThread::Reap() {
    if (thread_.joinable() && !state_->running) thread_.join();
}

bool ComPortSearchThread::Start(const ComPortSearchSetup& setup, StatusSink sink) {
    if (state_->running) return false;
    Reap();
    if (thread_.joinable()) thread_.detach();  // cannot happen: not running means ended
    state_->stop = false;
    // Set before the thread is created, so IsRunning and a second Start see the search at once,
    // not only when the worker gets scheduled.
    state_->running = true;
    state_->detectorTried = state_->controllerTried = 0;
    state_->detectorFound = state_->controllerFound = 0;
    Probe detector = detectorProbe_;
    Probe controller = controllerProbe_;
    if (!detector) {
        DetectorServices* services = setup.services;
        detector = [services](int com) { return ProbeDetectorPortStrict(com, services); };
    }
    if (!controller) {
        controller = [setup](int com) {
            return ProbeControllerPort(com, setup.startDir, setup.baud, setup.interByteDelayMs);
        };
    }
    thread_ = std::thread(Run, state_, setup, std::move(sink), std::move(detector), std::move(controller));
    return true;
}

void ComPortSearchThread::RequestStop() { state_->stop = true; }
bool ComPortSearchThread::IsRunning() const { return state_->running; }

bool ComPortSearchThread::Wait(uint32_t maxMs) {
    // Polls every 5 ms; the unsigned difference stays right when the millisecond clock wraps. With
    // maxMs 0 it only checks the flag and joins an ended worker.
    const uint32_t start = platform::TimeMs();
    while (state_->running && platform::TimeMs() - start < maxMs) platform::SleepMs(5);
    if (!state_->running) Reap();
    return !state_->running;
}

int ComPortSearchThread::DetectorPortTried() const { return state_->detectorTried; }
int ComPortSearchThread::ControllerPortTried() const { return state_->controllerTried; }
int ComPortSearchThread::DetectorPortFound() const { return state_->detectorFound; }
int ComPortSearchThread::ControllerPortFound() const { return state_->controllerFound; }

void ComPortSearchThread::Run(std::shared_ptr<State> s, ComPortSearchSetup setup, StatusSink sink, Probe detector,
                              Probe controller) {
    auto post = [&](int status, int com) {
        // Once a stop is requested the sink gets no new status, not even a final one, though a
        // call already past this test still goes through.
        if (!s->stop && sink) sink(status, com);
    };
    auto finish = [&](int status) {
        // The status goes out while running is still true, so a Start called from inside the sink
        // returns false. Clearing the flag last means that whoever sees it false finds the results
        // complete.
        post(status, 0);
        s->running = false;
    };
    // Step 1: the saved detector port.
    if (setup.detectorSelection > 0) {
        s->detectorTried = setup.detectorSelection;
        post(kPortSearchProbingDetector, setup.detectorSelection);
        if (detector(setup.detectorSelection)) s->detectorFound = setup.detectorSelection;
    }
    // Step 2: the saved controller port, unless the detector answered there.
    if (!s->stop && setup.controllerSelection > 0 && setup.controllerSelection != s->detectorFound) {
        s->controllerTried = setup.controllerSelection;
        post(kPortSearchProbingController, setup.controllerSelection);
        if (controller(setup.controllerSelection)) s->controllerFound = setup.controllerSelection;
    }
    if (s->stop) {
        s->running = false;
        return;
    }
    if (s->detectorFound == 0) {
        for (int port : setup.ftdiPorts) {
            if (s->stop) break;
            // Skips the saved port that already stayed silent and the port the controller holds.
            // With saved ports 3 and 4, FTDI ports 3, 4, 5 and the controller found on 4, only 5
            // is probed.
            if (port == s->detectorTried || port == s->controllerFound) continue;
            post(kPortSearchProbingDetector, port);
            if (detector(port)) {
                s->detectorFound = port;
                break;
            }
        }
        if (s->stop) {
            s->running = false;
            return;
        }
        // Without a detector the search ends here, even if the controller was found; its port
        // stays readable through the getter.
        if (s->detectorFound == 0) return finish(kPortSearchDetectorMissing);
    }
    if (s->controllerFound != 0) return finish(kPortSearchBothFound);
    for (int port : setup.ftdiPorts) {
        if (s->stop) break;
        if (port == s->detectorFound || port == s->controllerTried) continue;
        if (controller(port)) {
            s->controllerFound = port;
            break;
        }
    }
    if (s->stop) {
        s->running = false;
        return;
    }
    finish(s->controllerFound != 0 ? kPortSearchBothFound : kPortSearchControllerMissing);
}

}  // namespace instrument
