#pragma once
// The GRAPH page's axes around the plot: the X, Y and YY tick labels (static
// texts placed around the plot control), the Y and YY range edits with their
// spins and auto-scale boxes, their captions after the shown traces, and the
// self-posted label refresh. GUI thread only: a reader thread reaches the
// labels only through PostAxisLabelUpdate.
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphpage/plot/plot_parts.h"
#include "shell/detection_modes.h"

class CWindowSizer;
class QFont;
class QLabel;
class QWidget;
struct SampleRecord;

// What the axes ask of the page they stand on, beyond the parts they are
// built with (GraphPageHosts answers). GUI thread only.
class GraphPageAxesHost {
public:
    virtual ~GraphPageAxesHost() = default;

    virtual bool SavePrefs() = 0;
    // The newest n samples of the run list, oldest first; false when busy.
    virtual bool CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) = 0;
    // Runs fn from the event loop; dropped once the page has gone.
    virtual void Post(std::function<void()> fn) = 0;
    virtual bool IsCompareMode() const = 0;
    virtual bool HasOverlay() const = 0;
    // The shown mode: the CURRENT/OVERLAY panel's while an overlay is open.
    virtual DetectionMode GetDetectionMode() const = 0;
};

class GraphPageAxes {
public:
    enum class TickSet { kTime, kPosition, kY, kYY };

    // parts: what the axes read and drive.
    GraphPageAxes(GraphPageAxesHost& page, const PlotParts& parts);
    ~GraphPageAxes();
    GraphPageAxes(const GraphPageAxes&) = delete;
    GraphPageAxes& operator=(const GraphPageAxes&) = delete;
    // The window's sizer, made at the first page entry (after the axes):
    // set by the page's widgets right after; until then labels stand unscaled.
    void SetWindowSizer(CWindowSizer* sizer) { m_sizer = sizer; }

    // ---- tick labels
    void UpdateTimeAxisLabels();
    void UpdatePositionAxisLabels();
    void UpdateYAxisLabels();
    void UpdateYYAxisLabels();
    // The labels' refresh: the X set of the axis, then Y (and YY).
    void OnUpdateAxisLabels();
    // Any thread: one refresh queued on the GUI thread (repeats coalesce).
    void PostAxisLabelUpdate();
    // The page was resized: every label is built again at its new place.
    void RebuildTickLabels();
    // The room right of the plot its YY and last X tick labels take (px).
    int RightTickRoom() const;
    void DeleteTickLabels(TickSet set);
    // The texts of a set as shown; empty when the set does not exist.
    std::vector<std::string> TickTexts(TickSet set) const;
    // Label i of a set (null when it does not exist).
    QWidget* TickLabel(TickSet set, int i) const;

    // ---- Y and YY range controls
    void ShowYRangeEdits(double min, double max);
    void ShowYYRangeEdits(double min, double max);
    void SetYRangeAndAutoScale(bool autoScale, double min, double max);
    // Typed values (1114, 1116, 1118, 1122); what does not parse, or would
    // leave the axis no width, is refused.
    void OnEnChangeYMax();
    void OnEnChangeYMin();
    void OnEnChangeYYMax();
    void OnEnChangeYYMin();
    // The spins (1115, 1117, 1119, 1123): a quarter of the span; up: the up arrow.
    void OnDeltaPosYMax(bool up);
    void OnDeltaPosYMin(bool up);
    void OnDeltaPosYYMax(bool up);
    void OnDeltaPosYYMin(bool up);
    void OnBnClickedYAutoScale();
    void OnBnClickedYYAutoScale();
    void UpdateAutoScaleControls();
    // Captions, value texts (writeValues) and visibility of the Y and YY groups.
    void UpdateAxisRangeCaptions(bool writeValues);
    // The range captions as the page template has them, before a file names them.
    void ResetAxisRangeCaptions();
    // The page took another size: each range number the program wrote is
    // fitted to its box again from its whole text.
    void RefitEditTexts();
    void ShowYYAxisControls();
    void HideYYAxisControls();

private:
    struct LabelSet;
    void ConnectControls();
    LabelSet& Set(TickSet set);
    const LabelSet& Set(TickSet set) const;
    // Creates or rewrites label i of a set; true when created.
    bool PlaceLabel(TickSet set, int i, const std::string& text, bool keepPlace, const QFont& font, bool& changed);
    // Shows texts on a set's labels (changed: any text changed); true when
    // a label was created.
    bool ShowTexts(TickSet set, const std::vector<std::string>& texts, bool keepPlace, const QFont& font,
                   bool& changed);
    // Applies a typed or stepped value to one end of an axis; false when refused.
    bool ApplyRangeValue(int editId, double value);
    void OnEditChanged(int editId);
    void OnSpin(int editId, bool up);
    void SetEditText(int id, const std::string& text);
    DetectionMode CaptionMode() const;
    // A range edit's whole number and what its box showed of it.
    struct EditText {
        std::string whole;
        std::string shown;
    };
    std::map<int, EditText> m_editTexts;

    GraphPageAxesHost& m_page;
    const PlotParts m_parts;
    CWindowSizer* m_sizer = nullptr;
    std::vector<std::unique_ptr<LabelSet>> m_sets;
    std::atomic<bool> m_labelUpdatePosted{false};
};
