// The text blocks of a printed graph page: "Current Settings" below the
// plot, the table of the data sets shown, the titles with the calibration
// zeros, and the live readouts with their colour strokes.
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "data/data_file_format.h"
#include "data/standalone_settings.h"
#include "graph/graph.h"
#include "graph/graph_print_host.h"
#include "graph/graph_print_info.h"
#include "graph/print_frame.h"
#include "graph/y_axis_offsets_dlg.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"

namespace {
using M = DetectionMode;

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const QString kDegree = QString(QChar(0x00B0));

// The arguments go through a printf-style format, so each must match its conversion. That is why
// callers cast to int for %d and pass c_str() for %s.
template <class... Args>
QString Fmt(const char* format, Args... args) {
    return QString::fromStdString(platform::CFormat(format, args...));
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The cells of the settings block: eight rows to a column, then the next
// column at the first row's height, 2w to the right (further when a row of
// the column is wider) and 2.25w wide. The rows are gathered first and laid
// out at the end, so that no text runs into the next column.
struct SettingsCells {
    int w, h, firstTop;
    int left, top, width, row = 1;
    // Bound to the caller's variable: Flush leaves the right edge of the last column in it, and
    // does not touch it when no row was gathered.
    int& X0;
    // When false, Flush works out the same positions and the same bottom without painting, so a
    // caller can measure the block first.
    bool draw = true;
    std::vector<std::pair<QString, int>> rows{};  // text, cell width

    // Only queues the text with the cell width in force now; the painter is not used until Flush.
    // Next runs after the push, so a width it changes applies from the following row on.
    void Draw(QPainter&, const QString& text) { rows.push_back({text, width}); Next(); }
    // NextSettingsCell
    void Next() {
        // The row counter starts at 1, so the eighth text is queued at row 8 and still gets the
        // old width; the counter then returns to 1 and the ninth text is the first with 2.25w.
        if (row >= 8) {
            width = int(2.25 * w);
            row = 1;
        } else {
            ++row;
        }
    }
    // Draws the gathered rows; the bottom of the tallest column.
    int Flush(QPainter& painter) {
        // Measured with the font the painter holds at this moment, so the caller must have
        // switched from the bold heading font to the text font before flushing.
        const QFontMetrics metrics = painter.fontMetrics();
        const int step = std::max(h, metrics.height());  // rows apart at any font size
        int colLeft = left, bottom = firstTop;
        // The groups of eight must agree with the eight that Next counts, or rows would be laid
        // out with the cell width meant for another column.
        for (size_t first = 0; first < rows.size(); first += 8) {
            const size_t last = std::min(rows.size(), first + 8);
            int colRight = colLeft;
            for (size_t i = first; i < last; ++i) {
                const int cellTop = firstTop + int(i - first) * step;
                // A cell is at least its queued width, but grows to its text plus an eighth of w.
                // The widest cell of the column then decides where the next column may start.
                const int right = colLeft + std::max(rows[i].second, metrics.horizontalAdvance(rows[i].first) + w / 8);
                if (draw)
                    CGraph::DrawTextInRect(painter, PrintRect(colLeft, cellTop, right, cellTop + step), rows[i].first,
                                           kLeft);
                colRight = std::max(colRight, right);
                bottom = std::max(bottom, cellTop + step);
            }
            X0 = colRight;
            // With w = 80 the first column starts at 40; a 160 wide cell ends at 200, so the next
            // column starts at max(40 + 160, 200 + 10) = 210. A wider text pushes it further
            // right.
            colLeft = std::max(colLeft + 2 * w, colRight + w / 8);
        }
        // With no rows this is still firstTop, the place where the first row would have stood.
        return bottom;
    }
};

// A table's file column: the nominal width, or the longest path's, within
// what the page leaves beside the other columns.
struct TableColumns {
    // Widths of what stands left of the file column (before), of the file column itself (nominal)
    // and of what stands right of it (after).
    int before = 0, nominal = 0, after = 0;
};
// Fixed proportions of the three table layouts. With u = 100 the single table gives 0, 500, 220;
// the overlay table 0, 350, 595; the compare table 405, 350, 200. Fewer than two rows selects the
// single table even when overlay is set. Callers widen these figures where the texts need more.
TableColumns ColumnsOf(const PrintFrame& f, const GraphPrintInfo& info, bool overlay) {
    const int u = f.u, narrow = int(0.85 * u);
    if (info.rowCount < 2) return {0, 5 * u, u / 2 + 2 * narrow};
    if (overlay) return {0, int(3.5 * u), u / 4 + 2 * narrow + 4 * u};
    return {4 * narrow + int(0.65 * u), int(3.5 * u), int(0.3 * u) + 2 * narrow};
}
int WidestPath(const QFontMetrics& metrics, const GraphPrintInfo& info) {
    int widest = 0;
    // At least row 0 is measured even when rowCount is 0, and no more than kRows, the size of the
    // path array.
    const int rows = std::max(1, std::min(info.rowCount, GraphPrintInfo::kRows));
    for (int i = 0; i < rows; ++i) widest = std::max(widest, metrics.horizontalAdvance(Text(info.paths[i])));
    return widest;
}
int FileColumnWidth(const QFontMetrics& metrics, const PrintFrame& f, const GraphPrintInfo& info,
                    const TableColumns& t, int X0) {
    // The wish is the nominal width or the widest path plus a gap; a known page then caps it. X0
    // is the left edge of the whole table, hence the subtraction of before. With a page of 1100,
    // X0 = 300, before 0 and after 220, the cap is 1100 - 300 - 220 - 2 = 578. The cap does not go
    // below u, so the column keeps some width on a crowded page.
    int width = std::max(t.nominal, WidestPath(metrics, info) + f.c / 2);
    if (f.pageWidth > 0) width = std::min(width, std::max(f.pageWidth - X0 - t.before - t.after - 2, f.u));
    return width;
}
// A path that does not fit its column loses its front, never its name.
QString FitPath(const QFontMetrics& metrics, const std::string& path, int width) {
    return metrics.elidedText(Text(path), Qt::ElideLeft, width);
}

// The adjustment cells of table row i: X offset, X scale, Y offset, Y scale.
// The overlay table's current data has no X offset of its own.
std::array<QString, 4> AdjustmentCells(const GraphPrintInfo& info, int i, bool overlay) {
    // The index goes straight into arrays of kRows entries, so i must be below kRows; the callers
    // limit their loops to that.
    return {overlay && i == 0 ? QString("0 samples") : Fmt("%.0f samples", info.xOffsets[i]),
            Fmt("%.3f", info.xGains[i]), Text(FormatYOffset(info.yOffsets[i])), Fmt("%.2f", info.yGains[i])};
}

// The compare table's adjustment columns: at least their nominal width, as
// wide as their widest text and a gap, so that no cell runs into the next.
std::array<int, 4> CompareColumnWidths(const QFontMetrics& metrics, const PrintFrame& f, const GraphPrintInfo& info) {
    // Both the measuring (CompareColumns) and the drawing (PrintCompareTable) take their widths
    // from here. Computing them separately would let the file column be fitted to other widths
    // than those drawn.
    static const char* kHeads[4] = {"X-Axis", "X-Axis", "Y-Axis", "Y-Axis"};
    static const char* kSubs[4] = {"Offset", "Scale", "Offset", "Scale"};
    std::array<int, 4> widths{};
    const int rows = std::min(info.rowCount, GraphPrintInfo::kRows);
    for (int k = 0; k < 4; ++k) {
        // The two header lines are measured apart because they are drawn one above the other; the
        // wider of them counts, not their sum.
        widths[k] = std::max({int(0.85 * f.u), metrics.horizontalAdvance(kHeads[k]) + f.c / 2,
                              metrics.horizontalAdvance(kSubs[k]) + f.c / 2});
        for (int i = 0; i < rows; ++i)
            widths[k] = std::max(widths[k], metrics.horizontalAdvance(AdjustmentCells(info, i, false)[k]) + f.c / 2);
    }
    return widths;
}
// The compare table's date and time columns: as wide as their texts and a
// gap, so the two never run together.
std::pair<int, int> CompareDateTimeWidths(const QFontMetrics& metrics, const PrintFrame& f, const GraphPrintInfo& info) {
    // Starts from the nominal width and grows to the widest date or time of the rows shown, each
    // with a quarter of u as its gap. Without rows both columns keep the nominal width.
    const int narrow = int(0.85 * f.u);
    int dateWidth = narrow, timeWidth = narrow;
    for (int i = 0; i < std::min(info.rowCount, GraphPrintInfo::kRows); ++i) {
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(Text(info.dates[i])) + f.u / 4);
        timeWidth = std::max(timeWidth, metrics.horizontalAdvance(Text(info.times[i])) + f.u / 4);
    }
    return {dateWidth, timeWidth};
}
TableColumns CompareColumns(const QFontMetrics& metrics, const PrintFrame& f, const GraphPrintInfo& info) {
    // Only the nominal file width survives from the fixed proportions; before and after are
    // replaced by measured ones. With fewer than two rows that nominal width would be the single
    // table's 5u.
    TableColumns t = ColumnsOf(f, info, false);
    const std::array<int, 4> widths = CompareColumnWidths(metrics, f, info);
    // The last term is the colour column, which PrintCompareTable draws between the adjustment
    // columns and the file column with the same 0.65u.
    t.before = widths[0] + widths[1] + widths[2] + widths[3] + int(0.65 * f.u);
    // The file column leaves the page room for the date and time as drawn.
    const auto [dateWidth, timeWidth] = CompareDateTimeWidths(metrics, f, info);
    // The 0.3u is the gap between the file column and the date; PrintCompareTable places its date
    // column with the same figure.
    t.after = int(0.3 * f.u) + dateWidth + timeWidth;
    return t;
}

// The zero rows of the calibration block in the mode whose settings print;
// false without zeros.
bool CalibrationRows(GraphHost& page, GraphPrintHost* host, std::vector<QString>& rows) {
    double z[6] = {};
    // Leaves rows untouched on failure, so a caller must test the result before using them.
    if (!host || !host->GetZeroValues(z)) return false;
    const std::optional<DetectionMode> own = host->GetSettingsDetectionMode();
    const DetectionMode mode = own.value_or(page.GetDetectionMode());
    // The fluorescence question has to be answered by the same mode that picks the other rows.
    // Asking the page while the host names a mode of its own could print zeros of the overlay's
    // mode.
    const bool fluor = own ? ModeHasFluorescence(*own) : page.IsFluorescenceMode();
    rows.clear();
    // The indexes follow the order GetZeroValues fills: sample and source A, sample and source B,
    // then fluorescence 1 and 2. In single fluorescence mode the absorbance zeros are skipped.
    if (!IsMode(mode, M::kSingleFluorescence)) {
        rows.push_back(Fmt("Sample A Zero: %.1f", z[0]));
        rows.push_back(Fmt("Source A Zero: %.1f", z[1]));
    }
    if (IsMode(mode, M::kDualUv)) {
        rows.push_back(Fmt("Sample B Zero: %.1f", z[2]));
        rows.push_back(Fmt("Source B Zero: %.1f", z[3]));
    }
    if (fluor) rows.push_back(Fmt("Fluorescence Zero_1: %.1f", z[4]));
    if (IsMode(mode, M::kUvDualFluorescence)) rows.push_back(Fmt("Fluorescence Zero_2: %.1f", z[5]));
    return true;
}

// The calibration block's width as drawn: its heading or its widest row; 0 without zeros.
int CalibrationWidth(QPainter& painter, const PrintFrame& f, GraphHost& page, GraphPrintHost* host) {
    std::vector<QString> rows;
    if (!CalibrationRows(page, host, rows)) return 0;
    // Both fonts are measured explicitly against the painter's device, so the result is in the
    // target's dots and does not depend on the font the painter currently holds.
    int widest = QFontMetrics(f.boldFont, painter.device()).horizontalAdvance("Calibration");
    const QFontMetrics text(f.textFont, painter.device());
    for (const QString& row : rows) widest = std::max(widest, text.horizontalAdvance(row));
    return widest;
}

}  // namespace

