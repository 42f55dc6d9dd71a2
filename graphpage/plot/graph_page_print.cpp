/*
 * Runs the GRAPH page's print and image commands and answers what the print rendering asks about
 * the page. A button or menu handler logs its line, builds a CPrintGraphData with the current
 * printer and path choosers, and hands it this object, or the page window for a window image.
 * FillGraphPrintInfo gathers the page into one record: axis titles from the shown traces, a row
 * per data set, and tick values read back from the axis labels. The other queries mostly forward
 * to the run state, the settings summary or the markers, so each answer is the page's state at the
 * moment of the call.
 */
#include "graphpage/plot/graph_page_print.h"

#include <QLabel>
#include <QPushButton>

#include <cstdio>

#include "data/data_set.h"
#include "graph/graph.h"
#include "graph/graph_print_info.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "instrument/pelko_device.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"
#include "shell/window_sizer.h"

namespace {

// The live readouts: Sample A, Source A, Abs A, Sample B, Source B, Abs B, AbsA/AbsB.
constexpr int kReadoutIds[7] = {kIdSampleAValue, kIdSourceAValue, kIdAbsAValue, kIdSampleBValue,
                                kIdSourceBValue, kIdAbsBValue,    kIdRatioValue};

// A tick label's value as "%lf" reads it (0 when it does not parse).
template <size_t N>
void ReadTicks(const std::vector<std::string>& texts, std::array<double, N>& out, size_t count) {
    // The loop ends at the smallest of the asked count, the array's size and the labels present.
    // With 5 asked and 3 labels, out[3] and out[4] keep what the caller had in them, and so does
    // an entry whose label does not parse.
    for (size_t k = 0; k < count && k < N && k < texts.size(); ++k) {
        double v = 0;
        // sscanf reads the leading number and ignores what follows it, so a label "12.5 x" gives
        // 12.5.
        if (std::sscanf(texts[k].c_str(), "%lf", &v) == 1) out[k] = v;
    }
}

}  // namespace

// The page, summary, overlay and markers are kept as references and must outlive this object. Both
// choosers start out as the system's dialogs.
GraphPagePrint::GraphPagePrint(GraphPagePrintHost& page, const GraphPageParts& parts, SettingsSummary& summary,
                               const GraphPageOverlay& overlay, PlotMarkers& markers)
    : m_page(page), m_parts(parts), m_summary(summary), m_overlay(overlay), m_markers(markers), m_printerChooser(RunPrintDialog), m_pathChooser(AskImagePath) {
    ConnectButtons();
}

// The page window is the context of each connection, so Qt drops them when the window goes. The
// slots hold this object's pointer, so it has to exist as long as the buttons can be clicked.
void GraphPagePrint::ConnectButtons() {
    GraphPageWindow* window = &m_parts.window;
    const std::pair<int, void (GraphPagePrint::*)()> buttons[] = {
        {kIdPrintGraph, &GraphPagePrint::OnBnClickedPrintGraph},
        {kIdSaveGraph, &GraphPagePrint::OnBnClickedSaveGraph},
        {kIdSaveWindow, &GraphPagePrint::OnBnClickedSaveWindow},
    };
    // C++17 does not let a lambda capture a structured binding by name, hence the copy into h. An
    // id without a push button is skipped.
    for (const auto& [id, handler] : buttons)
        if (auto* button = window->ControlAs<QPushButton>(id))
            QObject::connect(button, &QPushButton::clicked, window, [this, h = handler] { (this->*h)(); });
}

// ---------------------------------------------------------------- commands

CPrintGraphData GraphPagePrint::MakeOperation() const {
    // Built anew for each command, so a chooser replaced between two commands takes effect at the
    // next one.
    CPrintGraphData op;
    op.SetPrinterChooser(m_printerChooser);
    op.SetPathChooser(m_pathChooser);
    return op;
}

void GraphPagePrint::ShowError(const char* text) {
    BigMessageBox("Error", text, MB_ICONSTOP, &m_parts.window, 0);
}

void GraphPagePrint::OnBnClickedPrintGraph() {
    LogKeyPress(m_parts.startDir, "PRINT GRAPH button clicked on GRAPH page.\n");
    PrintGraphCommand();
}

void GraphPagePrint::OnPrintGraph() {
    LogKeyPress(m_parts.startDir, "File | Print Graph menu item clicked on GRAPH page.\n");
    PrintGraphCommand();
}

