// The text blocks of a printed graph page: "Current Settings" below the
// plot, the table of the data sets shown, the titles with the calibration
// zeros, and the live readouts with their colour strokes.
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "data/standalone_settings.h"
#include "graph/graph.h"
#include "graph/graph_print_host.h"
#include "graph/graph_print_info.h"
#include "graph/print_frame.h"
#include "platform/c_locale.h"

namespace {

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const QString kDegree = QString(QChar(0x00B0));

template <class... Args>
QString Fmt(const char* format, Args... args) {
    return QString::fromStdString(platform::CFormat(format, args...));
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The cells of the settings block: eight rows to a column, then the next
// column at the first row's height, 2w to the right and 2.25w wide.
struct SettingsCells {
    int w, h, firstTop;
    int left, top, width, row = 1;
    int& X0;

    void Draw(QPainter& painter, const QString& text) {
        CGraph::DrawTextInRect(painter, PrintRect(left, top, left + width, top + h), text, kLeft);
        X0 = left + width;
        Next();
    }
    // NextSettingsCell
    void Next() {
        if (row >= 8) {
            left += 2 * w;
            top = firstTop;
            width = int(2.25 * w);
            row = 1;
        } else {
            top += h;
            ++row;
        }
    }
};

}  // namespace

void CGraph::DrawSettingsBlock(QPainter& painter, const PrintFrame& f, int w, int h, const GraphPrintInfo& info,
                               GraphPrintHost* host, int& X0, int& Y0) {
    RunSettingsInfo rs;
    if (!host || !host->GetRunSettingsInfo(rs)) return;
    GraphHost& page = *Page();
    const int mode = page.GetDetectionMode();
    const LedTimingSettings timing = host->GetPrintLedTiming().value_or(LedTimingSettings{});

    painter.setPen(QPen(Qt::black));
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(w / 2, f.B + 6 * h, w / 2 + 2 * w, f.B + 8 * h), "Current Settings", kLeft);
    Y0 = f.B + 6 * h;
    painter.setFont(f.textFont);

    SettingsCells cell{w, h, f.B + 8 * h, w / 2, f.B + 8 * h, 2 * w, 1, X0};
    cell.Draw(painter, Fmt("Version: %s", host->VersionText().c_str()));

