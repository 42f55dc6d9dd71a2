// The print twin of the screen renderer: the plot, its frame, titles, tick
// labels, fraction marks, cursors and marker legends in target dots, with
// the text blocks of print_text_blocks.cpp around it.
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graph/graph.h"
#include "graph/data_marker_readout.h"
#include "graph/graph_print_host.h"
#include "graph/graph_print_info.h"
#include "graph/print_frame.h"
#include "platform/c_locale.h"

namespace {

// Far-off points are held this far out so the int conversion stays defined.
constexpr double kDotLimit = 1.0e7;

// Truncates toward zero after clamping, so 1e9 becomes 10000000. A NaN passes through the clamp,
// which is why the series code tests isfinite before it calls this.
int Dots(double v) { return static_cast<int>(std::clamp(v, -kDotLimit, kDotLimit)); }

// A point font measured against the screen, in tenths of a point, as
// target pixels.
QFont PointFont(int tenths, int weight) {
    platform::LogicalFont lf;
    lf.faceName = "Arial";
    lf.weight = weight;
    // The negative height asks for character height rather than cell height, as in a Windows
    // logical font. At 96 logical dpi, 80 tenths (8 points) gives 10.67, rounded to 11 pixels. The
    // minimum of 1 avoids height 0, which would mean a default size.
    lf.height = -std::max(1, static_cast<int>(std::lround(tenths / 10.0 * platform::kLogicalDpi / 72.0)));
    return platform::ToQFont(lf);
}

QString Fmt(const char* format, double v) { return QString::fromStdString(platform::CFormat(format, v)); }

}  // namespace

// Lays out the frame in target dots from the control's size in pixels. S is dots per screen pixel,
// chosen so that the plot is 9.5 inches wide in landscape and 5 in portrait; the height uses the
// same factor and so keeps the screen's proportions. Portrait at 600 dpi with a 1000 x 500 control
// gives S = 3, W = 3000, H = 1500, L = 1200, T = 2100, R = 4200 and B = 3600.
PrintFrame PrintFrame::Make(const GraphPrintInfo& info, int Wc, int Hc) {
    PrintFrame f;
    f.D = info.dpi > 0 ? info.dpi : 100;
    // A control without a size would otherwise divide by zero in S.
    Wc = std::max(1, Wc);
    Hc = std::max(1, Hc);
    f.S = f.D * (info.landscape ? 9.5 : 5.0) / Wc;
    f.W = Dots(Wc * f.S);
    f.H = Dots(Hc * f.S);
    f.L = info.landscape ? int(0.75 * f.D) : int(2.0 * f.D);
    f.T = info.landscape ? int(1.2 * f.D) : int(3.5 * f.D);
    f.R = f.L + f.W;
    f.B = f.T + f.H;
    f.a = int(0.5 * f.D);
    f.b = int(2.0 * f.D);
    f.c = int(0.2 * f.D);
    f.u = int(0.75 * f.D);
    // At 100 dpi, which is also the fallback for a missing dpi, the fonts stay at 8 and 12 points.
    // At other resolutions they grow with S: S = 3 makes the text font 240 tenths.
    const bool unscaled = f.D == 100;
    f.textFont = PointFont(unscaled ? 80 : int(f.S * 80), 400);
    f.boldFont = PointFont(unscaled ? 120 : int(f.S * 120), 700);
    f.framePen = QPen(Qt::black, int(2 * f.S), Qt::SolidLine);
    // The width truncates to 0 while S is below 2, and Qt draws a pen of width 0 as a one-pixel
    // line, so the grid still shows.
    f.gridPen = QPen(QColor(0x80, 0x80, 0x80), int(0.5 * f.S), Qt::DotLine);
    f.thinPen = QPen(Qt::black, int(f.S), Qt::SolidLine);
    return f;
}

