#include "graph/graph.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <iterator>
#include <optional>

#include "data/export_file_format.h"
#include "platform/try_lock_for.h"
#include "platform/c_locale.h"
#include "platform/gui_post.h"

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

constexpr GraphColor kDarkColor = 0x000001;
constexpr GraphColor kRedColor = 0x0000FF;
constexpr GraphColor kGreenColor = 0x00FF00;
// Far-off points are held this many pixels out so the int conversion stays
// defined; the rasteriser clips them anyway.
constexpr double kPixelLimit = 1.0e6;
// How far a fraction mark's number reaches beside its line, in pixels.
constexpr int kMarkLabelReach = 17;

// Truncation toward zero of v + 0.5, the rounding of every pixel conversion.
int RoundPixel(double v) {
    v = std::clamp(v + 0.5, -kPixelLimit, kPixelLimit);
    return static_cast<int>(v);
}

int Trunc(double v) { return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit)); }

GraphHost& NeutralHost() {
    static GraphHost host;
    return host;
}

}  // namespace

// A range of zero or undefined width would divide by zero: widen it around
// its value so points on it land in the middle of the plot. The width is a
// fifth of the value's decade (1 around 0), so the five labels of such an
// axis read five different round numbers.
AxisRange CGraph::DrawableRange(AxisRange r) {
    auto around = [](double v) {
        const double a = std::fabs(v);
        const double half = a > 0 ? std::max(1e-3, 0.1 * std::pow(10.0, std::floor(std::log10(a)))) : 0.5;
        return AxisRange{v - half, v + half};
    };
    if (!std::isfinite(r.min) || !std::isfinite(r.max)) {
        if (std::isfinite(r.min)) return around(r.min);
        if (std::isfinite(r.max)) return around(r.max);
        return {0.0, 1.0};
    }
    if (r.max == r.min) return around(r.min);
    return r;
}

struct CGraph::PaintState {
    int W = 0;
    int H = 0;
    AxisRange x;
    AxisRange y;
    AxisRange yy;
    GraphHost* page = nullptr;
    QPen gridPen;
    QPen darkPen;
    QPen redPen;
    QPen greenPen;
    QFont labelFont;
    bool m1Drawn = false;
    std::vector<QLine> lines;  // reused between series
};

