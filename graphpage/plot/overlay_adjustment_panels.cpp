#include "graphpage/plot/overlay_adjustment_panels.h"

#include <algorithm>

#include "data/data_set.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/graph.h"
#include "graphpage/plot/live_display_host.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "shell/detection_modes.h"

namespace {

// The page's button column starts at the "Overlay Graph" button's left edge.
// Between the column and its neighbours.
constexpr int kMargin = 6;
// The graph keeps at least this share of its width.
constexpr double kMinGraphShare = 0.5;

}  // namespace

GraphPageOverlay::AdjustmentPanels OverlayAdjustmentPanels::Seam() {
    return {[this](bool withOpenedFile) { Open(withOpenedFile); }, [this] { Close(); }, [this] { TracesChanged(); }};
}

DataSet* OverlayAdjustmentPanels::OverlaySet() const {
    OverlayDataSet* data = m_overlay.Data();
    // A file that could not be read has nothing to shift or scale.
    return data && data->IsRead() ? data->GetDataSet() : nullptr;
}

void OverlayAdjustmentPanels::Open(bool withOpenedFile) {
    m_panels.Delete();
    DataSet* overlay = OverlaySet();
    const PageAdjustmentPanels::DataSets xSets{overlay, nullptr, nullptr, nullptr};
    DataSet* file = withOpenedFile ? m_parts.run.DataFile(0) : nullptr;
    const PageAdjustmentPanels::DataSets axisSets{file, overlay, nullptr, nullptr};
    m_panels.Build(xSets, true, file ? &axisSets : nullptr);
    Place(true);
}

void OverlayAdjustmentPanels::Close() {
    const bool relayout = m_graphNarrowed;
    m_panels.Delete();
    if (!relayout) return;
    m_graphNarrowed = false;
    // The graph back to its width, the page laid out again at its size.
    GraphPageWindow* window = &m_parts.window;
    m_parts.graph.setGeometry(m_graphBefore);
    m_parts.graph.SetLaidOutSize({});
    window->LayOutAgain();
    m_axes.RebuildTickLabels();
    m_markers.OnPageResized();
    m_parts.display.RedrawGraph();
    window->update();
}

void OverlayAdjustmentPanels::TracesChanged() {
    if (CYAxisOffsetsDlg* yOffsets = m_panels.YOffsets()) yOffsets->SetTitle(true, false);
    CAxisScaleDlg* yScale = m_panels.YScale();
    if (!yScale) return;
    const LiveDisplayHost& hosts = m_pageGraph;
    yScale->SetTitle(hosts.IsAbsAOnYYAxis());
    // Without an absorbance trace the Y panels have nothing to move.
    const DetectionMode mode = hosts.GetDetectionMode();
    const PrefsStore& prefs = m_parts.prefs;
    const bool absorbance =
        prefs.ShowTrace(kTraceAbsA) || (prefs.ShowTrace(kTraceAbsB) && ModeHasTwoUvChannels(mode));
    for (AdjustmentPanel* panel : {static_cast<AdjustmentPanel*>(m_panels.YOffsets()),
                                   static_cast<AdjustmentPanel*>(yScale)})
        if (panel) panel->setVisible(absorbance);
    Place(true);
}

void OverlayAdjustmentPanels::Place(bool relayout) {
    if (!m_panels.Any()) return;
    GraphPageWindow* window = &m_parts.window;
    CGraph& graph = m_parts.graph;
    const QWidget* buttons = window->Control(kIdOverlayGraph);
    const int width = m_panels.FitColumn();
    int right = (buttons ? buttons->geometry().left() : window->width()) - kMargin;
    // The YY axis's captions, edits and spinners stay free right of the column.
    // Those beside the column are kept free also while hidden: a trace switched
    // on later (the overlay's own fluorescence) shows them without a new layout.
    const QRect g = graph.geometry();
    for (int id : {kIdYYMaxCaption, kIdYYMax, kIdYYMaxSpin, kIdYYMinCaption, kIdYYMin, kIdYYMinSpin, kIdYYAutoScale})
        if (const QWidget* w = window->Control(id);
            w && (w->isVisible() || w->geometry().top() < g.top() + m_panels.ColumnHeight()))
            right = std::min(right, w->geometry().left() - kMargin);
    // Right of the plot its tick labels, then the column.
    const int room = right - width - kMargin - m_axes.RightTickRoom();
    if (g.left() + g.width() > room) {
        if (!m_graphNarrowed || !relayout) m_graphBefore = g;
        m_graphNarrowed = true;
        const int narrowed = std::max(int(g.width() * kMinGraphShare), room - g.left());
        graph.setGeometry(g.left(), g.top(), narrowed, g.height());
        graph.SetLaidOutSize(m_graphBefore.size());
        if (relayout) {
            m_axes.RebuildTickLabels();
            m_markers.OnPageResized();
            m_parts.display.RedrawGraph();
        }
    }
    m_panels.PlaceColumn(right, g.top());
    window->update();
}
