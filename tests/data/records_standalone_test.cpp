/*
 * Checks that standalone settings survive being stored in a settings file, and that missing or
 * unusable values fall back to defaults. The file tests put text on disk in a fresh folder, open
 * it through filedata and let StandaloneSettings read its keys, either with an index suffix or
 * plain. Comparison, copying and the section text are tested in memory.
 */
#include <gtest/gtest.h>

#include "data/run_header.h"
#include "data/standalone_settings.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "shell/filedata.h"

TEST(RecordsStandalone, SaveAndLoadPerIndex) {
    const std::string path = platform::JoinPath(FreshTestFolder(), "settings.txt");
    WriteDiskText(path, "[user_settings]\nuser x\n");
    const StandaloneSettings saved(10.0, 300.0, 22.5, "Superdex", 2.5, "Buffer A", "Buffer B");
    {
        // The scope ends this object before the file is read as text, so the check sees what is on
        // disk after closing.
        filedata file(path);
        EXPECT_TRUE(saved.SaveIndexed(&file, 3));
    }
    std::string text;
    platform::ReadTextFile(path, text);
    // Index 3 becomes the two-digit suffix _03, and numbers are stored with six decimals.
    for (const char* line : {"column_size_width_03 10.000000\n", "column_size_length_03 300.000000\n",
                             "temp_03 22.500000\n", "sample_volume_03 2.500000\n", "column_matrix_03 Superdex\n",
                             "eluant1_03 Buffer A\n", "eluant2_03 Buffer B\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    filedata file(path);
    const auto loaded = StandaloneSettings::LoadIndexed(&file, 3);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->Differs(saved));

    // Another index has no keys: zeros, 4 deg C, empty texts.
    const auto other = StandaloneSettings::LoadIndexed(&file, 4);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->temp, 4.0);
    EXPECT_EQ(other->column_size_width, 0.0);
    EXPECT_EQ(other->column_matrix, "");

    // Numbers that are none, not finite or beyond any column read as missing.
    {
        filedata bad(path);
        // Raw texts are set key by key because SaveIndexed takes its values from a settings
        // object.
        bad.SetString("[standalone_settings]", "column_size_width_05", "nan");
        bad.SetString("[standalone_settings]", "column_size_length_05", "1e308");
        bad.SetString("[standalone_settings]", "temp_05", "inf");
        bad.SetString("[standalone_settings]", "sample_volume_05", "-2");
    }
    filedata reread(path);
    const auto wrong = StandaloneSettings::LoadIndexed(&reread, 5);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->column_size_width, 0.0);
    EXPECT_EQ(wrong->column_size_length, 0.0);
    EXPECT_EQ(wrong->temp, 4.0);
    EXPECT_EQ(wrong->sample_volume, 0.0);

    // A null file or one that does not exist gives no settings at all, unlike an unknown index,
    // which gives defaults.
    EXPECT_FALSE(StandaloneSettings::LoadIndexed(nullptr, 3));
    filedata missing(path + ".missing");
    EXPECT_FALSE(StandaloneSettings::LoadIndexed(&missing, 3));
    EXPECT_FALSE(saved.SaveIndexed(nullptr, 3));
}

TEST(RecordsStandalone, DiffersCopiesAndSampleVolume) {
    const StandaloneSettings a(1, 2, 3, "Matrix", 2.5, "e1", "e2");
    StandaloneSettings b;
    b.CopyFrom(a);
    EXPECT_FALSE(b.Differs(a));
    b.column_matrix = "matrix";
    EXPECT_TRUE(b.Differs(a)) << "texts compare case-sensitively";
    b.CopyFrom(a);
    // The comparison sees this difference, although six decimals would print both values as
    // 3.000000.
    b.temp = 3.0000001;
    EXPECT_TRUE(b.Differs(a));

    RunHeader header;
    EXPECT_TRUE(a.CopySampleVolumeTo(&header));
    EXPECT_EQ(header.samplevolume, std::optional<std::string>("2.50"));
    EXPECT_FALSE(a.CopySampleVolumeTo(nullptr));

    std::string section;
    a.WriteSection(section);
    EXPECT_EQ(section,
              "[standalone_settings]\ncolumn_size_width 1.000000\ncolumn_size_length 2.000000\ntemp 3.000000\n"
              "sample_volume 2.500000\ncolumn_matrix Matrix\neluant1 e1\neluant2 e2\n");
}

TEST(RecordsStandalone, PlainKeysWithZeroTemperature) {
    const std::string path = platform::JoinPath(FreshTestFolder(), "preset.txt");
    // A stored temperature of 0 reads as 4, just like a missing one, while the absent eluant
    // becomes an empty text.
    WriteDiskText(path, "[standalone_settings]\ncolumn_size_width 5\ntemp 0\ncolumn_matrix Sepharose\n");
    filedata file(path);
    const auto read = StandaloneSettings::ReadKeys(&file, "");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->column_size_width, 5.0);
    EXPECT_EQ(read->temp, 4.0);
    EXPECT_EQ(read->column_matrix, "Sepharose");
    EXPECT_EQ(read->eluant1, "");
}
