#pragma once
// The run-settings summary beside the graph (control 1368): its lines from
// the live run or the shown data file, the numeric run settings the summary
// and the printout share, and the loaded file's fluorescence entries and
// LED timing.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/fluor_led_entry.h"
#include "data/led_timing_settings.h"
#include "graph/run_settings_info.h"
#include "shell/detection_modes.h"

class CSettingsStatic;

// "Time: %2d:%02d:%02d AM" / "PM" of a 24-hour clock time: 0:05 is
// 12:05:00 AM, 12:30 is 12:30:00 PM, 13:05 is  1:05:00 PM.
std::string SummaryTimeLine(int hour, int minute, int second);
class DataSet;
class GraphPageWindow;
class RunState;

class SettingsSummary {
public:
    // The panel is the window's control; run: the page's run state, whose
    // partner is this main window's compare window.
    SettingsSummary(GraphPageWindow& window, RunState& run);

    // False when nothing describes a run.
    bool GetRunSettingsInfo(RunSettingsInfo& out) const;
    // The lines the panel shows for the run on screen (empty when there is
    // no run header; nullopt when the panel is to be hidden).
    std::optional<std::vector<std::string>> BuildSummaryLines() const;
    // Rebuilds the lines and shows (or hides) the panel.
    void UpdateSettingsSummary();
    // A loaded absorbance/event file's summary as the panel's window text.
    void FormatFileSummary();
    // After a data file was opened: FormatFileSummary for an absorbance /
    // event file, UpdateSettingsSummary for any other.
    void ShowFileSummary(const DataSet& file);

    // Fluorescence channel 1 (2): the shown file's, else the live run's as
    // the MODE page set it (LedsOfRun). Valid until the next call.
    const FluorLEDEntry* GetCurrentFluor1Entry() const;
    const FluorLEDEntry* GetCurrentFluor2Entry() const;
    const LedTimingSettings* GetLoadedLedTiming() const;
    // The opened file, else the first compared file, else the partner
    // window's first compared file.
    const DataSet* FirstLoadedDataSet() const;

    CSettingsStatic* Panel() const;

private:
    std::vector<std::string> WavelengthLines(DetectionMode mode, const RunSettingsInfo& rs) const;
    const FluorLEDEntry* CurrentFluorEntry(int channel) const;
    // Empties and hides the panel.
    void HidePanel(CSettingsStatic& panel);

    GraphPageWindow& m_window;
    RunState& m_run;
    // The live run's channels as last asked for.
    mutable std::array<std::optional<FluorLEDEntry>, 2> m_liveChannels;
};
