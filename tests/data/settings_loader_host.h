/*
 * Answers SettingsHost calls from plain members and keeps what a loader hands over, so a test sets
 * the input first, runs a loader, and then reads the outcome from the same object. Optional
 * members stand for things that may be absent, such as the run header or the LED block: while one
 * is empty, its getter returns null or an empty optional. The session flag gates the event marker
 * block and the controller driver. Calibration, zero offsets and the default-calibration flag
 * start empty or false, which lets a test tell a call from no call.
 */
#pragma once
// A main window of the tests' own for the settings loaders and preset files:
// plain members the tests set and read, and a record of every message.
#include <optional>
#include <string>
#include <vector>

#include "data/em1_settings.h"
#include "data/fluor_led_settings.h"
#include "data/led_timing_settings.h"
#include "data/run_header.h"
#include "data/settings_host.h"
#include "data/standalone_settings.h"
#include "platform/file_system.h"
#include "shell/detection_modes.h"

class TestSettingsHost : public SettingsHost {
public:
    explicit TestSettingsHost(std::string startDir) : startDir_(std::move(startDir)) {}

    std::string StartDir() override { return startDir_; }
    RunHeader* GetRunHeader() override { return header ? &*header : nullptr; }
    // With no header in place the stored one is dropped. InstallNewRunHeader is the method that
    // puts one there, and it resets a header that already exists.
    void StoreRunHeader(const RunHeader& stored) override {
        if (header) header = stored;
    }
    // The header lives inside this object, so the returned pointer holds until the optional is
    // emptied or the host is destroyed.
    RunHeader* InstallNewRunHeader() override {
        header = RunHeader{};
        return &*header;
    }
    DetectionMode GetDetectionMode() override { return mode; }
    bool IsTimeBasedRun() override { return timeBased; }
    FluorLEDSettings* GetFluorLedSettings() override { return fluor ? &*fluor : nullptr; }
    const StandaloneSettings* GetStandaloneSettings() override { return standalone ? &*standalone : nullptr; }
    // The index is written even when no solution is set, so the returned optional has to be tested
    // before the index means anything.
    std::optional<CalSolution> GetCurrentSolution(int* index) override {
        if (index) *index = currentSolutionIndex;
        return currentSolution;
    }
    // The slot must be 0 to 2, as it indexes the three-element array directly.
    std::optional<AirRinseRoutineState> GetAirRinseRoutine(int slot) override { return routines[slot]; }
    void SetAirRinseRoutine(int slot, const AirRinseRoutineState& routine) override { routines[slot] = routine; }
    void SetRecoverDeadVolume(bool on) override { recoverDeadVolume = on; }
    void SetAutoSendEventMarks(bool on) override { autoSendEventMarks = on; }
    bool TotalDistanceAdjusted() override { return totalDistanceAdjusted; }
    RotorVolumes GetRotorVolumes() override { return volumes; }
    // GetEventMarkerSettings forwards here, so both getters give the same block, and both stay
    // empty until session is set, whatever eventMarker holds.
    std::optional<Em1Settings> GetRunParameters() override {
        return session ? std::optional<Em1Settings>(eventMarker) : std::nullopt;
    }
    PresetRunFile* ActivePresetInUse() override { return activePreset; }

    bool HasSession() override { return session; }
    // Needs both flags: controller set without session still answers false.
    bool HasControllerDriver() override { return session && controller; }
    std::optional<Em1Settings> GetEventMarkerSettings() override { return GetRunParameters(); }
    // Counts the calls, so a test can show that a loader hands over one finished block and not
    // several partial ones.
    void SetEventMarkerSettings(const Em1Settings& settings) override {
        eventMarker = settings;
        ++eventMarkerHandovers;
    }
    std::optional<std::pair<int16_t, uint8_t>> GetLastControllerSetup() override { return controllerSetup; }
    std::optional<int> GetDetectorAveraging() override { return detectorAveraging; }
    bool HasOlderFirmwareDetector() override { return olderFirmware; }
    // The speed is recorded even when pistonAccepts is false and the caller is told of a failure.
    bool SetPistonSpeed(double mmPerSecond) override {
        pistonSpeed = mmPerSecond;
        return pistonAccepts;
    }
    bool SendDetectorSettings(const LedTimingSettings& timing) override {
        sentTimings.push_back(timing);
        return true;
    }
    // A solution created on request stays in the host, so later calls return it even with
    // createWhenMissing false.
    std::optional<CalSolution> GetSessionSolution(bool createWhenMissing) override {
        if (!sessionSolution && createWhenMissing) sessionSolution = CalSolution{};
        return sessionSolution;
    }
    void SetSessionCalibration(const CalibrationConstants& constants) override { calibration = constants; }
    void SetFluorescenceZeroOffsets(double first, double second) override { fluorZeros = {first, second}; }
    void ApplyDefaultCalibration() override { defaultCalibrationApplied = true; }
    // Keeps the message text alone; the other two arguments are ignored.
    void ShowMessage(const std::string&, const std::string& text, unsigned) override { messages.push_back(text); }

    std::string startDir_;
    std::optional<RunHeader> header;
    DetectionMode mode = DetectionMode::kSingleUv;
    bool timeBased = false;
    std::optional<FluorLEDSettings> fluor;
    std::optional<StandaloneSettings> standalone;
    std::optional<CalSolution> currentSolution;
    int currentSolutionIndex = 0;
    std::array<std::optional<AirRinseRoutineState>, 3> routines;
    bool recoverDeadVolume = false;
    bool autoSendEventMarks = false;
    bool totalDistanceAdjusted = false;
    // The user-file tests work out their numbers from these four: the default dead volume is 290.0
    // * 0.002 + 0.1 = 0.68, so a change here changes what they must expect.
    RotorVolumes volumes{0.05, 0.1, 0.002, 290.0};
    PresetRunFile* activePreset = nullptr;
    bool session = false;
    bool controller = false;
    Em1Settings eventMarker;
    int eventMarkerHandovers = 0;  // whole blocks handed to the marker
    std::optional<std::pair<int16_t, uint8_t>> controllerSetup;
    std::optional<int> detectorAveraging;
    bool olderFirmware = false;
    double pistonSpeed = 0.0;
    bool pistonAccepts = true;
    std::vector<LedTimingSettings> sentTimings;
    std::optional<CalSolution> sessionSolution;
    std::optional<CalibrationConstants> calibration;
    std::optional<std::pair<double, double>> fluorZeros;
    bool defaultCalibrationApplied = false;
    std::vector<std::string> messages;
};