    bool excludeA = false, excludeB = false;
    if (const StandaloneSettings* fplc = host->GetStandaloneSettings()) {
        cell.Draw(painter, Fmt("Col. size: %.1f by %.1f cm", fplc->column_size_width, fplc->column_size_length));
        cell.Draw(painter, Fmt("Run temperature: %.1f ", fplc->temp) + kDegree + "C");
        cell.Draw(painter, Fmt("Col. matrix: %s", fplc->column_matrix.c_str()));
        cell.Draw(painter, Fmt("Sample Vol: %.2f ml", fplc->sample_volume));
        cell.width = 4 * w;
        cell.Draw(painter, Fmt("Eluant: %s (if gradient) to %s", fplc->eluant1.c_str(), fplc->eluant2.c_str()));
        cell.Draw(painter, Fmt("Integration Time: %d ms", int(timing.period)));
        cell.Draw(painter, Fmt("Averaging: %d samples", int(timing.framesAveraged)));
    } else if (const RunHeader* header = host->GetRunHeader()) {
        if (mode == 2) {
            excludeA = header->dontuse_dual_chanA;
            excludeB = header->dontuse_dual_chanB;
        }
        if (header->model && !header->model->empty()) cell.Draw(painter, Fmt("Rotor: %s", header->model->c_str()));
        if (header->solute && !header->solute->empty()) cell.Draw(painter, Fmt("Solute: %s", header->solute->c_str()));
        const char* units = header->grad_units == 1 ? "w/w" : header->grad_units == 2 ? "v/v" : "w/v";
        cell.Draw(painter, Fmt("End Points: %.0f-%.0f%% %s", header->grad_pct1, header->grad_pct2, units));
        if (header->samplevolume && !header->samplevolume->empty())
            cell.Draw(painter, Fmt("Sample Vol: %s", header->samplevolume->c_str()));
        if (header->speed && !header->speed->empty())
            cell.Draw(painter, Fmt("Rotor Speed: %s kRPM", header->speed->c_str()));
        if (header->time_w2t && !header->time_w2t->empty())
            cell.Draw(painter, Fmt("Run Time: %s", header->time_w2t->c_str()));
        if (header->temperature > 0) cell.Draw(painter, Fmt("Temperature: %.0f ", header->temperature) + kDegree + "C");
        cell.Draw(painter, Fmt("Integration Time: %d ms", int(timing.period)));
        cell.Draw(painter, Fmt("Averaging: %d samples", int(timing.framesAveraged)));
    }
    cell.Draw(painter, Fmt("LED1 On Time: %d ms", int(timing.led1OnTime)));
    if (mode != 1 && !excludeA) cell.Draw(painter, Fmt("Wavelength A: %d nm", int(rs.wavelengthA)));
    if (mode == 1 || mode == 3) {
        const FluorLEDEntry* entry = host->HasFluorLedSettings() ? host->GetCurrentFluor1Entry() : nullptr;
        cell.Draw(painter, entry ? Fmt("Excitation: %d nm", int(entry->excitationWavelength)) : QString());
    } else if (mode == 2) {
        if (!excludeB) cell.Draw(painter, Fmt("Wavelength B: %d nm", int(rs.wavelengthB)));
    } else if (mode == 4 && host->HasFluorLedSettings()) {
        if (const FluorLEDEntry* e1 = host->GetCurrentFluor1Entry())
            cell.Draw(painter, Fmt("Excitation 1: %d nm", int(e1->excitationWavelength)));
        if (const FluorLEDEntry* e2 = host->GetCurrentFluor2Entry())
            cell.Draw(painter, Fmt("Excitation 2: %d nm", int(e2->excitationWavelength)));
    }
    if (!page.IsTimeBasedRun()) {
        cell.Draw(painter, Fmt("Speed: %.2f mm/sec", rs.scanSpeed));
        cell.Draw(painter, Fmt("Samples/mm: %.2f", rs.samplesPerMm));
        cell.Draw(painter, Fmt("Start Distance: %.2f mm", rs.startDistance));
        cell.Draw(painter, Fmt("Scan Distance: %.2f mm", rs.scanDistance));
        const double defaultDistance = host->GetDefaultScanDistance();
        if (rs.scanDistance < defaultDistance - 0.1)
            cell.Draw(painter, Fmt("Default Distance: %.2f mm", defaultDistance));
    }
    if (mode == 2) {
        cell.Draw(painter, Fmt("LED2 On Time: %d ms", int(timing.led2OnTime)));
    } else if (mode == 3 || mode == 4) {
        if (timing.led2OnTime) cell.Draw(painter, Fmt("LED2 On Time: %d ms", int(timing.led2OnTime)));
        else if (timing.led3OnTime) cell.Draw(painter, Fmt("LED3 On Time: %d ms", int(timing.led3OnTime)));
        else if (timing.px2OnTime) cell.Draw(painter, Fmt("PX2 On Time: %d ms", int(timing.px2OnTime)));
        else cell.Draw(painter, QString());
    }
    cell.Draw(painter, Fmt("Sensitivity: %d", 7 - int(timing.sensitivity)));
}

