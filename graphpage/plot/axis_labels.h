#pragma once
// The texts around the GRAPH page's plot: tick-label values and their number
// and time formats, the window-size edits in mm / ml and samples / HH:MM,
// the range-edit formats, and the steps of the axis spin buttons. Plain
// functions of their inputs, no widgets: the page parts show what they give.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/em1_settings.h"

namespace axis_labels {

constexpr int kTimeTickCount = 6;
constexpr int kPositionTickCount = 11;
constexpr int kYTickCount = 5;

// printf formats by axis span; the log scale counts as a span below 1.
// Below a span of 1 (not log) both tick sets show the digits the quarter
// step needs, 3 to 6.
const char* YTickFormat(double span, bool logScale);        // %.3f..%.6f, %.3f, %.0f; log %.6f
const char* YYTickFormat(double span, bool logScale);       // %.3f..%.6f, %.2f, %.1f (exactly 10), %.0f; log %.3f
// The range edits likewise: below a span of 1 the digits of the ticks.
const char* YRangeEditFormat(double span, bool logScale);   // %.3f..%.6f, %.1f, %.0f; log %.6f
const char* YYRangeEditFormat(double span, bool logScale);  // %.3f..%.6f, %.2f, %.1f; log %.6f
// The range edits as the captions' refresh writes them: %.2f, below a span
// of 1 the digits of the ticks, %.6f on the log scale.
const char* RangeValueFormat(double span, bool logScale);

// count values from min, each adding (max - min) / (count - 1) to the one
// before; with logScale each multiplies the one before by 10.
std::vector<double> TickValues(double min, double max, int count, bool logScale);
std::vector<std::string> YTickTexts(double min, double max, bool logScale);
std::vector<std::string> YYTickTexts(double min, double max, bool logScale);

// Elapsed time of a live sample: whole seconds (0.5 up) as "%02d:%02d:%02d".
std::string FormatLiveSampleTime(int sampleIndex, double samplesPerSecond);

// What the sample / time axis's labels know of the run.
struct TimeAxisRun {
    bool timeBased = false;
    // The run parameters' samples per second, when there are run parameters.
    std::optional<double> samplesPerSecond;
    // A file's own sample time ("%02d:%02d:%06.3f"); empty without a file.
    std::function<std::string(int)> fileSampleTime;
    // A stored file's time in seconds at a sample number, between its rows
    // as far as they go; empty without one.
    std::function<std::optional<double>(double)> fileTimeAt;
    // The value between two labels: below 1 the sample numbers carry the
    // decimals that keep them apart.
    double step = 1.0;
};
// The format of a sample number label: "%.0f", below a step of 1 the
// decimals the step needs (at most 6).
const char* SampleTickFormat(double step);
// One X label of the sample / time axis.
std::string TimeTickText(double value, const TimeAxisRun& run);
// The sample time with run parameters: the file's own text cut by two
// characters when it holds a ".", else the live text.
std::string ShortSampleTime(const std::string& text);

// The live position axis with automatic width: the eleven tick values
// follow the recorded positions. nodes: the run list's newest nodes, oldest
// first (the last is the top), each with its two positions. Each tick
// re-anchors xMin on the data; the last one sets xMax.
struct NodePositions {
    double position = 0.0;
    double position2 = 0.0;
};
double LiveTickPosition(int tick, const std::vector<NodePositions>& nodes, int windowSamples, bool paused,
                        double& xMin, double& xMax);

// One X label of the position axis: "%.2f" of mm, or of ml in volume mode
// (a time-based run with run parameters).
std::string PositionTickText(double value, const Em1Settings* volumeParams);

// The window-size edits. params: the run parameters of a time-based run, or
// null. The mm edit keeps its text (nullopt) when the volume is not above 0.
std::optional<std::string> WindowMmText(double width, const Em1Settings* params);
std::string WindowCountText(double samples, const Em1Settings* params);

// "%lf" / "%d" as the edits are read: nullopt when nothing was read, or the
// value is not finite.
std::optional<double> ReadDouble(const std::string& text);
std::optional<int> ReadInt(const std::string& text);

// The Y / YY spins: the edit's value one quarter of the axis span up or
// down. nullopt when the text does not parse.
std::optional<double> AxisSpinValue(const std::string& text, double min, double max, bool up);
// The X minimum / maximum spins ("%d"): a quarter of the span, rounded.
std::optional<int> XSpinValue(const std::string& text, double xMin, double xMax, bool up);
// The window mm spin: x 1.25 up, x 0.75 down; from 0 one unit, never below 0.
double WindowMmSpinValue(const std::string& text, bool up);
// The window number spin: a quarter up or down (1 below 4); with the run
// parameters of a time-based run the text is HH:MM and short windows step by
// a further minute. nullopt when nothing may change.
std::optional<int> WindowCountSpinValue(const std::string& text, bool up, const Em1Settings* params);

}  // namespace axis_labels
