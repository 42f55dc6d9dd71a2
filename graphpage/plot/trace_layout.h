#pragma once
// What the GRAPH page's eight trace boxes show in each detection mode: which
// boxes and readouts are visible, which are checked and which traces are
// switched on by default, the boxes' labels, which traces go on the right
// (YY) axis, the legend strokes and the captions of the range edits. Plain
// values in, plain values out; the page's trace part applies them to its
// controls.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "graphpage/plot/live_display_host.h"
#include "shell/detection_modes.h"

using TraceFlags = std::array<bool, kTraceCount>;

// The boxes as the page shows them (indexes in TraceSwitch order).
struct TraceBoxes {
    TraceFlags visible{};
    TraceFlags checked{};
    TraceFlags readout{};  // the value readout beside the box is shown
    TraceFlags on{};       // the trace switches
    std::array<std::optional<std::string>, kTraceCount> labels{};  // new label, or unchanged

    // All boxes and readouts visible (the template), nothing checked.
    static TraceBoxes Template();
};

// What the layout routines know of the shown data.
struct TraceRun {
    DetectionMode mode = DetectionMode::kSingleUv;
    bool hasRunHeader = false;     // of the live run (mode 2's channel flags)
    bool channelADisabled = false; // counted in mode 2 only
    bool channelBDisabled = false;
    bool comparedFiles = false;    // this window holds a compared file
    bool overlay = false;          // an overlay owns the trace choice
};

// Which traces go on the right axis.
struct YYAxisTraces {
    bool absA = false;
    bool absB = false;
    bool fluor = false;
    bool sourceA = false;
    bool sourceB = false;
    bool sampleB = false;
    bool Any() const { return absA || absB || fluor || sourceA || sourceB || sampleB; }
};
YYAxisTraces TracesOnYYAxis(const TraceFlags& on, DetectionMode mode);
int CountShown(const TraceFlags& on);

enum class YYControls { kUnchanged, kShow, kHide };

// The default switches of the mode (ResetTraceSwitches). The page then reads
// the user's window size itself.
YYControls ResetTraceSwitches(TraceBoxes& boxes, const TraceRun& run);
// The layout routine of each mode and the routines themselves.
void ApplyModeLayout(TraceBoxes& boxes, const TraceRun& run);
void ShowSingleTraceButtons(TraceBoxes& boxes, const TraceRun& run);
void ShowDualUVTraceButtons(TraceBoxes& boxes, const TraceRun& run);
void ShowFluorOnlyTraceButtons(TraceBoxes& boxes);
void ShowFluorTraceButtons(TraceBoxes& boxes, const TraceRun& run, bool show);
// The page's first show: the preferences' fluorescence layout, the defaults,
// then the mode's layout routine.
YYControls EnterPageLayout(TraceBoxes& boxes, const TraceRun& run);

// What a box click does to the YY-axis controls (switch already changed).
YYControls YYControlsAfterClick(int trace, bool checked, const TraceFlags& on, DetectionMode mode);

// Labels from the run's wavelengths and fluorescence entries.
struct TraceLabelRun {
    DetectionMode mode = DetectionMode::kSingleUv;
    double wavelengthA = 0.0;
    double wavelengthB = 0.0;
    std::optional<std::string> fluor1Name;  // the dye of fluorescence channel 1
    std::optional<std::string> fluor2Name;  // the dye of fluorescence channel 2
};
std::array<std::optional<std::string>, kTraceCount> TraceLabels(const TraceLabelRun& run);

// The plot slot each trace feeds, and the traces whose legend stroke is
// drawn (checked, with data in their slot).
int GraphSlotOfTrace(int trace);
std::vector<int> LegendTraces(DetectionMode mode, const TraceFlags& checked, const TraceFlags& slotHasData, bool dualFluorescence);

// The value readouts of one ring slot (rings 0..9 as the live display keeps
// them): the text of each readout, or nullopt where it keeps its text.
struct ReadoutRun {
    DetectionMode mode = DetectionMode::kSingleUv;
    bool channelAEnabled = true;
    bool channelBEnabled = true;
    bool oneChannelDisabled = false;
    bool dualFluorescence = false;
    // Slot written from a live run-list sample on the position axis, where
    // ring 6 carries fluorescence 2 of a two-fluorescence mode.
    bool runListSlot = false;
};
std::array<std::optional<std::string>, kTraceCount> ReadoutTexts(const std::array<double, 10>& slot,
                                                                  const ReadoutRun& run);

// The Y and YY groups of the axis controls.
bool YYGroupShown(const TraceFlags& on, DetectionMode mode, bool channelDisabled);
bool YGroupShown(const TraceFlags& on, DetectionMode mode, bool overlay);

// Captions of the range edits (1130, 1131, 1120, 1121).
struct RangeCaptions {
    std::string yMax, yMin, yyMax, yyMin;
    bool operator==(const RangeCaptions&) const = default;
};
// The captions after a change of the shown traces: current, with what the
// shown traces rename. mode: of the overlay, the files or the run header; -1
// without any. Exactly two traces shown name the captions after them.
RangeCaptions AxisRangeCaptions(const RangeCaptions& current, const TraceFlags& on, DetectionMode mode);
RangeCaptions CaptionsByTrace(const RangeCaptions& current, const TraceFlags& on, DetectionMode mode);

// An overlay over a file of another detection mode: the CURRENT/OVERLAY
// panel's rows cover what either file holds, so that neither loses a
// channel the other lacks (dual UV beside fluorescence: Abs A, Abs B, Fluor).
DetectionMode OverlayUnionMode(DetectionMode a, DetectionMode b);

// What row 0..2 of the CURRENT/OVERLAY panel draws in the panel's mode with
// the switches on, and the raw channel a file of fileMode draws it from
// (DataSet::PlotOverlayChannel numbering); nullopt: the row is off or the
// file lacks it, and nothing of that file is drawn for it.
enum class OverlayQuantity { kNone, kAbsA, kAbsB, kRatio, kFluor1, kFluor2 };
OverlayQuantity OverlayRowQuantity(DetectionMode panelMode, int row, const TraceFlags& on);
std::optional<int> OverlayQuantityChannel(OverlayQuantity q, DetectionMode fileMode);
