#include "data/row_scanner.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace row_scanner {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

const char* SkipSpace(const char* p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    return p;
}

// Reads a number as scanf's %lf would take it: optional sign, then what
// from_chars accepts (decimal, exponent, inf, nan). Out-of-range values are
// refused as from_chars refuses them (a finite text that rounds to infinity,
// or a text with a non-zero digit that rounds to zero): such a cell is not a
// usable measurement. fast_float gives the same correctly rounded values as
// the standard from_chars, at about twice its speed on these rows.
bool HasNonZeroDigit(const char* p, const char* end) {
    for (; p < end && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9') return true;
    return false;
}

const char* ParseDouble(const char* p, const char* end, double& value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    auto [ptr, ec] = fast_float::from_chars(p, end, value, fast_float::chars_format::general);
    if (ec != std::errc() || ptr == p) return nullptr;
    const bool digits = *p == '.' || (*p >= '0' && *p <= '9');
    if (digits && (std::isinf(value) || (value == 0.0 && HasNonZeroDigit(p, ptr)))) return nullptr;
    if (negative) value = -value;
    return ptr;
}

const char* ParseInt(const char* p, const char* end, double& value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(p, end, v, 10);
    if (ec != std::errc() || ptr == p) return nullptr;
    if (v > (negative ? 2147483648LL : 2147483647LL)) return nullptr;
    value = static_cast<double>(negative ? -v : v);
    return ptr;
}

}  // namespace

int Scan(std::string_view text, std::string_view pattern, double* out, int maxOut) {
    const char* p = text.data();
    const char* end = p + text.size();
    int count = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char f = pattern[i];
        if (IsSpace(f)) {
            p = SkipSpace(p, end);
            continue;
        }
        if (f == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            p = SkipSpace(p, end);  // as scanf does before a literal percent
            if (p == end) return count == 0 ? -1 : count;
            if (*p != '%') return count;
            ++p;
            continue;
        }
        if (f == '%' && i + 1 < pattern.size()) {
            bool isInt = pattern[i + 1] == 'd';
            i += (pattern[i + 1] == 'l') ? 2 : 1;
            p = SkipSpace(p, end);
            if (p == end) return count == 0 ? -1 : count;
            double v = 0.0;
            const char* next = isInt ? ParseInt(p, end, v) : ParseDouble(p, end, v);
            if (next == nullptr) return count;
            if (count < maxOut) out[count] = v;
            ++count;
            p = next;
            continue;
        }
        if (p == end) return count == 0 ? -1 : count;
        if (*p != f) return count;
        ++p;
    }
    return count;
}

int ScanRow(std::string_view text, int values, double* out) {
    const char* p = text.data();
    const char* end = p + text.size();
    const int total = values + 2;
    for (int k = 0; k < total; ++k) {
        if (k > 0) {
            // Every value but the first is preceded by a comma.
            if (p == end) return k;
            if (*p != ',') return k;
            ++p;
        }
        p = SkipSpace(p, end);
        if (p == end) return k == 0 ? -1 : k;
        const char* next = k == values ? ParseInt(p, end, out[k]) : ParseDouble(p, end, out[k]);
        if (next == nullptr) return k;
        p = next;
    }
    return total;
}

bool ReadDouble(std::string_view text, double& value) {
    double v = 0.0;
    if (Scan(text, "%lf", &v, 1) != 1) return false;
    value = v;
    return true;
}

int ToInt(double value) {
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return static_cast<int>(value);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace row_scanner
