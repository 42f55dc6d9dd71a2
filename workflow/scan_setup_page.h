#pragma once
// The SCAN SETUP page's logic: the fields as the user sees them (texts), the
// rules that keep number, distance and volume per fraction consistent, the
// filling from the user's settings file and prefs.cfg, the checked save into
// the run's event marker, prefs.cfg and the user file, the controller link
// (scan distance and tube geometry) and the navigation. No widgets: the
// window (scan_setup_dlg.h) shows the texts and forwards input.
#include <cstdint>
#include <optional>
#include <string>

#include "data/run_header.h"
#include "pages/page_context.h"
#include "instrument/controller_packet.h"
#include "shell/detection_modes.h"
#include "shell/device_job_runner.h"
#include "shell/nav_buttons.h"

// Keeps the GRAPH page's readers off the controller for a scope.
class PausedReaders {
public:
    explicit PausedReaders(PageScanSetup* host) : m_host(host) {
        if (m_host) m_host->SetReadersPaused(true);
    }
    ~PausedReaders() {
        if (m_host) m_host->SetReadersPaused(false);
    }
    PausedReaders(const PausedReaders&) = delete;
    PausedReaders& operator=(const PausedReaders&) = delete;

private:
    PageScanSetup* m_host;
};

class PresetRunFile;

class ScanSetupPage {
public:
    enum Field { kMaxVolume, kTubing, kNumber, kDistance, kVolume, kStart, kStop, kFieldCount };
    enum class Active { kNone, kDistance, kNumber, kVolume };
    struct ErrorMarks {
        bool distance = false;
        bool stop = false;
        bool volume = false;  // volume over the maximum
        bool number = false;
        bool tubing = false;
    };
    // A spin step within this long of the last one grows to 20 % of the value.
    static constexpr uint32_t kFastSpinMs = 200;
    static constexpr const char* kStartRecordingItems[2] = {"Meniscus Sensing.", "Slow Start Point."};
    static constexpr const char* kStartRecordingItemsDetectorOnly[2] = {"Meniscus start", "OK start"};

    explicit ScanSetupPage(PageContext& context);

    // Fills every field from the user's settings file (or prefs.cfg without
    // one) and the run header, then, with a preset run in use, from the
    // preset.
    void Fill();
    // Opened by the MODE page's GO TO GRAPH for a preset run: the page goes
    // on to the GRAPH page by itself once filled.
    bool PassThrough() const { return m_passThrough.has_value(); }
    // The preset run whose settings the page shows; null when none.
    PresetRunFile* Preset() const { return m_preset; }

    // ---- fields
    const std::string& Text(Field field) const { return m_text[field]; }
    // The user changed a field (typed, pasted): its rule runs.
    void SetText(Field field, const std::string& text);
    // A spin arrow; nowMs is the time of the click.
    void Spin(Field field, bool up, uint32_t nowMs);
    bool FullStroke() const { return m_fullStroke; }
    void ChooseFullStroke();
    void ChooseStopAt();
    // RESET (the start/stop range) and RESET ALL (the fraction fields).
    void Reset();
    void ResetAll();
    // A slider thumb moved to value (low: the start, else the stop).
    void SliderMoved(bool low, double value);
    int StartRecording() const { return m_startRecording; }
    void SetStartRecording(int index);
    bool SendEventMarks() const { return m_sendEventMarks; }
    void SetSendEventMarks(bool on) { m_sendEventMarks = on; }
    bool RecoverDeadVolume() const { return m_recoverDeadVolume; }
    void SetRecoverDeadVolume(bool on) { m_recoverDeadVolume = on; }

    // ---- what the window shows
    Active ActiveField() const { return m_active; }
    const ErrorMarks& Marks() const { return m_marks; }
    bool DetectorOnly() const { return m_detectorOnly; }
    double StoredDefaultScanDistance() const { return m_defaultScanDistance; }
    // After a tube measurement: the default scan distance as it now stands.
    void TakeNewDefaultScanDistance() { m_defaultScanDistance = DefaultScanDistance(); }
    double TotalDistance() const { return m_total; }
    std::string ModeName() const;
    const std::string& Wavelength1Text() const { return m_wavelength1; }
    // The labels of the two wavelengths: LED1/LED2 (LED3 on a three-LED
    // detector in mode 2), excitation and emission in fluorescence modes.
    const std::string& Wavelength1Label() const { return m_wavelength1Label; }
    const std::string& Wavelength2Label() const { return m_wavelength2Label; }
    const std::string& Wavelength2Text() const { return m_wavelength2; }
    bool ShowsWavelength2() const { return m_showWavelength2; }
    const std::string& PistonSpeedText() const { return m_pistonSpeed; }
    const std::string& SamplesPerMmText() const { return m_samplesPerMm; }
    // The run's rotor model, once filled; empty before and without a detector.
    const std::string& RotorText() const { return m_rotorText; }
    // The tubing field (length between detector and collector) and the
    // fraction section (maximum volume, tubing, number, distance, volume,
    // the check boxes), as the run's event marker has them.
    bool ShowsTubing() const { return m_showTubing && m_showFractionSection; }
    bool ShowsFractionSection() const { return m_showFractionSection; }
    std::string EventMarkText() const;
    // The volume warning, while the volume mark is set; empty otherwise.
    std::string VolumeWarningText() const;
    const std::string& StatusText() const { return m_status; }

