/*
 * Checks the table of dye rows held in a tab-separated text file: reading it, picking rows,
 * changing them and writing them back. Some tests go through a file, built by constructor and
 * written by Save; others hand text straight to Parse, which needs no disk. Both routes give a
 * table whose IsValid and Messages tell how the read went, and a failed Save adds to the same
 * messages. Text flows from the line under a FLUOR1 or FLUOR2 tag into that tag's list, and
 * Serialize turns the lists back into text.
 */
#include <gtest/gtest.h>

#include "data/fluor_led_settings.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"

namespace {

const std::string kFixture = std::string(FIXTURES_DIR) + "/data/fluor_led_settings.txt";

// The parser tests join these tag lines with rows of their own. Columns count from 0, the name, so
// "Em Filter" heads column 5.
const char* kHead1 = "FLUOR1\tEx\tEm\tLED\tEx Filter\tEm Filter\n";
const char* kHead2 = "FLUOR2\tEx\tEm\tLED\tEx Filter\tEm Filter\n";

}  // namespace

TEST(LedTable, ReadsRowsFiltersAndSuffixes) {
    const std::string folder = FreshTestFolder();
    platform::MakeFolders(platform::JoinPath(folder, "Text Files"));
    ASSERT_TRUE(platform::CopyFile(kFixture, FluorLEDSettings::TablePath(folder), true));
    const FluorLEDSettings table(folder);
    EXPECT_TRUE(table.IsValid());
    EXPECT_TRUE(table.Messages().empty());
    ASSERT_EQ(table.GetFluor1Count(), 2);
    ASSERT_EQ(table.GetFluor2Count(), 1);

    // No index has been set yet, so the selection is row 0, the same FITC row that
    // GetFluor1Entry(0) gives.
    const FluorLEDEntry* fitc = table.GetSelectedFluor1();
    ASSERT_NE(fitc, nullptr);
    EXPECT_EQ(fitc->name, "FITC");
    EXPECT_EQ(fitc->firstNumber, 495);
    EXPECT_EQ(fitc->excitationWavelength, 470);
    EXPECT_EQ(fitc->exFilterCentre, 470);
    EXPECT_EQ(fitc->exFilterWidth, 40);
    EXPECT_FALSE(fitc->exFilterSuffix);
    EXPECT_EQ(fitc->emFilterCentre, 525) << "column 5's centre replaces column 2";
    EXPECT_EQ(fitc->emFilterWidth, 50);
    EXPECT_EQ(fitc->emFilterSuffix, std::optional<char>('A'));

    const FluorLEDEntry* cy5 = table.GetFluor2Entry(0);
    ASSERT_NE(cy5, nullptr);
    EXPECT_EQ(cy5->exFilterSuffix, std::optional<char>('B'));
    // Valid indexes run from 0 to count - 1; one step outside either end gives null instead of a
    // row, so callers must test the pointer.
    EXPECT_EQ(table.GetFluor2Entry(-1), nullptr);
    EXPECT_EQ(table.GetFluor2Entry(table.GetFluor2Count()), nullptr);

    // The loaded table is const, so the selection is changed on a copy.
    FluorLEDSettings selectable = table;
    selectable.SetFluor1Index(1);
    EXPECT_EQ(selectable.GetSelectedFluor1()->name, "GFP");
    // The setter neither clamps nor rejects: with one row in list 2, index 5 is stored and read
    // back as 5, and only the lookup of the selected row turns it into null.
    selectable.SetFluor2Index(5);
    EXPECT_EQ(selectable.GetFluor2Index(), 5);
    EXPECT_EQ(selectable.GetSelectedFluor2(), nullptr);
}

TEST(LedTable, SaveRoundTripsByteExact) {
    const std::string folder = FreshTestFolder();
    platform::MakeFolders(platform::JoinPath(folder, "Text Files"));
    const std::string path = FluorLEDSettings::TablePath(folder);
    ASSERT_TRUE(platform::CopyFile(kFixture, path, true));
    std::string original, saved;
    // Both reads take raw bytes, so a changed line ending would also break the comparison.
    ASSERT_TRUE(platform::ReadFileBytes(path, original));

    FluorLEDSettings table(folder);
    ASSERT_TRUE(table.IsValid());
    ASSERT_TRUE(table.Save());
    ASSERT_TRUE(platform::ReadFileBytes(path, saved));
    EXPECT_EQ(saved, original);

    // An edited row is written in the table's form: numbers truncated, suffix kept.
    table.GetFluor1Entry(0)->excitationWavelength = 471.9;
    // An empty optional writes no letter, so the filter 525/50A goes out as 525/50.
    table.GetFluor1Entry(0)->emFilterSuffix.reset();
    ASSERT_TRUE(table.Save());
    ASSERT_TRUE(platform::ReadFileBytes(path, saved));
    // 471.9 becomes 471, not 472. Column 2 is still 519 although emFilterCentre was read as 525,
    // so the file's own number must survive next to the centre that replaced it.
    EXPECT_NE(saved.find("FITC\t495\t519\t471\t470/40\t525/50\r\n"), std::string::npos) << saved;
}

