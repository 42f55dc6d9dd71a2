#pragma once
// The arithmetic behind the SCAN SETUP page's fraction fields: how many
// fractions cover a stretch of the tube, the dead volume of the tubing, the
// lengthening of the scan to a whole last fraction, the spin steps and the
// detector-only run time. Plain functions; no division by zero anywhere:
// a zero divisor gives "nothing" instead.
#include <optional>
#include <string>

namespace scan_setup {

inline constexpr int kMinFractions = 1;
inline constexpr int kMaxFractions = 99;
// The shortest fraction the page's fields can show ("%.2f" mm).
inline constexpr double kMinFractionDistance = 0.01;

// The smallest whole number of fractions of d mm not below span / d; none
// when d or span is not above 0.
std::optional<int> FractionsCovering(double span, double d);
// The count for a new stop distance with distance per fraction kept: the
// whole part of span / d, plus one when span - 0.01 still exceeds it.
std::optional<int> FractionsForStop(double span, double d);

// Dead volume (ml) of a tubing length L (mm): beamToOutlet + L x perMm when
// L is above 0, else 0.
double DeadVolume(double tubingMm, double beamToOutlet, double perMmTubing);
// The tubing length shown for a stored dead volume; the default length when
// the volume per mm is 0 or the result would be negative.
double TubingLength(double deadVolume, double beamToOutlet, double perMmTubing, double defaultLength);

// The total distance lengthened so that the last fraction is whole: with
// T below D - d/2, L the dead volume's travel, r = T - L and P whole
// fractions after s, when r - 0.1 > P x d + s the total becomes
// (P + 1) x d + s + L, but never past the tube bottom D. None when nothing
// changes (or d is not above 0).
std::optional<double> WholeLastFraction(double total, double tubeBottom, double d, double start, double deadDistance);

// "HH:MM" in minutes: both numbers needed, 1 minute at least. A text
// without ":" is refused.
std::optional<int> ParseRunTime(const std::string& text);
std::string RunTimeText(int minutes);

// Spin-button steps: the minimum step, or 20 % of the value when the last
// step came less than 200 ms before and that is larger.
double SpinStep(double value, double minimumStep, bool fast);
int SpinStepInt(int value, bool fast);

// A text read as a number ("%lf"): leading blanks allowed, trailing text
// ignored, none when no number starts it.
std::optional<double> ReadNumber(const std::string& text);
std::optional<int> ReadInt(const std::string& text);

}  // namespace scan_setup