    // ---- saving and leaving
    // Checks every field, sends the scan distance and tube geometry to the
    // controller, then stores into the event marker, prefs.cfg and the
    // user's file. Nothing is written unless every check passed; a failed
    // send is told (the repower help) and the save goes on. Quiet
    // (showErrors false): range checks that only concern one value leave
    // that value unstored instead of stopping the save, while the run has a
    // valid one.
    bool Save(bool showErrors);
    // The controller learns the scan distance (mm) and the run rotor's tube
    // geometry, waiting at most a few seconds. False when it cannot: an
    // unplugged controller is the connection watch's to tell, a silent one
    // gets the repower help.
    bool SendScanDistance(double mm);
    // The way to the GRAPH page: save with messages; false keeps the page.
    // save false: the page's values are left unstored.
    bool GoToGraph(bool save = true);
    // A navigation button (CNavButtons id) pressed; false when the page stays.
    bool Navigate(int button);
    // SAVE SETTINGS AS: the file proposed (the user's, rotor model's and
    // gradient's preset; empty without all three), and the writing.
    std::string ProposedPresetPath() const;
    bool WritePresetFile(const std::string& path);
    // The user settings file of the run header's user; empty without one.
    std::string UserSettingsPath() const;

    PageContext& Context() { return m_context; }
    shell::DeviceJobRunner& Jobs() { return m_jobs; }
    // Where the window hangs the device jobs' progress dialogs.
    void SetDialogParent(QWidget* parent) { m_dialogParent = parent; }

private:
    struct Checked;
    void SetField(Field field, double value, const char* format = "%.2f");
    void OnDistanceChanged();
    void OnNumberChanged();
    void OnStartChanged();
    void OnStopChanged();
    void OnVolumeChanged();
    void OnMaxVolumeChanged();
    void UpdateVolumeFromDistance(double d);
    void SetVolumeWarning(bool on);
    // Clears the error marks of the fields whose values now pass the save's checks.
    void ClearValidMarks();
    // Whether the run's event marker counts the tubing (its dead volume).
    bool TubingCounts() const;
    std::optional<double> Number(Field field) const;
    // The stop distance in force: D with Full Stroke, else the stop field.
    std::optional<double> StopDistance() const;
    double VolumePerMm() const;
    double MaxDist() const;
    double DefaultScanDistance() const;
    void LoadUserSettingsFile(const std::string& path, RunHeader& header);
    void FillFromPreset();
    void ShowFluorescenceWavelengths(DetectionMode mode, const RunHeader& header);
    // After a save: offers to write the page's values into the preset file
    // when they differ from it; No drops the preset run.
    void OfferPresetUpdate(const RunHeader& header, double maxVolume, double tubing, int number, double distance,
                           double volume, double stop, double start);
    bool Check(bool showErrors, Checked& out);
    bool CheckDetectorOnly(Checked& out);
    void Store(const Checked& values);
    void WriteUserSettingsFile(const std::string& path, const Checked& values, const RunHeader& header);
    void Error(const std::string& text);
    // The run rotor's lookup-miss message ("" when the table has its row).
    std::string RotorRowProblem() const;
    void GoToSetup();

    PageContext& m_context;
    PresetRunFile* m_preset = nullptr;
    std::optional<int> m_passThrough;  // the GRAPH page's action to run after it
    shell::DeviceJobRunner m_jobs;
    QWidget* m_dialogParent = nullptr;
    std::string m_text[kFieldCount];
    bool m_fullStroke = true;
    int m_startRecording = 0;
    bool m_sendEventMarks = true;
    bool m_recoverDeadVolume = false;
    Active m_active = Active::kNone;
    ErrorMarks m_marks;
    bool m_detectorOnly = false;
    double m_defaultScanDistance = 0.0;  // D as read at filling
    double m_total = 0.0;                // T: the stop distance last taken
    uint32_t m_lastSpinMs = 0;
    bool m_spunBefore = false;
    std::string m_wavelength1, m_wavelength2, m_pistonSpeed, m_samplesPerMm;
    std::string m_wavelength1Label = "LED1 Wavelength", m_wavelength2Label = "LED2 Wavelength";
    bool m_showWavelength2 = true;
    bool m_showTubing = true;
    bool m_showFractionSection = true;
    std::string m_rotorText;
    std::string m_status;
    // The last send found the controller unplugged or silent.
    bool m_controllerSilent = false;
};