CGraph::CGraph(QWidget* parent)
    : QWidget(parent),
      m_palette{0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x0000A0, 0xFFFF00, 0x00FF00, 0x0080FF,
                0x00FFFF} {
    m_series[kMarksSeries].color = 0x000000;
    for (auto& k : m_kinds) k.store(0);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraph::~CGraph() = default;

GraphHost* CGraph::Page() const { return m_mainWindow ? m_mainWindow : &NeutralHost(); }

GraphHost* CGraph::HostPage() const { return m_hostPage ? m_hostPage : m_mainWindow; }

void CGraph::RequestUpdate() {
    if (QThread::currentThread() == thread()) {
        update();
    } else {
        platform::PostToGuiThread([self = QPointer<CGraph>(this)] {
            if (self) self->update();
        });
    }
}

// ---------------------------------------------------------------- data

void CGraph::SetSeriesData(const double* x, const double* y, int count, int series, int kind,
                           double yFactor) {
    SetSeriesData(x, y, count, series, kind, yFactor, {});
}

void CGraph::SetSeriesData(const double* x, const double* y, int count, int series, int kind, double yFactor,
                           std::vector<int> labels) {
    if (!ValidSeries(series)) return;
    m_kinds[series].store(kind);
    if (!m_mainWindow || count <= 0 || !x || !y) return;
    m_plotReady = true;
    Lock lock(m_mutex, std::defer_lock);
    if (!platform::TryLockFor(lock, std::chrono::milliseconds(1))) return;

    if (count < m_series[series].count) RequestUpdate();
    m_series[series].kind = kind;
    StoreSeriesLocked(series, x, y, count, yFactor, m_mainWindow->GetXAxisType());
    m_series[series].labels = std::move(labels);
    PassColorsAndUnlock(lock);
}

void CGraph::StoreSeriesLocked(int series, const double* x, const double* y, int count, double yFactor,
                               XAxisKind axis) {
    GraphSeries& s = m_series[series];
    s.count = count;
    s.labels.clear();
    // Written once, not cleared first: a long file's arrays are tens of
    // megabytes.
    s.x.assign(x, x + count);
    s.y.clear();
    s.y.reserve(count);
    // A missing value (no O.D. for that sample) is no point: NaN breaks the line.
    std::transform(y, y + count, std::back_inserter(s.y),
                   [](double v) { return export_format::IsMissing(v) ? std::nan("") : v; });
    if (yFactor != 1.0) {
        for (double& v : s.y) v *= yFactor;
    }
    s.appliedXOffset = s.marks.markHeight > 0 && AxisTraits(axis).shiftsMarks ? s.marks.xOffset : 0.0;
    if (s.appliedXOffset != 0.0) {
        for (double& v : s.x) v += s.appliedXOffset;
    }
    if (m_logScale) {
        // Four decades span the axis; values without a logarithm become NaN
        // and are left out of the drawing.
        const AxisRange& r = series != kMarksSeries && s.axis == YAxisSide::kRight ? m_yy : m_y;
        for (double& v : s.y) {
            v = std::log10(v / r.min) * 0.25 * (r.max - r.min) + r.min;
        }
    }
}

void CGraph::SetContent(PlotContent content) {
    std::array<int, kSeriesCount> pixels{};
    for (int i = 0; i < kSeriesCount; ++i) pixels[size_t(i)] = OffsetPixels(content.series[size_t(i)].yOffset);
    std::vector<std::pair<GraphColor, int>> handed;
    bool changed = false;
    {
        Lock lock(m_mutex);
        // A colour stays only with a series the same origin showed before.
        const bool sameOrigin = m_hasContent && content.origin == m_origin;
        m_hasContent = true;
        m_origin = std::move(content.origin);
        m_xAxis = content.xAxis;
        m_x = content.x;
        m_y = content.y;
        m_yy = content.yy;
        m_logScale = content.logScale;
        m_overlayShown = content.overlayShown;
        m_tenthGrid = AxisTraits(content.xAxis).tenthGrid;
        m_cursors = std::move(content.cursors);
        m_eventMarksOn = content.marks.enabled;
        m_eventMarkShift = content.deadVolumeShift;
        for (int i = 0; i < kSeriesCount; ++i) {
            GraphSeries& s = m_series[size_t(i)];
            PlotSeriesContent& c = content.series[size_t(i)];
            const GraphColor fresh = i == kMarksSeries ? GraphColor(0x000000) : kNoSeriesColor;
            const GraphColor before = s.color;
            const GraphColor kept = sameOrigin && s.HasArrays() ? s.color : fresh;
            s.kind = c.kind;
            s.axis = c.axis;
            m_kinds[size_t(i)].store(c.kind);
            s.marks = i == kMarksSeries ? content.marks : SeriesEventMarks{};
            s.xScale = c.xScale;
            s.yScale = c.yScale;
            s.yPixelOffset = pixels[size_t(i)];
            // A colour the content names holds also while the slot is
            // empty (a compared file that lacks the shown channel).
            const bool named = c.color != kNoSeriesColor;
            if (c.HasData()) {
                StoreSeriesLocked(i, c.x.data(), c.y.data(), int(std::min(c.x.size(), c.y.size())), 1.0, content.xAxis);
                s.labels = std::move(c.labels);
                s.color = named ? c.color : kept;
            } else if (c.hidden && sameOrigin && s.HasArrays()) {
                // Hidden: its colour waits for it.
                s.count = 0;
                s.color = named ? c.color : kept;
            } else {
                s.x.clear();
                s.y.clear();
                s.count = 0;
                s.appliedXOffset = 0.0;
                s.color = named ? c.color : fresh;
            }
            if (c.color != kNoSeriesColor && s.HasArrays()) handed.emplace_back(s.color, i);
            changed = changed || s.color != before;
        }
        m_plotReady = true;
        changed = AssignColorsLocked(handed) || changed;
    }
    if (changed || !handed.empty()) NotifyHostColorsChanged(handed);
    RequestUpdate();
}

void CGraph::PassColorsAndUnlock(Lock& lock) {
    std::vector<std::pair<GraphColor, int>> handed;
    const bool changed = AssignColorsLocked(handed);
    lock.unlock();
    if (!changed) return;
    if (QThread::currentThread() == thread()) {
        NotifyHostColorsChanged(handed);
    } else {
        // Host widgets belong to the GUI thread.
        platform::PostToGuiThread([self = QPointer<CGraph>(this), handed] {
            if (self) self->NotifyHostColorsChanged(handed);
        });
    }
}

void CGraph::ResetSeriesCount(int series) {
    if (!ValidSeries(series)) return;
    Lock lock(m_mutex);
    m_series[series].count = 0;
}

bool CGraph::HasSeriesData(int series) const {
    if (!ValidSeries(series)) return false;
    Lock lock(m_mutex);
    return m_series[series].HasArrays();
}

int CGraph::GetSeriesCount(int series) const {
    if (!ValidSeries(series)) return 0;
    Lock lock(m_mutex);
    return m_series[series].count;
}

bool CGraph::GetSeriesPoint(int series, int j, double& x, double& y) const {
    if (!ValidSeries(series)) return false;
    Lock lock(m_mutex);
    const GraphSeries& s = m_series[series];
    if (j < 0 || j >= s.count) return false;
    x = s.x[j];
    y = s.y[j];
    return true;
}

int CGraph::GetSeriesKind(int series) const {
    return ValidSeries(series) ? m_kinds[series].load() : 0;
}

// ---------------------------------------------------------------- ranges

void CGraph::SetXRange(double min, double max) {
    Lock lock(m_mutex);
    m_x = {min, max};
}

void CGraph::SetYRanges(double yMin, double yMax, double yyMin, double yyMax, bool logScale) {
    Lock lock(m_mutex);
    m_y = {yMin, yMax};
    m_yy = {yyMin, yyMax};
    m_logScale = logScale;
}

void CGraph::GetRanges(double& xMin, double& xMax, double& yMin, double& yMax) const {
    Lock lock(m_mutex);
    xMin = m_x.min;
    xMax = m_x.max;
    yMin = m_y.min;
    yMax = m_y.max;
}

void CGraph::SetXScale(int series, double f) {
    if (!ValidSeries(series)) return;
    Lock lock(m_mutex);
    m_series[series].xScale = f;
}

void CGraph::SetYScale(int series, double f) {
    if (!ValidSeries(series)) return;
    Lock lock(m_mutex);
    m_series[series].yScale = f;
}

int CGraph::OffsetPixels(double offset) const {
    if (!m_mainWindow || offset == 0.0) return 0;
    GraphHost* page = m_mainWindow;
    AxisRange y, yy;
    if (GraphHost* partner = page->GetPartner()) page = partner;
    page->GetAxisRanges(y, yy);
    const double span = page->IsAbsAOnYYAxis() ? yy.Span() : y.Span();
    if (span != 0.0 && std::isfinite(span) && std::isfinite(offset)) return Trunc(-double(height()) * offset / span);
    return 0;
}

void CGraph::SetSeriesYOffset(int series, double offset) {
    if (!ValidSeries(series) || !m_mainWindow) return;
    const int pixels = OffsetPixels(offset);
    Lock lock(m_mutex);
    m_series[series].yPixelOffset = pixels;
}

double CGraph::GetXScale(int series) const {
    if (!ValidSeries(series)) return 1.0;
    Lock lock(m_mutex);
    return m_series[series].xScale;
}

double CGraph::GetYScale(int series) const {
    if (!ValidSeries(series)) return 1.0;
    Lock lock(m_mutex);
    return m_series[series].yScale;
}

int CGraph::GetSeriesYPixelOffset(int series) const {
    if (!ValidSeries(series)) return 0;
    Lock lock(m_mutex);
    return m_series[series].yPixelOffset;
}

// ---------------------------------------------------------------- colours

GraphColor CGraph::GetSeriesColor(int series) const {
    if (!ValidSeries(series)) return kNoSeriesColor;
    Lock lock(m_mutex);
    return m_series[series].color;
}

void CGraph::SetPenWidth(unsigned series, int width) {
    if (series >= unsigned(kSeriesCount)) return;
    Lock lock(m_mutex);
    m_series[series].penWidth = width;
}

GraphColor CGraph::GetPaletteColor(int index) const {
    return index >= 0 && index < kPaletteSize ? m_palette[index] : 0x000000;
}

bool CGraph::IsColorInUse(GraphColor c) const {
    Lock lock(m_mutex);
    for (int i = 0; i < kMarksSeries; ++i) {
        if (m_series[i].color == c) return true;
    }
    return false;
}

GraphColor CGraph::FindFreeColor() const {
    for (GraphColor c : m_palette) {
        if (!IsColorInUse(c)) return c;
    }
    return 0x000000;
}

bool CGraph::AssignColorsLocked(std::vector<std::pair<GraphColor, int>>& handed) {
    if (m_mainWindow && m_mainWindow->IsCompareMode()) return false;
    bool changed = false;
    for (int i = 0; i < kMarksSeries; ++i) {
        GraphSeries& s = m_series[i];
        if (s.HasArrays() && s.color == kNoSeriesColor) {
            s.color = FindFreeColor();
            handed.emplace_back(s.color, i);
            changed = true;
        } else if (!s.HasArrays() && s.color != kNoSeriesColor) {
            s.color = kNoSeriesColor;
            changed = true;
        }
    }
    return changed;
}

void CGraph::NotifyHostColorsChanged(const std::vector<std::pair<GraphColor, int>>& handed) {
    GraphHost* host = HostPage();
    if (!host) return;
    for (const auto& [color, series] : handed) host->SetActiveReadoutSlotColor(color, series);
    if (!m_quietHost) {
        host->UpdateDataMarkerReadouts();
        host->InvalidateHostPage();
    }
}

void CGraph::AssignSeriesColors() {
    std::vector<std::pair<GraphColor, int>> handed;
    bool changed;
    {
        Lock lock(m_mutex);
        changed = AssignColorsLocked(handed);
    }
    if (changed) NotifyHostColorsChanged(handed);
}

// ---------------------------------------------------------------- marks, cursors, shapes

bool CGraph::DrawsFractionMarks(int series) const {
    if (!ValidSeries(series)) return false;
    Lock lock(m_mutex);
    return m_series[series].marks.asFractionMarks;
}

void CGraph::SetCursors(bool show, const std::vector<double>& positions) {
    m_cursors.show = show;
    m_cursors.positions = positions;
}

void CGraph::BeginAlignRect(int x, int y) {
    if (!m_alignRect) m_alignRect = std::make_unique<DragRect>();
    *m_alignRect = DragRect{x, y, 0, 0};
}

void CGraph::BeginZoomRect(int x, int y) {
    if (!m_zoomRect) m_zoomRect = std::make_unique<DragRect>();
    *m_zoomRect = DragRect{x, y, 0, 0};
}

void CGraph::ExtendAlignRect(int x, int y) {
    if (!m_alignRect) return;
    m_alignRect->x1 = x;
    m_alignRect->y1 = y;
    RedrawAll();
}

void CGraph::ExtendZoomRect(int x, int y) {
    if (!m_zoomRect) return;
    m_zoomRect->x1 = x;
    m_zoomRect->y1 = y;
    RedrawAll();
}

bool CGraph::GetAlignRectStart(int& x, int& y) const {
    x = m_alignRect ? m_alignRect->x0 : 0;
    y = m_alignRect ? m_alignRect->y0 : 0;
    return m_alignRect != nullptr;
}

bool CGraph::GetZoomRectStart(int& x, int& y) const {
    x = m_zoomRect ? m_zoomRect->x0 : 0;
    y = m_zoomRect ? m_zoomRect->y0 : 0;
    return m_zoomRect != nullptr;
}

void CGraph::ClearAlignRect() { m_alignRect.reset(); }
void CGraph::ClearZoomRect() { m_zoomRect.reset(); }

int CGraph::HitTestSeries(int x, int y) {
    const QImage shot = grab(QRect(x - 3, y - 3, 7, 7)).toImage();
    if (shot.isNull()) return -1;
    std::array<GraphColor, 8> colors;
    for (int i = 0; i < 8; ++i) colors[i] = GetSeriesColor(i);
    // The grab starts at the visible part of the box.
    const int left = std::max(x - 3, 0), top = std::max(y - 3, 0);
    for (int px = x - 3; px <= x + 3; ++px) {
        for (int py = y - 3; py <= y + 3; ++py) {
            const QPoint p(px - left, py - top);
            if (px < 0 || py < 0 || !shot.valid(p)) continue;
            const QRgb rgb = shot.pixel(p);
            const GraphColor c = platform::Rgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
            if (c == 0xFFFFFF) continue;
            for (int i = 0; i < 8; ++i) {
                if (colors[i] == c) return i;
            }
        }
    }
    return -1;
}

// ---------------------------------------------------------------- drawing control

void CGraph::RedrawAll() { RequestUpdate(); }

void CGraph::Repaint() { RequestUpdate(); }

// ---------------------------------------------------------------- axes

bool CGraph::UsesLeftAxis(int i) const {
    if (!ValidSeries(i)) return true;
    Lock lock(m_mutex);
    return m_series[size_t(i)].axis == YAxisSide::kLeft;
}

// ---------------------------------------------------------------- painting

std::vector<CGraph::PaintedMark> CGraph::PaintedMarks() const {
    Lock lock(m_mutex);
    return m_paintedMarks;
}

void CGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Render(painter, width(), height());
}

