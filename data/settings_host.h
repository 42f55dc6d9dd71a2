#pragma once
// What the settings loaders and the preset-run files ask of the main window
// (the GRAPH page) and its session. The main window implements it; tests
// pass their own. GUI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "data/cal_solution.h"
#include "data/em1_settings.h"
#include "data/rotor_table.h"
#include "shell/detection_modes.h"

class FluorLEDSettings;
class PresetRunFile;
class StandaloneSettings;
struct LedTimingSettings;
struct RunHeader;

// One air/rinse routine of the AUTO settings: its step text and disabled flag.
struct AirRinseRoutineState {
    std::string text;
    bool disabled = false;
};

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // --- page state ---
    virtual std::string StartDir() = 0;
    // The current run header, or null.
    virtual RunHeader* GetRunHeader() = 0;
    // Replaces the current run header's contents at once: the readers take
    // copies of it under the same lock.
    virtual void StoreRunHeader(const RunHeader& header) = 0;
    // Replaces the page's run header by a new one (all zero, temperature
    // 4.0), releasing the old one; returns the new one.
    virtual RunHeader* InstallNewRunHeader() = 0;
    virtual DetectionMode GetDetectionMode() = 0;
    virtual bool IsTimeBasedRun() = 0;
    // Null when the page has none.
    virtual FluorLEDSettings* GetFluorLedSettings() = 0;
    virtual const StandaloneSettings* GetStandaloneSettings() = 0;
    // The page's current calibration solution and its index, when it has one.
    virtual std::optional<CalSolution> GetCurrentSolution(int* index) = 0;
    // AUTO settings: slot 0 dry, 1 before run, 2 test.
    virtual std::optional<AirRinseRoutineState> GetAirRinseRoutine(int slot) = 0;
    virtual void SetAirRinseRoutine(int slot, const AirRinseRoutineState& routine) = 0;
    virtual void SetRecoverDeadVolume(bool on) = 0;
    virtual void SetAutoSendEventMarks(bool on) = 0;
    // SCAN SETUP adjusted the total distance.
    virtual bool TotalDistanceAdjusted() = 0;
    virtual RotorVolumes GetRotorVolumes() = 0;
    // A copy of the run's fraction settings (the session's event marker,
    // else those of the opened or compared file); nothing when there is none.
    virtual std::optional<Em1Settings> GetRunParameters() = 0;
    // The active preset when a preset run is in use; null otherwise.
    virtual PresetRunFile* ActivePresetInUse() = 0;

    // --- session ---
    virtual bool HasSession() = 0;
    virtual bool HasControllerDriver() = 0;
    // A copy of the event marker's settings block, the marker created when
    // the session has none; nothing without a session.
    virtual std::optional<Em1Settings> GetEventMarkerSettings() = 0;
    // Hands a whole new block to the event marker (the readers use it).
    virtual void SetEventMarkerSettings(const Em1Settings& settings) = 0;
    // The controller's last settings packet: scan speed count and A-to-D gain.
    virtual std::optional<std::pair<int16_t, uint8_t>> GetLastControllerSetup() = 0;
    // The detector's averaging count, when there is a detector.
    virtual std::optional<int> GetDetectorAveraging() = 0;
    // The detector is of the older kind (no third LED); false without one.
    virtual bool HasOlderFirmwareDetector() = 0;
    virtual bool SetPistonSpeed(double mmPerSecond) = 0;
    // Period, LED1/2/3 on-times, frames averaged and sensitivity of the block.
    virtual bool SendDetectorSettings(const LedTimingSettings& timing) = 0;
    // The session's calibration solution (with createWhenMissing, made from
    // the default standard when the session has none) and its constants.
    virtual std::optional<CalSolution> GetSessionSolution(bool createWhenMissing) = 0;
    virtual void SetSessionCalibration(const CalibrationConstants& constants) = 0;
    virtual void SetFluorescenceZeroOffsets(double first, double second) = 0;
    virtual void ApplyDefaultCalibration() = 0;

    // --- messages: the program-wide message box ---
    virtual void ShowMessage(const std::string& caption, const std::string& text, unsigned type) = 0;
};