void GraphPagePrint::PrintGraphCommand() {
    CPrintGraphData op = MakeOperation();
    if (!op.PrintGraph(*this)) ShowError("Error, could not print graph.");
}

void GraphPagePrint::OnBnClickedSaveGraph() {
    LogKeyPress(m_parts.startDir, "SAVE GRAPH button clicked on GRAPH page.\n");
    // Goes on through the menu item's handler, so a click on the button logs the button's line and
    // then the menu's line.
    OnSaveGraphImage();
}

void GraphPagePrint::OnSaveGraphImage() {
    LogKeyPress(m_parts.startDir, "File | Save Graph Image menu item clicked on GRAPH page.\n");
    CPrintGraphData op = MakeOperation();
    if (!op.SaveGraphImage(*this)) ShowError("Error, could not save graph image.");
}

void GraphPagePrint::OnBnClickedSaveWindow() {
    LogKeyPress(m_parts.startDir, "SAVE WINDOW button clicked on GRAPH page.\n");
    CPrintGraphData op = MakeOperation();
    // The window image is taken from the page window itself, so no PrintablePage is passed here,
    // unlike in the two graph commands.
    if (!op.SaveWindowImage(&m_parts.window, &m_parts.window))
        ShowError("Error acquiring capture of main window.");
}

// ---------------------------------------------------------------- PrintablePage

CGraph& GraphPagePrint::PrintedGraph() { return m_parts.graph; }

QWidget* GraphPagePrint::PrintParent() { return &m_parts.window; }

int GraphPagePrint::GetWindowSizeIndex() const {
    // -1 stands for no sizer yet. SetWindowSizeIndex ignores its argument in that state, so a
    // caller can save the index and hand it back without checking.
    return m_sizer ? m_sizer->GetSizeIndex() : -1;
}

void GraphPagePrint::SetWindowSizeIndex(int index) {
    if (m_sizer) m_sizer->SetSize(index);
}

