/*
 * Declares the adapter through which the settings loaders read and change the page's run, session
 * and devices. Its only state is a reference to the page, so it can be built cheaply and has
 * nothing to keep in step. Several setters return nothing and have no effect without a session; a
 * caller that needs to know asks HasSession first.
 */
#pragma once
// The GRAPH page as the settings loaders see it (SettingsHost). A separate
// object because the loaders want the run header writable where the reader
// threads get it read-only; it forwards to the main window it belongs to.
#include <array>
#include <optional>

#include "data/settings_host.h"
#include "shell/detection_modes.h"

class CTarvolinDlg;

class GraphPageSettings : public SettingsHost {
public:
    explicit GraphPageSettings(CTarvolinDlg& page) : m_page(page) {}

    std::string StartDir() override;
    RunHeader* GetRunHeader() override;
    void StoreRunHeader(const RunHeader& header) override;
    RunHeader* InstallNewRunHeader() override;
    DetectionMode GetDetectionMode() override;
    bool IsTimeBasedRun() override;
    FluorLEDSettings* GetFluorLedSettings() override;
    const StandaloneSettings* GetStandaloneSettings() override;
    // Reports no current solution and leaves *index unwritten, so a caller must not read the index
    // after an empty result.
    std::optional<CalSolution> GetCurrentSolution(int* index) override { return std::nullopt; }
    std::optional<AirRinseRoutineState> GetAirRinseRoutine(int slot) override;
    void SetAirRinseRoutine(int slot, const AirRinseRoutineState& routine) override;
    void SetRecoverDeadVolume(bool on) override;
    void SetAutoSendEventMarks(bool on) override;
    bool TotalDistanceAdjusted() override;
    RotorVolumes GetRotorVolumes() override;
    std::optional<Em1Settings> GetRunParameters() override;
    // Null stands for no preset in use, and callers have to handle it.
    PresetRunFile* ActivePresetInUse() override { return nullptr; }

    bool HasSession() override;
    bool HasControllerDriver() override;
    std::optional<Em1Settings> GetEventMarkerSettings() override;
    void SetEventMarkerSettings(const Em1Settings& settings) override;
    std::optional<std::pair<int16_t, uint8_t>> GetLastControllerSetup() override;
    std::optional<int> GetDetectorAveraging() override;
    bool HasOlderFirmwareDetector() override;
    bool SetPistonSpeed(double mmPerSecond) override;
    bool SendDetectorSettings(const LedTimingSettings& timing) override;
    std::optional<CalSolution> GetSessionSolution(bool createWhenMissing) override;
    void SetSessionCalibration(const CalibrationConstants& constants) override;
    void SetFluorescenceZeroOffsets(double first, double second) override;
    void ApplyDefaultCalibration() override;

    void ShowMessage(const std::string& caption, const std::string& text, unsigned type) override;

private:
    // Not owned: the page must outlive this object, as nearly every call goes through it.
    CTarvolinDlg& m_page;
};
