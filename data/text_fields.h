#pragma once
// Small text helpers shared by the table parsers of this folder.
#include <optional>
#include <string_view>
#include <vector>

namespace text_fields {

inline constexpr std::size_t kMaxTableLine = 255;  // longer lines are refused

// Without leading and trailing blanks, tabs, CR and LF.
std::string_view Trim(std::string_view s);

// Lines of a text, split at LF (a CR before it is dropped); a final line
// without line end counts too.
std::vector<std::string_view> Lines(std::string_view text);

// The whole field as one finite number in the C locale (surrounding blanks
// allowed); nothing when anything else is in it.
std::optional<double> Number(std::string_view field);

// A number at the start of the field as "%lf" reads it (leading blanks
// skipped, trailing text ignored); nothing when none stands there or it is
// not finite.
std::optional<double> LeadingNumber(std::string_view field);
// The same, but "nan" and infinities read too.
std::optional<double> LeadingValue(std::string_view field);

// The field begins with a whole number (after blanks, an optional sign) that
// does not fit an int: where "%d" reads it, it is no number the program can
// use (a fraction cell of a damaged file).
bool WholeNumberBeyondInt(std::string_view field);

}  // namespace text_fields
