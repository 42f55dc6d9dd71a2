/*
 * Runs a set of simulated serial devices on one background thread while other threads steer and
 * inspect them. The constructor builds a device for each configured port; Start plugs them in,
 * writes the ports file and launches the loop; Stop joins the loop, closes the ports and removes
 * the file. The loop steps the devices under one mutex, and the setters, fault calls and record
 * getters take the same mutex, so a change lands between two passes. The controller's piston
 * position and the shared liquid column link the devices.
 */
#include "tools/station_sim/station_sim.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_ports_file.h"
#include "tools/station_sim/controller_sim.h"
#include "tools/station_sim/decoy_sim.h"
#include "tools/station_sim/detector_sim.h"
#include "tools/station_sim/plain_com_sim.h"
#include "tools/station_sim/za1_sim.h"

namespace station_sim {

// The order fixes the port indexes the fault calls take: controller 0, detector 1, ZA-1 2, decoy
// 3, plain COM 4. It differs from the order of the enum.
std::vector<SimPort> DefaultPorts() {
    return {
        {SimDevice::Controller, "SIMVEK01", "Vek Controller", 5, "", false},
        {SimDevice::Detector, "SIMPLK01", "Pelko USB", 6, "", false},
        {SimDevice::Za1, "SIMZA101", "ZA-1 Converter", 7, "", false},
        {SimDevice::Decoy, "SIMDCY01", "FT232R USB UART", 8, "", false},
        {SimDevice::PlainCom, "SIMCOM01", "Serial Port", 9, "", false},
    };
}

const char* SimDeviceName(SimDevice kind) {
    switch (kind) {
        case SimDevice::Controller: return "controller";
        case SimDevice::Detector: return "detector";
        case SimDevice::Za1: return "za1";
        case SimDevice::PlainCom: return "plain";
        case SimDevice::Decoy: return "decoy";
    }
    return "";
}

struct StationSim::Impl {
    SimOptions options;
    // Not recursive: code that holds it must not call a public method that locks it again.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<SimPortDevice>> devices;
    // Non-owning pointers to the first device of each kind, null if none is configured. They stay
    // valid because the vector is filled in the constructor and not changed afterwards.
    ControllerSim* controller = nullptr;
    DetectorSim* detector = nullptr;
    Za1Sim* za1 = nullptr;
    PlainComSim* plain = nullptr;
    LiquidColumn liquid;  // under mutex, as the devices that read it
    std::thread thread;
    // Atomic because Run polls it without holding the mutex.
    std::atomic<bool> stop{false};
    bool running = false;

    // Needs no lock, as options stay fixed after construction. An empty result means that no ports
    // file is wanted.
    std::string PortsFile() const {
        return options.folder.empty() ? std::string() : platform::JoinPath(options.folder, platform::kPortsFileName);
    }

    // Called with the lock held.
    bool WritePorts() {
        const std::string path = PortsFile();
        // Having no file to write counts as success, so Start, Unplug and Replug also work without
        // a folder.
        if (path.empty()) return true;
        std::vector<platform::DeclaredPort> declared;
        for (const auto& d : devices) {
            // Leaving out unplugged devices makes a port vanish from the file after Unplug and
            // return with its new path after Replug.
            if (!d->IsPlugged()) continue;
            const SimPort& p = d->Port();
            // The last field is true for every kind but the plain COM port, the decoy included.
            declared.push_back({p.path, p.serialNumber, p.description, p.comNumber, p.kind != SimDevice::PlainCom});
        }
        return platform::WritePortsFile(path, declared);
    }

    void Run() {
        while (!stop.load()) {
            std::vector<int> fds;
            {
                // The lock covers the stepping but not the wait below, so callers can get in
                // between passes.
                std::lock_guard<std::mutex> lock(mutex);
                const uint32_t now = platform::TimeMs();
                for (auto& d : devices) {
                    d->Step(now);
                    // Unread input would keep a stalled device's descriptor readable and turn the
                    // wait into a busy loop.
                    if (d->IsPlugged() && !d->IsStalled(now)) fds.push_back(d->Fd());
                }
            }
            // The short timeout lets timed output go on and the stop flag be seen even when the
            // host sends nothing.
            platform::WaitReadable(fds.data(), fds.size(), 1);
        }
    }