// Fills the record in an order that matters: titles from the shown traces, a reset of the rows,
// the rows themselves (which may still change the titles), the overlay's row, and the ticks last.
void GraphPagePrint::FillGraphPrintInfo(GraphPrintInfo& info) {
    GraphPagePrintHost& h = m_page;
    RunState& run = m_parts.run;
    auto shown = [&](int trace) { return h.IsTraceShown(trace); };
    const DetectionMode mode = run.DetectionMode();
    // Every mode but 0 and 2; a stored value above 7 reads as fluorescence as it always has.
    const bool fluorMode = ModeHasFluorescence(mode) || StoredMode(mode) > detection_mode_limits::kLast;
    // Cleared ahead of the early return: without a run header the caller gets a record with no
    // axis titles, its other fields as they were passed in.
    info.hasYTitle = info.hasYYTitle = false;
    const RunHeader* header = run.RunHeaderNow();
    if (!header) return;

    // A channel counts as disabled in dual UV mode only. The ratio needs both channels, so one
    // disabled channel is enough to exclude it; that test reads the live run's own header, and
    // without one the ratio is not excluded.
    const bool excludeA = IsMode(mode, DetectionMode::kDualUv) && header->dontuse_dual_chanA;
    const bool excludeB = IsMode(mode, DetectionMode::kDualUv) && header->dontuse_dual_chanB;
    const RunHeader* own = run.LiveRunHeader();
    const bool excludeRatio =
        own && IsMode(mode, DetectionMode::kDualUv) && (own->dontuse_dual_chanA || own->dontuse_dual_chanB);

    // Absorbance on the Y axis comes before the raw values. If Abs A is shown but sits on the YY
    // axis, and Sample B is shown in a fluorescence mode with fluorescence on Y, this test fails
    // and the next branch sets "Value" and then "Fluor".
    if ((shown(kTraceAbsA) && !h.IsAbsAOnYYAxis() && !excludeA) ||
        (IsMode(mode, DetectionMode::kDualUv) && shown(kTraceAbsB) && !excludeB && !h.IsAbsBOnYYAxis())) {
        info.yTitle = "Absorbance";
        info.hasYTitle = true;
    } else if (shown(kTraceSampleA) || shown(kTraceSampleB) || shown(kTraceSourceA) || shown(kTraceSourceB)) {
        info.yTitle = "Value";
        if (fluorMode && (shown(kTraceSampleB) || shown(kTraceSourceB)) && !h.IsFluorOnYYAxis()) info.yTitle = "Fluor";
        info.hasYTitle = true;
    }
    // The first match wins: the ratio in dual UV mode, then a shown absorbance trace moved to YY,
    // then fluorescence. The last one asks for the axis choice alone, not for a shown trace.
    if (!excludeRatio) {
        if (IsMode(mode, DetectionMode::kDualUv) && shown(kTraceRatio)) {
            info.yyTitle = "AbsA/AbsB";
            info.hasYYTitle = true;
        } else if ((h.IsAbsAOnYYAxis() && shown(kTraceAbsA)) || (h.IsAbsBOnYYAxis() && shown(kTraceAbsB))) {
            info.yyTitle = "Absorbance";
            info.hasYYTitle = true;
        } else if (h.IsFluorOnYYAxis()) {
            info.yyTitle = "Fluor";
            info.hasYYTitle = true;
        }
    }
    info.xIsPosition = IsPositionAxis(h.GetXAxisType());
    // The reset lets a record be filled again without rows left from before. Gain 1 and offset 0
    // are the neutral values for a row that nothing below adjusts.
    info.rowCount = info.seriesCount = 0;
    for (int i = 0; i < GraphPrintInfo::kRows; ++i) {
        info.paths[i].clear();
        info.names[i].clear();
        info.dates[i].clear();
        info.times[i].clear();
        info.xGains[i] = info.yGains[i] = 1.0;
        info.xOffsets[i] = info.yOffsets[i] = 0.0;
    }
    GraphPageAxes& axes = m_parts.axes;
    auto readYY = [&] { ReadTicks(axes.TickTexts(GraphPageAxes::TickSet::kYY), info.yyTicks, 5); };
    // The YY ticks are read only when the axis has a title. The opened-file branch below may need
    // them too, which is why the reading is a lambda.
    if (info.hasYYTitle) readYY();

    const bool overlay = HasOverlayDataSet();
    if (m_page.IsCompareMode()) {
        for (int i = 0; i < GraphPrintInfo::kRows; ++i) {
            // Slot 0 is the opened file and the compared files start at slot 1. A row keeps its
            // slot's place: a file in slot 2 alone fills row 1, leaves row 0 empty and gives a
            // rowCount of 1.
            const DataSet* set = run.DataFile(1 + i);
            if (!set) continue;
            info.paths[i] = set->GetFilePath();
            info.names[i] = set->GetName();
            info.dates[i] = set->FormatFileDate();
            info.times[i] = set->FormatFileTime();
            info.xOffsets[i] = set->GetXOffset();
            info.xGains[i] = set->GetXGain();
            info.yOffsets[i] = set->GetYOffset();
            info.yGains[i] = set->GetYGain();
            ++info.rowCount;
            ++info.seriesCount;
        }
    } else if (const DataSet* opened = run.DataFile(0)) {
        // Row 0 is the opened file and row 1 is left for an overlay. No X offset is copied, so
        // xOffsets[0] stays at the neutral 0.
        info.paths[0] = opened->GetFilePath();
        info.names[0] = overlay ? "CURRENT: " + opened->GetName() : opened->GetName();
        info.dates[0] = opened->FormatFileDate();
        info.times[0] = opened->FormatFileTime();
        info.xGains[0] = opened->GetXGain();
        info.yOffsets[0] = opened->GetYOffset();
        info.yGains[0] = opened->GetYGain();
        info.rowCount = overlay ? 2 : 1;
        if (!overlay) {
            // A shown Sample A takes the title even where "Absorbance" was chosen above. hasYTitle
            // needs no change, since with Sample A shown one of the two Y branches has already set
            // it.
            if (shown(kTraceSampleA) && !excludeA) info.yTitle = "Value";
            if (shown(kTraceRatio) && !excludeRatio) {
                // The ratio needs the YY ticks even when no YY title was chosen above, so they are
                // read here.
                readYY();
                info.hasYYTitle = true;
            }
        } else {
            // Each shown trace counts twice, once for the current data and once for the overlay:
            // Abs A and the ratio shown together give a seriesCount of 4.
            info.seriesCount += (shown(kTraceAbsA) && !excludeA) ? 2 : 0;
            info.seriesCount += (shown(kTraceAbsB) && !excludeB) ? 2 : 0;
            info.seriesCount += (shown(kTraceRatio) && !excludeRatio) ? 2 : 0;
            FillOverlayAdjustments(info);
        }
    } else {
        const std::string current = h.GetCurrentFileName();
        info.names[0] = (overlay ? "CURRENT: " : "") + StripExtension(current);
        info.rowCount = overlay ? 2 : 1;
        if (overlay) {
            info.seriesCount += (shown(kTraceAbsA) && !excludeA) ? 2 : 0;
            info.seriesCount += (shown(kTraceAbsB) && !excludeB) ? 2 : 0;
            FillOverlayAdjustments(info);
        } else {
            // The last matching line wins, so the order counts. In a fluorescence mode, Sample A
            // and Sample B shown give "Value" and then "Fluor"; with Source A shown as well, the
            // title goes back to "Value".
            if (shown(kTraceSampleA) && !excludeA) info.yTitle = "Value";
            if (shown(kTraceSampleB) && !excludeB) info.yTitle = fluorMode ? "Fluor" : "Value";
            if (shown(kTraceSourceA) && !excludeA) info.yTitle = "Value";
            if (shown(kTraceSourceB) && !excludeB)
                info.yTitle = ModeHasTwoFluorescenceChannels(mode) ? "Fluor" : "Value";
        }
        const std::string path = m_parts.prefs.LastDataFolder() + "/" + current;
        // The full path is used only when there is a file name and GetFileLength gives something
        // other than 0 for it; otherwise the row reads CURRENT.
        info.paths[0] = !current.empty() && GetFileLength(path) != 0 ? path : "CURRENT";
        // Without a live header or a start time, date and time stay empty from the reset above.
        // The parts are padded to two digits, so 9:07:03 prints as 09:07:03.
        if (own && own->runDateTime) {
            const platform::LocalTime t = platform::LocalTimeOf(*own->runDateTime);
            info.dates[0] = platform::CFormat("%d-%02d-%02d", t.year, t.month, t.day);
            info.times[0] = platform::CFormat("%02d:%02d:%02d", t.hour, t.minute, t.second);
        }
    }
    // The overlay's own row, in every case.
    if (const DataSet* set = OverlaySet()) {
        // Only names, date and time are set here. The overlay's offsets and gains come from
        // FillOverlayAdjustments, called in the opened-file and live branches.
        info.paths[1] = set->GetFilePath();
        info.names[1] = "OVERLAY: " + set->GetName();
        info.dates[1] = set->FormatFileDate();
        info.times[1] = set->FormatFileTime();
        info.overlayPanelShown = m_overlay.Panel() != nullptr;
    }
    // The Y axis has up to 5 ticks, a position axis 11 and a time axis 6. Both X kinds share
    // xTicks, so a reader needs xIsPosition to know how many entries count.
    ReadTicks(axes.TickTexts(GraphPageAxes::TickSet::kY), info.yTicks, 5);
    if (info.xIsPosition) ReadTicks(axes.TickTexts(GraphPageAxes::TickSet::kPosition), info.xTicks, 11);
    else ReadTicks(axes.TickTexts(GraphPageAxes::TickSet::kTime), info.xTicks, 6);
    // Time labels also go along as text, because the number parse drops whatever follows the
    // leading number. Clearing first leaves empty strings on a position axis or where labels are
    // fewer than entries.
    info.xTickTexts = {};
    if (!info.xIsPosition) {
        const std::vector<std::string> texts = axes.TickTexts(GraphPageAxes::TickSet::kTime);
        for (size_t k = 0; k < texts.size() && k < info.xTickTexts.size(); ++k) info.xTickTexts[k] = texts[k];
    }
}

