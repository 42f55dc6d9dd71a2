/*
 * Cuts text into lines and fields and turns fields into numbers. Trim and Lines return views into
 * the caller's text, which must outlive them. The readers of doubles copy the field first, because
 * the conversion needs a terminated string and a view has none.
 */
#include "data/text_fields.h"

#include <cmath>
#include <string>

#include "platform/c_locale.h"

namespace text_fields {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// "a\n" gives one line and "a\n\nb" three, the middle one empty; an empty text gives none.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::optional<double> LeadingValue(std::string_view field) {
    const std::string copy(field.substr(0, 512));
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double value = platform::CStrtod(begin, &end);
    if (end == begin) return std::nullopt;
    return value;
}

bool WholeNumberBeyondInt(std::string_view field) {
    field = Trim(field);
    // The size test below comes before the character is read, so a lone "-" gives false without
    // reading past the end.
    const std::size_t digit = !field.empty() && (field[0] == '+' || field[0] == '-') ? 1 : 0;
    return digit < field.size() && field[digit] >= '0' && field[digit] <= '9' && !platform::CParseInt(field);
}

std::optional<double> LeadingNumber(std::string_view field) {
    const std::optional<double> value = LeadingValue(field);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<double> Number(std::string_view field) {
    field = Trim(field);
    if (field.empty() || field.size() > 64) return std::nullopt;
    const std::string copy(field);
    char* end = nullptr;
    const double value = platform::CStrtod(copy.c_str(), &end);
    // Conversion has to use up the whole copy: "12 mm" stops after 12 and gives nothing.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace text_fields
