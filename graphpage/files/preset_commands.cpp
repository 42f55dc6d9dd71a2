/*
 * Turns a run into a preset file and a preset file back into graph axes. Saving gathers one
 * ScanSettings from the page's axis boxes, the controller's packet or the shown data file, the
 * overlay and the current solution, lets a registered dialog show it and choose a path, then
 * writes it. Making a preset from a stored run opens the file through the viewer and leaves the
 * writing to the other dialog. Without registered dialogs and a wired page context, no preset is
 * written.
 */
#include "graphpage/files/preset_commands.h"

#include <QCheckBox>
#include <QLineEdit>
#include <memory>

#include "data/data_set.h"
#include "data/preset_run_file.h"
#include "data/rotor_table.h"
#include "data/row_scanner.h"
#include "data/settings_host.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "graphpage/run_state.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "shell/big_message_box.h"
#include "shell/log_key_press.h"

namespace {

// The one set of dialogs, shared by every PresetCommands object. It starts empty, so both
// functions test false until SetPresetDialogs has run.
PresetDialogs& Dialogs() {
    static PresetDialogs dialogs;
    return dialogs;
}

// The controller's settings packet as a preset's scan settings.
void FromControllerPacket(const instrument::Cmd0SettingsPacket& packet, ScanSettings& scan) {
    scan.sample_interval = packet.uiIntegrationTime;
    // The controller holds the speed as (speed - 0.01) x 100; a word that
    // reads above 2 mm/s came with its bytes swapped.
    double speed = packet.iScanSpeed * 0.01 + 0.01;
    // A speed of 0.30 mm/s is held as 29 (0x001D). With its bytes swapped it arrives as 0x1D00,
    // 7424, which reads as 74.25 mm/s; swapping back gives 29 and 0.30 again.
    if (speed > 2.0) {
        const auto word = static_cast<uint16_t>(packet.iScanSpeed);
        speed = static_cast<uint16_t>((word >> 8) | (word << 8)) * 0.01 + 0.01;
    }
    scan.scan_speed = speed;
    // The interval is in milliseconds: 100 ms at 0.5 mm/s is 10 samples a second, so 20 samples
    // per mm. An interval of 0 gives 0 instead of a division by zero.
    scan.samples_per_mm = scan.sample_interval > 0 ? 1000.0 / scan.sample_interval / speed : 0.0;
    // The word counts hundredths with 20 of them on top: 9020 gives 90.0. The cast makes it
    // signed, so 0xFFFF counts as -1.
    scan.scan_distance = static_cast<int16_t>(packet.uiScanDist) * 0.01 - 0.2;
    scan.atod_gain = packet.ucATODGain;
}

}  // namespace

void SetPresetDialogs(PresetDialogs dialogs) { Dialogs() = std::move(dialogs); }