// Moves and shrinks the plot so the blocks around it fit the page. The order matters: the top edge
// is settled first, then the width, then whether the table goes beside or under the settings, and
// last the height, which depends on all of these. Fonts and S stay as Make set them, so a squeezed
// plot loses its screen proportions but not its text size. Without a page size only settingsTop is
// set.
void PrintFrame::FitToPage(const GraphPrintInfo& info, int width, int height, int tableWidth, int settingsRight) {
    const int w = SettingsW(), h = SettingsH();
    settingsTop = B + 6 * h;
    if (width <= 0 || height <= 0) return;
    pageWidth = width;
    pageHeight = height;
    // The band above the plot holds its titles and the calibration rows.
    if (topBand > T) {
        T = topBand;
        // The plot moves down whole; H is cut further on if the page is then too short.
        B = T + H;
    }
    // The YY tick labels right of the plot.
    const int widest = width - L - a / 4 - u - 2;
    // The room kept on the right is the label gap a / 4, the label width u and two dots for the
    // frame. On a page 5100 dots wide at 600 dpi that leaves 5100 - 1200 - 75 - 450 - 2 = 3373, so
    // a plot 3000 wide stays as it is.
    if (widest > 0 && W > widest) {
        W = widest;
        R = L + W;
    }
    // Settings in up to three columns of eight rows; the table beside them
    // when the page is wide enough, else under them.
    if (settingsRight <= 0) settingsRight = w / 2 + 4 * w + int(2.25 * w) + 2 * w;  // columns widen with their texts
    tableBelow = settingsRight + tableWidth > width;
    // At least one row and at most kRows are counted, plus one for the table's heading.
    const int tableRows = std::max(1, std::min(info.rowCount, GraphPrintInfo::kRows)) + 1;
    // Below the plot: tick labels and the X title, the marker legends,
    // then the settings heading (2h) and eight rows.
    // Legend lines are a line of the text font apart (PrintCursors); the bold
    // heading keeps a row clear of a legend under the plot's left edge.
    const int legends = a / 2 + c + legendLines * std::max(c / 2, settingsStep);
    const int headingOffset = std::max(6 * h, legends + h);
    int below = headingOffset + 2 * h + 8 * std::max(h, settingsStep);
    // Under the settings the table adds its full height and a gap; beside them only the taller of
    // the two blocks counts.
    if (tableBelow) below += c + tableRows * c;
    else below = std::max(below, headingOffset + tableRows * c);
    below += c / 2;
    const int tallest = height - T - below;
    // When hardly any room is left, the plot keeps its height and runs over rather than shrinking
    // to nothing or to a negative height.
    if (tallest > c && H > tallest) {
        H = tallest;
        B = T + H;
    }
    settingsTop = B + headingOffset;
}

QPen PrintFrame::SeriesPen(int i) const {
    return QPen(seriesColors[std::clamp(i, 0, 9)], int(S), Qt::SolidLine);
}

