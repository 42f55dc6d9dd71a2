#pragma once
// The GRAPH page's keyboard shortcuts and all pointer work on its graph, in
// one filter that sees every key and mouse event addressed to the page or
// one of its controls before the control gets it: F1-F4 and F6, the arrow
// keys stepping the main marker, Ctrl+D, and the left button on the graph
// as marker actions, the FOCUS zoom box, the AUTO-ALIGN peak bracket and the
// dragging of whole traces of compared or overlaid data sets. Also the
// buttons that arm or undo those modes: AUTO-ALIGN, RESET ALIGNMENT, FOCUS
// and the top RESET.
//
// The plot control takes no pointer input of its own: every gesture on it
// comes here. Events addressed to the readout boxes or the hints on the
// graph are theirs. GUI thread only.
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graphpage/plot/alignment_panels.h"
#include "graphpage/plot/live_display_host.h"

class CTarvolinDlg;
class DataSet;
class QKeyEvent;
class CAutoAlignMsg;
class QMouseEvent;
class QWidget;

class GraphPageInput {
public:
    static constexpr const char* kFocusHint =
        "Drag the cursor from top left to bottom right on the graph to zoom in on that region of the graph. Press "
        "the RESET button to zoom back out.";

    // The trace being dragged.
    struct TraceDragState {
        int series = -1;
        QPoint pressPoint;          // graph client point of the press
        double pixelsPerSample = 0;  // across the visible X window
        double unitsPerPixel = 0;    // Y units per graph pixel
        int startXOffset = 0;        // samples
        double startYOffset = 0;
    };

    explicit GraphPageInput(CTarvolinDlg& page);
    ~GraphPageInput();
    GraphPageInput(const GraphPageInput&) = delete;
    GraphPageInput& operator=(const GraphPageInput&) = delete;

    // The filter: true when the event was consumed (it goes no further).
    bool Filter(QObject* watched, QEvent* event);

    // The adjustment panels the alignment and the trace drags write to: the
    // page's compare view's by default; null for none.
    void SetPanels(AlignmentPanels* panels) { m_panels = panels; }

    // ---- buttons
    void OnBnClickedAutoAlign();
    void OnBnClickedResetAlignment();
    void OnBnClickedFocus();
    void OnBnClickedResetZoom();

    // ---- gestures let go (graph client points)
    void FinishZoom(int cx, int cy);
    void FinishAutoAlign(int cx, int cy);
    void BeginTraceDrag(int cx, int cy);
    void EndTraceHover();
    void ShowPeakInCursorEdit(int index, const DataSet* set);

    // ---- state
    bool IsAlignArmed() const { return m_alignMode; }
    bool IsZoomArmed() const { return m_zoomMode; }
    bool IsZoomSaved() const { return m_zoomSaved.has_value(); }
    bool IsTraceHover() const { return m_traceHover; }
    bool IsTraceDragging() const { return m_traceDragging; }
    int HoveredSeries() const { return m_hoveredSeries; }
    // Key-downs addressed to the Y / YY range edits (1114, 1116, 1118, 1122).
    int AxisEditKeyCount(int i) const { return i >= 0 && i < 4 ? m_axisEditKeyCounts[size_t(i)] : 0; }
    // The dragged data set of a graph series (null: none).
    DataSet* DraggedDataSet(int series) const;

private:
    struct SavedView {
        LiveView view;
        std::array<bool, kTraceCount> traces{};
    };

    bool OnKey(QWidget* target, QKeyEvent* key);
    void OnPress(QWidget* target, bool onPage, QPoint p);
    void OnMove(bool onPage, QPoint p);
    void OnRelease(bool onPage, QPoint p);
    void TraceDragStep(int cx, int cy);
    // While paused: the X minimum / maximum edits and the window width.
    void ShowZoomedYRanges();
    void ShowPausedXRange();
    // The graph's rectangle in page client coordinates, taken anew for each event.
    QRect GraphRect() const;
    bool InGraph(QPoint p) const;
    int MarkerColumn(double x, const QRect& g) const;
    // The hint window in the graph's top-right corner (empty text: its standing text).
    void ShowHint(const std::string& text);
    void PlaceHint();
    void DeleteHint();
    void Log(const char* text);

    CTarvolinDlg& m_page;
    std::unique_ptr<AlignmentPanels> m_comparePanels;
    AlignmentPanels* m_panels = nullptr;
    bool m_alignMode = false;
    bool m_alignHintShown = false;
    bool m_zoomMode = false;
    std::optional<SavedView> m_zoomSaved;
    QPointer<CAutoAlignMsg> m_hint;
    std::unique_ptr<TraceDragState> m_traceDragState;
    int m_hoveredSeries = -1;
    bool m_traceHover = false;
    bool m_traceDragging = false;
    std::optional<QCursor> m_cursorBeforeHand;
    std::array<int, 4> m_axisEditKeyCounts{};
    bool m_redispatching = false;  // an arrow key on its way to its control
};
