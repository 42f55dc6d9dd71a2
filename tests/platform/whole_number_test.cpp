// Whole numbers read from files, devices and typed fields: "%d" of sscanf
// stores a wrapped value for a number beyond int (2^32 + 5 reads as 5), and
// casting a double beyond int is undefined. The checked reads refuse both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/c_locale.h"

using platform::CParseInt;
using platform::IntOf;

TEST(WholeNumber, ParsedOnlyWhenItFitsAnInt) {
    const struct {
        const char* text;
        std::optional<int> value;
        size_t used;
    } cases[] = {
        {"42", 42, 2},
        {"  -7, 8", -7, 4},
        {"+3x", 3, 2},
        {"2147483647", 2147483647, 10},
        {"-2147483648", -2147483647 - 1, 11},
        {"2147483648", std::nullopt, 0},
        {"-2147483649", std::nullopt, 0},
        {"4294967301", std::nullopt, 0},  // 2^32 + 5, which "%d" reads as 5
        {"99999999999999999999999", std::nullopt, 0},
        {"1e96", 1, 1},                   // as "%d": the digits before the 'e'
        {"", std::nullopt, 0},
        {"-", std::nullopt, 0},
        {"x1", std::nullopt, 0},
        {"- 1", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t used = 0;
        EXPECT_EQ(CParseInt(c.text, &used), c.value);
        if (c.value) EXPECT_EQ(used, c.used);
    }
    EXPECT_EQ(CParseInt("COM12", "COM"), 12);
    EXPECT_EQ(CParseInt("COM", "COM"), std::nullopt);
    EXPECT_EQ(CParseInt("LPT1", "COM"), std::nullopt);
    EXPECT_EQ(CParseInt("COM99999999999", "COM"), std::nullopt);
}

TEST(WholeNumber, ADoubleBecomesAnIntOnlyWhenItFits) {
    EXPECT_EQ(IntOf(3.99), 3);
    EXPECT_EQ(IntOf(-3.99), -3);
    EXPECT_EQ(IntOf(2147483647.5), 2147483647);
    EXPECT_EQ(IntOf(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(IntOf(2147483648.0), std::nullopt);
    EXPECT_EQ(IntOf(1e96), std::nullopt);
    EXPECT_EQ(IntOf(-1e96), std::nullopt);
    EXPECT_EQ(IntOf(std::nan("")), std::nullopt);
    EXPECT_EQ(IntOf(std::numeric_limits<double>::infinity()), std::nullopt);
}
