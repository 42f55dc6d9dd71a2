#pragma once
// The four adjustment panels a page shows beside its graph (X offset, Y
// offset, X gain, Y gain), built in one place for both users: the compare
// window (all four over the compared data sets) and the overlay of the GRAPH
// page (X offset over the overlay; with an opened file the other three over
// the file and the overlay). The panels are children of the page window and
// never own their data sets: whoever replaces or deletes a data set deletes
// the panels first. GUI thread only.
#include <QPointer>
#include <array>

#include "graph/adjustment_panel_host.h"
#include "graph/axis_scale_dlg.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/y_axis_offsets_dlg.h"
#include "graphpage/plot/plot_parts.h"

class DataSet;
class LiveDisplayHost;
class PlotMarkers;

class PageAdjustmentPanels : public AdjustmentPanelHost {
public:
    using DataSets = std::array<DataSet*, 4>;

    // markers: the page's data markers, which the panels' keys step and
    // whose readouts follow the panels; pageGraph: the page's answers about
    // its traces and axes (which sit on the YY axis).
    PageAdjustmentPanels(const PlotParts& parts, PlotMarkers& markers, const LiveDisplayHost& pageGraph)
        : m_parts(parts), m_markers(markers), m_pageGraph(pageGraph) {}
    ~PageAdjustmentPanels() override;
    PageAdjustmentPanels(const PageAdjustmentPanels&) = delete;
    PageAdjustmentPanels& operator=(const PageAdjustmentPanels&) = delete;

    // Builds the panels that are missing and shows them: the X-offset panel
    // over xOffsetSets (overlayPanel: row 0 has buttons, no Value column);
    // with axisSets also the Y-offset, X-scale and Y-scale panels over those.
    void Build(const DataSets& xOffsetSets, bool overlayPanel, const DataSets* axisSets);
    void Delete();
    bool Any() const { return m_xOffsets || m_yOffsets || m_xScale || m_yScale; }

    CCompareFileOffsetsDlg* XOffsets() const { return m_xOffsets.data(); }
    CYAxisOffsetsDlg* YOffsets() const { return m_yOffsets.data(); }
    CAxisScaleDlg* XScale() const { return m_xScale.data(); }
    CAxisScaleDlg* YScale() const { return m_yScale.data(); }
    // Top down: X offset, Y offset, X scale, Y scale (those that exist).
    std::array<AdjustmentPanel*, 4> Column() const;

    // Fits every panel to the page's font; the width of the widest shown one.
    int FitColumn() const;
    // The shown panels one under the other from `top`, as wide as the widest,
    // ending at `right` (call FitColumn first).
    void PlaceColumn(int right, int top) const;
    // The height PlaceColumn gives the shown panels, with their gaps.
    int ColumnHeight() const;

    // ---- AdjustmentPanelHost
    QWidget* PanelPage() override;
    QFont PanelFont() const override;
    void RefillDisplayRings() override;
    void RedrawPage() override;
    bool ScaleTitleIsYY() const override;
    double YOffsetMinStep() const override;
    void StepActiveDataMarker(bool left) override;

private:
    const PlotParts m_parts;
    PlotMarkers& m_markers;
    const LiveDisplayHost& m_pageGraph;
    QPointer<CCompareFileOffsetsDlg> m_xOffsets;
    QPointer<CYAxisOffsetsDlg> m_yOffsets;
    QPointer<CAxisScaleDlg> m_xScale;
    QPointer<CAxisScaleDlg> m_yScale;
};