// Width the table would like to have, with no limit from the page applied. It measures with the
// painter's current font, so the caller has to set the text font first.
int CGraph::TableWidth(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                       GraphPrintHost* host) const {
    const bool overlay = host && host->HasOverlayDataSet();
    const QFontMetrics metrics = painter.fontMetrics();
    // The overlay wins over the row count: a compare layout is measured only when no overlay is
    // loaded and at least two rows are shown.
    const TableColumns t = !overlay && info.rowCount >= 2 ? CompareColumns(metrics, f, info) : ColumnsOf(f, info, overlay);
    int after = t.after;
    if (overlay) {
        // Date, time and the four columns as wide as their texts.
        auto fit = [&](int nominal, const char* text) {
            return std::max(nominal, metrics.horizontalAdvance(QString(text)) + f.c / 2);
        };
        after = f.u / 4 + fit(int(0.85 * f.u), "2026-12-31") + fit(int(0.85 * f.u), "23:59:59") + f.u / 2 +
                4 * fit(f.u, "-00000 samples");
    }
    return t.before + std::max(t.nominal, WidestPath(metrics, info) + f.c / 2) + after;
}

// Gathers the setting rows in printing order and lets SettingsCells lay them out. Without a host
// or run settings it returns before touching X0, Y0 or bottom, so the caller's values must already
// be usable. Otherwise X0 becomes the right edge of the last column, Y0 the top of the heading and
// bottom the end of the tallest column. With draw false nothing is painted, but the painter's pen
// and font still change.
void CGraph::DrawSettingsBlock(QPainter& painter, const PrintFrame& f, int w, int h, const GraphPrintInfo& info,
                               GraphPrintHost* host, int& X0, int& Y0, int* bottom, bool draw) {
    RunSettingsInfo rs;
    if (!host || !host->GetRunSettingsInfo(rs)) return;
    GraphHost& page = *Page();
    const DetectionMode mode = host->GetSettingsDetectionMode().value_or(page.GetDetectionMode());
    const LedTimingSettings timing = host->GetPrintLedTiming().value_or(LedTimingSettings{});

    painter.setPen(QPen(Qt::black));
    painter.setFont(f.boldFont);
    // A settingsTop of 0 means the page fitting has not placed the heading; it then goes six row
    // heights below the plot.
    const int headingTop = f.settingsTop > 0 ? f.settingsTop : f.B + 6 * h;
    if (draw)
        DrawTextInRect(painter, PrintRect(w / 2, headingTop, w / 2 + 2 * w, headingTop + 2 * h), "Current Settings",
                       kLeft);
    Y0 = headingTop;
    painter.setFont(f.textFont);

    // The values follow the order of the members, so a member added or moved there must be matched
    // here. The block starts half of w from the left, its first row two row heights below the
    // heading.
    SettingsCells cell{w, h, headingTop + 2 * h, w / 2, headingTop + 2 * h, 2 * w, 1, X0, draw};
    // A value the file does not hold is left out, not printed as 0.
    const bool heldOnly = host->PrintsOnlyHeldSettings();
    // For an ordinary run a 0 is a real value and is printed; it counts as missing only when the
    // host says the file holds few settings.
    auto held = [&](double value) { return !heldOnly || value != 0; };
    cell.Draw(painter, Fmt("Version: %s", host->VersionText().c_str()));

    // These stay false for standalone settings, since only a run header can exclude a channel, and
    // only in dual UV mode.
    bool excludeA = false, excludeB = false;
    if (const StandaloneSettings* fplc = host->GetStandaloneSettings()) {
        cell.Draw(painter, Fmt("Col. size: %.1f by %.1f cm", fplc->column_size_width, fplc->column_size_length));
        cell.Draw(painter, Fmt("Run temperature: %.1f ", fplc->temp) + kDegree + "C");
        cell.Draw(painter, Fmt("Col. matrix: %s", fplc->column_matrix.c_str()));
        cell.Draw(painter, Fmt("Sample Vol: %.2f ml", fplc->sample_volume));
        // The 4w stays in force after this row as well. The eluant is the sixth text, so the sixth
        // to eighth are 4w wide before Next starts a new column and sets 2.25w.
        cell.width = 4 * w;
        cell.Draw(painter, Fmt("Eluant: %s (if gradient) to %s", fplc->eluant1.c_str(), fplc->eluant2.c_str()));
        cell.Draw(painter, Fmt("Integration Time: %d ms", int(timing.period)));
        cell.Draw(painter, Fmt("Averaging: %d samples", int(timing.framesAveraged)));
    } else if (const RunHeader* header = host->GetRunHeader()) {
        if (IsMode(mode, M::kDualUv)) {
            excludeA = header->dontuse_dual_chanA;
            excludeB = header->dontuse_dual_chanB;
        }
        // An absent or empty text queues no row, so the following rows move up and the column
        // break shifts with them.
        if (header->model && !header->model->empty()) cell.Draw(painter, Fmt("Rotor: %s", header->model->c_str()));
        if (header->solute && !header->solute->empty()) cell.Draw(painter, Fmt("Solute: %s", header->solute->c_str()));
        // The leading colons are needed because the local pointer named header hides the namespace
        // of the same name.
        const char* units = ::header::GradientUnitText(header->grad_units);
        // Tested as a sum so that one end point of 0 does not drop the row: 0 and 50 add up to 50
        // and print as "0-50%", while 0 and 0 leave the row out when only held settings print.
        if (held(header->grad_pct1 + header->grad_pct2))
            cell.Draw(painter, Fmt("End Points: %.0f-%.0f%% %s", header->grad_pct1, header->grad_pct2, units));
        if (header->samplevolume && !header->samplevolume->empty())
            cell.Draw(painter, Fmt("Sample Vol: %s", header->samplevolume->c_str()));
        if (header->speed && !header->speed->empty())
            cell.Draw(painter, Fmt("Rotor Speed: %s kRPM", header->speed->c_str()));
        if (header->time_w2t && !header->time_w2t->empty())
            cell.Draw(painter, Fmt("Run Time: %s", header->time_w2t->c_str()));
        // A temperature of 0 or below counts as not recorded, whether or not the file holds only a
        // few settings; the standalone branch prints its temperature unconditionally.
        if (header->temperature > 0) cell.Draw(painter, Fmt("Temperature: %.0f ", header->temperature) + kDegree + "C");
        if (held(timing.period)) cell.Draw(painter, Fmt("Integration Time: %d ms", int(timing.period)));
        if (held(timing.framesAveraged)) cell.Draw(painter, Fmt("Averaging: %d samples", int(timing.framesAveraged)));
    }
    if (held(timing.led1OnTime)) cell.Draw(painter, Fmt("LED1 On Time: %d ms", int(timing.led1OnTime)));
    if (!IsMode(mode, M::kSingleFluorescence) && !excludeA && held(rs.wavelengthA))
        cell.Draw(painter, Fmt("Wavelength A: %d nm", int(rs.wavelengthA)));
    if (IsAnyMode(mode, {M::kSingleFluorescence, M::kUvSingleFluorescence})) {
        const FluorLEDEntry* entry = host->HasFluorLedSettings() ? host->GetCurrentFluor1Entry() : nullptr;
        // Without an entry an empty text is queued: it still takes a cell, so the rows after it
        // keep their places.
        cell.Draw(painter, entry ? Fmt("Excitation: %d nm", int(entry->excitationWavelength)) : QString());
    } else if (IsMode(mode, M::kDualUv)) {
        if (!excludeB) cell.Draw(painter, Fmt("Wavelength B: %d nm", int(rs.wavelengthB)));
    } else if (IsMode(mode, M::kUvDualFluorescence) && host->HasFluorLedSettings()) {
        if (const FluorLEDEntry* e1 = host->GetCurrentFluor1Entry())
            cell.Draw(painter, Fmt("Excitation 1: %d nm", int(e1->excitationWavelength)));
        if (const FluorLEDEntry* e2 = host->GetCurrentFluor2Entry())
            cell.Draw(painter, Fmt("Excitation 2: %d nm", int(e2->excitationWavelength)));
    }
    // Distances and scan speed have a meaning only when a run moves along a length, so a
    // time-based run leaves them all out.
    if (!page.IsTimeBasedRun()) {
        if (held(rs.scanSpeed)) cell.Draw(painter, Fmt("Speed: %.2f mm/sec", rs.scanSpeed));
        if (held(rs.samplesPerMm)) cell.Draw(painter, Fmt("Samples/mm: %.2f", rs.samplesPerMm));
        if (held(rs.startDistance)) cell.Draw(painter, Fmt("Start Distance: %.2f mm", rs.startDistance));
        if (held(rs.scanDistance)) cell.Draw(painter, Fmt("Scan Distance: %.2f mm", rs.scanDistance));
        const double defaultDistance = host->GetDefaultScanDistance();
        // The default is printed only when the scan was shortened by more than 0.1 mm. With a
        // default of 75 mm, a scan of 74.95 adds no row and one of 74.8 does. The host's neutral
        // default of 0 adds none for a scan of 0 or more.
        if (rs.scanDistance < defaultDistance - 0.1)
            cell.Draw(painter, Fmt("Default Distance: %.2f mm", defaultDistance));
    }
    if (IsMode(mode, M::kDualUv)) {
        cell.Draw(painter, Fmt("LED2 On Time: %d ms", int(timing.led2OnTime)));
    } else if (ModeTraits(mode).fluorOnYYWithRawA) {  // UV A with fluorescence on LED2 or LED3
        // The first on-time that is not 0 is printed, tried in the order LED2, LED3, PX2. When all
        // three are 0 an empty row keeps the place.
        if (timing.led2OnTime) cell.Draw(painter, Fmt("LED2 On Time: %d ms", int(timing.led2OnTime)));
        else if (timing.led3OnTime) cell.Draw(painter, Fmt("LED3 On Time: %d ms", int(timing.led3OnTime)));
        else if (timing.px2OnTime) cell.Draw(painter, Fmt("PX2 On Time: %d ms", int(timing.px2OnTime)));
        else cell.Draw(painter, QString());
    }
    // The 1 or 0 stands for whether any timing is known. A file that holds few settings drops the
    // row without one; otherwise the row prints, if need be from the default timing.
    if (held(host->GetPrintLedTiming() ? 1 : 0))
        cell.Draw(painter, Fmt("Sensitivity: %d", host->GetPrintSensitivity(timing)));
    const int last = cell.Flush(painter);
    if (bottom) *bottom = last;
}