void CGraph::Render(QPainter& painter, int width, int height) {
    Lock lock(m_mutex);
    if (m_plotReady) {
        PaintPlot(painter, width, height);
    } else {
        painter.fillRect(QRect(0, 0, width, height), Qt::white);
    }
}

void CGraph::PaintPlot(QPainter& painter, int W, int H) {
    AssignSeriesColors();
    m_paintedMarks.clear();
    PaintState st;
    st.W = W;
    st.H = H;
    st.x = DrawableRange(m_x);
    st.y = DrawableRange(m_y);
    st.yy = DrawableRange(m_yy);
    st.page = Page();
    st.gridPen = QPen(platform::ToQColor(kDarkColor), 1, Qt::DotLine);
    st.darkPen = QPen(platform::ToQColor(kDarkColor), 1, Qt::SolidLine);
    st.redPen = QPen(platform::ToQColor(kRedColor), 1, Qt::SolidLine);
    st.greenPen = QPen(platform::ToQColor(kGreenColor), 1, Qt::SolidLine);
    if (!m_labelFont) m_labelFont = std::make_unique<QFont>(platform::FontFromPoints("Arial", 8));
    st.labelFont = *m_labelFont;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(QRect(-1, -1, W + 2, H + 2));
    painter.fillRect(QRect(0, 0, W + 1, H + 1), Qt::white);

    if (m_showGrid) {
        painter.setPen(st.gridPen);
        for (int i = 1; i <= 3; ++i) {
            const int gy = int(i * H * 0.25 + 0.5);
            painter.drawLine(0, gy, W, gy);
        }
        const int parts = m_tenthGrid ? 10 : 5;
        for (int i = 1; i < parts; ++i) {
            const int gx = int(double(i) * W / parts + 0.5);
            painter.drawLine(gx, 0, gx, H);
        }
    }

    for (int i = 0; i < kSeriesCount; ++i) {
        const GraphSeries& s = m_series[i];
        if (!s.HasArrays() || s.count <= 0) continue;
        painter.setPen(QPen(platform::ToQColor(s.color), s.penWidth, Qt::SolidLine));
        if (s.marks.asFractionMarks) {
            PaintFractionMarks(painter, st, i);
        } else {
            PaintSeries(painter, st, i);
        }
    }

    if (m_cursors.show) PaintCursors(painter, st);

    if (m_alignRect) {
        const DragRect& r = *m_alignRect;
        painter.setPen(st.darkPen);
        painter.drawLine(r.x0, r.y1, r.x1, r.y1);
        const int top = std::max(r.y1 - 20, 0), bottom = std::min(r.y1 + 20, H);
        painter.drawLine(r.x0, top, r.x0, bottom);
        painter.drawLine(r.x1, top, r.x1, bottom);
    } else if (m_zoomRect) {
        const DragRect& r = *m_zoomRect;
        painter.setPen(st.gridPen);
        const QPoint corners[5] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1},
                                   {r.x0, r.y0}};
        painter.drawPolyline(corners, 5);
    }
    painter.restore();
}

