/*
 * Declares the one object that stands behind five page interfaces, so that pages depend on those
 * interfaces and not on the main window. Pages reach it through the PageContext from Context(),
 * which refers back to this object in each of its roles. Only the preset's header, file object and
 * active flag are stored here; the other answers are fetched from the main window at the time of
 * the call. Results given as optional or as a pointer can be empty, and callers have to check
 * them.
 */
#pragma once
// The page context as the running program gives it: every interface
// answered by the main window's own queries, the switching by its page
// switcher. Owned by the main window; outlives its pages.
#include <memory>

#include "data/run_header.h"
#include "pages/page_context.h"
#include "shell/detection_modes.h"

class CTarvolinDlg;

class MainWindowPageContext : public PageRunState,
                              public PagePrefs,
                              public PageDevices,
                              public PageMessages,
                              public PageScanSetup {
public:
    MainWindowPageContext(CTarvolinDlg& mainWindow, PageSwitching& switching);
    ~MainWindowPageContext() override;

    PageContext& Context() { return m_context; }

    // PageRunState
    std::optional<RunHeader> RunHeaderCopy() override;
    void StoreRunHeader(const RunHeader& header) override;
    std::optional<Em1Settings> RunParameters() override;
    ::DetectionMode DetectionMode() override;
    // Hands out the run's own settings, not a copy, unlike StandaloneCopy.
    FluorLEDSettings* FluorLeds() override;
    // Null until OpenActivePreset is called, and again after DropActivePreset.
    PresetRunFile* ActivePreset() override { return m_activePreset.get(); }
    // The object stays owned here and the pointer dies at the next OpenActivePreset or
    // DropActivePreset, so a page fetches it again instead of keeping it.
    PresetRunFile* OpenActivePreset(const std::string& path) override;
    void DropActivePreset() override;
    bool PresetActive() override { return m_presetActive; }
    // Independent of the preset object: opening or dropping a preset leaves this flag as it was,
    // so the caller sets it itself.
    void SetPresetActive(bool on) override { m_presetActive = on; }
    std::optional<StandaloneSettings> StandaloneCopy() override;
    void SetStandaloneSettings(const StandaloneSettings& settings) override;
    void ApplyPresetGraphSettings() override;
    // PagePrefs
    const PrefsState& Prefs() override;
    bool LoadPrefs() override;
    bool SavePrefs() override;
    void SetShowTrace(int trace, bool on) override;
    void SetDualUvAlternating(bool on) override;
    bool LoadUserSettings() override;
    void LoadUserCalibration(const std::string& userName) override;
    // PageDevices
    std::shared_ptr<instrument::AcquisitionSession> Session() override;
    instrument::VekDevice* Controller() override;
    instrument::PelkoDevice* Detector() override;
    // PageMessages
    void QueueError(const std::string& text) override;
    int ShowMessage(const std::string& caption, const std::string& text, unsigned type) override;
    // PageScanSetup
    double MaxDist() override;
    double DefaultScanDistance() override;
    const RotorTable* Rotors() override;
    std::string RotorTableFailure() override;
    RotorVolumes Volumes() override;
    bool IsTimeBasedRun() override;
    void EnsureRunRotor() override;
    bool RecoverDeadVolume() override;
    void SetRecoverDeadVolume(bool on) override;
    void SetSendEventMarks(bool on) override;
    void SetStopExtended(bool on) override;
    void ApplyXAxisRange(double mm) override;
    bool IsDisplaySuspended() override;
    void SetDisplaySuspended(bool on) override;
    void ResumeLiveDisplay() override;
    void SetReadersPaused(bool paused) override;
    void SetLatestCounts(double sampleA, double sourceA, double sampleB, double sourceB) override;
    bool HandOverUserRunSettings() override;
    void SaveMaxTubeDistance(double mm) override;
    bool WritePresetFile(const std::string& path, double scanDistance, double maxVolume, double tubingLength,
                         double volumePerMm) override;
    void ShowRepowerFractionatorDialog() override;

private:
    CTarvolinDlg& m_main;
    // Built from this object and from m_main, which is declared first; the context must not be
    // used after this object is gone.
    PageContext m_context;
    // The active preset and the header copy it reads into and compares.
    RunHeader m_presetHeader;
    // Declared after m_presetHeader and so destroyed before it, since the preset holds that
    // header's address.
    std::unique_ptr<PresetRunFile> m_activePreset;
    bool m_presetActive = false;
};
