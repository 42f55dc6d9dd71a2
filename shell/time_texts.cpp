/*
 * Converts between time texts and numbers and formats values for display. Both "h:m" parsers share
 * one scanner and differ in what they do with the two numbers; they return -1 on bad input, while
 * the formatters work on plain seconds or values and keep no state.
 */
#include "shell/time_texts.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/c_locale.h"

namespace {
// "%d:%d" with each number within int.
bool ScanHoursMinutes(const std::string& text, int& hours, int& minutes) {
    // used receives the position just after the first number, where the colon must stand.
    size_t used = 0;
    const std::optional<int> h = platform::CParseInt(text, &used);
    if (!h || used >= text.size() || text[used] != ':') return false;
    const std::optional<int> m = platform::CParseInt(std::string_view(text).substr(used + 1));
    if (!m) return false;
    hours = *h;
    minutes = *m;
    return true;
}
}  // namespace

int ParseHoursMinutes(const std::string& text) {
    int hours = 0, minutes = 0;
    if (!ScanHoursMinutes(text, hours, minutes)) return -1;
    // Widened before multiplying, so the range check sees the true total: 35791395:00 is
    // 2147483700 minutes, above INT_MAX, and gives -1.
    const long long total = static_cast<long long>(hours) * 60 + minutes;
    if (total < INT_MIN || total > INT_MAX) return -1;
    return static_cast<int>(total);
}

int HoursMinutesToSamples(const std::string& text, double sampleRate) {
    int hours = 0, minutes = 0;
    if (!ScanHoursMinutes(text, hours, minutes)) return -1;
    double samples = (static_cast<double>(hours) * 3600.0 + minutes * 60.0) * sampleRate;
    // Written as a negated "less than" so that NaN, for which each comparison is false, is refused
    // too.
    if (!(std::fabs(samples) < 2147483647.0)) return -1;  // no number an int can hold
    return static_cast<int>(samples);
}

std::string FormatHoursMinutes(int seconds) {
    long long s = seconds;
    long long hours = s / 3600;
    // Doubling keeps the half minute in whole numbers: 89 s gives 238 / 120 = 1, 90 s gives 240 /
    // 120 = 2.
    long long minutes = ((s % 3600) * 2 + 60) / 120;  // nearest minute, 0.5 up
    if (s % 3600 < 0) minutes = -((-(s % 3600) * 2 + 60) / 120);
    hours += minutes / 60;
    minutes %= 60;
    return platform::CFormat("%02lld:%02lld", hours, minutes);
}

std::string FormatHoursMinutesSeconds(int seconds) {
    // Widened first, because the absolute value of INT_MIN does not fit an int.
    long long s = std::llabs(static_cast<long long>(seconds));
    return platform::CFormat("%s%02lld:%02lld:%02lld", seconds < 0 ? "-" : "", s / 3600, (s / 60) % 60, s % 60);
}

std::string FormatValueBySize(double value) {
    const char* format = "%.0f";
    if (value < 0)
        format = "%.2f";
    else if (value < 10000)
        format = "%.3f";
    else if (value < 100000)
        format = "%.2f";
    else if (value < 1000000)
        format = "%.1f";
    return platform::CFormat(format, value);
}

void BlankLetters(std::string& text) {
    for (char& c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter || c == '(' || c == ')' || c == '=' || c == '_') c = ' ';
    }
}

std::string FormatElapsedTime(double t) {
    // The limit also keeps the hours within int for the cast below: 1.0e12 / 3600 is about 2.8e8.
    if (!std::isfinite(t) || std::fabs(t) > 1.0e12) return std::string();
    const int hours = static_cast<int>(t / 3600.0);
    const double rest = t - hours * 3600.0;
    const int minutes = static_cast<int>(rest / 60.0);
    const double seconds = rest - minutes * 60.0;
    // The width 6 counts the point and decimals: 3725.25 gives 01:02:05.250.
    return platform::CFormat("%02d:%02d:%06.3f", hours, minutes, seconds);
}
