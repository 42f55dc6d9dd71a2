#pragma once
// printf/scanf-style number formatting and parsing that always use the C
// locale ('.' as decimal point), whatever locale the user or Qt selected.
#include <cstdarg>
#include <string>
#include <string_view>

namespace platform {

// snprintf into a std::string in the C locale.
std::string CFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string CFormatV(const char* fmt, va_list args);

// sscanf in the C locale; returns what sscanf returns.
int CScan(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// strtod / strtol in the C locale. *end is set like the C functions do.
double CStrtod(const char* text, char** end);
long CStrtol(const char* text, char** end, int base);

}  // namespace platform
