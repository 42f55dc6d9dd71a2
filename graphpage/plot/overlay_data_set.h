#pragma once
// The overlay: a second stored scan drawn over the GRAPH page's live or
// opened data. It owns its data set (read with no x offset), narrows the
// page's trace switches to one absorbance trace, widens the page's X range
// to itself, draws its shown channels into series 3..5 and answers value
// queries by page sample index or by position. A file that could not be
// read leaves a data set that reports it: nothing is drawn or merged and
// no value is found. GUI thread.
#include <memory>
#include <string>

#include "data/node_ref.h"
#include "data/series_target.h"
#include "shell/detection_modes.h"

#include "graphpage/graph_page_parts.h"

class CGraph;
class DataSet;

// What the overlay's data set asks of its page beyond the parts it is built
// with: the shown mode and the YY traces (GraphPageHosts
// answers). GUI thread only.
class OverlayDataSetHost {
public:
    virtual ~OverlayDataSetHost() = default;

    // The mode the page shows: the CURRENT/OVERLAY panel's trace mode while
    // it has one, else the run's.
    virtual DetectionMode GetDetectionMode() const = 0;
    // Which shown traces sit on the YY axis.
    virtual bool IsAbsAOnYYAxis() const = 0;
    virtual bool IsAbsBOnYYAxis() const = 0;
    virtual bool IsFluorOnYYAxis() const = 0;
    virtual bool IsSourceAOnYYAxis() const = 0;
    virtual bool IsSourceBOnYYAxis() const = 0;
    virtual bool IsSampleBOnYYAxis() const = 0;
};

// The mode a stored file's rows stand for: its run header's, else the one
// read from its layout; kNoDetectionMode without a file.
DetectionMode ShownModeOfFile(const DataSet* set);
// An overlay over a file (or the reverse) of another detection mode: each
// file draws the panel's rows from its own columns, each on its own axis.
bool OverlayAcrossModes(const DataSet* file, const DataSet* overlay);
// The sample slot a raw channel (PlotOverlayChannel numbering) reads; -1 for none.
int SlotOfChannel(int channel);
// Widens lo..hi by the values of a file's raw channel (PlotOverlayChannel
// numbering) over xFrom..xTo, by position or by sample number.
void WidenByChannel(const DataSet& set, int channel, double xFrom, double xTo, bool byPosition, double& lo,
                    double& hi);

class OverlayDataSet {
public:
    OverlayDataSet(const std::string& path, const GraphPageParts& parts, OverlayDataSetHost* page);
    ~OverlayDataSet();
    OverlayDataSet(const OverlayDataSet&) = delete;
    OverlayDataSet& operator=(const OverlayDataSet&) = delete;

    const DataSet* GetDataSet() const { return m_dataSet.get(); }
    DataSet* GetDataSet() { return m_dataSet.get(); }
    bool IsRead() const;

    void DrawTraces(SeriesTarget& target, bool byPosition);
    // The node nearest position x (the later one on a tie); the first before
    // the data, the last past it; null without samples.
    NodeRef FindNearestSample(double x) const;
    double GetFirstPosition() const;
    // Values at page sample index n (n minus the set's x offset); false
    // outside the data.
    bool GetAbsA(int n, double& out) const;
    bool GetAbsB(int n, double& out) const;
    bool GetAbsRatio(int n, double& out) const;
    bool GetSampleB(int n, double& out) const;
    bool GetSourceB(int n, double& out) const;
    DetectionMode GetDetectionMode() const;
    double GetXShift() const;
    double GetXShift2() const;
    // Widen min..max by the overlay's values over the page's X range.
    void MergeYRange(double& min, double& max, bool logScale, bool positionAxis) const;
    void MergeYYRange(double& min, double& max, bool logScale, bool positionAxis) const;

private:
    bool ValueAt(int n, int slot, double& out) const;
    void TrimTraceSwitches();
    void WidenXRange();

    std::unique_ptr<DataSet> m_dataSet;
    const GraphPageParts m_parts;
    CGraph* m_graph;
    OverlayDataSetHost* m_page;
};
