// The one check a typed name passes before it becomes a path component.
#include <gtest/gtest.h>

#include <string>

#include "shell/name_check.h"

// The table drives both ways of calling CheckTypedName, with and without an error string, and the
// two must reach the same verdict for each row.
TEST(NameCheck, NamesThatCanAndCannotBeOnePathComponent) {
    // name is a std::string so a row can carry an embedded NUL: std::string("nul\0byte", 8) keeps
    // its eight bytes, while the bare literal would end after "nul".
    struct Case {
        std::string name;
        const char* reason;  // null: accepted
    } cases[] = {
        {"anna", nullptr},
        {"Dr. Lee 2", nullptr},
        {"run 12 (sucrose).csv", nullptr},
        {"lab1_SW41_Sucrose_.txt", nullptr},
        {"..x", nullptr},
        {"console.csv", nullptr},  // only the exact device names are reserved
        {"COM10", nullptr},
        {"\xc3\xa9t\xc3\xa9", nullptr},  // UTF-8 letters are fine
        {std::string(100, 'a'), nullptr},
        {"", "it is empty"},
        {".", "it names a folder of its own"},
        {"..", "it names a folder of its own"},
        {std::string(101, 'a'), "it is longer than 100 characters"},
        {"a/b", "it may not contain / or \\"},
        {"../x", "it may not contain / or \\"},
        {"a\\b", "it may not contain / or \\"},
        {"tab\there", "it contains a control character"},
        {std::string("nul\0byte", 8), "it contains a control character"},
        {"del\x7f", "it contains a control character"},
        {"x:y", "it may not contain < > : \" | ? or *"},
        {"a*", "it may not contain < > : \" | ? or *"},
        {"q?", "it may not contain < > : \" | ? or *"},
        {"<a>", "it may not contain < > : \" | ? or *"},
        {"say \"hi\"", "it may not contain < > : \" | ? or *"},
        {"a|b", "it may not contain < > : \" | ? or *"},
        {"trail.", "it may not end with a blank or a dot"},
        {"trail ", "it may not end with a blank or a dot"},
        {"CON", "Windows reserves it for a device"},
        {"nul.csv", "Windows reserves it for a device"},
        {"Com1.txt", "Windows reserves it for a device"},
        {"lpt9", "Windows reserves it for a device"},
        {"aux .csv", "Windows reserves it for a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a non-empty string makes an accepted name prove that the call clears it;
        // an empty start would also pass if the string were left untouched.
        std::string error = "stale";
        EXPECT_EQ(CheckTypedName(c.name, &error, "file name"), c.reason == nullptr);
        EXPECT_EQ(CheckTypedName(c.name), c.reason == nullptr);
        // The message shows the name up to a NUL byte.
        const std::string shown = c.name.c_str();
        // For "a/b" this expects: Error, the file name "a/b" cannot be used: it may not contain /
        // or \. The words "file name" come from the third argument above, and an accepted name
        // expects an empty string.
        EXPECT_EQ(error, c.reason ? "Error, the file name \"" + shown + "\" cannot be used: " + c.reason + "." : "");
    }
}