// Fills the record in layers, later ones over earlier ones: page axes, then the controller and run
// parameters or the data file, then overlay and solution. With neither a session nor a file the
// record is still returned, without scan values.
std::optional<ScanSettings> PresetCommands::GatherScanSettings() {
    ScanSettings scan;
    scan.num_to_avg = 0;
    scan.sample_interval = 0.0;
    scan.auto_y_axis = false;
    scan.auto_yy_axis = false;
    scan.autosend_eventmarks = false;
    RunState& run = m_parts.run;
    if (!run.RunHeaderNow()) {
        BigMessageBox("Error", "Error, experiment info is not set.", MB_ICONSTOP, &m_parts.window, 0);
        return std::nullopt;
    }
    // The axes as the page shows them; a text that does not parse gives 0.
    {
        GraphPageWindow* window = &m_parts.window;
        auto checked = [&](int id) {
            auto* box = window->ControlAs<QCheckBox>(id);
            return box && box->isChecked();
        };
        auto number = [&](int id) {
            double value = 0.0;
            if (auto* edit = window->ControlAs<QLineEdit>(id)) row_scanner::ReadDouble(edit->text().toStdString(), value);
            return value;
        };
        // The limit boxes are read only for an axis that is not auto-scaled; otherwise the limits
        // keep the defaults of ScanSettings.
        scan.auto_y_axis = checked(kIdYAutoScale);
        if (!scan.auto_y_axis) scan.ymin = number(kIdYMin), scan.ymax = number(kIdYMax);
        scan.auto_yy_axis = checked(kIdYYAutoScale);
        if (!scan.auto_yy_axis) scan.yy_min = number(kIdYYMin), scan.yy_max = number(kIdYYMax);
    }
    if (run.HasSession()) {
        if (instrument::VekDevice* controller = run.ControllerDriver())
            if (const std::optional<instrument::Cmd0SettingsPacket> packet = controller->GetLastCmd0())
                FromControllerPacket(*packet, scan);
        // The packet's integration time is the controller's own, not the
        // detector's: the run's samples per second make its samples per mm.
        if (const std::optional<Em1Settings> own = run.RunParameters();
            own && own->samples_per_sec > 0 && own->speed > 0) {
            // 5 samples a second at 0.5 mm/s give an interval of 200 ms and 10 samples per mm. The
            // test above keeps zeros out, as both values are divided by.
            scan.sample_interval = 1000.0 / own->samples_per_sec;
            scan.samples_per_mm = own->samples_per_sec / own->speed;
        }
    } else if (const DataSet* file = run.DataFile(0)) {
        // MakeScanSettings gets the whole record to fill, so the page's axes are set aside and put
        // back: the preset holds the axes the user sees, not any from the file.
        const ScanSettings axes = scan;
        if (!file->MakeScanSettings(scan, m_parts.startDir)) {
            BigMessageBox("Error",
                          platform::CFormat("Error generating preset parameters from file: %s",
                                            file->GetFilePath().c_str()),
                          MB_ICONSTOP, &m_parts.window, 0);
            return std::nullopt;
        }
        scan.auto_y_axis = axes.auto_y_axis, scan.ymin = axes.ymin, scan.ymax = axes.ymax;
        scan.auto_yy_axis = axes.auto_yy_axis, scan.yy_min = axes.yy_min, scan.yy_max = axes.yy_max;
    }
    if (const DataSet* overlay = m_page.GetOverlayDataSet()) scan.overlay = overlay->GetFilePath();
    int index = 0;
    if (std::optional<CalSolution> solution = m_settings.GetCurrentSolution(&index)) {
        scan.solution = std::make_shared<const CalSolution>(*solution);
        scan.solutionIndex = index;
    }
    return scan;
}

bool PresetCommands::OnBnClickedSaveAsPreset() {
    LogKeyPress(m_parts.startDir, "SAVE AS PRESET button clicked on GRAPH page.\n");
    std::optional<ScanSettings> scan = GatherScanSettings();
    if (!scan) return false;
    const std::optional<Em1Settings> fractions = m_parts.run.RunParameters();
    // A tubing length of 0 counts as not known and takes the default, whether the run has no
    // parameters or holds a 0.
    double tubing = fractions ? fractions->length_of_tubing : 0.0;
    if (tubing == 0.0) tubing = kDefaultTubingLength;

    const PresetDialogs& dialogs = Dialogs();
    if (!dialogs.confirm || !m_context) return false;
    PresetConfirmRequest request;
    // The request only points at the local record, so it is good for the length of the confirm
    // call.
    request.scan = &*scan;
    request.tubingLength = tubing;
    request.fractions = fractions;
    // Only the file name is kept: C:\runs\a.csv gives a.csv. Without a separator npos + 1 wraps to
    // 0, so the whole text is taken.
    if (scan->overlay) request.overlayTitle = scan->overlay->substr(scan->overlay->find_last_of("/\\") + 1);
    PageContext& context = *m_context;
    if (context.run.PresetActive())
        if (const PresetRunFile* active = context.run.ActivePreset()) request.activePresetPath = active->GetPath();
    const std::string path = dialogs.confirm(context, request, &m_parts.window);
    if (path.empty()) return false;
    return WritePreset(path, *scan, tubing);
}

