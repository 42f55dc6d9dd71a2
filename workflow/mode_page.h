#pragma once
// The MODE page's logic: who runs, the rotor run data, the LEDs and the
// detection mode, the device type, the preset runs, and the ways off the
// page. No widgets: the dialog (summary_info_dlg.h) moves the controls into
// Form() before an action and shows Form() and Visibility() after it.
//
// Every way off the page saves it first; a save checks every field before
// it writes anything, and a failed save leaves the page, the files and the
// run header as they were.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/run_header.h"
#include "platform/clock.h"
#include "shell/detection_modes.h"
#include "workflow/mode_page_leds.h"
#include "workflow/mode_page_presets.h"
#include "workflow/mode_page_settings.h"
#include "workflow/standalone_panel_fields.h"

struct PageContext;

// What GO TO GRAPH and the forward requests run (wParam of the forward message).
enum ModeForwardAction : int {
    kForwardActionLed = 3,
    kForwardActionAuto = 4,
    kForwardActionScan = 5,
    kForwardActionGraph = 6,
    kForwardActionPreRun = 11,
    kForwardActionPostRun = 12,
    kForwardActionZero = 13,
};

// The page's fields as the controls hold them.
struct ModeForm {
    std::string user;                // combo 1079's text
    std::vector<std::string> users;  // its entries
    platform::LocalTime when;        // date and time pickers
    ModeRunFields run;
    ModeLedFields leds;              // `shown` is kept from Visibility()
    bool deviceType1 = false;
    bool deviceType2 = false;
    std::string led3Text;            // "Fluorescence" once a FLUOR2 row is chosen
    std::string fluor1Label, fluor1Name, fluor1Text;
    std::string fluor2Label, fluor2Name, fluor2Text;
    std::array<std::string, kMaxShownPresets> presetNames;  // radio labels
    int presetRadio = -1;
    bool addPresetEnabled = false;
    bool runButtonsEnabled = false;  // LED POWER, GO TO GRAPH, COMPARE DATA SETS
    // A time-based run: the FPLC/LC panel stands in for the rotor run data.
    bool standalonePanel = false;
    StandalonePanelTexts standalone;
};

// Ids of controls that show or hide beyond the LED part.
namespace mode_ids {
constexpr int kPresetRadio1 = 1360;  // .. 1364
}

class ModePage {
public:
    explicit ModePage(PageContext& context);
    ~ModePage();

    ModeForm& Form() { return m_form; }
    const ControlVisibility& Visibility() const { return m_visible; }
    ::DetectionMode DetectionMode() const { return m_mode; }
    const std::string& LoadedUser() const { return m_loadedUser; }

    // ---- showing
    // Every showing: takes the first forward request (the action to post to
    // the page, which then runs OnModeForward), or fills the page.
    std::optional<int> OnShow();
    void OnModeForward(int action);

    // ---- saving and loading
    // Checks everything, then writes the user's file, prefs.cfg, dual_uv.cfg
    // and the run header; false (nothing written) on any refusal.
    bool SaveModePage(bool showMessages);
    // Selects the user in the list and loads the user's values.
    void LoadModePage(const std::string& userName, bool readFile);
    void OnSelChangeUser(const std::string& name);
    void OnEditChangeUser(const std::string& text);

    // ---- ways off the page (false: the save failed, the page stays)
    // The MODE page's row of the navigation table for that button (a bar
    // button or one of the page's own): logged, saved, switched.
    bool SaveAndSwitch(int button);
    bool LedPower();
    // Saves and goes to the GRAPH page, then runs the GRAPH page's action of
    // that navigation-bar button (0: none); with a preset run selected to
    // the SCAN SETUP page instead.
    bool GoToGraph(int followUpButton = 0);
    bool CompareDataSets();
    // SAVE SETTINGS: saves and says how it went; the page stays.
    bool SaveSettings();

    // ---- LEDs (Form() holds the clicked state)
    void OnLedBox(int led);
    void OnLedWavelengthChanged(int led);
    // The notice every change of an LED wavelength or fluor brings.
    void ShowInstallNotice();
    // After EDIT FLUOR SETTINGS ended with OK for list 0 or 1.
    void OnFluorEdited(int list);
    void OnDeviceType(int type);
    // The detection mode of the LEDs as they are ticked now.
    ::DetectionMode DetectionModeFromLeds() const;

    // ---- presets
    void OnPresetRadio(int index);
    // Delete Preset Run on the entry at index (the one right-clicked).
    void DeletePreset(int index);
    // Add Preset Run: false when five are there already (told) or nothing
    // could be added.
    bool CanAddPreset();
    void AddPreset(const std::string& path);
    void RefreshPresetRunList();

    // ---- closing the window (after the user confirmed)
    void OnClose();

private:
    void InitModePage();
    void ApplyDetectorLayout();
    void ShowFluorLabels(int list);
    // LED2's fluor settings as its wavelength asks.
    void ShowFluor1ForLed2();
    LedHeaderView HeaderView() const;
    // The LEDs with their boxes' visibility and LED3's text.
    ModeLedFields LedsAsShown() const;
    void SelectLed1Wavelength(double nm);
    void SelectLed2Wavelength(double nm);
    void LayoutForMode();
    void LoadPresetRunList(const std::string& user, bool noSelection);
    // The FPLC/LC panel with these settings (made once, then kept).
    void ShowStandalonePanel(const StandaloneSettings& settings);
    // The user's FPLC/LC settings of the mode into the panel and the run.
    void LoadStandalone(const std::string& userFile, ::DetectionMode mode);
    bool TimeBasedRun() const;
    // A save that went through, then the active preset's graph settings.
    bool SaveForLeaving();
    void HidePresetRunButtons();
    void LoadPresetRunFile(const std::string& path);
    void FillRunFieldsFromPreset(const RunHeader& header);
    void ClearPresetRunSelection();
    void PromptSavePresetChanges(const RunHeader& current);
    std::string UserFile(const std::string& user) const;
    PresetListKeys PresetKeys() const;
    bool ShowError(bool show, const ModeSaveError& error);
    void Log(const std::string& text);

    PageContext& m_context;
    ModeForm m_form;
    ControlVisibility m_visible;
    ::DetectionMode m_mode = ::DetectionMode::kSingleUv;
    std::string m_loadedUser;
    std::optional<RunHeader> m_ownHeader;  // the header as the page was opened
    std::array<bool, kMaxShownPresets> m_missingReported{};
};
