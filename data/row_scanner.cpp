#include "data/row_scanner.h"

#include <charconv>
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
// refused: such a cell is not a usable measurement.
// Plain decimals ("1234.567") of at most 19 digits whose mantissa fits in 53
// bits: one exact division by a power of ten that is itself exact, so the
// result is the correctly rounded value that from_chars would give.
const char* FastDecimal(const char* p, const char* end, double& value) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    const char* q = p;
    for (; q < end && *q >= '0' && *q <= '9'; ++q, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
    if (q < end && *q == '.') {
        for (++q; q < end && *q >= '0' && *q <= '9'; ++q, ++digits, ++fraction)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
    }
    if (digits == 0 || digits > 19 || mantissa > (uint64_t{1} << 53)) return nullptr;
    // An exponent or a letter after the digits needs the full parser.
    if (q < end && ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z')) return nullptr;
    value = static_cast<double>(mantissa) / kPow10[fraction];
    return q;
}

const char* ParseDouble(const char* p, const char* end, double& value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    if (const char* fast = FastDecimal(p, end, value)) {
        if (negative) value = -value;
        return fast;
    }
    auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr == p) return nullptr;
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
