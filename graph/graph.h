#pragma once
// The plot control: up to ten series against a left (Y) and a right (YY)
// axis, grid, fraction marks, cursor lines, the dead-volume line and the
// align / zoom drag shapes. Reader threads hand it data through
// SetSeriesData while the GUI thread paints.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/graph_host.h"
#include "data/series_target.h"
#include "graph/graph_series.h"
#include "graph/plot_content.h"

class GraphPrintHost;
class QPainter;
class QPen;
struct GraphPrintInfo;
struct PrintFrame;

class CGraph : public QWidget, public SeriesTarget {
public:
    static constexpr int kSeriesCount = 10;
    static constexpr int kMarksSeries = 9;
    static constexpr int kPaletteSize = 9;

    explicit CGraph(QWidget* parent = nullptr);
    ~CGraph() override;

    // What is shown, whole: replaces every series, range, mark style and
    // cursor of the last content (GUI thread).
    void SetContent(PlotContent content);

    // Data. SetSeriesData may run on any thread; it tries the control's
    // mutex for 1 ms and drops the update while a paint holds it. A y value
    // that is the missing-value marker is held as NaN: not drawn, a gap.
    void SetSeriesData(const double* x, const double* y, int count, int series, int kind,
                       double yFactor) override;
    // The same with each point's fraction label (GraphSeries::labels), both
    // stored or neither.
    void SetSeriesData(const double* x, const double* y, int count, int series, int kind, double yFactor,
                       std::vector<int> labels);
    void ResetSeriesCount(int series);
    void HideSeries(int series) override { ResetSeriesCount(series); }
    bool HasSeriesData(int series) const;
    int GetSeriesCount(int series) const;
    int GetSeriesKind(int series) const;
    // Stored point j of a series (after scaling, offsets and log mapping).
    bool GetSeriesPoint(int series, int j, double& x, double& y) const;

    // Ranges and scales.
    void SetXRange(double min, double max);
    void SetYRanges(double yMin, double yMax, double yyMin, double yyMax, bool logScale);
    void GetRanges(double& xMin, double& xMax, double& yMin, double& yMax) const;
    void SetXScale(int series, double f) override;
    void SetYScale(int series, double f) override;
    void SetSeriesYOffset(int series, double offset) override;
    int GetSeriesYPixelOffset(int series) const;
    double GetXScale(int series) const;
    double GetYScale(int series) const;

    // Colours and pens.
    GraphColor GetSeriesColor(int series) const;
    void SetPenWidth(unsigned series, int width);
    GraphColor GetPaletteColor(int index) const;
    bool IsColorInUse(GraphColor c) const;
    GraphColor FindFreeColor() const;
    void AssignSeriesColors();

    // Marks, cursors, drag shapes.
    bool EventMarksOn() const { return m_eventMarksOn; }
    // The series is drawn as labelled fraction marks (not as a trace).
    bool DrawsFractionMarks(int series) const;
    double EventMarkShift() const { return m_eventMarkShift; }
    void SetCursors(bool show, const std::vector<double>& positions);
    void BeginAlignRect(int x, int y);
    void BeginZoomRect(int x, int y);
    void ExtendAlignRect(int x, int y);
    void ExtendZoomRect(int x, int y);
    bool GetAlignRectStart(int& x, int& y) const;
    bool GetZoomRectStart(int& x, int& y) const;
    void ClearAlignRect();
    void ClearZoomRect();
    // Index of the series 0..7 drawn within 3 pixels of (x, y), else -1.
    int HitTestSeries(int x, int y);
    // The fraction marks the last screen paint drew: the line's column, the
    // label's box and text (empty when the mark carries none).
    struct PaintedMark {
        int x = 0;
        QRect box;
        QString text;
    };
    std::vector<PaintedMark> PaintedMarks() const;

    // Drawing control.
    void RedrawAll();
    void Repaint();
    void SetMainWindow(GraphHost* page) { m_mainWindow = page; }
    // The page whose readouts follow the colours; the main window when unset.
    void SetHostPage(GraphHost* host) { m_hostPage = host; }
    void SetQuietHost(bool quiet) { m_quietHost = quiet; }
    bool TenthGrid() const { return m_tenthGrid; }
    void SetShowGrid(bool show) { m_showGrid = show; }
    void SetPlotReady(bool ready) { m_plotReady = ready; }
    bool IsPlotReady() const { return m_plotReady; }
    // Off: every segment of every series is drawn (kept to compare against).
    void SetColumnDecimation(bool on) { m_decimate = on; }

    // The range an axis is drawn over: one of zero or undefined width is
    // widened around its value, so points on it land mid-plot.
    static AxisRange DrawableRange(AxisRange r);

    // True when series i is drawn against the left axis, as the content
    // that brought it says.
    bool UsesLeftAxis(int series) const;

    // What a paint does, onto any painter of size width x height: takes the
    // mutex (without time-out, as a paint must finish) and draws.
    void Render(QPainter& painter, int width, int height);