bool PresetCommands::WritePreset(const std::string& path, ScanSettings& scan, double tubingLength) {
    RunState& run = m_parts.run;
    RunHeader header = run.RunHeaderSnapshot().value_or(RunHeader{});
    // The record borrows this local header, so the pointer holds only until the method returns.
    scan.runHeader = &header;
    std::optional<Em1Settings> fractions = run.RunParameters();
    if (run.HasSession()) {
        // The live run: the writer takes the controller's settings itself;
        // the axes the summary showed are then stored over its defaults.
        PresetRunFile preset(&header, fractions ? &*fractions : nullptr, path, m_settings);
        if (!preset.Write(header.maxVolPerFraction, tubingLength, header.volume_per_mm)) return false;
        return preset.UpdateGraphSettings(scan, path);
    }
    // A stored run: everything comes from the file's records, as the preset
    // made from an opened data file.
    if (fractions) fractions->length_of_tubing = tubingLength;
    return PresetRunFile::WriteFromRecords(header, fractions, scan, path, m_settings);
}

// Each round asks for a file, opens it, offers it to the selectRun dialog and closes it; another
// round follows only when that dialog returns true.
void PresetCommands::OnOpenDataFileAsPreset() {
    m_openAsPreset = true;
    DataFileViewer& viewer = m_viewer;
    bool another = true;
    while (another) {
        another = false;
        LogKeyPress(m_parts.startDir, "Clicked File | Open Data File on GRAPH page.\n");
        const std::optional<std::string> path = viewer.AskOpenDataFilePath("Open .CSV Data File For Use as Preset");
        if (!path) break;
        if (!viewer.OpenDataFile(*path)) continue;
        if (const DataSet* file = m_parts.run.DataFile(0); file && Dialogs().selectRun && m_context)
            another = Dialogs().selectRun(*m_context, m_settings, *file, &m_parts.window);
        viewer.OnCloseDataFile();
    }
    m_openAsPreset = false;
    m_page.SetNextPage(PAGE_MODE);
    m_page.ShowNextPage();
}

void PresetCommands::ApplyPresetGraphSettings() {
    if (!m_context) return;
    PageContext& context = *m_context;
    RunState& run = m_parts.run;
    if (!context.run.PresetActive() || !run.RunHeaderNow()) return;
    PresetRunFile* active = context.run.ActivePreset();
    if (!active || active->GetPath().empty()) return;
    ScanSettings scan;
    active->ReadScanSettings(scan);
    // The view gets the new axes before the redraw, which takes its ranges from there. An
    // auto-scaled axis keeps its old limits.
    LiveView& view = m_parts.view;
    view.yAutoScale = scan.auto_y_axis;
    if (!scan.auto_y_axis) view.yMin = scan.ymin, view.yMax = scan.ymax;
    view.yyAutoScale = scan.auto_yy_axis;
    if (!scan.auto_yy_axis) view.yyMin = scan.yy_min, view.yyMax = scan.yy_max;
    m_parts.axes.UpdateAutoScaleControls();
    // The boxes get two decimals while the view keeps the full value: 1.234 shows as 1.23. A
    // preset saved from the page afterwards reads the boxes, so it takes 1.23.
    auto write = [&](int id, double value) {
        if (auto* edit = m_parts.window.ControlAs<QLineEdit>(id))
            edit->setText(QString::fromStdString(platform::CFormat("%.2f", value)));
    };
    if (!scan.auto_y_axis) write(kIdYMax, scan.ymax), write(kIdYMin, scan.ymin);
    if (!scan.auto_yy_axis) write(kIdYYMax, scan.yy_max), write(kIdYYMin, scan.yy_min);
    m_overlay.ApplyPresetOverlay(scan.overlay);
    m_parts.display.RedrawGraph();
    m_parts.window.repaint();
}