TEST(LedTable, SaveFailureLeavesTheFileAndSaysSo) {
    const std::string folder = FreshTestFolder();
    platform::MakeFolders(platform::JoinPath(folder, "Text Files"));
    const std::string path = FluorLEDSettings::TablePath(folder);
    ASSERT_TRUE(platform::CopyFile(kFixture, path, true));
    std::string original, after;
    platform::ReadFileBytes(path, original);
    FluorLEDSettings table(folder);
    // Saving an unedited table would reproduce the same bytes, so without this change the
    // comparison below would pass even if the write had gone through.
    table.GetFluor1Entry(0)->name = "Changed";
    platform::SetAtomicReplaceFailureForTest(10);
    // EXPECT rather than ASSERT: a failed ASSERT would return before the next line ends the forced
    // failure, and later tests would inherit it.
    EXPECT_FALSE(table.Save());
    platform::SetAtomicReplaceFailureForTest(-1);
    platform::ReadFileBytes(path, after);
    EXPECT_EQ(after, original);
    ASSERT_FALSE(table.Messages().empty());
    EXPECT_EQ(table.Messages().back(), "Error, unable to open file: " + path);
}

TEST(LedTable, MalformedLinesAreSkippedOddNumbersReadAsZero) {
    const std::string text = std::string("Lines before the first tag are ignored\n") +
                             "just a note\n" + kHead1 +
                             "FITC\t495\t519\t470\t470/40\t525/50A\n"
                             "Short\t1\t2\t3\n"                      // 5: fewer than six columns
                             "Words\tabc\t519\t470\t470/40\t525/50\n"  // text where a number belongs
                             "\t495\t519\t470\t470/40\t525/50\n"      // the leading tab is trimmed away
                             "Far\t495\t-519\t47000\t470/40\t0/0\n"  // implausible wavelengths
                             "BadFilter\t495\t519\t470\tx/y\t525/50\n" +
                             std::string(300, 'x') + "\t1\t2\t3\t4/5\t6/7\n" +  // overlong
                             "Trailing\t488nm\tnan\t\t470/40\t510/20\n" +
                             kHead2 + "Cy5\t649\t670\t625\t620/30B\t680/40\n";
    const FluorLEDSettings table = FluorLEDSettings::Parse(text, "t.txt");
    EXPECT_TRUE(table.IsValid());
    ASSERT_EQ(table.GetFluor1Count(), 4);
    EXPECT_EQ(table.GetFluor2Count(), 1);

    // Columns 1 to 3 as "%lf" reads them: no number (or an implausible one) is 0.
    const struct {
        const char* name;
        double first, em, led;  // firstNumber, emFilterCentre, excitationWavelength
    } rows[] = {
        {"Words", 0, 525, 470},  // column 5's centre replaces column 2
        {"Far", 495, 0, 0},
        {"Trailing", 488, 510, 0},
    };
    for (int i = 0; i < 3; ++i) {
        // The offset of 1 passes over FITC. Dropped lines take up no index, so Words, Far and
        // Trailing are rows 1, 2 and 3.
        const FluorLEDEntry* row = table.GetFluor1Entry(i + 1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, rows[i].name);
        EXPECT_EQ(row->firstNumber, rows[i].first) << rows[i].name;
        EXPECT_EQ(row->emFilterCentre, rows[i].em) << rows[i].name;
        EXPECT_EQ(row->excitationWavelength, rows[i].led) << rows[i].name;
    }

    ASSERT_EQ(table.Messages().size(), 1u) << "the user is told once";
    const std::string& message = table.Messages()[0];
    for (const char* part : {"line number 5 of file t.txt is not valid (fewer than six tab-separated columns)",
                             "line number 6 of file t.txt: column 1 is not a number; read as 0.",
                             "line number 7 of file t.txt is not valid (fewer than six tab-separated columns)",
                             "line number 8 of file t.txt: column 2 is out of range, column 3 is out of range; "
                             "read as 0.",
                             "line number 9 of file t.txt is not valid (a filter is not centre/width)",
                             "line number 10 of file t.txt is not valid (line too long)",
                             "line number 11 of file t.txt: column 2 is not a number, column 3 is not a number; "
                             "read as 0."})
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    EXPECT_LT(message.find("line number 5 "), message.find("line number 6 ")) << "in line order";
}