void CGraph::DrawTextInRect(QPainter& painter, const QRect& rect, const QString& text, int flags) {
    // A text wider than its cell is drawn whole; the layout keeps cells apart.
    painter.drawText(rect, flags | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// Measures in the painter's current font, so the caller has to set the font the names will be
// printed in first.
int CGraph::WidestNameWidth(QPainter& painter, const GraphPrintInfo& info) {
    int widest = 0;
    const QFontMetrics metrics = painter.fontMetrics();
    for (int i = 0; i < std::min(info.rowCount, GraphPrintInfo::kRows); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(info.names[i])));
    return widest;
}

// Prints the whole page in two stages. With a host it first measures the legends, table, titles
// and settings and lets FitToPage make room for them; only then does it draw, from the plot
// outward. Without a host the frame from Make is used unchanged.
void CGraph::DrawGraphToDC(QPainter& painter, const GraphPrintInfo& info, GraphPrintHost* host) {
    AssignSeriesColors();
    const QSize control = m_laidOutSize.isEmpty() ? size() : m_laidOutSize;
    PrintFrame f = PrintFrame::Make(info, control.width(), control.height());
    if (host) {
        // The plot gives up room to the blocks around it on this page.
        for (int i = 0;; ++i) {
            // Readouts are asked for by rising index until the first null, with 64 as a stop. Each
            // needs a title line plus one line per valid slot, and the tallest legend sets the
            // room: three valid slots make four lines.
            const DataBundle* readout = host->GetPrintedMarkerReadout(i);
            if (!readout || i >= 64) break;
            f.legendLines = std::max(f.legendLines, 1 + readout->ValidSlotCount());
        }
        painter.save();
        painter.setFont(f.textFont);
        const int table = TableWidth(painter, f, info, host);
        painter.restore();
        // Above the plot: the titles, their legend and the calibration rows.
        painter.save();
        painter.setFont(f.textFont);
        const int line = std::max(f.c / 2, painter.fontMetrics().height());
        painter.setFont(f.boldFont);
        const int bold = std::max(f.c, painter.fontMetrics().height());
        painter.restore();
        double zeros[6] = {};
        const int calibration = host->GetZeroValues(zeros) ? bold + 6 * line : 0;
        f.settingsStep = std::max(f.SettingsH(), line);
        f.titleStep = bold;
        // A comparison needs one bold line per series, at least two, plus one more; four series
        // take five lines. A single data set takes two.
        const int titles = info.rowCount >= 2 ? std::max(info.seriesCount, 2) * bold + bold : 2 * bold;
        // The extra a / 4 + c is where PrintAxisTexts puts the Y titles, directly above the plot.
        f.topBand = std::max(calibration, titles) + f.a / 4 + f.c + f.c / 2;
        // Where the settings block ends in this font decides whether the
        // table fits beside it; the plot then leaves room for the table under it.
        int settingsRight = 0, settingsY = 0;
        painter.save();
        // This pass is run for the right edge alone. settingsY is thrown away, because FitToPage
        // has yet to move the block.
        DrawSettingsBlock(painter, f, f.SettingsW(), f.SettingsH(), info, host, settingsRight, settingsY, nullptr, false);
        painter.restore();
        f.FitToPage(info, painter.device()->width(), painter.device()->height(), table, settingsRight);
    } else {
        f.settingsTop = f.B + 6 * f.SettingsH();
    }
    {
        std::lock_guard lock(m_mutex);
        // The colours are copied under the lock so that later drawing can use them from the frame
        // without holding it.
        for (int i = 0; i < kSeriesCount; ++i) f.seriesColors[i] = platform::ToQColor(m_series[i].color);
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(f.textFont);
    // Points outside the axis ranges are still passed to the painter, up to ten million dots away,
    // and the clip keeps them off the rest of the page. It is lifted before the legends and texts,
    // which lie outside the plot.
    painter.setClipRect(PrintRect(f.L - 1, f.T - 1, f.R + 1, f.B + 1));
    painter.fillRect(PrintRect(f.L, f.T, f.R, f.B), Qt::white);

    if (m_showGrid) {
        painter.setPen(f.gridPen);
        // Three lines at the quarters match the five Y tick labels, and the vertical parts match
        // the X ticks in PrintAxisTexts. With T = 2100 and H = 1500 the lines fall at 2475, 2850
        // and 3225.
        for (int j = 1; j <= 3; ++j) {
            const int y = int(f.T + j * f.H * 0.25 + 0.5);
            painter.drawLine(f.L, y, f.R, y);
        }
        const int parts = m_tenthGrid ? 10 : 5;
        for (int k = 1; k < parts; ++k) {
            const int x = int(f.L + k * (double(f.W) / parts) + 0.5);
            painter.drawLine(x, f.T, x, f.B);
        }
    }

    {
        // PrintSeries and PrintFractionMarks read the series and axis ranges without locking, so
        // the lock is held here for the whole loop. PrintCursors locks m_mutex itself and is
        // therefore called after this block.
        std::lock_guard lock(m_mutex);
        // Shared by all series of the loop: once one has printed an M1 mark, the later marks and
        // series see it.
        bool m1 = false;
        for (int i = 0; i < kSeriesCount; ++i) {
            const GraphSeries& s = m_series[i];
            if (!s.HasArrays() || s.count <= 0) continue;
            painter.setPen(f.SeriesPen(i));
            painter.setBrush(QBrush(f.seriesColors[i]));
            if (s.marks.asFractionMarks) PrintFractionMarks(painter, f, i, m1);
            else PrintSeries(painter, f, i);
        }
    }
    // Without this the frame rectangle drawn below would be filled with the last series' colour
    // and cover the plot.
    painter.setBrush(Qt::NoBrush);
    painter.setClipping(false);

    PrintCursors(painter, f, info, host);
    // The markers whose legends the printout shows.
    size_t cursors = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_cursors.show) cursors = m_cursors.positions.size();
    }
    int legends = 0;
    for (size_t i = 0; host && i < cursors; ++i) legends += host->GetPrintedMarkerReadout(int(i)) != nullptr;

    painter.setPen(f.framePen);
    painter.drawRect(PrintRect(f.L - 2, f.T - 2, f.R + 2, f.B + 2));
    PrintAxisTexts(painter, f, info);

    // Text blocks around the plot.
    int X0 = 0, Y0 = 0, settingsBottom = 0;
    painter.setPen(f.framePen);
    DrawSettingsBlock(painter, f, f.SettingsW(), f.SettingsH(), info, host, X0, Y0, &settingsBottom);
    painter.setFont(f.textFont);
    // A table that would leave the page beside the settings goes under them.
    int tableWidth = 0;
    if (host) {
        painter.save();
        painter.setFont(f.textFont);
        tableWidth = TableWidth(painter, f, info, host);
        painter.restore();
    }
    // The fit is checked again with the edge this drawing pass returned, as the earlier decision
    // came from the measuring pass. The table then starts one gap below the settings.
    if ((f.tableBelow || (f.pageWidth > 0 && X0 + tableWidth > f.pageWidth)) && settingsBottom > 0) {
        X0 = f.SettingsW() / 2;
        Y0 = settingsBottom + f.c;
    }
    if (info.rowCount >= 2) {
        if (host && host->HasOverlayDataSet()) PrintOverlayTable(painter, f, info, host, X0, Y0);
        else PrintCompareTable(painter, f, info, host, X0, Y0);
    } else {
        // A stored file's values print in its markers' legends; without a
        // marker the readouts beside the graph are its one readings block.
        if (!(host && host->IsStoredFileShown() && legends > 0)) DrawLiveReadings(painter, f, host);
        PrintSingleTable(painter, f, info, host, X0, Y0);
    }
    painter.restore();
}

