/*
 * Computes where axis ticks stand, writes their labels and steps the values typed into range and
 * window edits. Formats follow the visible span or tick step, so that neighbouring labels stay
 * distinct. Time labels prefer a file's own times over computed ones, and fall back to plain
 * numbers. The edit helpers parse text first and mostly return nothing when the input or result is
 * unusable. The functions keep no state between calls, but LiveTickPosition updates the axis
 * limits passed to it.
 */
#include "graphpage/plot/axis_labels.h"

#include <algorithm>
#include <cmath>

#include "platform/c_locale.h"
#include "shell/time_texts.h"
#include "shell/units.h"

namespace axis_labels {

namespace {

// Below a span of 1 the labels carry the digits their quarter steps need,
// one more than the step's first, three at least and six at most: five
// labels that differ, none with digits that mean nothing.
const char* FineFormat(double span) {
    static const char* const kFormats[] = {"%.3f", "%.4f", "%.5f", "%.6f"};
    const double step = span / (kYTickCount - 1);
    // Also catches NaN and a reversed range, for which log10 would give no usable digit count.
    if (!(step > 0) || !std::isfinite(step)) return kFormats[0];
    // With five ticks, a span of 0.02 has step 0.005: 2.3 rounds up to 3, plus 1 gives "%.4f". The
    // 1e-9 keeps an exact power of ten such as 0.01 from rounding up to an extra digit.
    const double digits = std::ceil(-std::log10(step) - 1e-9) + 1;
    return kFormats[int(std::clamp(digits, 3.0, 6.0)) - 3];
}

}  // namespace

const char* YTickFormat(double span, bool logScale) {
    if (logScale) return "%.6f";
    if (span < 1) return FineFormat(span);
    if (span >= 10) return "%.0f";
    return "%.3f";
}

const char* YYTickFormat(double span, bool logScale) {
    if (logScale) return "%.3f";
    if (span < 1) return FineFormat(span);
    if (span < 10) return "%.2f";
    // Five ticks over exactly 10 lie 2.5 apart and need one decimal; wider spans get whole
    // numbers.
    if (span == 10) return "%.1f";
    return "%.0f";
}

// The range edits below a span of 1 name their ends with the digits of the
// labels beside them: six of an absorbance range read as noise.
const char* YRangeEditFormat(double span, bool logScale) {
    if (logScale) return "%.6f";
    if (span < 1) return FineFormat(span);
    if (span >= 10) return "%.0f";
    return "%.1f";
}

const char* YYRangeEditFormat(double span, bool logScale) {
    if (logScale) return "%.6f";
    if (span < 1) return FineFormat(span);
    if (span >= 10) return "%.1f";
    return "%.2f";
}

const char* RangeValueFormat(double span, bool logScale) {
    if (logScale) return "%.6f";
    // Written so that a NaN span also goes to FineFormat, which answers it with three decimals.
    return span >= 1 ? "%.2f" : FineFormat(span);
}

std::vector<double> TickValues(double min, double max, int count, bool logScale) {
    std::vector<double> values;
    if (count <= 0) return values;
    // A single tick stands at min; the test avoids dividing by zero.
    const double step = count > 1 ? (max - min) / (count - 1) : 0.0;
    double v = min;
    for (int i = 0; i < count; ++i) {
        values.push_back(v);
        // A log axis goes up one decade per tick and ignores max: from 0.001, five ticks end at
        // 10.
        v = logScale ? v * 10.0 : v + step;
    }
    return values;
}

namespace {

// The format must take exactly one double.
std::vector<std::string> Texts(double min, double max, bool logScale, const char* format) {
    std::vector<std::string> texts;
    for (double v : TickValues(min, max, kYTickCount, logScale)) texts.push_back(platform::CFormat(format, v));
    return texts;
}

}  // namespace

std::vector<std::string> YTickTexts(double min, double max, bool logScale) {
    return Texts(min, max, logScale, YTickFormat(max - min, logScale));
}

std::vector<std::string> YYTickTexts(double min, double max, bool logScale) {
    return Texts(min, max, logScale, YYTickFormat(max - min, logScale));
}

std::string FormatLiveSampleTime(int sampleIndex, double samplesPerSecond) {
    // The half makes the cast below round to the nearest second: 2.5 becomes 3, 2.4 becomes 2.
    const double seconds = SamplesToSeconds(sampleIndex, samplesPerSecond) + 0.5;
    // Negated so that NaN fails too; casting such a value to int would be undefined.
    if (!(std::fabs(seconds) < 2147483647.0)) return FormatHoursMinutesSeconds(0);
    return FormatHoursMinutesSeconds(static_cast<int>(seconds));
}

// Cuts the last two characters, which suits one digit after the point: "1:05.0" becomes "1:05".
// Text without a point is returned whole.
std::string ShortSampleTime(const std::string& text) {
    if (text.find('.') == std::string::npos || text.size() < 2) return text;
    return text.substr(0, text.size() - 2);
}

namespace {

// A tick value as the sample number it stands for; values an int cannot hold read as 0.
int SampleIndex(double value) {
    // Truncates toward zero, so 2.9 gives sample 2; NaN fails the comparison and gives 0.
    const double t = std::trunc(value);
    return std::fabs(t) < 2147483647.0 ? static_cast<int>(t) : 0;
}

}  // namespace

const char* SampleTickFormat(double step) {
    static const char* const kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%.6f"};
    // Whole numbers a step below 1 apart would repeat ("0 1 1 2 2 3").
    if (!(step > 0) || step >= 1 || !std::isfinite(step)) return kFormats[0];
    // A step of 0.05 gives 1.3, rounded up to two decimals.
    const double digits = std::ceil(-std::log10(step) - 1e-9);
    return kFormats[int(std::clamp(digits, 1.0, 6.0))];
}

// Tries the sources in order: the file's time at the tick, its time by sample number, a time
// computed from the sample rate, then the plain number. Labels lose their fraction only when a
// sample rate is present.
std::string TimeTickText(double value, const TimeAxisRun& run) {
    if (!run.timeBased) return platform::CFormat(SampleTickFormat(run.step), value);
    // A stored file's labels are its own times where the ticks stand.
    if (const std::optional<double> t = run.fileTimeAt ? run.fileTimeAt(value) : std::nullopt) {
        const std::string text = FormatElapsedTime(*t);
        return run.samplesPerSecond ? ShortSampleTime(text) : text;
    }
    if (run.samplesPerSecond) {
        const std::string text = run.fileSampleTime ? run.fileSampleTime(SampleIndex(value))
                                                    : FormatLiveSampleTime(SampleIndex(value), *run.samplesPerSecond);
        return ShortSampleTime(text);
    }
    if (run.fileSampleTime) return run.fileSampleTime(SampleIndex(value));
    return platform::CFormat(SampleTickFormat(run.step), value);
}

// Gives the position of tick i, from 0 to 10. While running, each call moves xMin to the left edge
// it finds, and tick 10 sets xMax; paused, the limits stay and are split into ten equal parts.
double LiveTickPosition(int i, const std::vector<NodePositions>& nodes, int windowSamples, bool paused,
                        double& xMin, double& xMax) {
    if (paused) return xMin + (xMax - xMin) * i / 10.0;
    if (nodes.empty()) {
        if (i == 10) xMax = 10;
        return i;
    }
    // Left edge: back from the top while the nodes lie right of xMin.
    size_t left = nodes.size() - 1;
    // Going back at most windowSamples nodes makes the window slide along once more nodes than
    // that exist.
    for (int steps = 0; nodes[left].position > xMin && steps < windowSamples && left > 0; ++steps) --left;
    xMin = std::min(nodes[left].position, nodes[left].position2);
    if (i == 0) return xMin;
    // With a window of 100, tick 3 stands at the 30th node from the left edge.
    const long long k = static_cast<long long>(windowSamples / 10) * i;
    const size_t available = nodes.size() - left;
    double result = 0.0;
    if (k <= 0) {
        result = xMin;
    } else if (static_cast<long long>(available) >= k) {
        const NodePositions& last = nodes[left + static_cast<size_t>(k) - 1];
        result = std::max(last.position, last.position2);
    } else {
        // Fewer nodes than the tick needs: on by their mean spacing.
        const NodePositions& last = nodes.back();
        const double j = static_cast<double>(available);
        double step = (std::max(last.position, last.position2) - xMin) / j;
        // All nodes at one place give no spacing; this step puts tick i at xMin + i, so the ticks
        // still spread.
        if (step == 0) step = static_cast<double>(i) / static_cast<double>(k);
        result = xMin + static_cast<double>(k) * step;
    }
    if (i == 10) xMax = result;
    return result;
}

std::string PositionTickText(double value, const Em1Settings* volumeParams) {
    if (volumeParams) value = DistanceToVolume(value, volumeParams->speed, volumeParams->flow_rate);
    return platform::CFormat("%.2f", value);
}

std::optional<std::string> WindowMmText(double width, const Em1Settings* params) {
    if (!params) return platform::CFormat("%.2f", width);
    const double volume = DistanceToVolume(width, params->speed, params->flow_rate);
    // No text for a zero, negative or NaN volume.
    if (!(volume > 0)) return std::nullopt;
    return platform::CFormat("%.2f", volume);
}

std::string WindowCountText(double samples, const Em1Settings* params) {
    if (!params) return platform::CFormat("%.0f", samples);
    const double seconds = SamplesToSeconds(SampleIndex(samples), params->samples_per_sec);
    return FormatHoursMinutes(std::fabs(seconds) < 2147483647.0 ? static_cast<int>(seconds) : 0);
}

std::optional<double> ReadDouble(const std::string& text) {
    double v = 0.0;
    // "%lf" can also read inf and nan, which must not become an axis limit.
    if (platform::CScan(text.c_str(), "%lf", &v) != 1 || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> ReadInt(const std::string& text) { return platform::CParseInt(text); }

std::optional<double> AxisSpinValue(const std::string& text, double min, double max, bool up) {
    const std::optional<double> v = ReadDouble(text);
    if (!v) return std::nullopt;
    // One click moves by a quarter of the visible range: on 0 to 2, 1.5 goes up to 2.0.
    const double step = (max - min) * 0.25;
    const double result = up ? *v + step : *v - step;
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<int> XSpinValue(const std::string& text, double xMin, double xMax, bool up) {
    const std::optional<int> v = ReadInt(text);
    if (!v) return std::nullopt;
    // Rounds the quarter to whole units: a range of 10 steps by 3.
    const double step = std::trunc((xMax - xMin) * 0.25 + 0.5);
    const double result = up ? *v + step : *v - step;
    if (!(std::fabs(result) < 2147483647.0)) return std::nullopt;
    return static_cast<int>(result);
}

// Up multiplies by 1.25 and down by 0.75, so 8 goes to 10 or 6. Zero cannot grow that way, so up
// adds 1; down never goes below 0. Unreadable text counts as 0.
double WindowMmSpinValue(const std::string& text, bool up) {
    const double x = ReadDouble(text).value_or(0.0);
    if (up) return x > 0 ? x * 1.25 : x + 1;
    if (x > 0) return x * 0.75;
    return x - 1 < 0 ? 0.0 : x - 1;
}

std::optional<int> WindowCountSpinValue(const std::string& text, bool up, const Em1Settings* params) {
    long long d = 0, c = 0;
    if (params) {
        d = ::HoursMinutesToSamples(text, params->samples_per_sec);
        const long long minute = ::HoursMinutesToSamples("00:01", params->samples_per_sec);
        // Below four minutes a quarter step is less than the minute the text can show, so a whole
        // minute is added. With 60 samples a minute, 120 goes up to 120 + 60 + 30 = 210.
        if (d < 1 || d < 4 * minute) c = minute;
        if (d + c < 1) return std::nullopt;
    } else {
        const std::optional<int> v = ReadInt(text);
        if (!v) return std::nullopt;
        d = *v;
    }
    // Counts below 4 would have a quarter of 0, so they move by 1; 100 goes to 125 or 75.
    const long long step = d < 4 ? 1 : d / 4;
    const long long result = up ? d + c + step : d - c - step;
    // A window must hold a sample: the edit keeps its value.
    if (result < 1 || result > 2147483647LL) return std::nullopt;
    return static_cast<int>(result);
}

}  // namespace axis_labels
