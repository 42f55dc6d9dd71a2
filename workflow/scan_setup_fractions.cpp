/*
 * Turns the page's distances, volumes and texts into counts, lengths and steps, keeping no state
 * between calls. A fraction count goes through ToCount, so a quotient that is not finite, negative
 * or too large for an int gives nothing instead of an undefined conversion. The guards are written
 * as !(x > 0) because that form also catches NaN.
 */
#include "workflow/scan_setup_fractions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/c_locale.h"

namespace scan_setup {

namespace {
// Quotients like 40 / 5 must stay 8, not become 9 through rounding.
constexpr double kWholeSlack = 1e-9;

std::optional<int> ToCount(double value) {
    if (!std::isfinite(value) || value < 0 || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}
}  // namespace

std::optional<int> FractionsCovering(double span, double d) {
    if (!(d > 0) || !(span > 0)) return std::nullopt;
    return ToCount(std::ceil(span / d - kWholeSlack));
}

std::optional<int> FractionsForStop(double span, double d) {
    if (!(d > 0) || !(span > 0)) return std::nullopt;
    std::optional<int> n = ToCount(std::floor(span / d + kWholeSlack));
    if (!n) return std::nullopt;
    // The 0.01 mm margin keeps rounding in two-decimal fields from adding a fraction: with d = 12,
    // a span of 50 gives 4 and then 5, while 48.005 stays at 4.
    if (span - 0.01 > *n * d) ++*n;
    return n;
}

double DeadVolume(double tubingMm, double beamToOutlet, double perMmTubing) {
    return tubingMm > 0 ? beamToOutlet + tubingMm * perMmTubing : 0.0;
}

double TubingLength(double deadVolume, double beamToOutlet, double perMmTubing, double defaultLength) {
    if (!(perMmTubing > 0)) return defaultLength;
    const double length = (deadVolume - beamToOutlet) / perMmTubing;
    // A stored dead volume of 0 with 0.5 ml from beam to outlet gives a negative length, so the
    // default length is returned.
    return length < 0 ? defaultLength : length;
}

std::optional<double> WholeLastFraction(double total, double tubeBottom, double d, double start, double deadDistance) {
    if (!(d > 0) || !(total < tubeBottom - 0.5 * d)) return std::nullopt;
    const double r = total - deadDistance;
    const double whole = std::floor((r - start) / d + kWholeSlack);
    if (!(r - 0.1 > whole * d + start)) return std::nullopt;
    // For total 50, bottom 80, d 12, start 0 and dead distance 4, r is 46 and holds 3 whole
    // fractions, so the scan grows to 4 x 12 + 0 + 4 = 52.
    const double lengthened = std::min((whole + 1) * d + start + deadDistance, tubeBottom);
    if (!(lengthened > total)) return std::nullopt;
    return lengthened;
}

std::optional<int> ParseRunTime(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::optional<int> hours = ReadInt(text.substr(0, colon));
    std::optional<int> minutes = ReadInt(text.substr(colon + 1));
    if (!hours || !minutes || *hours < 0 || *minutes < 0 || *hours > 100000) return std::nullopt;
    const int total = *hours * 60 + *minutes;
    if (total < 1) return std::nullopt;
    return total;
}

std::string RunTimeText(int minutes) { return platform::CFormat("%02d:%02d", minutes / 60, minutes % 60); }

double SpinStep(double value, double minimumStep, bool fast) {
    const double fifth = 0.2 * std::fabs(value);
    return fast && fifth > minimumStep ? fifth : minimumStep;
}

int SpinStepInt(int value, bool fast) {
    const int fifth = static_cast<int>(0.2 * std::abs(value));
    return fast && fifth >= 2 ? fifth : 1;
}

std::optional<double> ReadNumber(const std::string& text) {
    double value = 0;
    if (platform::CScan(text.c_str(), "%lf", &value) != 1 || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> ReadInt(const std::string& text) { return platform::CParseInt(text); }

}  // namespace scan_setup
