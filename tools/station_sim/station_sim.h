#pragma once
// The station simulator: plays the fractionator controller, the detector,
// the ZA-1 converter, a controller wired as a plain COM port and a decoy
// that answers garbage, each on its own pseudo-terminal, and writes the
// ports file so the program's link layer finds them as FTDI devices.
// Used by the command-line program and by tests; all calls are thread-safe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument/controller_packet.h"
#include "tools/station_sim/detector_cell.h"

namespace station_sim {

enum class SimDevice { Controller, Detector, Za1, PlainCom, Decoy };

struct SimPort {
    SimDevice kind = SimDevice::Controller;
    std::string serialNumber;
    std::string description;
    int comNumber = 0;
    std::string path;        // slave path while plugged in
    bool pluggedIn = false;
};

// A peak on a detector channel (or the ZA-1 signal): value += height x
// exp(-((t - center) / width)^2 / 2), t in seconds since streaming started.
struct Peak {
    double centerSec = 0;
    double widthSec = 1;
    double height = 0;
};

struct SimOptions {
    std::string folder;           // the ports file goes here; empty: none written
    std::vector<SimPort> ports;   // empty: DefaultPorts()
    std::string detectorVersion = "Tamsel 0.63";
    uint8_t controllerMenuVersion = 26;
    // The detector's counts follow the LED timing and sensitivity the host
    // sets, as on a station (off: each channel gives its configured signal).
    bool ledResponse = true;
};

// Controller COM 5, detector 6, ZA-1 7, decoy 8 (all FTDI), plain COM port 9.
std::vector<SimPort> DefaultPorts();
const char* SimDeviceName(SimDevice kind);  // "controller", "detector", ...

struct TimedBytes {
    uint32_t timeMs = 0;
    std::vector<uint8_t> bytes;
};

struct Pulse {
    uint32_t startMs = 0;
    uint32_t durationMs = 0;  // 0 while still on
    bool on = false;
};

struct DetectorRecord {
    std::string version;
    std::vector<TimedBytes> commands;  // each command with its value byte
    std::vector<Pulse> collectorPulses;
    std::vector<Pulse> gutterPulses;
    bool streaming = false;
    std::vector<std::pair<uint32_t, bool>> streamingChanges;  // time, on
    int cycleMs = 50, led1Ms = 10, led2Ms = 10, led3Ms = 10, px2Ms = 10;
    int sensitivity = 0;
    bool alternating = false;
    // Warm: streaming has been started since the last stop (the state the
    // driver's warm-up thread keeps the detector in).
    bool warm = false;
    uint64_t framesSent = 0;
};

struct KeyPress {
    uint32_t timeMs = 0;
    uint8_t key = 0;
    uint8_t stateByte = 0;  // the host's idea of the menu state
    uint8_t value = 0;
    int menuBefore = 0;
    int menuAfter = 0;
};

struct ValveOpening {
    uint8_t key = 0;  // KEY_6 air, KEY_7 rinse
    uint32_t startMs = 0;
    uint32_t durationMs = 0;
};

struct ControllerRecord {
    int menuState = instrument::VEK_MAIN;
    std::vector<KeyPress> keys;
    std::vector<ValveOpening> valves;
    bool airOpen = false;
    bool rinseOpen = false;
    int pistonPos = 0;        // hundredths of a mm, 0 = upper limit switch
    int pistonSpeed = 0;      // hundredths of a mm/s, positive = down
    bool atUpperLimit = false;
    bool atLowerLimit = false;
    bool scanning = false;    // 4SCN travel (CMD3 stream) running
    instrument::Cmd0SettingsPacket settings;  // last settings accepted in SETUP
    int settingsPacketsAccepted = 0;
    int settingsPacketsRejected = 0;          // bad check byte, wrong menu or dropped (WrongEcho)
    uint8_t knob = 128;
    uint64_t packetsSent = 0;
};

struct Za1Record {
    int requests = 0;
};

struct PlainComRecord {
    int linesSent = 0;
};

class StationSim {
public:
    explicit StationSim(SimOptions options = {});
    ~StationSim();
    StationSim(const StationSim&) = delete;
    StationSim& operator=(const StationSim&) = delete;