void CGraph::DrawLiveReadings(QPainter& painter, const PrintFrame& f, GraphPrintHost* host) {
    if (!host) return;
    GraphHost& page = *Page();
    SampleRecord r;
    host->GetReadoutValues(r);
    // The trace number asks the page whether the row is shown, the series number picks the pen.
    // They differ for the ratio, which is trace 7 but series 6, so neither can replace the other.
    struct Row {
        int trace;
        int series;
        QString text;
    };
    const double* v = r.slot.data();
    // A readout that holds no number (no marker on a file) prints its name
    // and stroke without a made-up 0.
    auto count = [&](const char* format, int slot) {
        // The NaN test must come before the cast, since converting NaN to int is undefined. To
        // keep just the name, a 0 is formatted and cut at the colon: "Sample A: 0" becomes "Sample
        // A:".
        return std::isnan(v[slot]) ? Fmt(format, 0).section(':', 0, 0) + ":" : Fmt(format, int(v[slot]));
    };
    auto value = [&](const char* format, int slot) {
        return std::isnan(v[slot]) ? Fmt(format, 0.0).section(':', 0, 0) + ":" : Fmt(format, v[slot]);
    };
    // One slot can carry two meanings: the source B slot is labelled as the second fluorescence on
    // a dual fluorescence page, and the absorbance B slot as fluorescence on a fluorescence page.
    const Row rows[] = {
        {0, 0, count("Sample A: %d", kSlotSampleA)},
        {1, 1, count("Source A: %d", kSlotSourceA)},
        {2, 2, value("Abs A: %.3G", kSlotOdA)},
        {3, 3, count("Sample B: %d", kSlotSampleB)},
        {4, 4, count(page.IsDualFluorescence() ? "Fluor2: %d" : "Source B: %d", kSlotSourceB)},
        {5, 5, value(page.IsFluorescenceMode() ? "Fluorescence: %.3G" : "Abs B: %.3G", kSlotOdB)},
        {7, 6, value("AbsA/AbsB: %.3G", kSlotRatio)},
    };
    // Two inches above the plot and two label widths left of it, kept on
    // the page: where that leaves no room (landscape) the rows start at the
    // page's top left corner and wrap into columns above the axis titles.
    int x0 = std::max(f.L - 2 * f.u, f.c / 2);
    const int firstY = std::max(f.T - 10 * f.c, f.c);
    // The last row must end above the axis titles. With a = 50, c = 20 and T = 120, firstY is 20
    // and lastY is 120 - 12 - 20 - 10 = 78, so rows stand at 20, 40 and 60 and the fourth wraps.
    // The max allows at least one row per column.
    const int lastY = std::max(firstY, f.T - f.a / 4 - f.c - f.c / 2);
    int y = firstY;
    const int s = int(0.4 * f.u);
    painter.setFont(f.textFont);
    for (const Row& row : rows) {
        if (!page.IsTraceShown(row.trace)) continue;
        // Checked before drawing and after skipping hidden traces, so a hidden trace neither uses
        // a line nor opens a new column.
        if (y > lastY) {
            y = firstY;
            x0 += 2 * f.u;
        }
        const int textLeft = int(x0 + 0.5 * f.u);
        const int textRight = int(textLeft + 4.5 * f.u);
        painter.setPen(f.SeriesPen(row.series));
        painter.drawLine(x0, y, x0 + s, y);
        painter.setPen(QPen(Qt::black));
        DrawTextInRect(painter, PrintRect(textLeft, y - f.c / 2, textRight, y + f.c / 2), row.text, kLeft);
        y += f.c;
    }
}