void CGraph::DrawLiveReadings(QPainter& painter, const PrintFrame& f, GraphPrintHost* host) {
    if (!host) return;
    GraphHost& page = *Page();
    SampleRecord r;
    host->GetReadoutValues(r);
    struct Row {
        int trace;
        int series;
        QString text;
    };
    const double* v = r.slot.data();
    const Row rows[] = {
        {0, 0, Fmt("Sample A: %d", int(v[kSlotSampleA]))},
        {1, 1, Fmt("Source A: %d", int(v[kSlotSourceA]))},
        {2, 2, Fmt("Abs A: %.3G", v[kSlotOdA])},
        {3, 3, Fmt("Sample B: %d", int(v[kSlotSampleB]))},
        {4, 4, Fmt(page.IsDualFluorescence() ? "Fluor2: %d" : "Source B: %d", int(v[kSlotSourceB]))},
        {5, 5, Fmt(page.IsFluorescenceMode() ? "Fluorescence: %.3G" : "Abs B: %.3G", v[kSlotOdB])},
        {7, 6, Fmt("AbsA/AbsB: %.3G", v[kSlotRatio])},
    };
    const int x0 = f.L - 2 * f.u;
    int y = f.T - 10 * f.c;
    const int s = int(0.4 * f.u);
    const int textLeft = int(x0 + 0.5 * f.u);
    const int textRight = int(textLeft + 4.5 * f.u);
    painter.setFont(f.textFont);
    for (const Row& row : rows) {
        if (!page.IsTraceShown(row.trace)) continue;
        painter.setPen(f.SeriesPen(row.series));
        painter.drawLine(x0, y, x0 + s, y);
        painter.setPen(QPen(Qt::black));
        DrawTextInRect(painter, PrintRect(textLeft, y - f.c / 2, textRight, y + f.c / 2), row.text, kLeft);
        y += f.c;
    }
}

void CGraph::DrawCalibrationBlock(QPainter& painter, const PrintFrame& f, int x, int y, int w, int h,
                                  GraphPrintHost* host) {
    double z[6] = {};
    if (!host || !host->GetZeroValues(z)) return;
    GraphHost& page = *Page();
    const int mode = page.GetDetectionMode();
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(x, y, x + w, y + h), "Calibration", kLeft);
    painter.setFont(f.textFont);
    int top = y + h;
    auto row = [&](const QString& text) {
        DrawTextInRect(painter, PrintRect(x, top, x + w, top + h / 2), text, kLeft);
        top += h / 2;
    };
    if (mode != 1) {
        row(Fmt("Sample A Zero: %.1f", z[0]));
        row(Fmt("Source A Zero: %.1f", z[1]));
    }
    if (mode == 2) {
        row(Fmt("Sample B Zero: %.1f", z[2]));
        row(Fmt("Source B Zero: %.1f", z[3]));
    }
    if (page.IsFluorescenceMode()) row(Fmt("Fluorescence Zero_1: %.1f", z[4]));
    if (mode == 4) row(Fmt("Fluorescence Zero_2: %.1f", z[5]));
}

void CGraph::PrintSingleTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                              GraphPrintHost* host, int X0, int Y0) {
    const int c = f.c, u = f.u;
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.textFont);
    const int fileRight = X0 + 5 * u;
    const int dateLeft = fileRight + u / 2, dateRight = int(dateLeft + 0.85 * u);
    const int timeRight = int(dateRight + 0.85 * u);
    DrawTextInRect(painter, PrintRect(X0, Y0, fileRight, Y0 + c), "Filename", kLeft);
    DrawTextInRect(painter, PrintRect(dateLeft, Y0, dateRight, Y0 + c), "Date", kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0, timeRight, Y0 + c), "Time", kLeft);
    DrawTextInRect(painter, PrintRect(X0, Y0 + c, fileRight, Y0 + 2 * c), Text(info.paths[0]), kRight);
    DrawTextInRect(painter, PrintRect(dateLeft, Y0 + c, dateRight, Y0 + 2 * c), Text(info.dates[0]), kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0 + c, timeRight, Y0 + 2 * c), Text(info.times[0]), kLeft);

    const int left = (f.L + f.R) / 2 - 3 * u;
    const int top = f.T / 2 - c / 2;
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + c), Text(info.names[0]), kCentre);
    painter.setFont(f.textFont);
    DrawCalibrationBlock(painter, f, (f.L + f.R) / 2 + 3 * u, top - c, 2 * u, c, host);
}