// One series as connected segments. A point whose value has no pixel (NaN,
// infinite) is left out and breaks the line. With more points than pixel
// columns, each run of points on one column keeps only its first, lowest,
// highest and last point, in order: every segment inside such a run is
// vertical on that column, so the picture is the same.
void CGraph::PaintSeries(QPainter& painter, PaintState& st, int i) {
    const GraphSeries& s = m_series[i];
    const AxisRange& r = UsesLeftAxis(i) ? st.y : st.yy;
    const double xFactor = double(st.W) / (st.x.max - st.x.min);
    const double yFactor = double(st.H) / (r.max - r.min);
    const bool marksSeries = i == kMarksSeries;
    const bool decimate = m_decimate && s.count > st.W;

    std::vector<QLine>& lines = st.lines;
    lines.clear();
    bool havePrev = false;
    QPoint prev;

    // The current column run, while decimating.
    bool inRun = false;
    int runX = 0;
    QPoint first, low, high, last;
    int lowIndex = 0, highIndex = 0;

    auto lineTo = [&](QPoint p) {
        if (havePrev) lines.emplace_back(prev, p);
        prev = p;
        havePrev = true;
    };
    auto flushRun = [&] {
        if (!inRun) return;
        lineTo(first);
        if (lowIndex <= highIndex) {
            lineTo(low);
            lineTo(high);
        } else {
            lineTo(high);
            lineTo(low);
        }
        lineTo(last);
        inRun = false;
    };

    for (int j = 0; j < s.count; ++j) {
        const double xv = s.x[j] * s.xScale, yv = s.y[j] * s.yScale;
        const double fx = (xv - st.x.min) * xFactor;
        const double fy = marksSeries ? st.H * yv * 0.5 : (yv - r.min) * yFactor;
        if (!std::isfinite(fx) || !std::isfinite(fy)) {
            flushRun();
            havePrev = false;
            continue;
        }
        const int px = RoundPixel(fx);
        const int py = st.H - (marksSeries ? Trunc(fy) : RoundPixel(fy)) + s.yPixelOffset;
        const QPoint p(px, py);
        if (!decimate) {
            lineTo(p);
            continue;
        }
        if (inRun && px == runX) {
            if (py < low.y()) {
                low = p;
                lowIndex = j;
            }
            if (py > high.y()) {
                high = p;
                highIndex = j;
            }
            last = p;
            continue;
        }
        flushRun();
        inRun = true;
        runX = px;
        first = low = high = last = p;
        lowIndex = highIndex = j;
    }
    flushRun();
    // Drop the zero-length segments the run reduction leaves behind.
    if (decimate) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QLine& l) { return l.p1() == l.p2(); }),
                    lines.end());
    }
    if (!lines.empty()) painter.drawLines(lines.data(), int(lines.size()));
}