// Maps each sample linearly onto the plot and joins them into polylines; the caller holds m_mutex.
// With x from 0 to 100 and W = 3000, x = 25 lies 750 dots right of L. With y from 0 to 5 and H =
// 1500, a value of 2 lies 600 dots above B.
void CGraph::PrintSeries(QPainter& painter, const PrintFrame& f, int i) {
    const GraphSeries& s = m_series[i];
    const AxisRange x = CGraph::DrawableRange(m_x);
    const AxisRange r = CGraph::DrawableRange(UsesLeftAxis(i) ? m_y : m_yy);
    QPolygon line;
    // Ends the current stretch of line. A value that is not finite leaves a gap instead of being
    // bridged, and a single point between two gaps draws nothing.
    auto flush = [&] {
        if (line.size() >= 2) painter.drawPolyline(line);
        line.clear();
    };
    for (int j = 0; j < s.count; ++j) {
        const double fx = (s.x[j] * s.xScale - x.min) / (x.max - x.min) * f.W + 0.5;
        const double v = s.y[j] * s.yScale;
        // The marks series ignores the axis range: a value of 1 reaches half the plot height, 750
        // dots when H = 1500.
        const double dy = i == kMarksSeries ? std::trunc(f.H * v * 0.5) : (v - r.min) / (r.max - r.min) * f.H + 0.5;
        if (!std::isfinite(fx) || !std::isfinite(dy)) {
            flush();
            continue;
        }
        line << QPoint(Dots(fx) + f.L, f.B - Dots(dy) + s.yPixelOffset);
    }
    flush();
}

