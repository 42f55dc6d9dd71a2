/*
 * Formats and parses numbers in the C locale by two routes. The printf and scanf wrappers switch
 * the calling thread's locale for the length of one call, while the strtod and strtol wrappers
 * pass the locale object directly. The integer parser needs neither, because std::from_chars
 * ignores locales.
 */
#include "platform/c_locale.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace platform {
namespace {

// Made once, on first use, and then shared by the threads; nothing frees it.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches this thread to the C locale for the lifetime of the object.
class ScopedCLocale {
public:
    ScopedCLocale() : previous_(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string CFormatV(const char* fmt, va_list args) {
    ScopedCLocale c;
    char small[256];
    va_list copy;
    // The first pass uses up its argument list, so it runs on a copy and args stays fresh for the
    // second pass, needed once the text reaches 256 bytes.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string CFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = CFormatV(fmt, args);
    va_end(args);
    return s;
}

int CScan(const char* text, const char* fmt, ...) {
    ScopedCLocale c;
    va_list args;
    va_start(args, fmt);
    int n = std::vsscanf(text, fmt, args);
    va_end(args);
    return n;
}

double CStrtod(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

long CStrtol(const char* text, char** end, int base) { return strtol_l(text, end, base, CLocale()); }

std::optional<int> CParseInt(std::string_view text, size_t* used) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // from_chars accepts no plus sign, and no minus for an unsigned type, so the sign is taken
    // here; "+-5" then has no digit next and gives nullopt.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    unsigned long long magnitude = 0;
    const auto [last, error] = std::from_chars(begin, end, magnitude, 10);
    if (last == begin) return std::nullopt;
    // The negative side reaches one further: "-2147483648" parses, "2147483648" does not.
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    if (error == std::errc::result_out_of_range || magnitude > limit) return std::nullopt;
    // Counted from the start of text, white space and sign included: " -12x" gives 4.
    if (used) *used = static_cast<size_t>(last - text.data());
    return negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
}

std::optional<int> CParseInt(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    return CParseInt(text.substr(prefix.size()));
}

std::optional<int> IntOf(double value) {
    // Written so that NaN fails too; -2147483648.9 passes and truncates to -2147483648.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace platform