void CGraph::PaintFractionMarks(QPainter& painter, PaintState& st, int i) {
    const GraphSeries& s = m_series[i];
    GraphHost& page = *st.page;
    const AxisRange& r = UsesLeftAxis(i) ? st.y : st.yy;
    const int W = st.W, H = st.H;
    int prevY = 0;
    QRect lastLabel;
    bool haveLabel = false;
    const int top = Trunc(H - s.marks.markHeight * H);
    // A live run's "A" marks move by the dead volume after the look-up;
    // every other mark stands where its row is.
    const bool shifted = page.HasSession() && s.marks.xOffset != 0;
    int lastLinePx = INT_MIN;
    // The column whose mark was drawn without a number: the marks after it
    // on that column find no room either.
    int unlabelledPx = INT_MIN;
    const bool liveView = page.IsLiveViewShown();
    const QFontMetrics metrics(st.labelFont);
    painter.setFont(st.labelFont);
    struct Label {
        QRect box;
        QRect ink;  // the part of the box its text covers
        int align;
        QString text;
    };
    const int digitWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    std::vector<Label> labels;
    // A number with no room left of its line waits for the next mark: it
    // goes right of its line when that mark stands clear of it (a closing
    // mark just after the one before, a second FRAC ADV), else it is left out.
    struct Pending {
        Label label;
        int px = 0;
        size_t painted = 0;
    };
    std::optional<Pending> pending;
    auto place = [&](Label l, size_t painted) {
        m_paintedMarks[painted].box = l.box;
        m_paintedMarks[painted].text = l.text;
        lastLabel = l.ink;
        haveLabel = true;
        labels.push_back(std::move(l));
    };
    // The next mark's line at px: the waiting number goes right of its own
    // line when px lies past it and past this mark's number at one digit.
    auto settlePending = [&](int px) {
        if (!pending || px == pending->px) return;
        if (px - 1 - digitWidth > pending->label.ink.right()) place(pending->label, pending->painted);
        pending.reset();
    };
    // A row of the same value as the row before, when that one was no mark,
    // lies on the same pixel row: no rise, no mark. A long run's mark column
    // is such rows but for one in a few hundred, so they are passed over
    // without working out their pixels.
    bool flat = false;
    for (int j = 0; j < s.count; ++j) {
        if (flat && s.y[j] == s.y[j - 1]) continue;
        flat = false;
        const double xv = s.x[j] * s.xScale, yv = s.y[j] * s.yScale;
        const double fx = (xv - st.x.min) / (st.x.max - st.x.min) * W;
        const double fy = i == kMarksSeries ? H * yv * 0.5 : (yv - r.min) / (r.max - r.min) * H;
        if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
        int px = RoundPixel(fx);
        const int py = H - (i == kMarksSeries ? Trunc(fy) : RoundPixel(fy)) + s.yPixelOffset;
        const bool due = (j == 0 && s.y[j] > 0) || prevY - py > 50;
        if (!due) {
            prevY = py;
            flat = true;
            continue;
        }
        settlePending(px);
        // Outside the X window neither the line nor its number is seen:
        // no look-up, no drawing.
        if (!shifted && (px < -kMarkLabelReach || px > W + kMarkLabelReach)) {
            prevY = top;
            continue;
        }
        // Many marks to a pixel column (a long file seen whole): one whose
        // line is already drawn there and whose number would lie over the
        // last one drawn adds nothing. Its look-up is skipped. (Its number
        // could go right of the line only where the next mark stands clear,
        // which marks this close seldom do.)
        if (!liveView && px == lastLinePx && px >= kMarkLabelReach &&
            (px == unlabelledPx || (haveLabel && lastLabel.left() <= px - 1 && lastLabel.right() >= px - 13))) {
            prevY = top;
            continue;
        }
        const int n = j < int(s.labels.size()) ? s.labels[size_t(j)] : -1;
        const double dv = page.GetDeadVolumeDistance();
        if (dv > 0 && n == -1) {
            prevY = py;
            continue;
        }
        if (page.HasRunData()) painter.setPen(st.darkPen);
        const bool aMark = s.y[j] >= 2.0 || n == -3;
        if (aMark && page.HasSession() && s.marks.xOffset != 0) {
            px += Trunc(dv / (st.x.max - st.x.min) * W);
        }
        const bool quietOne = n == 1 && st.m1Drawn && page.IsLiveViewShown();

        const int boxBottom = Trunc(H - s.marks.markHeight * H * 0.5 + 6.0);
        QRect box(QPoint(px - 13, boxBottom - 12), QPoint(px - 1, boxBottom));
        QString text;
        int align = Qt::AlignRight;
        bool rightOfLine = false;
        if (aMark) {
            text = "A";
        } else if (n >= 0) {
            if (n == 0) {
                align = Qt::AlignLeft;
                if (s.marks.zeroLabelled) text = "0";
            } else if (!quietOne) {
                text = QString::number(n);
            }
        } else if (n == -2) {
            text = "0";
            box = QRect(QPoint(px + 1, boxBottom - 12), QPoint(px + 13, boxBottom));
            rightOfLine = true;
        } else if (n == -4) {
            text = "M1";
            box.setLeft(box.left() - 4);
            st.m1Drawn = true;
        }
        // The pixels a number's text covers in its box: the boxes are wider
        // than short numbers, and only the text may not lie over another.
        auto inked = [&](const QRect& b, int a, int width) {
            return a & Qt::AlignLeft ? QRect(b.left(), b.top(), width, b.height())
                                     : QRect(b.right() - width + 1, b.top(), width, b.height());
        };
        // Away from the left edge a number that would lie over the last one
        // even at one digit's width has no room left of its line; that is
        // known before it is measured.
        bool leftBlocked = !text.isEmpty() && haveLabel && px >= 2 * kMarkLabelReach + 13 &&
                           inked(box, align, digitWidth).intersects(lastLabel);
        // The box grows away from its line to hold the whole number: a long
        // run's five-digit numbers are wider than the box.
        int width = 0;
        if (!text.isEmpty() && !leftBlocked) {
            width = metrics.horizontalAdvance(text);
            if (rightOfLine)
                box.setRight(std::max(box.right(), box.left() + width));
            else
                box.setLeft(std::min(box.left(), box.right() - width));
        }
        // A number that would stand off the plot's left edge goes to the
        // line's right instead of being cut.
        if (!text.isEmpty() && !leftBlocked && box.left() < 0) {
            box.moveLeft(px + 1);
            align = Qt::AlignLeft;
        }
        // The number of a mark just outside the window would still be cut.
        if (!text.isEmpty() && !leftBlocked && (box.left() < 0 || box.right() > W)) text.clear();
        // Marks closer than a label's width keep their lines; a number that
        // would lie over one drawn before it tries the right of its line.
        auto overlaps = [&](const QRect& r) {
            return std::any_of(labels.begin(), labels.end(), [&](const Label& l) { return r.intersects(l.ink); });
        };
        const QRect ink = text.isEmpty() || leftBlocked ? QRect() : inked(box, align, width);
        std::optional<Label> right;
        if (!text.isEmpty() && (leftBlocked || overlaps(ink))) {
            if (!rightOfLine && !(align & Qt::AlignLeft && box.left() > px)) {
                const int w = metrics.horizontalAdvance(text);
                const QRect rbox(QPoint(px + 1, box.top()), QPoint(px + std::max(13, w), box.bottom()));
                const QRect rink = inked(rbox, Qt::AlignLeft, w);
                if (rbox.right() <= W && !overlaps(rink)) right = Label{rink, rink, Qt::AlignLeft, text};
            }
            text.clear();
        }
        // A second mark on a column whose line is drawn, without a number
        // of its own to show, adds no pixel: at most one mark a column.
        if (px == lastLinePx && text.isEmpty() && !right) {
            unlabelledPx = px;
            prevY = top;
            continue;
        }
        if (!quietOne) {
            painter.drawLine(px, H, px, top);
            lastLinePx = px;
        }
        // A number is drawn in the pixels its text takes in its box (the
        // same place the box's alignment gives it): that is its box.
        if (!text.isEmpty()) {
            box = ink;
            labels.push_back({box, ink, align, text});
            lastLabel = ink;
            haveLabel = true;
        }
        if (text.isEmpty()) unlabelledPx = px;
        m_paintedMarks.push_back({px, box, text});
        if (right) pending = Pending{*right, px, m_paintedMarks.size() - 1};
        prevY = top;
    }
    if (pending) place(pending->label, pending->painted);
    // The numbers last, on an opaque ground as text is drawn by default:
    // they read over the trace and over the lines of the marks after them.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    for (const Label& l : labels) painter.drawText(l.box, l.align | Qt::AlignVCenter | Qt::TextSingleLine, l.text);
    painter.setBackgroundMode(Qt::TransparentMode);
}

