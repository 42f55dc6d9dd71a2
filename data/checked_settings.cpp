/*
 * Reads settings values as numbers and turns away what the program cannot use. Int builds on
 * Number, and Number on CheckedNumber, which does the parsing; a refused value goes through
 * NoteWrong to the file, while a missing key is passed over silently.
 */
#include "data/checked_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/c_locale.h"
#include "shell/filedata.h"

namespace {
// A range bound as a box shows it.
std::string Bound(double v) { return platform::CFormat("%.10g", v); }
}  // namespace

bool CheckedSettings::Has(std::string_view section, std::string_view key) {
    return file_.GetString(section, key).has_value();
}

void CheckedSettings::NoteWrong(std::string_view section, std::string_view key, const std::string& why) {
    // Listed once per key name, whatever the section, but the file is notified on each call.
    if (std::find(wrong_.begin(), wrong_.end(), key) == wrong_.end()) wrong_.emplace_back(key);
    file_.NoteUnusable(section, key, why);
}

std::optional<double> CheckedNumber(std::string_view text, double min, double max) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty() || text.size() > 512) return std::nullopt;
    // A string_view need not end in a null character, which the C parser relies on.
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double value = platform::CStrtod(begin, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // The whole text must be used up: "12 " gives 12, "12x" nothing. NaN needs the isfinite test,
    // as it passes both range comparisons.
    if (end == begin || (end && *end != '\0') || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> CheckedSettings::Number(std::string_view section, std::string_view key, double min,
                                              double max) {
    std::optional<std::string> text = file_.GetString(section, key);
    if (!text) return std::nullopt;
    const std::optional<double> value = CheckedNumber(*text, min, max);
    if (!value) {
        // Parsed again without bounds only to choose the message: 5000 against 0 to 3600 is out of
        // range, "abc" is not a number.
        const bool number = CheckedNumber(*text, -HUGE_VAL, HUGE_VAL).has_value();
        NoteWrong(section, key,
                  number ? "is out of range (" + Bound(min) + " to " + Bound(max) + "); its default is used"
                         : std::string("is not a number; its default is used"));
    }
    return value;
}

std::optional<int> CheckedSettings::Int(std::string_view section, std::string_view key, int min, int max) {
    std::optional<double> value = Number(section, key, min, max);
    if (!value) return std::nullopt;
    if (*value != std::floor(*value)) {
        NoteWrong(section, key, "is not a whole number; its default is used");
        return std::nullopt;
    }
    // The value already lies between two ints, so the cast cannot overflow; "3.0" gives 3.
    return static_cast<int>(*value);
}