void CGraph::PrintOverlayTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                               GraphPrintHost* host, int X0, int Y0) {
    GraphHost& page = *Page();
    const int c = f.c, u = f.u;
    painter.setPen(QPen(Qt::black));
    painter.setFont(f.textFont);
    const int fileRight = int(X0 + 3.5 * u);
    const int dateLeft = fileRight + u / 4, dateRight = int(dateLeft + 0.85 * u);
    const int timeRight = int(dateRight + 0.85 * u);
    DrawTextInRect(painter, PrintRect(X0, Y0, fileRight, Y0 + c), "Filename", kLeft);
    DrawTextInRect(painter, PrintRect(dateLeft, Y0, dateRight, Y0 + c), "Date", kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0, timeRight, Y0 + c), "Time", kLeft);
    static const char* kUpper[4] = {"X-axis", "X-axis", "Y-axis", "Y-axis"};
    static const char* kLower[4] = {"Offset", "Scale", "Offset", "Scale"};
    for (int k = 0; k < 4; ++k) {
        const int l = timeRight + k * u;
        DrawTextInRect(painter, PrintRect(l, Y0 - c / 2 + 5, l + u, Y0 + 5), kUpper[k], kLeft);
        DrawTextInRect(painter, PrintRect(l, Y0 + 5, l + u, Y0 + 5 + c / 2), kLower[k], kLeft);
    }
    for (int r = 0; r < 2; ++r) {
        const int top = Y0 + (r + 1) * c, bottom = top + c;
        DrawTextInRect(painter, PrintRect(X0, top, fileRight, bottom), Text(info.paths[r]), kRight);
        DrawTextInRect(painter, PrintRect(dateLeft, top, dateRight, bottom), Text(info.dates[r]), kLeft);
        DrawTextInRect(painter, PrintRect(dateRight, top, timeRight, bottom), Text(info.times[r]), kLeft);
        const QString cells[4] = {r == 0 ? QString("0 samples") : Fmt("%.0f samples", info.xOffsets[1]),
                                  Fmt("%.3f", info.xGains[r]), Fmt("%.0f", info.yOffsets[r]),
                                  Fmt("%.2f", info.yGains[r])};
        for (int k = 0; k < 4; ++k)
            DrawTextInRect(painter, PrintRect(timeRight + k * u, top, timeRight + (k + 1) * u, bottom), cells[k],
                           kLeft);
    }

    // Legend of the trace shown against the overlay.
    int current = 0, overlay = 0;
    if (page.IsTraceShown(2)) current = 0, overlay = 3;
    else if (page.IsTraceShown(5) || page.IsTraceShown(3)) current = 1, overlay = 4;
    else if (page.IsTraceShown(7)) current = 2, overlay = 5;
    const int left = (f.L + f.R) / 2 - 3 * u;
    int top = f.T / 2 - (info.seriesCount * c) / 2;
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + c), Text(info.names[0]), kCentre);
    const int w2 = WidestNameWidth(painter, info);
    DrawCalibrationBlock(painter, f, (f.L + f.R) / 2 + 3 * u, top - c, 2 * u, c, host);
    const int sx = (f.L + f.R) / 2 + u / 4 + w2 / 2;
    int sy = top + c / 2;
    QString label;
    if (info.seriesCount > 2) {
        if (page.IsTraceShown(2)) label = "(Abs A)";
        else if (page.IsTraceShown(5)) label = page.IsFluorescenceMode() ? "(Fluorescence)" : "(Abs B)";
    }
    auto strokeLine = [&](int series, const QString& text) {
        painter.setPen(f.SeriesPen(series));
        painter.drawLine(sx, sy, sx + u / 2, sy);
        painter.setPen(QPen(Qt::black));
        if (!text.isEmpty())
            DrawTextInRect(painter, PrintRect(int(sx + 0.75 * u), top, int(sx + 0.75 * u + 1.5 * u), top + c), text,
                           kLeft);
    };
    strokeLine(current, label);
    top += c;
    sy += c;
    DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + c), Text(info.names[1]), kCentre);
    painter.setFont(f.textFont);
    strokeLine(overlay, label);
    if (info.seriesCount > 2) {
        for (int r = 0; r < 2; ++r) {
            top += c;
            sy += c;
            DrawTextInRect(painter, PrintRect(left, top, left + 6 * u, top + c), Text(info.names[r]), kCentre);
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
    auto twoLine = [&](int l, int r, const char* upper, const char* lower) {
        DrawTextInRect(painter, PrintRect(l, Y0, r, Y0 + c / 2), upper, kLeft);
        DrawTextInRect(painter, PrintRect(l, Y0 + c / 2, r, Y0 + c), lower, kLeft);
    };
    auto rowRect = [&](int l, int r, int i) { return PrintRect(l, Y0 + (i + 1) * c, r, Y0 + (i + 2) * c); };
    const int narrow = int(0.85 * u);
    int l = X0;
    const char* upper[4] = {"X-Axis", "X-Axis", "Y-Axis", "Y-Axis"};
    const char* lower[4] = {"Offset", "Scale", "Offset", "Scale"};
    for (int k = 0; k < 4; ++k) {
        twoLine(l, l + narrow, upper[k], lower[k]);
        for (int i = 0; i < rows; ++i) {
            const QString text = k == 0   ? Fmt("%.0f samples", info.xOffsets[i])
                                 : k == 1 ? Fmt("%.3f", info.xGains[i])
                                 : k == 2 ? Fmt("%.0f", info.yOffsets[i])
                                          : Fmt("%.2f", info.yGains[i]);
            DrawTextInRect(painter, rowRect(l, l + narrow, i), text, kLeft);
        }
        l += narrow;
    }
    const int colour = int(0.65 * u);
    DrawTextInRect(painter, PrintRect(l, Y0, l + colour, Y0 + c), "Color", kLeft);
    for (int i = 0; i < rows; ++i) {
        int series = i;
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
    const int fileRight = int(l + 3.5 * u);
    painter.setFont(f.boldFont);
    DrawTextInRect(painter, PrintRect(l, Y0, fileRight, Y0 + c), "Filenames", kLeft);
    painter.setFont(f.textFont);
    const int dateLeft = int(fileRight + 0.3 * u), dateRight = dateLeft + narrow;
    DrawTextInRect(painter, PrintRect(dateLeft, Y0, dateRight, Y0 + c), "Date", kLeft);
    DrawTextInRect(painter, PrintRect(dateRight, Y0, dateRight + narrow, Y0 + c), "Time", kLeft);
    for (int i = 0; i < rows; ++i) {
        DrawTextInRect(painter, rowRect(l, fileRight, i), Text(info.paths[i]), kRight);
        DrawTextInRect(painter, rowRect(dateLeft, dateRight, i), Text(info.dates[i]), kLeft);
        DrawTextInRect(painter, rowRect(dateRight, dateRight + narrow, i), Text(info.times[i]), kLeft);
    }

    // Titles down from the top of the page, each with its colour.
    const int left = (f.L + f.R) / 2 - 3 * u;
    painter.setFont(f.boldFont);
    const int w2 = std::min(WidestNameWidth(painter, info), 6 * u);
    for (int i = 0; i < rows; ++i) {
        const QRect title = PrintRect(left, (i + 1) * c, left + 6 * u, (i + 2) * c);
        painter.setPen(QPen(Qt::black));
        DrawTextInRect(painter, title, Text(info.names[i]), kCentre);
        if (rows >= 2) {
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