void CGraph::DrawCalibrationBlock(QPainter& painter, const PrintFrame& f, int x, int y, int w, int h,
                                  GraphPrintHost* host) {
    std::vector<QString> rows;
    if (!CalibrationRows(*Page(), host, rows)) return;
    painter.setPen(QPen(Qt::black));
    {
        // The whole block above the plot's frame, on the page.
        painter.setFont(f.textFont);
        // The height must be worked out as the rows below are stepped, with the text font set, or
        // the block would reach into the plot's frame. With h = 20, four rows and a font height of
        // 15 it is 20 + 4 * 15 = 80.
        const int needed = h + int(rows.size()) * std::max(h / 2, painter.fontMetrics().height());
        // The y passed in is only the lowest position wanted: the block moves up until it clears
        // the axis title, but not above the page's top edge. The x is used as given, so callers
        // keep the block on the page sideways.
        y = std::max(0, std::min(y, f.T - f.a / 4 - f.c - 4 - needed));
    }
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(x, y, x + w, y + h), "Calibration", kLeft);
    painter.setFont(f.textFont);
    // Rows a line of the font apart, so that none overlaps the next.
    const int step = std::max(h / 2, painter.fontMetrics().height());
    int top = y + h;
    for (const QString& text : rows) {
        DrawTextInRect(painter, PrintRect(x, top, x + w, top + step), text, kLeft);
        top += step;
    }
}