void CGraph::PaintCursors(QPainter& painter, PaintState& st) {
    GraphHost& page = *st.page;
    const int W = st.W, H = st.H;
    painter.setPen(page.IsRecording() && page.HasOverlay() ? st.redPen : st.darkPen);
    GraphHost* partner = page.GetPartner();
    GraphHost& governing = page.HasCompareFiles() && partner ? *partner : page;
    const XAxisKindTraits& axis = AxisTraits(governing.GetXAxisType());
    const bool positionAxis = axis.position;
    const bool timedRun = page.IsTimeBasedRun() && page.HasRunParameters();

    GraphHost* markerPage = nullptr;
    if (page.HasCompareFiles()) {
        if (partner && HostPage() == partner) markerPage = partner;
    } else if (!page.IsRecording()) {
        markerPage = &page;
    }

    for (size_t k = 0; k < m_cursors.positions.size(); ++k) {
        double v = m_cursors.positions[k];
        if (axis.roundsCursor) v = std::floor(v + 0.5);
        // The line and its title name one place: the row the readout's
        // values come from.
        const double t = markerPage && int(k) < markerPage->GetDataMarkerCount()
                             ? markerPage->GetDataMarkerReadX(int(k)).value_or(v)
                             : v;
        const double fx = (t - st.x.min) / (st.x.max - st.x.min) * W;
        const int px = std::isfinite(fx) ? RoundPixel(fx) : -1;
        const bool visible = px >= 0 && px <= W;
        const QPen cursorPen = painter.pen();
        if (visible) painter.drawLine(px, 1, px, H - 1);

        QString title;
        if (positionAxis) {
            title = timedRun ? QString::fromStdString(platform::CFormat(
                                   "Cursor: %.3f ml", page.DistanceToVolume(t)))
                             : QString::fromStdString(platform::CFormat("Cursor: %.2f mm", t));
        } else if (timedRun) {
            title = "Cursor: " + page.FormatSampleTime(Trunc(t));
        } else {
            title = QString::fromStdString(platform::CFormat("Cursor: %.0f", t));
        }
        if (markerPage && int(k) < markerPage->GetDataMarkerCount()) {
            if (markerPage->IsDataMarkerMoving(int(k))) {
                DrawMarkerHighlight(markerPage->GetDataMarkerRow(int(k)), px, painter, st.gridPen,
                                    W, H);
                painter.setPen(cursorPen);
            }
            if (!(markerPage == &page && page.IsDeviceReaderRunning())) {
                markerPage->SetDataMarkerTitle(int(k), title);
            }
        }
    }

    if (IsPositionAxis(page.GetXAxisType()) && m_eventMarksOn && !m_cursors.positions.empty()) {
        const double fx =
            (m_cursors.positions[0] + m_eventMarkShift - st.x.min) / (st.x.max - st.x.min) * W;
        if (std::isfinite(fx)) {
            const int px = RoundPixel(fx);
            if (px >= 0 && px <= W) {
                painter.setPen(st.greenPen);
                painter.drawLine(px, 1, px, H - 1);
            }
        }
    }
}

