#include "graphpage/graph_page_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "data/data_set.h"
#include "data/export_file.h"
#include "graph/auto_align_msg.h"
#include "graph/data_marker_readout.h"
#include "graph/graph.h"
#include "graphpage/files/compare_alignment_panels.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "shell/log_key_press.h"

namespace {

constexpr int kCompareSets = 4;

bool IsMouse(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease;
}

// Inside a readout box (its own drags and drops) or a child of the graph (a hint).
bool BelongsToPopup(QWidget* w, QWidget* graph) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (dynamic_cast<CDataBundleDlg*>(p)) return true;
        if (p->parentWidget() == graph) return true;
    }
    return false;
}

}  // namespace

GraphPageInput::GraphPageInput(CTarvolinDlg& page)
    : m_page(page), m_comparePanels(std::make_unique<CompareAlignmentPanels>(page.Compare(), *page.OverlayPanelsIfAny())), m_panels(m_comparePanels.get()) {
    // Moves without a button pressed reach the filter for the hover test.
    m_page.Graph().setMouseTracking(true);
    GraphPageWindow* window = m_page.PageWindow();
    if (!window) return;
    window->setMouseTracking(true);
    const std::pair<int, void (GraphPageInput::*)()> buttons[] = {
        {kIdAutoAlign, &GraphPageInput::OnBnClickedAutoAlign},
        {kIdResetAlignment, &GraphPageInput::OnBnClickedResetAlignment},
        {kIdFocusButton, &GraphPageInput::OnBnClickedFocus},
        {kIdResetButton, &GraphPageInput::OnBnClickedResetZoom}};
    // RESET has nothing to go back to before the first FOCUS.
    if (QWidget* reset = window->Control(kIdResetButton)) reset->setEnabled(false);
    for (const auto& [id, handler] : buttons)
        if (auto* button = window->ControlAs<QPushButton>(id))
            QObject::connect(button, &QPushButton::clicked, button, [this, h = handler] { (this->*h)(); });
}

GraphPageInput::~GraphPageInput() { DeleteHint(); }

void GraphPageInput::Log(const char* text) { LogKeyPress(m_page.StartDir(), text); }

QRect GraphPageInput::GraphRect() const { return m_page.Graph().geometry(); }

bool GraphPageInput::InGraph(QPoint p) const {
    const QRect g = GraphRect();
    return p.x() >= g.left() && p.x() <= g.left() + g.width() && p.y() >= g.top() && p.y() <= g.top() + g.height();
}

int GraphPageInput::MarkerColumn(double x, const QRect& g) const {
    const LiveView& v = m_page.View();
    const double span = v.xMax - v.xMin;
    if (!(span != 0.0)) return g.left();
    return int((x - v.xMin) / span * g.width() + g.left());
}

bool GraphPageInput::Filter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (m_redispatching || (type != QEvent::KeyPress && !IsMouse(type))) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    GraphPageWindow* page = m_page.PageWindow();
    if (!target || !page || (target != page && !page->isAncestorOf(target))) return false;
    CGraph& graph = m_page.Graph();
    if (target != &graph && BelongsToPopup(target, &graph)) return false;

    if (type == QEvent::KeyPress) return OnKey(target, static_cast<QKeyEvent*>(event));
    auto* mouse = static_cast<QMouseEvent*>(event);
    // On the page: addressed to the page or to the graph (which takes none itself).
    const bool onPage = target == page || target == &graph;
    const QPoint p = target->mapTo(page, mouse->position().toPoint());
    if (type == QEvent::MouseMove) {
        OnMove(onPage, p);
    } else if (mouse->button() == Qt::LeftButton) {
        if (type == QEvent::MouseButtonPress)
            OnPress(target, onPage, p);
        else
            OnRelease(onPage, p);
    }
    // The graph takes no pointer input: passed on, the event would only go
    // up to the page and be seen here a second time. A control that lets an
    // event pass (a static text) hands it to the page, as a click beside it.
    return target == &graph;
}

// ---------------------------------------------------------------- keys