void CGraph::PrintSingleTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                              GraphPrintHost* host, int X0, int Y0) {
    const int c = f.c, u = f.u;
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.textFont);
    const QFontMetrics metrics = painter.fontMetrics();
    // Date and time as wide as their texts; the path gives way to them.
    const int dateWidth = std::max(int(0.85 * u), metrics.horizontalAdvance(Text(info.dates[0])) + u / 4);
    const int timeWidth = std::max(int(0.85 * u), metrics.horizontalAdvance(Text(info.times[0])) + u / 4);
    TableColumns columns = ColumnsOf(f, info, false);
    // The u / 2 is the gap between file and date columns, as used for dateLeft below. Wider dates
    // or times enlarge after, which makes FileColumnWidth shrink the path column on a page of
    // known width.
    columns.after = std::max(columns.after, u / 2 + dateWidth + timeWidth);
    const int fileWidth = FileColumnWidth(metrics, f, info, columns, X0);
    const int fileRight = X0 + fileWidth;
    const int dateLeft = fileRight + u / 2;
    const int dateRight = dateLeft + dateWidth;
    const int timeRight = dateRight + timeWidth;
    DrawTextInRect(painter, PrintRect(X0, Y0, fileRight, Y0 + c), "Filename", kLeft);
    DrawTextInRect(painter, PrintRect(dateLeft, Y0, dateRight, Y0 + c), "Date", kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0, timeRight, Y0 + c), "Time", kLeft);
    // Right-aligned, so that the file name at the path's end stands next to its date while the
    // heading stays at the left.
    DrawTextInRect(painter, PrintRect(X0, Y0 + c, fileRight, Y0 + 2 * c), FitPath(metrics, info.paths[0], fileWidth),
                   kRight);
    DrawTextInRect(painter, PrintRect(dateLeft, Y0 + c, dateRight, Y0 + 2 * c), Text(info.dates[0]), kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0 + c, timeRight, Y0 + 2 * c), Text(info.times[0]), kLeft);

    // The title centred over the plot, the calibration block right of it;
    // a long title pushes the block right, and the page's edge both left.
    painter.setFont(f.boldFont);
    const int titleWidth = painter.fontMetrics().horizontalAdvance(Text(info.names[0]));
    const int calibrationWidth = CalibrationWidth(painter, f, *Page(), host);
    const int gap = u / 4, margin = c / 4;
    int centre = (f.L + f.R) / 2;
    int calibrationX = std::max(centre + 3 * u, centre + titleWidth / 2 + gap);
    // With a page of 1100, u = 100, c = 20, the centre at 550, a title of 800 and a block of 150,
    // the block would start at 975 and end at 1125, past 1095. It moves to 945 and the centre to
    // 945 - 25 - 400 = 520.
    if (f.pageWidth > 0 && calibrationWidth > 0 && calibrationX + calibrationWidth > f.pageWidth - margin) {
        calibrationX = std::max(margin, f.pageWidth - margin - calibrationWidth);
        // The outer max is applied last, so keeping the title's left end on the page takes
        // precedence over the gap to the calibration block.
        centre = std::max(std::min(centre, calibrationX - gap - titleWidth / 2), margin + titleWidth / 2);
    }
    const int left = centre - 3 * u;
    const int top = f.T / 2 - c / 2;
    DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + c), Text(info.names[0]), kCentre);
    painter.setFont(f.textFont);
    DrawCalibrationBlock(painter, f, calibrationX, top - c, 2 * u, c, host);
}

