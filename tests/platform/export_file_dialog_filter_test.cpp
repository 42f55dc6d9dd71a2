// The commands' file-dialog filter strings turned into Qt's filter syntax.
#include <gtest/gtest.h>

#include "platform/file_dialog_filter.h"

namespace {

// Bars split the string into description and pattern pairs, and the double bar ends the list.
// Semicolons between patterns become spaces, "*.*" becomes "*", and a description without its own
// parentheses gains them: "Pictures|*.bmp||" gives "Pictures (*.bmp)". An empty description leaves
// the bare pattern.
TEST(ExportFileDialogFilter, PairsBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* expected;
    };
    const Case cases[] = {
        {"CSV Text Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
         "CSV Text Files (*.csv);;Text Files (*.txt);;All Files (*)"},
        {"Data (*.csv;*.txt)|*.csv;*.txt||", "Data (*.csv *.txt)"},
        {"Pictures|*.bmp||", "Pictures (*.bmp)"},
        {"|*.dat||", "*.dat"},
        {"", ""},
        {"Odd|", "Odd (*)"},  // a description without patterns shows every file
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ToQtFileDialogFilter(c.filter), QString(c.expected)) << c.filter;
}

// A leading "*." or "." is dropped and a bare suffix passes through.
TEST(ExportFileDialogFilter, DefaultSuffix) {
    EXPECT_EQ(platform::DefaultSuffix("*.csv"), QString("csv"));
    EXPECT_EQ(platform::DefaultSuffix(".txt"), QString("txt"));
    EXPECT_EQ(platform::DefaultSuffix("csv"), QString("csv"));
    EXPECT_EQ(platform::DefaultSuffix(""), QString());
}

}  // namespace