TEST(LedTable, TagLinesWithoutColumnHeadingsAreNoRowsAndSavingDoesNotGrowTheTable) {
    // Six columns, but no "Em Filter": read as a row of zeros, each save
    // would write it once more below the tag.
    const std::string head2 = "FLUOR2\tEx\tEm\tLED\tEx\tEm\n";
    // The second tag line ends in "Em" instead of "Em Filter". It must still switch to list 2 and
    // be kept as that list's header, not counted as a row.
    const FluorLEDSettings table =
        FluorLEDSettings::Parse(std::string(kHead1) + "A\t1\t2\t3\t4/5\t6/7\n" + head2 + "B\t1\t2\t3\t4/5\t6/7\n", "f");
    ASSERT_TRUE(table.IsValid());
    // The streamed Messages()[0] is evaluated only if the expectation fails, which is when the
    // list has an element.
    EXPECT_TRUE(table.Messages().empty()) << table.Messages()[0];
    EXPECT_EQ(table.GetFluor2Count(), 1);
    EXPECT_EQ(table.Header2(), "FLUOR2\tEx\tEm\tLED\tEx\tEm");
    // Reading the output and writing it again must give the same text; a tag line taken for a row
    // would add a line on each pass.
    EXPECT_EQ(FluorLEDSettings::Parse(table.Serialize(), "f").Serialize(), table.Serialize());
}

TEST(LedTable, AFileThatIsNotTextIsRefusedAndNeverReplaced) {
    const std::string folder = FreshTestFolder();
    platform::MakeFolders(platform::JoinPath(folder, "Text Files"));
    const std::string path = FluorLEDSettings::TablePath(folder);
    // A zero byte inside a dye's name: the writer would cut the name there.
    const std::string bytes = std::string(kHead1) + std::string("FI\0TC\t1\t2\t3\t4/5\t6/7\n", 17) + kHead2 +
                              "B\t1\t2\t3\t4/5\t6/7\n";
    ASSERT_TRUE(platform::AtomicReplace(path, bytes));
    FluorLEDSettings table(folder);
    EXPECT_FALSE(table.IsValid());
    ASSERT_EQ(table.Messages().size(), 1u);
    EXPECT_EQ(table.Messages()[0], "Error, file " + path + " is not 8-bit text; it was not read and is left as it is.");
    // A refused table must not be written, since saving would put what little was read in place of
    // the user's file. The byte comparison below confirms that the file stayed as it was.
    EXPECT_FALSE(table.Save());
    std::string after;
    platform::ReadFileBytes(path, after);
    EXPECT_EQ(after, bytes);
}

TEST(LedTable, InvalidTables) {
    // FLUOR2 list empty.
    FluorLEDSettings table = FluorLEDSettings::Parse(std::string(kHead1) + "A\t1\t2\t3\t4/5\t6/7\n" + kHead2, "f");
    // Both lists need at least one row; here list 1 has one, but nothing follows the FLUOR2 tag.
    EXPECT_FALSE(table.IsValid());
    ASSERT_EQ(table.Messages().size(), 1u);
    EXPECT_EQ(table.Messages()[0], "Error, file f is invalid.");
    EXPECT_EQ(table.GetFluor1Count(), 1) << "rows read so far stay";

    // A 101st row of list 1.
    std::string text = kHead1;
    // Names run from D0 to D100. The list holds 100 rows, so D100 is the one left out, and reading
    // still goes on to fill list 2.
    for (int i = 0; i < 101; ++i) text += "D" + std::to_string(i) + "\t1\t2\t3\t4/5\t6/7\n";
    text += std::string(kHead2) + "B\t1\t2\t3\t4/5\t6/7\n";
    table = FluorLEDSettings::Parse(text, "f");
    EXPECT_EQ(table.GetFluor1Count(), 100);
    EXPECT_EQ(table.GetFluor2Count(), 1);
    // Stops the test before the index below would reach into an empty list; only the first message
    // is pinned, not how many there are.
    ASSERT_FALSE(table.Messages().empty());
    EXPECT_EQ(table.Messages()[0], "Error, too many fluor1 items.");

    // A missing file.
    const std::string folder = FreshTestFolder();
    // Nothing was copied into this folder, so the constructor finds no file. It reports that
    // through IsValid and a message with the same wording as a failed Save.
    const FluorLEDSettings missing(folder);
    EXPECT_FALSE(missing.IsValid());
    ASSERT_EQ(missing.Messages().size(), 1u);
    EXPECT_EQ(missing.Messages()[0], "Error, unable to open file: " + FluorLEDSettings::TablePath(folder));
}