    // Call with the lock held. With five devices, 4 gives the last one, while -1 and 5 give null,
    // which the callers turn into false, no action or an empty result.
    SimPortDevice* At(int port) const {
        return port >= 0 && port < static_cast<int>(devices.size()) ? devices[port].get() : nullptr;
    }
};

StationSim::StationSim(SimOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    if (impl_->options.ports.empty()) impl_->options.ports = DefaultPorts();
    for (const SimPort& port : impl_->options.ports) {
        std::unique_ptr<SimPortDevice> device;
        switch (port.kind) {
            case SimDevice::Controller: {
                auto c = std::make_unique<ControllerSim>(port, impl_->options.controllerMenuVersion);
                // If a kind is listed twice, the setters and records serve the first device; later
                // ones still run but are reached by port index alone.
                if (!impl_->controller) impl_->controller = c.get();
                device = std::move(c);
                break;
            }
            case SimDevice::Detector: {
                auto d = std::make_unique<DetectorSim>(port, impl_->options.detectorVersion);
                d->SetLedResponse(impl_->options.ledResponse);
                if (!impl_->detector) impl_->detector = d.get();
                device = std::move(d);
                break;
            }
            case SimDevice::Za1: {
                auto z = std::make_unique<Za1Sim>(port);
                if (!impl_->za1) impl_->za1 = z.get();
                device = std::move(z);
                break;
            }
            case SimDevice::PlainCom: {
                Impl* impl = impl_.get();
                // Looks the controller up at each call, so a plain port listed before the
                // controller still finds it. It runs inside Step with the mutex already held and
                // so must not lock.
                auto p = std::make_unique<PlainComSim>(port, [impl] {
                    return impl->controller ? impl->controller->PistonPosition() : 0;
                });
                if (!impl_->plain) impl_->plain = p.get();
                device = std::move(p);
                break;
            }
            case SimDevice::Decoy: device = std::make_unique<DecoySim>(port); break;
        }
        impl_->devices.push_back(std::move(device));
    }
    // Must follow the loop, so that controller and detector are both known whatever their order in
    // the list.
    ConnectLiquid();
}

// The thread has to be joined before Impl goes: destroying a joinable std::thread ends the
// process.
StationSim::~StationSim() { Stop(); }

// Does nothing if already running. Otherwise it is all or nothing: one failed pseudo-terminal or a
// failed ports file unplugs every device again.
bool StationSim::Start(std::string* error) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->running) return true;
    for (auto& d : impl_->devices) {
        if (!d->Plug()) {
            if (error) *error = "Error, cannot open a pseudo-terminal.";
            for (auto& other : impl_->devices) other->Unplug();
            return false;
        }
    }
    if (!impl_->options.folder.empty()) platform::MakeFolders(impl_->options.folder);
    if (!impl_->WritePorts()) {
        if (error) *error = "Error, cannot write " + impl_->PortsFile() + ".";
        for (auto& d : impl_->devices) d->Unplug();
        return false;
    }
    // Still set after an earlier Stop; without this reset the new thread would leave Run at once.
    impl_->stop = false;
    impl_->running = true;
    // The first pass waits for the mutex until Start returns.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void StationSim::Stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->running) return;
        impl_->stop = true;
    }
    // Joined with the lock released, since Run may need it to finish its pass; holding it here
    // could deadlock. The ports are closed only afterwards, when no pass can be using them.
    impl_->thread.join();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto& d : impl_->devices) d->Unplug();
    if (!impl_->PortsFile().empty()) platform::RemoveFile(impl_->PortsFile());
    impl_->running = false;
}

bool StationSim::IsRunning() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->running;
}

std::vector<SimPort> StationSim::Ports() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<SimPort> ports;
    for (const auto& d : impl_->devices) ports.push_back(d->Port());
    return ports;
}

int StationSim::PortIndex(SimDevice kind) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (size_t i = 0; i < impl_->devices.size(); ++i)
        if (impl_->devices[i]->Port().kind == kind) return static_cast<int>(i);
    return -1;
}

SimPort StationSim::Port(SimDevice kind) const {
    const int i = PortIndex(kind);
    // Taken only now because PortIndex locks the same mutex itself. The index stays valid in
    // between, as the device list does not change.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return i >= 0 ? impl_->devices[i]->Port() : SimPort{};
}

std::string StationSim::PortsFilePath() const { return impl_->PortsFile(); }

// Runs one call on the first device of a kind under the lock. Without such a device the call is
// skipped silently and its arguments are not evaluated.
#define WITH(member, call)                                    \
    do {                                                      \
        std::lock_guard<std::mutex> lock(impl_->mutex);       \
        if (impl_->member) impl_->member->call;               \
    } while (0)