// Draws a vertical line and a label where the mark signal rises, instead of tracing the signal
// itself. The caller holds m_mutex, and m1 carries over from one series to the next.
void CGraph::PrintFractionMarks(QPainter& painter, const PrintFrame& f, int i, bool& m1) {
    const GraphSeries& s = m_series[i];
    GraphHost& page = *Page();
    const AxisRange x = CGraph::DrawableRange(m_x);
    const AxisRange r = CGraph::DrawableRange(UsesLeftAxis(i) ? m_y : m_yy);
    const int markTop = Dots(f.B - s.marks.markHeight * f.H);
    int prev = 0;
    for (int j = 0; j < s.count; ++j) {
        const double fx = (s.x[j] * s.xScale - x.min) / (x.max - x.min) * f.W + 0.5;
        const double v = s.y[j] * s.yScale;
        const double dy = i == kMarksSeries ? std::trunc(f.H * v * 0.5) : (v - r.min) / (r.max - r.min) * f.H + 0.5;
        if (!std::isfinite(fx) || !std::isfinite(dy)) continue;
        const int px = Dots(fx) + f.L;
        const int py = f.B - Dots(dy) + s.yPixelOffset;
        // A mark is due when the signal climbs more than 50 dots between samples: from 3600 up to
        // 2850 counts. The first sample has no predecessor, as prev starts at 0, so it counts
        // whenever its value is above zero.
        const bool due = prev - py > 50 || (j == 0 && s.y[0] > 0);
        if (!due) {
            prev = py;
            continue;
        }
        // A sample without a label gets -1, which prints no text but still gets its line. Of the
        // negative labels only -3 and -4 print, as A and M1.
        const int n = j < int(s.labels.size()) ? s.labels[size_t(j)] : -1;
        const bool live = page.IsLiveViewShown();
        if (n >= 0 || n == -3 || n == -4) {
            const int right = Dots(px - f.S);
            int left = Dots(right - 12 * f.S);
            // The label box is 12 screen pixels high and centred on half the mark's height, ending
            // one screen pixel left of the line. With B = 3600, H = 1500, S = 3 and a mark height
            // of 0.5 it spans 3207 to 3243, around 3225.
            const int bottom = Dots(f.B - s.marks.markHeight * f.H * 0.5 + 6 * f.S);
            const int top = Dots(bottom - 12 * f.S);
            QString text;
            if (n == -3) {
                text = "A";
            } else if (n == -4) {
                text = "M1";
                left -= 4;
                m1 = true;
            } else if (!(n == 1 && m1 && live)) {
                text = QString::number(n);
            }
            if (text == "0" && !s.marks.zeroLabelled) text.clear();
            if (!text.isEmpty())
                DrawTextInRect(painter, PrintRect(left, top, right, bottom), text, Qt::AlignRight | Qt::AlignVCenter);
        }
        // In the live view, mark 1 loses its line as well as its number once M1 has been printed.
        if (!(m1 && n == 1 && live)) painter.drawLine(px, f.B, px, markTop);
        // Taking the top of the mark as the last height keeps a signal that stays up from being
        // marked again at each sample. It has to fall first, which lowers prev to the new level.
        prev = markTop;
    }
}

// Draws in two passes, first every cursor line and then the legends, so no line crosses a legend
// drawn before it. Positions and the X range are copied under the lock, and the host and readouts
// are called after its release.
void CGraph::PrintCursors(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                          GraphPrintHost* host) {
    std::vector<double> positions;
    AxisRange x;
    {
        std::lock_guard lock(m_mutex);
        if (!m_cursors.show) return;
        positions = m_cursors.positions;
        x = CGraph::DrawableRange(m_x);
    }
    if (positions.empty()) return;
    GraphHost& page = *Page();
    const bool timed = page.IsTimeBasedRun() && page.HasRunParameters();
    const int n = int(positions.size());
    std::vector<QString> texts(n);
    std::vector<int> columns(n, 0);
    painter.setPen(f.thinPen);
    for (int i = 0; i < n; ++i) {
        double v = positions[i];
        // Axes that count in whole steps snap the cursor to the nearest one, halves going up: 12.5
        // becomes 13.
        if (AxisTraits(page.GetXAxisType()).roundsCursor) v = std::floor(v + 0.5);
        DataBundle* readout = host ? host->GetPrintedMarkerReadout(i) : nullptr;
        // As on the screen: the line and its legend name the row its values come from.
        const double t = readout ? readout->ReadX().value_or(v) : v;
        const double fx = (t - x.min) / (x.max - x.min) * f.W + 0.5;
        if (std::isfinite(fx)) {
            const int px = Dots(fx) + f.L;
            painter.drawLine(px, f.T, px, f.B);
        }
        if (info.xIsPosition) {
            texts[i] = timed ? Fmt("Cursor: %.3f ml", page.DistanceToVolume(t)) : Fmt("Cursor: %.2f mm", t);
        } else {
            texts[i] = timed ? "Cursor: " + page.FormatSampleTime(Dots(t)) : Fmt("Cursor: %.0f", t);
        }
        if (readout) {
            // The legend starts a tenth of the plot width in, plus 27 percent per column; a
            // negative column counts as 0. With W = 3000, column 0 starts at 300 and column 1 near
            // 1110.
            columns[i] = int((std::max(0, readout->Column()) * 0.27 + 0.1) * f.W);
            readout->SetLegendTitle(texts[i]);
        }
    }
    painter.setFont(f.textFont);
    painter.setPen(QPen(Qt::black));
    const bool overlay = host && host->HasOverlayDataSet();
    for (int i = 0; i < n; ++i) {
        DataBundle* readout = host ? host->GetPrintedMarkerReadout(i) : nullptr;
        if (!readout) continue;
        // Under the X title, which shares the first line's height otherwise.
        readout->SetLegendOrigin(f.L + columns[i], f.B + f.a / 2 + f.c);
        readout->SetLegendTitle(texts[i]);
        // Lines a line of the font apart at any font size.
        readout->DrawLegend(painter, overlay ? int(0.8 * f.b) : int(0.5 * f.b),
                            std::max(f.c / 2, painter.fontMetrics().height()), int(0.1 * f.b), f.pageWidth);
    }
}

