#pragma once
// The GRAPH page's preset runs: "SAVE AS PRESET" writes the shown run's
// settings (the live run's, or a shown data file's) as a preset-run file,
// File | Open Data File "For Use as Preset" makes a preset from a stored
// run, and a preset's graph settings (Y and YY axes) are applied to the
// page. The two preset dialogs live in a higher folder; app/ registers them
// (SetPresetDialogs). GUI thread.
#include <functional>
#include <optional>
#include <string>

#include "data/em1_settings.h"
#include "data/scan_settings.h"

class CTarvolinDlg;
class DataSet;
class QWidget;
class SettingsHost;
struct PageContext;

// What the preset summary shows beside the page's own state.
struct PresetConfirmRequest {
    const ScanSettings* scan = nullptr;
    double tubingLength = 0.0;  // mm
    std::optional<std::string> overlayTitle;
    std::optional<Em1Settings> fractions;
    std::string activePresetPath;  // the preset in use, else empty
};

struct PresetDialogs {
    // The preset summary: the preset file's path chosen there, empty when
    // the user cancelled.
    std::function<std::string(PageContext& context, const PresetConfirmRequest& request, QWidget* parent)> confirm;
    // After a data file opened for use as a preset: true when the user asks
    // for another run (SELECT ANOTHER RUN); the dialog writes the preset.
    std::function<bool(PageContext& context, SettingsHost& settings, const DataSet& data, QWidget* page)> selectRun;
};
void SetPresetDialogs(PresetDialogs dialogs);

class PresetCommands {
public:
    explicit PresetCommands(CTarvolinDlg& page) : m_page(page) {}

    // "SAVE AS PRESET". True when a preset file was written.
    bool OnBnClickedSaveAsPreset();
    // File | Open Data File for use as a preset; always ends on the MODE page.
    void OnOpenDataFileAsPreset();
    // The active preset's Y and YY axes on the page (nothing without an
    // active preset, a run header or a preset path).
    void ApplyPresetGraphSettings();

    // The record the summary shows and the preset holds, from the page's
    // axes and the controller's last settings packet (or the shown file's
    // header without a session); none when no run header is set (after the
    // message) or the shown file gives no settings.
    std::optional<ScanSettings> GatherScanSettings();

private:
    bool WritePreset(const std::string& path, ScanSettings& scan, double tubingLength);

    CTarvolinDlg& m_page;
    bool m_openAsPreset = false;
};