    // Opens the pseudo-terminals, writes the ports file and starts the
    // simulation thread.
    bool Start(std::string* error = nullptr);
    void Stop();  // closes every port and removes the ports file
    bool IsRunning() const;

    std::vector<SimPort> Ports() const;
    int PortIndex(SimDevice kind) const;  // first port of that kind, -1 none
    SimPort Port(SimDevice kind) const;
    std::string PortsFilePath() const;

    // Detector.
    void SetDetectorVersion(const std::string& text);
    void SetChannelBaseline(int channel, uint32_t counts);  // 0..5, 20-bit
    void SetChannelPeaks(int channel, std::vector<Peak> peaks);
    // The channel's baseline moves by this many counts a second from now on
    // (0 holds it where it has got to).
    void SetChannelDrift(int channel, double countsPerSecond);
    // Counts follow the on-times, LED cycle and sensitivity the host sets.
    void SetLedResponse(bool on);
    // Water or a calibration standard in the detector's flow cell.
    void SetCellContents(const CellContents& cell);

    // Controller.
    void SetKnob(uint8_t position);
    void SetPistonPosition(int hundredthsMm);
    void SetLowerLimit(int hundredthsMm);   // travel length; default 9000
    void SetManualUpSpeed(int hundredthsMmPerSec);  // KEY_3 travel; default 1000
    // The manual travel down (MSCN KEY_4) goes at this speed until 4 mm short
    // of the scan distance set, then at the set speed; the packets still
    // report the set speed. For tests that wait through approaches; 0 (the
    // default): the set speed all the way.
    void SetQuickApproach(int hundredthsMmPerSec);
    void SetMenuState(int state);
    void SetMenuVersion(uint8_t version);
    // The tube's liquid: from this piston position (hundredths of a mm below
    // the upper limit switch) down, the detector's and the controller's
    // SAMPLE counts step down and the fluorescence counts up; < 0: no liquid
    // (the default). Factors as LiquidColumn's.
    void SetLiquidSurface(int hundredthsMm, double sampleFactor = 0.6, double fluorFactor = 1.6);

    // ZA-1 converter: signal baseline, peaks and the trigger value.
    void SetZa1Signal(uint16_t baseline, std::vector<Peak> peaks);
    void SetZa1Trigger(uint16_t trigger);

    // Plain COM port line values (SAMPLE A, SAMPLE B, SOURCE A, SOURCE B);
    // the position is the controller's piston position.
    void SetPlainComValues(int sampleA, int sampleB, int sourceA, int sourceB);

    // Faults, by port index.
    bool Unplug(int port);  // closes the pty; the program's side hangs up
    bool Replug(int port);  // a new pty with the same serial and COM number
    void InjectGarbage(int port, size_t count);      // random bytes now
    void CorruptChecks(int port, int count);         // next packets/frames/ZA-1 blocks
    void Stall(int port, uint32_t ms);               // neither reads nor sends
    void SetSlowBytes(int port, uint32_t msPerByte); // 0 = normal pace
    // Next detector echoes; on the controller the next settings packets are
    // dropped, so the settings they carry never come back.
    void WrongEcho(int port, int count);

    // What the devices saw.
    DetectorRecord Detector() const;
    ControllerRecord Controller() const;
    Za1Record Za1() const;
    PlainComRecord PlainCom() const;
    // Bytes the program wrote to a port, in order (the last 64 KiB).
    std::vector<uint8_t> ReceivedBytes(int port) const;

    struct Impl;

private:
    void ConnectLiquid();
    std::unique_ptr<Impl> impl_;
};

}  // namespace station_sim