void CGraph::PrintAxisTexts(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info) {
    GraphHost& page = *Page();
    painter.setFont(f.textFont);
    painter.setPen(QPen(Qt::black));
    const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const bool timed = page.IsTimeBasedRun();
    const char* xTitle = info.xIsPosition ? (timed ? "Volume (ml)" : "Position (mm)")
                                          : (timed ? "Time (HH:MM)" : "Sample Number");
    // The title box is b wide and centred under the plot: with L = 1200, R = 4200 and b = 1200 it
    // runs from 2100 to 3300.
    const int xl = (f.L + f.R) / 2 - f.b / 2;
    DrawTextInRect(painter, PrintRect(xl, f.B + f.a / 2, xl + f.b, f.B + f.a / 2 + f.c), xTitle, centre);
    if (info.hasYTitle) {
        const int l = f.L - f.b / 2;
        DrawTextInRect(painter, PrintRect(l, f.T - f.a / 4 - f.c, l + f.b, f.T - f.a / 4),
                       QString::fromStdString(info.yTitle), centre);
    }
    if (info.hasYYTitle) {
        const int l = f.R - f.b / 2;
        DrawTextInRect(painter, PrintRect(l, f.T - f.a / 4 - f.c, l + f.b, f.T - f.a / 4),
                       QString::fromStdString(info.yyTitle), centre);
    }

    const double spacing = m_tenthGrid ? f.W / 10.0 : f.W / 5.0;
    const int last = m_tenthGrid ? 10 : 5;
    // Both ends are labelled, so there are 6 or 11 ticks. A text prepared in xTickTexts takes the
    // place of the number, and an empty one falls back to it.
    for (int k = 0; k <= last; ++k) {
        const int l = int(f.L + k * spacing - f.u / 2);
        const std::string& time = info.xTickTexts[static_cast<size_t>(k)];
        DrawTextInRect(painter, PrintRect(l, f.B + f.a / 8, l + f.u, f.B + f.a / 8 + f.c),
                       time.empty() ? Fmt(m_tenthGrid ? "%.2f" : "%.0f", info.xTicks[k]) : QString::fromStdString(time),
                       centre);
    }
    for (int j = 0; j <= 4; ++j) {
        // Tick 0 is at the bottom. Adding c / 2 centres the box on its grid line: with B = 3600, H
        // = 1500 and c = 120, tick 1 spans 3165 to 3285, around the line at 3225.
        const int bottom = int(f.B - j * f.H / 4 + f.c / 2);
        if (info.hasYTitle) {
            // The top tick picks the format for the whole axis, so its labels match: a top of 5
            // prints 1.25000 for the first quarter, a top of 2000 prints 500. The YY axis decides
            // separately from its own top tick.
            const char* format = std::fabs(info.yTicks[4]) < 10 ? "%.5f" : "%.0f";
            DrawTextInRect(painter, PrintRect(f.L - f.a / 4 - f.u, bottom - f.c, f.L - f.a / 4, bottom),
                           Fmt(format, info.yTicks[j]), Qt::AlignRight | Qt::AlignVCenter);
        }
        if (info.hasYYTitle) {
            const char* format = std::fabs(info.yyTicks[4]) < 10 ? "%.5f" : "%.0f";
            DrawTextInRect(painter, PrintRect(f.R + f.a / 4, bottom - f.c, f.R + f.a / 4 + f.u, bottom),
                           Fmt(format, info.yyTicks[j]), Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
}
