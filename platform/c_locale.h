#pragma once
// printf/scanf-style number formatting and parsing that always use the C
// locale ('.' as decimal point), whatever locale the user or Qt selected.
#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// snprintf into a std::string in the C locale.
std::string CFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string CFormatV(const char* fmt, va_list args);

// sscanf in the C locale; returns what sscanf returns. Its "%d" stores a
// wrapped value for a number beyond int: whole numbers go through CParseInt.
int CScan(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// A whole number where "%d" would read one (white space skipped, then an
// optional sign and decimal digits): its value when it fits an int; nullopt
// when no digits stand there or the number does not fit. *used, when given,
// gets the bytes taken up to the last digit.
std::optional<int> CParseInt(std::string_view text, size_t* used = nullptr);
// The same after a literal prefix ("COM" of "COM5"); nullopt when the text
// does not begin with it.
std::optional<int> CParseInt(std::string_view text, std::string_view prefix);

// A parsed number as an int, truncated toward zero as a cast does; nullopt
// when it is not finite or lies beyond int, where the cast is undefined.
std::optional<int> IntOf(double value);

// strtod / strtol in the C locale. *end is set like the C functions do.
double CStrtod(const char* text, char** end);
long CStrtol(const char* text, char** end, int base);

}  // namespace platform
