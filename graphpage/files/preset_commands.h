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
#include "graphpage/graph_page_parts.h"

class DataFileViewer;
class DataSet;
class GraphPageOverlay;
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

// What the preset commands ask of the GRAPH page, beyond the parts they are
// built with (GraphPageHosts answers).
class PresetCommandsHost {
public:
    virtual ~PresetCommandsHost() = default;
    // The overlay's data set when it was read (null otherwise).
    virtual const DataSet* GetOverlayDataSet() const = 0;
    virtual void SetNextPage(int pageCode) = 0;
    virtual void ShowNextPage() = 0;
};

class PresetCommands {
public:
    // settings: the page as the readers and writers of settings files see it.
    PresetCommands(PresetCommandsHost& page, const GraphPageParts& parts, DataFileViewer& viewer,
                   GraphPageOverlay& overlay, SettingsHost& settings)
        : m_page(page), m_parts(parts), m_viewer(viewer), m_overlay(overlay), m_settings(settings) {}
    // What the preset dialogs get (never the window itself): the page builds
    // it after the commands and wires it here, and clears it before it goes.
    void SetPageContext(PageContext* context) { m_context = context; }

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

    PresetCommandsHost& m_page;
    const GraphPageParts m_parts;
    DataFileViewer& m_viewer;
    GraphPageOverlay& m_overlay;
    SettingsHost& m_settings;
    PageContext* m_context = nullptr;
    bool m_openAsPreset = false;
};
