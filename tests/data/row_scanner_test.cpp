// The row scanner's numbers are the standard from_chars' numbers, bit for
// bit, whatever the locale: the cells real files hold, the edges of the
// double range, "nan" and "inf" cells, signs, and texts that are no number.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "data/row_scanner.h"
#include "platform/c_locale.h"

namespace {

// What scanf's %lf takes, built on the standard from_chars: an optional
// sign, then from_chars' general format; out-of-range is no value.
std::optional<double> Reference(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p < end && (*p == '+' || *p == '-')) return std::nullopt;  // one sign only
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ec != std::errc() || ptr == p) return std::nullopt;
    return negative ? -v : v;
}

void ExpectSame(const std::string& text) {
    SCOPED_TRACE("\"" + text + "\"");
    double got = 0.0;
    const bool ok = row_scanner::ReadDouble(text, got);
    const std::optional<double> want = Reference(text);
    ASSERT_EQ(ok, want.has_value());
    if (!ok) return;
    if (std::isnan(*want)) {
        EXPECT_TRUE(std::isnan(got));
        EXPECT_EQ(std::signbit(got), std::signbit(*want));
        return;
    }
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &got, sizeof a);
    std::memcpy(&b, &*want, sizeof b);
    EXPECT_EQ(a, b) << got << " vs " << *want;
}

TEST(RowScanner, NumbersAreTheStandardOnesBitForBit) {
    const char* cases[] = {
        // cells as files hold them
        "0", "1", "-1", "+1", "1234.567", "0.000001", "10000.000", "0.984", "-0.000", "-0", "1.", ".5", "-.5",
        "0.1", "0.2", "0.3", "2.43", "1e5", "1E5", "1.5e-3", "-2.5E+10", "123456789012345678901234567890",
        "0.1234567890123456789012345", "9007199254740993", "9007199254740992.5", "1.7976931348623157e308",
        "4.9406564584124654e-324", "2.2250738585072011e-308", "2.2250738585072014e-308",
        // plain decimals around the limits of the short way (digit count,
        // 2^53, 22 decimals, eight-digit steps, a digit run cut by the text)
        "12345678", "123456789", "1234567890123456789", "12345678901234567890", "9007199254740992",
        "9007199254740992.0", "0.9007199254740993", "0.1234567890123456789", "0.0000000000000000000001",
        "0.00000000000000000000001", "00000000000000000000000000001.5", "12345678.12345678", "7.", "1.5e", "3.25E2",
        "-12345678.5", "1234.5678,9", "99999999.99999999",
        // out of range: no value
        "1e400", "-1e400", "1e-400", "-1e-400", "0.1e-330", "1797693134862315807e290",
        // zero with any exponent is zero, not out of range
        "0e-400", "0.000e999", "0e0",
        // nan and inf cells
        "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "INF", "nan(123)",
        // not numbers
        "", " ", "+", "-", "++1", "+-1", ".", "e5", "abc", "x1", "--", " nan", "  12.5",
    };
    for (const char* text : cases) ExpectSame(text);
}

TEST(RowScanner, RandomValuesAsTheWritersFormatThem) {
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-320, 308);
    for (int i = 0; i < 20000; ++i) {
        const double v = wide(random);
        ExpectSame(platform::CFormat("%.3f", v));
        ExpectSame(platform::CFormat("%.6f", v / 1000.0));
        ExpectSame(platform::CFormat("%.17g", v * std::pow(10.0, exponent(random))));
    }
}

TEST(RowScanner, RowsAndCountsDoNotDependOnTheLocale) {
    // A locale with a decimal comma changes nothing.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    double v[9] = {};
    struct Row {
        const char* text;
        int values;
        int count;
    };
    const Row rows[] = {
        {"10000.000, 20000.000, 300.000, 0.01, 0.000001, 1, 0.984", 5, 7},
        {"10000.000, 20000.000, 300.000, 0.01, 0.000001, , ", 5, 5},
        {"nan, 20000.000, nan, 0.01, nan, 2, 0.5", 5, 7},
        {"1e400, 2, 3, 4, 5, 1, 0.5", 5, 0},
        {"1, 2, 3, 4, 5, 2147483648, 0.5", 5, 5},
        {"", 5, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row_scanner::ScanRow(row.text, row.values, v), row.count);
    }
    EXPECT_EQ(row_scanner::ScanRow(rows[0].text, 5, v), 7);
    EXPECT_EQ(v[4], 0.000001);
    EXPECT_EQ(v[5], 1.0);
    EXPECT_TRUE(std::isnan((row_scanner::ScanRow(rows[2].text, 5, v), v[0])));
    EXPECT_EQ(row_scanner::Scan("5.5%", "%lf%%", v, 9), 1);
    EXPECT_EQ(v[0], 5.5);
    if (german) std::setlocale(LC_ALL, "C");
}

}  // namespace