void StationSim::SetDetectorVersion(const std::string& text) { WITH(detector, SetVersion(text)); }
void StationSim::SetChannelBaseline(int channel, uint32_t counts) { WITH(detector, SetBaseline(channel, counts)); }
void StationSim::SetChannelPeaks(int channel, std::vector<Peak> peaks) { WITH(detector, SetPeaks(channel, std::move(peaks))); }
void StationSim::SetChannelDrift(int channel, double countsPerSecond) { WITH(detector, SetDrift(channel, countsPerSecond)); }
void StationSim::SetLedResponse(bool on) { WITH(detector, SetLedResponse(on)); }
void StationSim::SetCellContents(const CellContents& cell) { WITH(detector, SetCellContents(cell)); }
void StationSim::SetKnob(uint8_t position) { WITH(controller, SetKnob(position)); }
void StationSim::SetPistonPosition(int pos) { WITH(controller, SetPistonPosition(pos)); }
void StationSim::SetLowerLimit(int pos) { WITH(controller, SetLowerLimit(pos)); }
void StationSim::SetManualUpSpeed(int speed) { WITH(controller, SetManualUpSpeed(speed)); }
void StationSim::SetQuickApproach(int speed) { WITH(controller, SetQuickApproach(speed)); }
void StationSim::SetMenuState(int state) { WITH(controller, SetMenuState(state)); }
void StationSim::SetMenuVersion(uint8_t version) { WITH(controller, SetMenuVersion(version)); }
void StationSim::SetZa1Signal(uint16_t baseline, std::vector<Peak> peaks) { WITH(za1, SetSignal(baseline, std::move(peaks))); }
void StationSim::SetZa1Trigger(uint16_t trigger) { WITH(za1, SetTrigger(trigger)); }
// Takes no lock, as it runs from the constructor before any thread exists. The devices get the
// address of the shared column, and the detector also a way to read the piston position, 0 without
// a controller.
void StationSim::ConnectLiquid() {
    Impl* impl = impl_.get();
    if (impl->controller) impl->controller->SetLiquid(&impl->liquid);
    if (impl->detector)
        impl->detector->SetLiquid(&impl->liquid, [impl] {
            return impl->controller ? static_cast<double>(impl->controller->PistonPosition()) : 0.0;
        });
}

void StationSim::SetLiquidSurface(int hundredthsMm, double sampleFactor, double fluorFactor) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Assigned in place, so the pointers handed out by ConnectLiquid see the new values.
    impl_->liquid = LiquidColumn{hundredthsMm, sampleFactor, fluorFactor};
}

void StationSim::SetPlainComValues(int a, int b, int c, int d) { WITH(plain, SetValues(a, b, c, d)); }

#undef WITH

bool StationSim::Unplug(int port) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SimPortDevice* d = impl_->At(port);
    if (!d) return false;
    d->Unplug();
    // False here means the file could not be written; the device is unplugged all the same.
    return impl_->WritePorts();
}

bool StationSim::Replug(int port) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SimPortDevice* d = impl_->At(port);
    if (!d) return false;
    // A device still plugged in keeps its pseudo-terminal. A fresh Plug also ends a stall and
    // clears the slow pace and the remaining fault counts.
    if (!d->IsPlugged() && !d->Plug()) return false;
    return impl_->WritePorts();
}

void StationSim::InjectGarbage(int port, size_t count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The bytes queue behind output already pending; on an unplugged port the next Plug discards
    // them.
    if (SimPortDevice* d = impl_->At(port)) d->InjectGarbage(count);
}

void StationSim::CorruptChecks(int port, int count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Replaces the count rather than adding to it: 3 and then 2 leaves 2.
    if (SimPortDevice* d = impl_->At(port)) d->CorruptChecks(count);
}

void StationSim::Stall(int port, uint32_t ms) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Uses the same clock as Run. A new call replaces the old deadline: 500 ms set at time 1000
    // holds the device until 1500.
    if (SimPortDevice* d = impl_->At(port)) d->Stall(platform::TimeMs(), ms);
}

void StationSim::SetSlowBytes(int port, uint32_t msPerByte) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (SimPortDevice* d = impl_->At(port)) d->SetSlowBytes(msPerByte);
}

void StationSim::WrongEcho(int port, int count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (SimPortDevice* d = impl_->At(port)) d->WrongEcho(count);
}

DetectorRecord StationSim::Detector() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returned by value, so the caller's copy is made under the lock and does not change as the
    // simulation goes on.
    return impl_->detector ? impl_->detector->Record() : DetectorRecord{};
}

ControllerRecord StationSim::Controller() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->controller ? impl_->controller->Record() : ControllerRecord{};
}

Za1Record StationSim::Za1() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->za1 ? impl_->za1->Record() : Za1Record{};
}

PlainComRecord StationSim::PlainCom() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->plain ? impl_->plain->Record() : PlainComRecord{};
}

std::vector<uint8_t> StationSim::ReceivedBytes(int port) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SimPortDevice* d = impl_->At(port);
    // Copied under the lock because the loop keeps appending. The history carries on across Unplug
    // and Replug, which do not clear it.
    return d ? std::vector<uint8_t>(d->Received().begin(), d->Received().end()) : std::vector<uint8_t>{};
}

}  // namespace station_sim