const DataSet* GraphPagePrint::OverlaySet() const {
    // Null both when there is no overlay and when the overlay holds no data set, so callers need
    // just one check.
    const OverlayDataSet* overlay = m_overlay.Data();
    return overlay ? overlay->GetDataSet() : nullptr;
}

void GraphPagePrint::FillOverlayAdjustments(GraphPrintInfo& info) const {
    const DataSet* set = OverlaySet();
    // Without a set, row 1 keeps the neutral offsets and gains it was reset to.
    if (!set) return;
    info.xOffsets[1] = set->GetXOffset();
    info.xGains[1] = set->GetXGain();
    info.yOffsets[1] = set->GetYOffset();
    info.yGains[1] = set->GetYGain();
}

// ---------------------------------------------------------------- GraphPrintHost

bool GraphPagePrint::HasOverlayDataSet() const { return OverlaySet() != nullptr; }

bool GraphPagePrint::IsOverlayAcrossModes() const { return OverlayAcrossModes(m_parts.run.DataFile(0), OverlaySet()); }

bool GraphPagePrint::GetRunSettingsInfo(RunSettingsInfo& out) { return m_summary.GetRunSettingsInfo(out); }

const RunHeader* GraphPagePrint::GetRunHeader() const { return m_parts.run.RunHeaderNow(); }