void CGraph::PrintOverlayTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                               GraphPrintHost* host, int X0, int Y0) {
    GraphHost& page = *Page();
    const int c = f.c, u = f.u;
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.textFont);
    const QFontMetrics metrics = painter.fontMetrics();
    // Columns as wide as their texts, at least the nominal widths.
    auto fit = [&](int nominal, std::initializer_list<QString> texts) {
        int width = nominal;
        for (const QString& t : texts) width = std::max(width, metrics.horizontalAdvance(t) + c / 2);
        return width;
    };
    static const char* kUpper[4] = {"X-axis", "X-axis", "Y-axis", "Y-axis"};
    static const char* kLower[4] = {"Offset", "Scale", "Offset", "Scale"};
    std::array<QString, 4> cells[2];
    // Row 0 is the current data and row 1 the overlay throughout this method; both are read
    // whatever rowCount says.
    for (int r = 0; r < 2; ++r) cells[r] = AdjustmentCells(info, r, true);
    const int dateWidth = fit(int(0.85 * u), {Text(info.dates[0]), Text(info.dates[1])}) + u / 4;
    const int timeWidth = fit(int(0.85 * u), {Text(info.times[0]), Text(info.times[1])}) + u / 4;
    std::array<int, 4> columnWidth{};
    int after = u / 4 + dateWidth + timeWidth;
    // The inner assignment stores the width of column k while the sum grows, so after is complete
    // only when the loop has ended and the file column can be fitted.
    for (int k = 0; k < 4; ++k) after += columnWidth[k] = fit(u, {cells[0][k], cells[1][k], kUpper[k], kLower[k]});
    int fileWidth = std::max(int(3.5 * u), WidestPath(metrics, info) + c / 2);
    // The same page limit as in FileColumnWidth, with nothing standing left of the file column.
    if (f.pageWidth > 0) fileWidth = std::min(fileWidth, std::max(f.pageWidth - X0 - after - 2, u));
    const int fileRight = X0 + fileWidth;
    const int dateLeft = fileRight + u / 4;
    const int dateRight = dateLeft + dateWidth;
    const int timeRight = dateRight + timeWidth;
    DrawTextInRect(painter, PrintRect(X0, Y0, fileRight, Y0 + c), "Filename", kLeft);
    DrawTextInRect(painter, PrintRect(dateLeft, Y0, dateRight, Y0 + c), "Date", kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0, timeRight, Y0 + c), "Time", kLeft);
    std::array<int, 5> columnLeft{};
    columnLeft[0] = timeRight;
    // The fifth entry is the right edge of the last column, so each column can take its right edge
    // from the next entry.
    for (int k = 0; k < 4; ++k) columnLeft[k + 1] = columnLeft[k] + columnWidth[k];
    // Two header lines a line of the font apart.
    const int line = std::max(c / 2, metrics.height());
    for (int k = 0; k < 4; ++k) {
        const int l = columnLeft[k], r = columnLeft[k + 1];
        DrawTextInRect(painter, PrintRect(l, Y0 + 5 - line, r, Y0 + 5), kUpper[k], kLeft);
        DrawTextInRect(painter, PrintRect(l, Y0 + 5, r, Y0 + 5 + line), kLower[k], kLeft);
    }
    for (int r = 0; r < 2; ++r) {
        // Header lines taller than c / 2 push the data down by the excess. With c = 20 and a line
        // of 15, the lower header ends at Y0 + 20 and the first row starts at Y0 + 25 instead of
        // Y0 + 20.
        const int top = Y0 + (r + 1) * c + (line > c / 2 ? line - c / 2 : 0), bottom = top + c;
        DrawTextInRect(painter, PrintRect(X0, top, fileRight, bottom), FitPath(metrics, info.paths[r], fileWidth), kRight);
        DrawTextInRect(painter, PrintRect(dateLeft, top, dateRight, bottom), Text(info.dates[r]), kLeft);
        DrawTextInRect(painter, PrintRect(dateRight, top, timeRight, bottom), Text(info.times[r]), kLeft);
        for (int k = 0; k < 4; ++k)
            DrawTextInRect(painter, PrintRect(columnLeft[k], top, columnLeft[k + 1], bottom), cells[r][k], kLeft);
    }

    // Legend of the trace shown against the overlay.
    int current = 0, overlay = 0;
    // Series 0 to 2 belong to the current file and 3 to 5 to the overlay, in the same order, so
    // the pair lies three apart: 0 and 3 for trace 2, 1 and 4 for trace 5 or 3, 2 and 5 for trace
    // 7.
    if (page.IsTraceShown(2)) current = 0, overlay = 3;
    else if (page.IsTraceShown(5) || page.IsTraceShown(3)) current = 1, overlay = 4;
    else if (page.IsTraceShown(7)) current = 2, overlay = 5;
    if (host && host->IsOverlayAcrossModes()) {
        // A row drawn for one file alone leaves the other's series empty:
        // each line takes the trace its own file draws.
        auto drawn = [&](int& k, int first) {
            // A series that has data is kept. Otherwise the first filled one of the file's three
            // replaces it through the reference, and if all three are empty the index stays
            // unchanged.
            if (HasSeriesData(k)) return;
            for (int s = first; s < first + 3; ++s)
                if (HasSeriesData(s)) {
                    k = s;
                    return;
                }
        };
        drawn(current, 0);
        drawn(overlay, 3);
    }
    // Lines a bold text's height apart.
    const int step = std::max(c, f.titleStep);
    // Centres the title lines in the space above the plot: four series, a step of 20 and T = 200
    // start at 100 - 40 = 60. Too many lines start at the page's top edge.
    int top = std::max(0, f.T / 2 - (info.seriesCount * step) / 2);
    painter.setFont(f.boldFont);
    const int w2 = WidestNameWidth(painter, info);
    QString label;
    // Only with more than two series does each file appear on two lines, so only then do the
    // strokes need a label to tell the trace from the ratio.
    if (info.seriesCount > 2) {
        if (page.IsTraceShown(2)) label = "(Abs A)";
        else if (page.IsTraceShown(5)) label = page.IsFluorescenceMode() ? "(Fluorescence)" : "(Abs B)";
    }
    // The calibration block left of the titles, their strokes and trace
    // labels right of them: long titles move them over, all on the page.
    const int gap = u / 4, margin = c / 4;
    const int calibrationWidth = CalibrationWidth(painter, f, page, host);
    int labelWidth = 0;
    for (const QString& text : {label, QString(info.seriesCount > 2 ? "(AbsA/AbsB)" : "")})
        labelWidth = std::max(labelWidth, QFontMetrics(f.boldFont, painter.device()).horizontalAdvance(text));
    int centre = (f.L + f.R) / 2;
    // The nominal place is 2.5u left of the titles, but a block wider than that allows goes
    // further left. With the centre at 550, titles of 300, u = 100 and a block of 150, the choice
    // is min(150, 225) = 150.
    int calibrationX = std::min(centre - w2 / 2 - u / 2 - 2 * u, centre - w2 / 2 - gap - calibrationWidth);
    if (calibrationX < margin) {
        // The titles move right by exactly what the block lacked, so the distance between them is
        // kept.
        centre += margin - calibrationX;
        calibrationX = margin;
    }
    // Has to mirror strokeLine: the stroke starts u / 4 right of the widest title and is u / 2
    // long, while a label starts 0.75u after the stroke's start. Changing one without the other
    // would misjudge the page's edge.
    const int rightEdge = centre + w2 / 2 + u / 4 + (labelWidth > 0 ? int(0.75 * u) + labelWidth : u / 2);
    if (f.pageWidth > 0 && rightEdge > f.pageWidth - margin) centre -= rightEdge - (f.pageWidth - margin);
    const int left = centre - 3 * u;
    DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + step), Text(info.names[0]), kCentre);
    DrawCalibrationBlock(painter, f, calibrationX, top - c, 2 * u, c, host);
    // DrawCalibrationBlock leaves the text font set, so the bold font has to be chosen again for
    // the first label and the second title.
    painter.setFont(f.boldFont);
    const int sx = centre + u / 4 + w2 / 2;
    int sy = top + step / 2;
    // Captures top and sy by reference and draws on the line they describe now, so both must be
    // advanced together before the next call.
    auto strokeLine = [&](int series, const QString& text) {
        painter.setPen(f.SeriesPen(series));
        painter.drawLine(sx, sy, sx + u / 2, sy);
        painter.setPen(QPen(Qt::black));
        if (!text.isEmpty())
            DrawTextInRect(painter, PrintRect(int(sx + 0.75 * u), top, int(sx + 0.75 * u + 1.5 * u), top + step), text,
                           kLeft);
    };
    strokeLine(current, label);
    top += step;
    sy += step;
    DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + step), Text(info.names[1]), kCentre);
    painter.setFont(f.textFont);
    strokeLine(overlay, label);
    if (info.seriesCount > 2) {
        for (int r = 0; r < 2; ++r) {
            top += step;
            sy += step;
            DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + step), Text(info.names[r]), kCentre);
            // The ratio lines repeat the two names, with series 2 for the current file and series
            // 5 for the overlay.
            strokeLine(r == 0 ? 2 : 5, "(AbsA/AbsB)");
        }
    }
}

