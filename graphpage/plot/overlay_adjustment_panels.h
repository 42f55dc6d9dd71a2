#pragma once
// The adjustment panels beside an overlay on the GRAPH page: the overlay's
// X-offset panel (row 0, with buttons, no Value column) and, when a data
// file is opened, the Y-offset, X-scale and Y-scale panels over the opened
// file (row 0) and the overlay (row 1). They open after the overlay and
// close with it; they stand in one column between the graph and the page's
// button column, and the graph gives up width for them where the page has
// no room, so that they cover no control. GUI thread only.
#include <QRect>

#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/page_adjustment_panels.h"

class DataSet;
class LiveDisplayHost;
class GraphPageAxes;
class PlotMarkers;

class OverlayAdjustmentPanels {
public:
    // Built right after the overlay and gone before it. markers and
    // pageGraph: as PageAdjustmentPanels takes them.
    OverlayAdjustmentPanels(const PlotParts& parts, GraphPageAxes& axes, PlotMarkers& markers,
                            const LiveDisplayHost& pageGraph, const GraphPageOverlay& overlay)
        : m_parts(parts), m_axes(axes), m_markers(markers), m_pageGraph(pageGraph), m_overlay(overlay) {}
    OverlayAdjustmentPanels(const OverlayAdjustmentPanels&) = delete;
    OverlayAdjustmentPanels& operator=(const OverlayAdjustmentPanels&) = delete;

    // What the overlay calls (GraphPageOverlay::SetAdjustmentPanels).
    GraphPageOverlay::AdjustmentPanels Seam();

    // Built anew over the overlay shown now (a replaced overlay's panels
    // would point at its deleted data set).
    void Open(bool withOpenedFile);
    void Close();
    // A row of the CURRENT/OVERLAY panel changed its trace: the Y-scale
    // title, and the Y panels only while an absorbance trace is shown.
    void TracesChanged();
    // The column beside the graph; relayout: the tick labels and markers
    // follow a narrowed graph (the page's resize does that itself).
    void Place(bool relayout);

    const PageAdjustmentPanels& Panels() const { return m_panels; }
    PageAdjustmentPanels& Panels() { return m_panels; }
    // The overlay's data set when it was read (null otherwise).
    DataSet* OverlaySet() const;

private:
    const PlotParts m_parts;
    GraphPageAxes& m_axes;
    PlotMarkers& m_markers;
    const LiveDisplayHost& m_pageGraph;
    const GraphPageOverlay& m_overlay;
    PageAdjustmentPanels m_panels{m_parts, m_markers, m_pageGraph};
    // The graph's place before it gave up width to the column.
    bool m_graphNarrowed = false;
    QRect m_graphBefore;
};