bool GraphPageInput::OnKey(QWidget* target, QKeyEvent* key) {
    GraphPageWindow* page = m_page.PageWindow();
    const int k = key->key();
    static constexpr int kEdits[4] = {kIdYMax, kIdYMin, kIdYYMax, kIdYYMin};
    for (int i = 0; i < 4; ++i)
        if (target == page->Control(kEdits[i])) ++m_axisEditKeyCounts[size_t(i)];

    // An ended run keeps its recording open until it is saved or dropped;
    // it no longer records, so the keys work again (F1 starts the next run).
    const bool recording = m_page.Hosts().IsRecording() && !m_page.Scan().IsRunEnded();
    // Function keys act on their first press only and never while a run
    // records, with one exception: a time-based run has no piston to halt
    // and nothing else stops it from the keyboard, so F1 stops it as STOP
    // does. A position-based run is never stopped by F1.
    if (!key->isAutoRepeat() && recording && k == Qt::Key_F1 && m_page.Hosts().IsTimeBasedRun()) {
        m_page.Widgets().OnStartStopScan();
        return true;
    }
    if (!key->isAutoRepeat() && !recording) {
        switch (k) {
        case Qt::Key_F1: m_page.Widgets().OnStartStopScan(); return true;
        case Qt::Key_F2: m_page.OnBnClickedZero(); return true;
        case Qt::Key_F3: m_page.Widgets().OnPauseResume(); return true;
        case Qt::Key_F4: m_page.Widgets().OnRefresh(); return true;
        case Qt::Key_F6: m_page.OnBnClickedGoToScanSetup(); break;
        default: break;
        }
    }
    if (k == Qt::Key_Left || k == Qt::Key_Right) {
        // Every repeat steps. The key then goes to the control it was for
        // (a focused edit moves its caret too), past this filter: a key the
        // control lets pass to the page is not a second step.
        if (DataMarkers* markers = m_page.MarkersIfAny()) markers->StepActiveDataMarker(k == Qt::Key_Left);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
        m_redispatching = true;
        QApplication::sendEvent(target, &copy);
        m_redispatching = false;
        return true;
    }
    if (k == Qt::Key_D && (key->modifiers() & Qt::ControlModifier) && !recording) {
        m_page.Debug().Open(page, m_page.Hosts().GetSession());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- mouse

void GraphPageInput::OnPress(QWidget* target, bool onPage, QPoint p) {
    (void)target;
    DataMarkers* markers = m_page.MarkersIfAny();
    CGraph& graph = m_page.Graph();
    const QRect g = GraphRect();
    const int gT = g.top(), gB = g.top() + g.height();
    // An open marker menu takes the next press only to close.
    if (markers && markers->MarkerMenu()) {
        markers->OnCloseMarkerMenu();
        return;
    }
    if (onPage) {
        // An armed AUTO-ALIGN or FOCUS takes the press for its box, also on
        // a trace the pointer rested on before the button was pressed.
        if (m_traceHover && !m_alignMode && !m_zoomMode) {
            BeginTraceDrag(p.x() - g.left(), p.y() - gT);
            return;
        }
        bool onHandle = false;
        if (markers && !markers->IsPlacingMarker()) {
            for (int i = 0; i < markers->Count(); ++i) {
                const DataMarker* m = markers->Marker(i);
                if (!m->moveMode) continue;
                const int px = MarkerColumn(m->x, g);
                onHandle = gT + m->handleY - 7 <= p.y() && p.y() <= gT + m->handleY + 8 && px - 7 <= p.x() &&
                           p.x() <= px + 8;
                break;
            }
            if (onHandle) markers->BeginHandleDrag();
        }
        if (!onHandle && markers) {
            if (!markers->IsPlacingMarker() && gT <= p.y() && p.y() <= gB) {
                if (const int near = markers->FindMarkerNearColumn(p.x() - g.left()); near >= 0) {
                    markers->SetSelectedMarker(near);
                    markers->ShowMarkerMenu(p.x(), p.y());
                }
            }
            if (InGraph(p)) {
                if (markers->IsPlacingMarker())
                    markers->FinishPlacing(p.x());
                else
                    markers->MoveActiveMarkerToPixel(p.x());
            }
        }
        if (markers)
            if (DataBundle* readout = markers->GetActiveMarkerBundle()) readout->Deselect();
        if (m_alignMode) {
            graph.BeginAlignRect(p.x() - g.left(), p.y() - gT);
            DeleteHint();
        } else if (m_zoomMode) {
            graph.BeginZoomRect(p.x() - g.left(), p.y() - gT);
            DeleteHint();
        }
    }
}

void GraphPageInput::OnMove(bool onPage, QPoint p) {
    DataMarkers* markers = m_page.MarkersIfAny();
    CGraph& graph = m_page.Graph();
    const QRect g = GraphRect();
    const bool handleDrag = markers && markers->IsDraggingHandle();
    if (handleDrag) markers->DragMarkerHandle(p.x(), p.y());
    if (!onPage) return;
    if (markers)
        if (DataBundle* readout = markers->GetActiveMarkerBundle()) readout->TrackDrag(p.x(), p.y());
    const int cx = p.x() - g.left(), cy = p.y() - g.top();
    if (m_alignMode) {
        graph.ExtendAlignRect(cx, cy);
        graph.RedrawAll();
    } else if (m_zoomMode) {
        graph.ExtendZoomRect(std::clamp(cx, 0, g.width()), std::clamp(cy, 0, g.height()));
        graph.RedrawAll();
    } else if (!handleDrag && m_panels && (m_panels->OverlayDataSet() || m_panels->HasCompareXOffsets())) {
        if (0 < cx && cx < g.width() && 0 < cy && cy < g.height()) {
            if (m_traceDragging) {
                TraceDragStep(cx, cy);
            } else {
                m_hoveredSeries = graph.HitTestSeries(cx, cy);
                if (m_hoveredSeries < 0) {
                    EndTraceHover();
                } else if (!m_traceHover) {
                    m_cursorBeforeHand = graph.cursor();
                    graph.setCursor(Qt::PointingHandCursor);
                    m_traceHover = true;
                }
            }
        } else {
            EndTraceHover();
        }
    }
}

void GraphPageInput::OnRelease(bool onPage, QPoint p) {
    CGraph& graph = m_page.Graph();
    DataMarkers* markers = m_page.MarkersIfAny();
    EndTraceHover();
    m_traceDragging = false;
    if (m_traceDragState && m_traceDragState->series >= 0)
        if (DataSet* set = DraggedDataSet(m_traceDragState->series))
            if (ExportFile* document = set->GetExportFile()) document->ResumeUpdates();
    m_hoveredSeries = -1;
    if (markers) markers->OnPageButtonUp();
    graph.RedrawAll();
    const QRect g = GraphRect();
    if (onPage) {
        if (m_alignMode)
            FinishAutoAlign(p.x() - g.left(), p.y() - g.top());
        else if (m_zoomMode)
            FinishZoom(p.x() - g.left(), p.y() - g.top());
    }
    // A readout box let go over the page takes the nearest free column.
    if (!markers || !onPage) return;
    DataBundle* selected = nullptr;
    for (int i = 0; i < markers->Count() && !selected; ++i)
        if (markers->Marker(i)->readout->IsSelected()) selected = markers->Marker(i)->readout.get();
    if (!selected) return;
    const int column = markers->FindReadoutColumn(p.x());
    for (int i = 0; i < markers->Count(); ++i)
        if (markers->Marker(i)->readout->Column() == column) return;
    selected->ChooseColumn(column);
    for (int i = 0; i < markers->Count(); ++i) markers->Marker(i)->readout->Deselect();
    if (QWidget* page = m_page.PageWindow()) page->setFocus();
}

// ---------------------------------------------------------------- trace dragging

DataSet* GraphPageInput::DraggedDataSet(int series) const {
    if (series < 0) return nullptr;
    if (m_page.IsCompareMode()) return series < kCompareSets ? m_page.Run().DataFile(1 + series) : nullptr;
    DataSet* overlay = m_panels ? m_panels->OverlayDataSet() : nullptr;
    if (!overlay) return nullptr;
    return series == 0 ? m_page.Run().DataFile(0) : overlay;
}

void GraphPageInput::EndTraceHover() {
    m_traceHover = false;
    if (m_cursorBeforeHand) {
        m_page.Graph().setCursor(*m_cursorBeforeHand);
        m_cursorBeforeHand.reset();
    }
}

void GraphPageInput::BeginTraceDrag(int cx, int cy) {
    if (m_traceDragging) return;
    if (!m_traceDragState) m_traceDragState = std::make_unique<TraceDragState>();
    TraceDragState& d = *m_traceDragState;
    d.series = m_hoveredSeries;
    DataSet* set = DraggedDataSet(d.series);
    if (!set) {
        m_traceDragState.reset();
        return;
    }
    if (ExportFile* document = set->GetExportFile()) document->SuspendUpdates();
    const LiveView& v = m_page.View();
    const int W = m_page.Graph().width(), H = m_page.Graph().height();
    d.unitsPerPixel = H > 0 ? (v.yMax - v.yMin) / H : 0.0;
    if (IsPositionAxis(m_page.Axis().XAxisType())) {
        const int n = set->CountSamplesBetween(v.xMin, v.xMax);
        d.pixelsPerSample = n > 0 ? double(W) / n : W * 0.5;
    } else {
        const int span = int(v.xMax - v.xMin);
        d.pixelsPerSample = span > 0 ? double(W) / span : W * 0.5;
    }
    d.startYOffset = set->GetYOffset();
    d.startXOffset = int(set->GetXOffset());
    d.pressPoint = QPoint(cx, cy);
    m_traceDragging = true;
}

void GraphPageInput::TraceDragStep(int cx, int cy) {
    if (!m_traceDragState) return;
    const TraceDragState& d = *m_traceDragState;
    const int newX = d.pixelsPerSample > 0 ? int((cx - d.pressPoint.x()) / d.pixelsPerSample + d.startXOffset + 0.5)
                                           : d.startXOffset;
    const double newY = d.startYOffset - (cy - d.pressPoint.y()) * d.unitsPerPixel;
    DataSet* set = DraggedDataSet(d.series);
    if (!set) return;
    set->SetYOffset(newY);
    if (m_panels && m_panels->HasCompareXOffsets())
        m_panels->SetCompareXOffset(d.series, newX, 0.0);
    else if (m_panels && m_panels->HasOverlayXOffsets() && d.series == 3)
        m_panels->SetOverlayXOffset(0, newX, 0.0);
    if (m_panels) {
        const bool overlay = !m_page.IsCompareMode() && m_panels->OverlayDataSet();
        m_panels->ShowYOffset(overlay ? (d.series != 0 ? 1 : 0) : d.series, newY);
    }
    m_page.Display().RedrawGraph();
    m_page.Graph().RedrawAll();
    if (QWidget* page = m_page.PageWindow()) page->repaint();
}

// ---------------------------------------------------------------- zoom

void GraphPageInput::FinishZoom(int cx, int cy) {
    CGraph& graph = m_page.Graph();
    m_zoomMode = false;
    int sx = cx, sy = cy;
    graph.GetZoomRectStart(sx, sy);
    graph.ClearZoomRect();
    const QRect g = GraphRect();
    const double gW = g.width(), gH = g.height();
    if (gW <= 0 || gH <= 0) return;
    // Let go beyond the graph: the box as drawn, held to its edges.
    cx = std::clamp(cx, 0, g.width());
    cy = std::clamp(cy, 0, g.height());
    LiveView& v = m_page.View();
    auto x = [&](int c) { return v.xMin + c * (v.xMax - v.xMin) / gW; };
    auto y = [&](double lo, double hi, int r) { return lo + (hi - lo) * (gH - r) / gH; };
    auto ordered = [](double a, double b) { return std::pair{std::min(a, b), std::max(a, b)}; };
    auto [x1, x2] = ordered(x(sx), x(cx));
    auto [y1, y2] = ordered(y(v.yMin, v.yMax, sy), y(v.yMin, v.yMax, cy));
    auto [yy1, yy2] = ordered(y(v.yyMin, v.yyMax, sy), y(v.yyMin, v.yyMax, cy));
    if (!IsPositionAxis(m_page.Axis().XAxisType())) {
        x1 = int(x1 + 0.5);
        x2 = int(x2 + 0.5);
    }
    // A box without width or height keeps that axis: an empty range would
    // leave nothing to convert pixels with.
    if (!(x1 < x2)) std::tie(x1, x2) = std::pair{v.xMin, v.xMax};
    if (!(y1 < y2)) std::tie(y1, y2) = std::pair{v.yMin, v.yMax};
    if (!(yy1 < yy2)) std::tie(yy1, yy2) = std::pair{v.yyMin, v.yyMax};
    v.yAutoScale = v.yyAutoScale = false;
    v.zoomSaved = true;
    v.xMin = x1;
    v.xMax = x2;
    v.yMin = y1;
    v.yMax = y2;
    v.yyMin = yy1;
    v.yyMax = yy2;
    GraphPageWindow* page = m_page.PageWindow();
    for (int id : {kIdYAutoScale, kIdYYAutoScale})
        if (auto* box = page->ControlAs<QCheckBox>(id)) box->setChecked(false);
    ShowZoomedYRanges();
    ShowPausedXRange();
    m_page.Display().RefreshAxesAndScale();
    page->update();
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->MoveActiveMarkerToPixel((g.left() + g.right() + 1) / 2);
}

// The range edits name the ranges drawn: a zoom or its RESET with the
// auto scale off writes no edit otherwise.
void GraphPageInput::ShowZoomedYRanges() {
    GraphPageAxes* axes = m_page.AxesIfAny();
    if (!axes) return;
    const LiveView& v = m_page.View();
    axes->ShowYRangeEdits(v.yMin, v.yMax);
    axes->ShowYYRangeEdits(v.yyMin, v.yyMax);
}

void GraphPageInput::ShowPausedXRange() {
    if (!m_page.IsPaused()) return;
    // The paused display's X edits show the new window; written by the
    // program, they change nothing themselves.
    const LiveView& v = m_page.View();
    GraphPageWindow* page = m_page.PageWindow();
    m_page.Axis().IgnoreWindowEdits();
    for (auto [id, value] : {std::pair{kIdXMin, v.xMin}, std::pair{kIdXMax, v.xMax}})
        if (auto* edit = page->ControlAs<QLineEdit>(id)) {
            const QSignalBlocker quiet(edit);
            edit->setText(QString::fromStdString(platform::CFormat("%d", int(value))));
        }
    m_page.Axis().ShowWindowSizeCount(v.xMax - v.xMin);
}

void GraphPageInput::OnBnClickedFocus() {
    Log("FOCUS button clicked on GRAPH page.\n");
    ShowHint(kFocusHint);
    GraphPageWindow* page = m_page.PageWindow();
    QWidget* reset = page->Control(kIdResetButton);
    if (reset && !reset->isEnabled()) {
        // The first FOCUS keeps the view; RESET goes back to it after any number of zooms.
        SavedView saved{m_page.View(), {}};
        for (int t = 0; t < int(saved.traces.size()); ++t) saved.traces[size_t(t)] = m_page.Prefs().ShowTrace(t);
        m_zoomSaved = saved;
        reset->setEnabled(true);
    }
    page->update();
    m_zoomMode = true;
}

void GraphPageInput::OnBnClickedResetZoom() {
    Log("Top RESET button clicked on GRAPH page.\n");
    GraphPageWindow* page = m_page.PageWindow();
    LiveView& v = m_page.View();
    if (m_zoomSaved) {
        // The ranges and auto-scale switches FOCUS saved, nothing else: a
        // log scale or event marks changed since then stay as they are.
        const LiveView& saved = m_zoomSaved->view;
        v.xMin = saved.xMin;
        v.xMax = saved.xMax;
        v.yMin = saved.yMin;
        v.yMax = saved.yMax;
        v.yyMin = saved.yyMin;
        v.yyMax = saved.yyMax;
        v.xAutoScale = saved.xAutoScale;
        v.yAutoScale = saved.yAutoScale;
        v.yyAutoScale = saved.yyAutoScale;
        for (int t = 0; t < int(m_zoomSaved->traces.size()); ++t)
            m_page.Prefs().SetShowTrace(t, m_zoomSaved->traces[size_t(t)]);
        if (auto* box = page->ControlAs<QCheckBox>(kIdYAutoScale)) box->setChecked(v.yAutoScale);
        if (auto* box = page->ControlAs<QCheckBox>(kIdYYAutoScale)) box->setChecked(v.yyAutoScale);
        ShowZoomedYRanges();
    }
    v.zoomSaved = false;
    if (QWidget* reset = page->Control(kIdResetButton)) reset->setEnabled(false);
    m_zoomSaved.reset();
    ShowPausedXRange();
    m_page.Display().RefreshAxesAndScale();
    m_page.Display().RedrawGraph();
    if (QWidget* box = page->Control(kIdYAutoScale)) box->setFocus();
}

// ---------------------------------------------------------------- auto-align

void GraphPageInput::OnBnClickedAutoAlign() {
    Log("AUTO_ALIGN button clicked on GRAPH page.\n");
    if (!m_alignHintShown) {
        m_alignHintShown = true;
        // An empty text: the hint's own standing text.
        if (!m_hint) ShowHint(std::string());
    }
    PlaceHint();
    EndTraceHover();
    m_alignMode = true;
}

void GraphPageInput::OnBnClickedResetAlignment() {
    Log("RESET ALIGNMENT button clicked on GRAPH page.\n");
    if (m_panels) m_panels->ResetAllOffsets();
}

void GraphPageInput::FinishAutoAlign(int cx, int cy) {
    (void)cy;
    CGraph& graph = m_page.Graph();
    m_alignMode = false;
    int sx = cx, sy = cy;
    // A release without a bracket begun on the graph brackets nothing.
    const bool begun = graph.GetAlignRectStart(sx, sy);
    const int left = std::min(sx, cx), right = std::max(sx, cx);
    graph.ClearAlignRect();
    if (!begun) return;
    const double gW = GraphRect().width();
    if (gW <= 0) return;
    const LiveView& v = m_page.View();
    const double x1 = v.xMin + left * (v.xMax - v.xMin) / gW;
    const double x2 = v.xMin + right * (v.xMax - v.xMin) / gW;
    const bool timeAxis = !IsPositionAxis(m_page.Axis().XAxisType());
    const bool absA = m_page.Prefs().ShowTrace(kTraceAbsA), absB = m_page.Prefs().ShowTrace(kTraceAbsB);
    auto peak = [&](const DataSet& set, double& position) {
        position = 0.0;
        return set.FindPeakInRange(x1, x2, position, timeAxis, absA, absB);
    };
    auto shown = [&] {
        m_page.Hosts().RefillDisplayRings();
        m_page.Display().RedrawGraph();
        if (QWidget* page = m_page.PageWindow()) page->repaint();
    };
    int ref = 0;
    double refPos = 0.0;
    // One data set's bracketed peak onto the reference's (peak index ref at
    // position refPos, X offset baseOffset): by samples on the time axis, by
    // its X shift on the position axis; the panel row shows the offset.
    // Returns the set's peak index.
    auto align = [&](DataSet& set, double baseOffset, const std::function<bool(int, double)>& showOnPanel) {
        double pos = 0.0;
        const int at = peak(set, pos);
        const int offset = timeAxis ? int(baseOffset + ref - at) : int(set.CountSamplesInSpan(refPos - pos, pos));
        if (!showOnPanel(offset, pos) && timeAxis) set.ApplyXOffset(offset, false, pos);  // no panel to apply it
        if (!timeAxis) set.SetXShift(refPos - pos);
        shown();
        return at;
    };
    if (m_page.IsCompareMode()) {
        DataSet* reference = m_page.Run().DataFile(1);
        if (reference) ref = peak(*reference, refPos);
        for (int i = 1; i < kCompareSets; ++i) {
            DataSet* set = m_page.Run().DataFile(1 + i);
            if (!set) continue;
            align(*set, reference ? reference->GetXOffset() : 0.0, [&](int offset, double pos) {
                if (!m_panels || !m_panels->HasCompareXOffsets()) return false;
                m_panels->SetCompareXOffset(i, offset, pos);
                return true;
            });
        }
        ShowPeakInCursorEdit(ref, reference);
    } else {
        // The live run, read under its lock (bounded) while the readers extend
        // it; an opened file is what the page shows instead, whatever run the
        // list still holds.
        const DataSet* opened = m_page.Run().DataFile(0);
        bool fromRun = false;
        m_page.Intake().RunList().ReadLocked([&](const RunSampleList& list) {
            if (list.Count() == 0 || opened) return;
            fromRun = true;
            ref = int(list.Count());
            refPos = list.At(0)[kSlotPosition];
            // From the first sample at or past x1 (a candidate even beyond
            // x2), the highest Abs A up to x2.
            bool started = false;
            double best = 0.0;
            for (size_t k = 0; k < list.Count(); ++k) {
                const SampleRecord& s = list.At(k);
                const double x = timeAxis ? double(k) : s[kSlotPosition];
                if (started && x > x2) break;
                if (started ? !(s[kSlotOdA] > best) : x < x1) continue;
                started = true;
                best = s[kSlotOdA];
                ref = int(k);
                refPos = s[kSlotPosition];
            }
        });
        if (!fromRun && opened) ref = peak(*opened, refPos);
        DataSet* overlay = m_panels ? m_panels->OverlayDataSet() : nullptr;
        if (overlay) {
            const int ovPeak = align(*overlay, 0.0, [&](int offset, double pos) {
                if (!m_panels->HasOverlayXOffsets()) return false;
                m_panels->SetOverlayXOffset(0, offset, pos);
                return true;
            });
            ShowPeakInCursorEdit(ovPeak, overlay);
        }
    }
    if (QWidget* page = m_page.PageWindow()) page->update();
}

void GraphPageInput::ShowPeakInCursorEdit(int index, const DataSet* set) {
    if (!set) return;
    auto* edit = m_page.PageWindow()->ControlAs<QLineEdit>(kIdCursorEdit);
    if (!edit) return;
    // Written as the user would type it: the main marker goes there.
    const std::string text = IsPositionAxis(m_page.Axis().XAxisType())
                                 ? platform::CFormat("%.2f", set->GetPositionAt(index) + set->GetXShift())
                                 : platform::CFormat("%.0f", set->SampleXOf(index));
    edit->setText(QString::fromStdString(text));
}

// ---------------------------------------------------------------- hint

void GraphPageInput::ShowHint(const std::string& text) {
    DeleteHint();
    CGraph& graph = m_page.Graph();
    auto* hint = new CAutoAlignMsg(text, &graph);
    const int width = std::max(160, std::min(graph.width() / 3, 420));
    hint->setFixedWidth(width);
    hint->show();  // takes its text
    // Tall enough for every wrapped line of the text at this width.
    hint->ensurePolished();
    if (QLayout* layout = hint->layout()) layout->activate();
    const int height = hint->heightForWidth(width);
    hint->setFixedHeight(height > 0 ? height : hint->sizeHint().height());
    m_hint = hint;
    PlaceHint();
}

void GraphPageInput::PlaceHint() {
    if (!m_hint) return;
    // In the graph's top-right corner, over the traces.
    m_hint->move(m_page.Graph().width() - m_hint->width() - 1, 1);
    m_hint->show();
    m_hint->raise();
}

void GraphPageInput::DeleteHint() {
    if (m_hint) delete m_hint.data();
}
