#include "data/row_scanner.h"

#include <fast_float/fast_float.h>

#include <bit>
#include <charconv>
#include <cstring>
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

// Plain decimals as the writers write them ("10000.000", "0.000001"): when
// the digits make a whole number m below 2^53 and at most 22 digits follow
// the point, m / 10^k is exact over exact and one division rounds it
// correctly -- the value fast_float gives, without its general machinery.
// Anything else (an exponent, long digit runs, inf/nan) returns nullptr and
// goes the general way.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Up to eight digits at p as one number, eight bytes at a time: the count of
// leading digits from where the first byte that is none stands, then the
// digits' value by three multiplications. Needs eight readable bytes at p.
inline uint64_t LoadEight(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

inline int LeadingDigits(uint64_t x) {
    const uint64_t t = x ^ 0x3030303030303030ull;  // digits become 0..9
    // High bit of a byte set when it is no digit; a carry out of such a byte
    // only reaches later bytes, which do not count.
    const uint64_t none = ((t + 0x7676767676767676ull) | t) & 0x8080808080808080ull;
    return none == 0 ? 8 : std::countr_zero(none) / 8;
}

inline uint64_t EightDigitsValue(uint64_t x, int n) {
    // The n digits moved up to the last n places, zeros before them.
    uint64_t v = (x - 0x3030303030303030ull) << (8 * (8 - n));
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
         (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
        32;
    return static_cast<uint32_t>(v);
}

// A run of digits into m (as m * 10^k + digits); the count added to count.
inline const char* ReadDigits(const char* q, const char* end, uint64_t& m, int& count) {
    static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (end - q >= 8) {
        const uint64_t x = LoadEight(q);
        const int n = LeadingDigits(x);
        if (n == 0) return q;
        m = m * kScale[n] + EightDigitsValue(x, n);
        count += n;
        q += n;
        if (n < 8 || count > 19) return q;
    }
    while (q < end && IsDigit(*q)) m = m * 10 + static_cast<uint64_t>(*q++ - '0'), ++count;
    return q;
}

const char* ParsePlainDecimal(const char* p, const char* end, double& value) {
    uint64_t m = 0;
    int digits = 0;
    const char* q = ReadDigits(p, end, m, digits);
    int fraction = 0;
    if (q < end && *q == '.' && digits <= 19) q = ReadDigits(q + 1, end, m, fraction);
    digits += fraction;
    if (digits == 0 || digits > 19 || fraction > 22 || m > (uint64_t{1} << 53)) return nullptr;
    if (q < end && (IsDigit(*q) || *q == 'e' || *q == 'E')) return nullptr;
    value = static_cast<double>(m) / kPow10[fraction];
    return q;
}

const char* ParseDouble(const char* p, const char* end, double& value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    if (const char* next = ParsePlainDecimal(p, end, value)) {
        if (negative) value = -value;
        return next;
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

int ScanRow(std::string_view text, int values, double* out, std::size_t* valuesEnd) {
    const char* p = text.data();
    const char* end = p + text.size();
    const int total = values + 2;
    int k = 0;
    const char* lastValueEnd = p;
    for (; k < total; ++k) {
        lastValueEnd = p;
        if (k > 0) {
            // Every value but the first is preceded by a comma.
            if (p == end || *p != ',') break;
            ++p;
        }
        p = SkipSpace(p, end);
        if (p == end) {
            if (k == 0) k = -1;
            break;
        }
        const char* next = k == values ? ParseInt(p, end, out[k]) : ParseDouble(p, end, out[k]);
        if (next == nullptr) break;
        p = next;
    }
    if (valuesEnd != nullptr && k == values) *valuesEnd = static_cast<std::size_t>(lastValueEnd - text.data());
    return k;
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