void CGraph::PrintCompareTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                               GraphPrintHost* host, int X0, int Y0) {
    const int c = f.c, u = f.u;
    const int rows = std::min(info.rowCount, GraphPrintInfo::kRows);
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.textFont);
    const int line = std::max(c / 2, painter.fontMetrics().height());
    // The header pair is anchored at its bottom, Y0 + c, and grows upwards. With c = 20 and a line
    // of 15 it spans from Y0 - 10 to Y0 + 20, so the data rows need no shift.
    auto twoLine = [&](int l, int r, const char* upper, const char* lower) {
        DrawTextInRect(painter, PrintRect(l, Y0 + c - 2 * line, r, Y0 + c - line), upper, kLeft);
        DrawTextInRect(painter, PrintRect(l, Y0 + c - line, r, Y0 + c), lower, kLeft);
    };
    auto rowRect = [&](int l, int r, int i) { return PrintRect(l, Y0 + (i + 1) * c, r, Y0 + (i + 2) * c); };
    const QFontMetrics metrics = painter.fontMetrics();
    const std::array<int, 4> widths = CompareColumnWidths(metrics, f, info);
    // Moves right as columns are drawn and always holds the left edge of the next one: adjustment
    // columns first, then colour, then the file column.
    int l = X0;
    const char* upper[4] = {"X-Axis", "X-Axis", "Y-Axis", "Y-Axis"};
    const char* lower[4] = {"Offset", "Scale", "Offset", "Scale"};
    for (int k = 0; k < 4; ++k) {
        twoLine(l, l + widths[k], upper[k], lower[k]);
        for (int i = 0; i < rows; ++i)
            DrawTextInRect(painter, rowRect(l, l + widths[k], i), AdjustmentCells(info, i, false)[k], kLeft);
        l += widths[k];
    }
    const int colour = int(0.65 * u);
    DrawTextInRect(painter, PrintRect(l, Y0, l + colour, Y0 + c), "Color", kLeft);
    for (int i = 0; i < rows; ++i) {
        int series = i;
        // With the overlay panel only two rows get a stroke: row 0 in the colour of series 0 and
        // row 1 in that of series 3, the overlay's first. Otherwise row i uses series i.
        if (info.overlayPanelShown) {
            if (i > 1) break;
            series = i == 0 ? 0 : 3;
        }
        const int y = int(Y0 + c + (i + 0.5) * c);
        painter.setPen(f.SeriesPen(series));
        painter.drawLine(l, y, l + colour / 2, y);
    }
    painter.setPen(QPen(Qt::black));
    l += colour;
    // Takes X0, not the advanced l, because the columns already passed are contained in before and
    // would otherwise be subtracted twice.
    const int fileWidth = FileColumnWidth(metrics, f, info, CompareColumns(metrics, f, info), X0);
    const int fileRight = l + fileWidth;
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(l, Y0, fileRight, Y0 + c), "Filenames", kLeft);
    painter.setFont(f.textFont);
    const auto [dateWidth, timeWidth] = CompareDateTimeWidths(metrics, f, info);
    const int dateLeft = int(fileRight + 0.3 * u), dateRight = dateLeft + dateWidth;
    DrawTextInRect(painter, PrintRect(dateLeft, Y0, dateRight, Y0 + c), "Date", kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0, dateRight + timeWidth, Y0 + c), "Time", kLeft);
    for (int i = 0; i < rows; ++i) {
        DrawTextInRect(painter, rowRect(l, fileRight, i), FitPath(metrics, info.paths[i], fileWidth), kRight);
        DrawTextInRect(painter, rowRect(dateLeft, dateRight, i), Text(info.dates[i]), kLeft);
        DrawTextInRect(painter, rowRect(dateRight, dateRight + timeWidth, i), Text(info.times[i]), kLeft);
    }

    // Titles down from the top of the page, each with its colour.
    const int left = (f.L + f.R) / 2 - 3 * u;
    painter.setFont(f.boldFont);
    // The strokes stand left of the widest title as drawn: a name wider than
    // its box runs past the box, and a stroke at the box would cross it.
    const int w2 = WidestNameWidth(painter, info);
    for (int i = 0; i < rows; ++i) {
        const QRect title = PrintRect(left, (i + 1) * c, left + 6 * u, (i + 2) * c);
        painter.setPen(QPen(Qt::black));
        DrawTextInRect(painter, title, Text(info.names[i]), kCentre);
        if (rows >= 2) {
            // With the centre at 550, u = 100 and a widest title of 300, the stroke runs from 550
            // - 25 - 150 - 50 = 325 to 358, and the title begins at 400. Using the widest title
            // for each row lines the strokes up.
            const int x1 = (f.L + f.R) / 2 - u / 4 - w2 / 2 - u / 2;
            const int y = int((i + 2) * c - 0.5 * c);
            painter.setPen(f.SeriesPen(i));
            painter.drawLine(x1, y, x1 + u / 3, y);
        }
    }
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.textFont);
    DrawCalibrationBlock(painter, f, (f.L + f.R) / 2 + 3 * u, c, 2 * u, c, host);
}
