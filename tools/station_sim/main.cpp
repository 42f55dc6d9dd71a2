// Station simulator: plays the controller, the detector, the ZA-1 converter,
// a plain COM-port controller and a decoy over pseudo-terminals and writes
// the ports file into the given folder. Faults are typed on standard input.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tools/station_sim/station_sim.h"

namespace {

// Set by the signal handler and the input thread, and polled by the main loop, hence atomic.
std::atomic<bool> g_quit{false};

// Does no more than set the flag, as little else is allowed in a signal handler; the clean-up is
// left to main.
void OnSignal(int) { g_quit = true; }

const char* const kUsage =
    "usage: station_sim [--folder DIR] [--firmware TEXT] [--menu-version N] [--duration-ms N]\n"
    "commands on standard input (DEVICE: controller, detector, za1, plain, decoy):\n"
    "  unplug DEVICE | replug DEVICE | garbage DEVICE N | badcheck DEVICE N\n"
    "  stall DEVICE MS | slow DEVICE MS | wrongecho DEVICE N | knob N | tube MM | liquid MM | status | quit\n"
    "  cell water | cell standard OD_A OD_B | cell empty  (the detector's flow cell)\n"
    "  (liquid MM: the gradient's surface MM below the upper limit switch; -1 none)\n";

// Returns -1 for a name that matches no device, which Command reports as an error.
int DeviceIndex(station_sim::StationSim& sim, const std::string& name) {
    using station_sim::SimDevice;
    for (SimDevice kind : {SimDevice::Controller, SimDevice::Detector, SimDevice::Za1, SimDevice::PlainCom,
                           SimDevice::Decoy})
        if (name == station_sim::SimDeviceName(kind)) return sim.PortIndex(kind);
    return -1;
}

// Verbs that take no device come first; for them the second word is the argument, so "knob 3"
// arrives with "3" in device. The remaining verbs need a device name there.
void Command(station_sim::StationSim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string verb, device;
    // Stays 0 when the number is missing or unreadable, which the device verbs below replace with
    // their own defaults.
    long n = 0;
    in >> verb >> device >> n;
    if (verb.empty()) return;
    if (verb == "quit") {
        g_quit = true;
        return;
    }
    if (verb == "knob") {
        sim.SetKnob(static_cast<uint8_t>(std::atoi(device.c_str())));
        return;
    }
    // Millimetres become hundredths, rounded by the added 0.5: "tube 85.5" gives 8550.
    if (verb == "tube") {
        // The lower limit switch, MM below the upper one.
        sim.SetLowerLimit(static_cast<int>(std::atof(device.c_str()) * 100.0 + 0.5));
        return;
    }
    // A new CellContents holds nothing, so "empty", like a word not known here, clears the cell.
    if (verb == "cell") {
        station_sim::CellContents cell;
        if (device == "water") cell.kind = station_sim::CellContents::Kind::kWater;
        if (device == "standard") {
            cell.kind = station_sim::CellContents::Kind::kStandard;
            double odB = 0.0;
            // The O.D. values are read again from the text because n is an integer and would cut
            // 0.5 to 0. The search cannot fail, as device was taken from this same line; 8 is the
            // length of "standard".
            std::istringstream ods(line.substr(line.find("standard") + 8));
            ods >> cell.odA >> odB;
            // A missing second value leaves channel B at 0, which is the same as water.
            cell.odB = odB;
        }
        sim.SetCellContents(cell);
        return;
    }
    if (verb == "liquid") {
        const double mm = std::atof(device.c_str());
        // Any negative input becomes -1, the mark for no liquid.
        sim.SetLiquidSurface(mm < 0 ? -1 : static_cast<int>(mm * 100.0 + 0.5));
        return;
    }
    if (verb == "status") {
        const auto c = sim.Controller();
        const auto d = sim.Detector();
        std::printf("controller menu %d piston %d speed %d air %d rinse %d; detector streaming %d frames %llu\n",
                    c.menuState, c.pistonPos, c.pistonSpeed, c.airOpen, c.rinseOpen, d.streaming,
                    static_cast<unsigned long long>(d.framesSent));
        std::fflush(stdout);
        return;
    }
    // The device is looked up before the verb is checked, so a mistyped verb without a device is
    // reported as an unknown device.
    const int port = DeviceIndex(sim, device);
    if (port < 0) {
        std::fprintf(stderr, "Error, unknown device \"%s\".\n%s", device.c_str(), kUsage);
        return;
    }
    // A count that is missing or not positive falls back to a default: "garbage decoy" sends 16
    // bytes, "stall decoy" lasts 1000 ms.
    if (verb == "unplug") sim.Unplug(port);
    else if (verb == "replug") sim.Replug(port);
    else if (verb == "garbage") sim.InjectGarbage(port, static_cast<size_t>(n > 0 ? n : 16));
    else if (verb == "badcheck") sim.CorruptChecks(port, static_cast<int>(n > 0 ? n : 1));
    else if (verb == "stall") sim.Stall(port, static_cast<uint32_t>(n > 0 ? n : 1000));
    else if (verb == "slow") sim.SetSlowBytes(port, static_cast<uint32_t>(n > 0 ? n : 0));
    else if (verb == "wrongecho") sim.WrongEcho(port, static_cast<int>(n > 0 ? n : 1));
    else std::fprintf(stderr, "Error, unknown command \"%s\".\n%s", verb.c_str(), kUsage);
}

}  // namespace