// The square from (x - 7, r - 7) to (x + 8, r + 8) as eight half-edges, each
// from an edge midpoint to a corner, drawn only where both sides meeting at
// that corner lie inside the plot.
void CGraph::DrawMarkerHighlight(int r, int x, QPainter& painter, const QPen& pen, int W, int H) {
    const QPen previous = painter.pen();
    painter.setPen(pen);
    const int mid = r == H ? H - 1 : r;
    const int left = x - 7, right = x + 8, top = r - 7, bottom = r + 8;
    const bool leftIn = left >= 0 && x != 7;
    const bool rightIn = right < W;
    const bool topIn = top > 0;
    const bool bottomIn = bottom < H;
    if (leftIn && topIn) {
        painter.drawLine(x, top, left, top);
        painter.drawLine(left, mid, left, top);
    }
    if (rightIn && topIn) {
        painter.drawLine(x, top, right, top);
        painter.drawLine(right, mid, right, top);
    }
    if (leftIn && bottomIn) {
        painter.drawLine(x, bottom, left, bottom);
        painter.drawLine(left, mid, left, bottom);
    }
    if (rightIn && bottomIn) {
        painter.drawLine(x, bottom, right, bottom);
        painter.drawLine(right, mid, right, bottom);
    }
    painter.setPen(previous);
}
