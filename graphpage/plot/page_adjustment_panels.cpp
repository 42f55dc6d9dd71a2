/*
 * Creates, stacks and deletes up to four adjustment panels on the graph page and answers what they
 * ask of that page. Build makes the panels that are missing and shows them; the column methods
 * then fit, measure and place them, all in the order Column gives and passing over missing or
 * hidden ones. The panels hold this object as their host, so the destructor deletes them before it
 * goes.
 */
#include "graphpage/plot/page_adjustment_panels.h"

#include <algorithm>

#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/graph.h"
#include "graphpage/plot/live_display_host.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "shell/detection_modes.h"

namespace {

// Between two panels of the column.
constexpr int kPanelGap = 4;

}  // namespace

PageAdjustmentPanels::~PageAdjustmentPanels() { Delete(); }

// Without axisSets only the X offsets panel is built and shown. A panel that already exists is
// shown again as it is; sets passed on a later call are not handed to it.
void PageAdjustmentPanels::Build(const DataSets& xOffsetSets, bool overlayPanel, const DataSets* axisSets) {
    QWidget* window = &m_parts.window;
    if (!m_xOffsets) m_xOffsets = new CCompareFileOffsetsDlg(xOffsetSets, overlayPanel, *this, window);
    m_xOffsets->ShowPanel();
    if (!axisSets) return;
    if (!m_yOffsets) m_yOffsets = new CYAxisOffsetsDlg(*axisSets, *this, window);
    if (!m_xScale) m_xScale = new CAxisScaleDlg(*axisSets, kAxisScaleX, *this, window);
    if (!m_yScale) m_yScale = new CAxisScaleDlg(*axisSets, kAxisScaleY, *this, window);
    m_yOffsets->ShowPanel();
    m_xScale->ShowPanel();
    m_yScale->ShowPanel();
}

void PageAdjustmentPanels::Delete() {
    // Each goes at once: no repeat of a held button outlives its panel.
    delete m_xOffsets.data();
    delete m_yOffsets.data();
    delete m_xScale.data();
    delete m_yScale.data();
}

std::array<AdjustmentPanel*, 4> PageAdjustmentPanels::Column() const {
    return {m_xOffsets.data(), m_yOffsets.data(), m_xScale.data(), m_yScale.data()};
}

int PageAdjustmentPanels::FitColumn() const {
    int width = 0;
    for (AdjustmentPanel* panel : Column()) {
        if (!panel) continue;
        // Hidden panels are fitted too, but do not count towards the width.
        panel->FitToFont();
        if (!panel->isHidden()) width = std::max(width, panel->width());
    }
    return width;
}

void PageAdjustmentPanels::PlaceColumn(int right, int top) const {
    int width = 0;
    for (AdjustmentPanel* panel : Column())
        if (panel && !panel->isHidden()) width = std::max(width, panel->width());
    // One width for the column: the panels' edges line up.
    for (AdjustmentPanel* panel : Column()) {
        if (!panel || panel->isHidden()) continue;
        // With right 800 and width 200 the column starts at 600; if it is wider than the room, it
        // starts at 0 and runs past right.
        panel->setGeometry(std::max(0, right - width), top, width, panel->height());
        panel->raise();
        top += panel->height() + kPanelGap;
    }
}

int PageAdjustmentPanels::ColumnHeight() const {
    int height = 0;
    for (AdjustmentPanel* panel : Column())
        if (panel && !panel->isHidden()) height += (height > 0 ? kPanelGap : 0) + panel->height();
    return height;
}

// ---------------------------------------------------------------- what the panels ask

QWidget* PageAdjustmentPanels::PanelPage() { return &m_parts.window; }

QFont PageAdjustmentPanels::PanelFont() const {
    // As the page's buttons have it (the window sizes rescale each control).
    const QWidget* model = m_parts.window.Control(kIdGraphOptions);
    return model ? model->font() : m_parts.window.font();
}

void PageAdjustmentPanels::RefillDisplayRings() { m_markers.RefillDisplayRings(); }

void PageAdjustmentPanels::RedrawPage() {
    m_parts.display.RedrawGraph();
    m_parts.graph.RedrawAll();
    m_parts.window.update();
}

bool PageAdjustmentPanels::ScaleTitleIsYY() const {
    // The page's detection mode: under an overlay, the CURRENT/OVERLAY panel's.
    const LiveDisplayHost& hosts = m_pageGraph;
    auto on = [&](int t) { return m_parts.prefs.ShowTrace(t); };
    // The ratio counts only in dual UV with both absorbance traces off. The last three tests rely
    // on the host's answer alone, without a look at the switches.
    return (on(kTraceAbsA) && hosts.IsAbsAOnYYAxis()) || (on(kTraceAbsB) && hosts.IsAbsBOnYYAxis()) ||
           (on(kTraceSampleB) && hosts.IsFluorOnYYAxis()) ||
           (!on(kTraceAbsA) && !on(kTraceAbsB) && on(kTraceRatio) &&
            IsMode(hosts.GetDetectionMode(), DetectionMode::kDualUv)) ||
           hosts.IsSourceAOnYYAxis() || hosts.IsSourceBOnYYAxis() || hosts.IsSampleBOnYYAxis();
}

double PageAdjustmentPanels::YOffsetMinStep() const {
    const LiveView& v = m_parts.view;
    const double span = v.yMax - v.yMin;
    // One hundredth of the visible Y span, so 0 to 2 gives 0.02. An empty or reversed range falls
    // back to 0.001, which keeps the step above zero.
    return span > 0.0 ? span / 100.0 : 0.001;
}

void PageAdjustmentPanels::StepActiveDataMarker(bool left) { m_markers.StepActiveDataMarker(left); }