    // ---- print rendering (graph_print.cpp, print_text_blocks.cpp)
    // The page of a printout or a saved image onto any painter, in the
    // target's dots, laid out from this control's size on the screen. host
    // answers the page's print queries; without one the blocks that need
    // the page are left out.
    void DrawGraphToDC(QPainter& painter, const GraphPrintInfo& info, GraphPrintHost* host);
    // The size the page lays this control out at, while panels beside it
    // have narrowed it: a printout keeps the page's proportions and text
    // size whatever panels are open. An empty size: the control's own.
    void SetLaidOutSize(QSize size) { m_laidOutSize = size; }
    static void DrawTextInRect(QPainter& painter, const QRect& rect, const QString& text, int flags);
    // Width of the widest of the first rowCount names in the painter's font.
    static int WidestNameWidth(QPainter& painter, const GraphPrintInfo& info);
    // The "Current Settings" block below the plot; (X0, Y0) where the
    // data-set table starts (left at 0, 0 when the block is not drawn).
    // With draw false only X0, Y0 and bottom are worked out.
    void DrawSettingsBlock(QPainter& painter, const PrintFrame& f, int w, int h, const GraphPrintInfo& info,
                           GraphPrintHost* host, int& X0, int& Y0, int* bottom = nullptr, bool draw = true);
    // Width of the data-set table of this page, its file column as wide as
    // the longest path (in the painter's font).
    int TableWidth(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info, GraphPrintHost* host) const;
    void DrawLiveReadings(QPainter& painter, const PrintFrame& f, GraphPrintHost* host);
    void DrawCalibrationBlock(QPainter& painter, const PrintFrame& f, int x, int y, int w, int h,
                              GraphPrintHost* host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct PaintState;

    void PaintPlot(QPainter& painter, int width, int height);
    void PaintSeries(QPainter& painter, PaintState& st, int series);
    void PaintFractionMarks(QPainter& painter, PaintState& st, int series);
    void PaintCursors(QPainter& painter, PaintState& st);
    void DrawMarkerHighlight(int row, int x, QPainter& painter, const QPen& pen, int width,
                             int height);
    GraphHost* Page() const;
    void PrintSeries(QPainter& painter, const PrintFrame& f, int series);
    void PrintFractionMarks(QPainter& painter, const PrintFrame& f, int series, bool& m1);
    void PrintCursors(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info, GraphPrintHost* host);
    void PrintAxisTexts(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info);
    void PrintSingleTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info, GraphPrintHost* host,
                          int X0, int Y0);
    void PrintOverlayTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                           GraphPrintHost* host, int X0, int Y0);
    void PrintCompareTable(QPainter& painter, const PrintFrame& f, const GraphPrintInfo& info,
                           GraphPrintHost* host, int X0, int Y0);
    GraphHost* HostPage() const;
    // update() that is safe from any thread.
    void RequestUpdate();
    void NotifyHostColorsChanged(const std::vector<std::pair<GraphColor, int>>& handed);
    bool AssignColorsLocked(std::vector<std::pair<GraphColor, int>>& handed);
    // The colour pass under the held lock, then the host told (on its thread).
    void PassColorsAndUnlock(std::unique_lock<std::recursive_mutex>& lock);
    // Stores count points into slot series (missing values as NaN, the
    // marks' x offset and the log mapping applied); under the lock.
    void StoreSeriesLocked(int series, const double* x, const double* y, int count, double yFactor,
                           XAxisKind axis);
    // An offset in y units as pixels on this control, from the page's span.
    int OffsetPixels(double offset) const;
    bool ValidSeries(int series) const { return series >= 0 && series < kSeriesCount; }

    std::string m_origin;
    XAxisKind m_xAxis = XAxisKind::kPosition;
    bool m_hasContent = false;
    bool m_quietHost = false;
    bool m_overlayShown = false;
    QSize m_laidOutSize;
    bool m_tenthGrid = false;
    std::atomic<bool> m_plotReady{false};
    bool m_showGrid = false;
    bool m_decimate = true;
    std::array<GraphColor, kPaletteSize> m_palette;
    GraphHost* m_hostPage = nullptr;
    GraphHost* m_mainWindow = nullptr;
    double m_eventMarkShift = 0.0;
    bool m_eventMarksOn = false;
    // Guards the series, the ranges and the log flag: reader threads write
    // series while the GUI thread paints and changes ranges.
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<DragRect> m_alignRect;
    std::unique_ptr<DragRect> m_zoomRect;
    GraphCursors m_cursors;
    bool m_logScale = false;
    AxisRange m_x{0.0, 30.0};
    AxisRange m_y{0.0, 5.0};
    AxisRange m_yy{0.0, 5.0};
    std::array<GraphSeries, kSeriesCount> m_series;
    std::array<std::atomic<int>, kSeriesCount> m_kinds{};
    std::vector<PaintedMark> m_paintedMarks;
    // The fraction labels' font, made at the first paint: looking a face up
    // costs more than the rest of a paint.
    std::unique_ptr<QFont> m_labelFont;
};