int main(int argc, char** argv) {
    station_sim::SimOptions options;
    long durationMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option that lacks its value fails the test and ends at the usage text with exit code
        // 2.
        if (arg == "--folder" && hasValue) options.folder = argv[++i];
        else if (arg == "--firmware" && hasValue) options.detectorVersion = argv[++i];
        else if (arg == "--menu-version" && hasValue) options.controllerMenuVersion = static_cast<uint8_t>(std::atoi(argv[++i]));
        else if (arg == "--duration-ms" && hasValue) durationMs = std::atol(argv[++i]);
        else {
            std::fputs(kUsage, stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    // Installed before Start, so a signal that comes during start-up still leads through the loop
    // to Stop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    station_sim::StationSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Bands of the gradient pass the beam every few seconds of a stream:
    // less light on channel A's sample diode, an absorbance peak on screen.
    std::vector<station_sim::Peak> bands;
    // Centres lie 8 s apart from 6 s to 3598 s, about an hour of stream. Heights are negative, as
    // a band takes light away, and repeat every five bands: -60000, -140000, -220000, -100000,
    // -180000.
    for (int i = 0; i < 450; ++i)
        bands.push_back({6.0 + 8.0 * i, 0.8 + 0.1 * (i % 5), -60000.0 - 40000.0 * ((i * 7) % 5)});
    sim.SetChannelPeaks(0, bands);
    for (const auto& p : sim.Ports())
        std::printf("%s COM%d %s %s\n", station_sim::SimDeviceName(p.kind), p.comNumber, p.serialNumber.c_str(),
                    p.path.c_str());
    if (!options.folder.empty()) std::printf("ports file %s\n", sim.PortsFilePath().c_str());
    // Output to a pipe is buffered, so without the flush a program waiting for the port list would
    // not see it while the loop runs.
    std::fflush(stdout);

    // Commands get their own thread because getline blocks. It is detached since a join could wait
    // forever for a line. The end of the input ends this thread but not the simulator.
    std::thread([&sim] {
        std::string line;
        while (!g_quit && std::getline(std::cin, line)) Command(sim, line);
    }).detach();

    const uint32_t start = platform::TimeMs();
    // A duration of 0 or less runs until a quit or a signal. The unsigned difference stays right
    // when the clock wraps, and the 50 ms sleep sets how late the end can be noticed.
    while (!g_quit && (durationMs <= 0 || platform::TimeMs() - start < static_cast<uint32_t>(durationMs)))
        platform::SleepMs(50);
    sim.Stop();
    return 0;
}