std::optional<LedTimingSettings> GraphPagePrint::GetPrintLedTiming() const {
    // A detector device's timing comes before one stored with a loaded file; with neither there is
    // nothing to print.
    if (instrument::PelkoDevice* detector = m_parts.run.DetectorDevice()) return detector->GetLedTiming();
    if (const DataSet* set = m_summary.FirstLoadedDataSet())
        if (const LedTimingSettings* timing = set->GetLedTiming()) return *timing;
    return std::nullopt;
}

bool GraphPagePrint::IsStoredFileShown() const { return m_parts.run.DataFile(0) != nullptr; }

bool GraphPagePrint::PrintsOnlyHeldSettings() const {
    // With a session the answer is no, whatever file is loaded.
    if (m_parts.run.HasSession()) return false;
    const DataSet* file = m_summary.FirstLoadedDataSet();
    return file && file->IsAbsorbanceEventFile();
}

int GraphPagePrint::GetPrintSensitivity(const LedTimingSettings& timing) const {
    // With a detector device the scale is turned round: a stored 2 prints as 7 - 2 = 5, while from
    // a file it prints as 2. The device test is the same as in GetPrintLedTiming, so pass the
    // timing that method returned.
    if (m_parts.run.DetectorDevice()) return 7 - int(timing.sensitivity);
    return int(timing.sensitivity);
}

const StandaloneSettings* GraphPagePrint::GetStandaloneSettings() const { return m_parts.run.GetStandaloneSettings(); }

bool GraphPagePrint::HasFluorLedSettings() const { return m_parts.run.GetFluorLedSettings() != nullptr; }

const FluorLEDEntry* GraphPagePrint::GetCurrentFluor1Entry() const { return m_summary.GetCurrentFluor1Entry(); }

const FluorLEDEntry* GraphPagePrint::GetCurrentFluor2Entry() const { return m_summary.GetCurrentFluor2Entry(); }

double GraphPagePrint::GetDefaultScanDistance() const { return m_parts.run.DefaultScanDistance(); }

bool GraphPagePrint::GetZeroValues(double* six) const { return m_parts.run.ZeroValues(six); }

bool GraphPagePrint::GetReadoutValues(SampleRecord& out) const {
    GraphPageWindow* window = &m_parts.window;
    // Runs parallel to kReadoutIds: entry k of one belongs to entry k of the other, so both must
    // change together.
    static constexpr int kSlots[7] = {kSlotSampleA, kSlotSourceA, kSlotOdA, kSlotSampleB,
                                      kSlotSourceB, kSlotOdB,     kSlotRatio};
    // One unreadable label makes the result false but does not stop the loop: its slot gets
    // kNoReading and the others are still filled.
    bool all = true;
    for (int k = 0; k < 7; ++k) {
        const auto* label = window->ControlAs<QLabel>(kReadoutIds[k]);
        const std::string text = label ? label->text().toStdString() : std::string();
        // The sample and source readouts are whole counts and are parsed as integers; the
        // absorbances and the ratio are decimals.
        const bool count = k == 0 || k == 1 || k == 3 || k == 4;
        if (count) {
            if (const std::optional<int> v = platform::CParseInt(text)) {
                out.slot[kSlots[k]] = *v;
            } else {
                all = false;
                out.slot[kSlots[k]] = kNoReading;
            }
        } else {
            double v = 0;
            if (std::sscanf(text.c_str(), "%lf", &v) == 1) {
                out.slot[kSlots[k]] = v;
            } else {
                all = false;
                out.slot[kSlots[k]] = kNoReading;
            }
        }
    }
    return all;
}

std::optional<DetectionMode> GraphPagePrint::GetSettingsDetectionMode() const {
    // Under an overlay the page's mode covers both files' rows.
    if (!HasOverlayDataSet()) return std::nullopt;
    return m_parts.run.DetectionMode();
}

std::string GraphPagePrint::VersionText() const { return m_page.VersionText(); }

DataBundle* GraphPagePrint::GetPrintedMarkerReadout(int i) const {
    // When a compare window with files exists, its markers are the ones printed. If it has none
    // yet, the result is null and does not fall back to this page's own markers.
    PlotMarkers* markers = m_page.HasPartnerWindow() && m_page.HasCompareFiles() ? m_page.PartnerMarkersIfAny()
                                                                                 : &m_markers;
    return markers ? markers->MarkerReadout(i) : nullptr;
}
