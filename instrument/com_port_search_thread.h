#pragma once
// The port search behind the COM-port dialog: probes the detector and the
// controller on the saved ports first, then on every other FTDI port, and
// reports its progress through a status callback (called on the worker;
// the dialog posts it to the GUI thread). A port is only taken when a
// device identified itself there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace instrument {

class DetectorServices;

enum PortSearchStatus : int {
    kPortSearchBothFound = 0,
    kPortSearchDetectorMissing = 1,
    kPortSearchControllerMissing = 2,
    kPortSearchProbingDetector = 3,
    kPortSearchProbingController = 4,
};

struct ComPortSearchSetup {
    int detectorSelection = 0;    // COM number selected in the detector list; 0 none
    int controllerSelection = 0;  // COM number selected in the controller list; 0 none
    std::vector<int> ftdiPorts;   // in the order the devices enumerate
    std::string startDir;
    int baud = 0;
    int interByteDelayMs = 2;
    DetectorServices* services = nullptr;
};

class ComPortSearchThread {
public:
    using Probe = std::function<bool(int comNumber)>;
    using StatusSink = std::function<void(int status, int comNumber)>;

    ComPortSearchThread();
    // Stops the search and waits for it at most kStopWaitMs.
    ~ComPortSearchThread();
    ComPortSearchThread(const ComPortSearchThread&) = delete;
    ComPortSearchThread& operator=(const ComPortSearchThread&) = delete;

    static constexpr uint32_t kStopWaitMs = 20000;

    // Replaces the probes (defaults: a detector driver reporting a plausible
    // version, a controller driver reaching SETUP).
    void SetProbes(Probe detector, Probe controller);

    // False when a search is still running.
    bool Start(const ComPortSearchSetup& setup, StatusSink sink);
    // The search gives up at its next check; a probe in progress finishes.
    void RequestStop();
    bool IsRunning() const;
    // Waits for the search to end, at most maxMs; true when it has ended.
    bool Wait(uint32_t maxMs);

    int DetectorPortTried() const;
    int ControllerPortTried() const;
    int DetectorPortFound() const;
    int ControllerPortFound() const;

private:
    struct State;
    static void Run(std::shared_ptr<State> state, ComPortSearchSetup setup, StatusSink sink, Probe detector,
                    Probe controller);
    void Reap();

    std::shared_ptr<State> state_;
    std::thread thread_;
    Probe detectorProbe_;
    Probe controllerProbe_;
};

// The default probes. A probe tells the user nothing: a silent port is its
// answer, and the search reports what it found.
bool ProbeDetectorPortStrict(int comNumber, DetectorServices* services);

}  // namespace instrument
