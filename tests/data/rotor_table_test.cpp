#include <gtest/gtest.h>

#include "data/rotor_table.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "shell/filedata.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

// A start folder with the fixture table and a prefs.cfg holding maxdist.
std::string MakeStartFolder(const std::string& rotorsFixture, const std::string& prefsText) {
    const std::string folder = FreshTestFolder();
    platform::MakeFolders(platform::JoinPath(folder, "Text Files"));
    if (!rotorsFixture.empty()) {
        EXPECT_TRUE(platform::CopyFile(kFixtures + rotorsFixture, platform::JoinPath(folder, "Text Files/rotors.txt"),
                                       true));
    }
    if (!prefsText.empty()) WriteDiskText(platform::JoinPath(folder, "prefs.cfg"), prefsText);
    return folder;
}

}  // namespace

TEST(RotorTable, LookupsFollowTheirArgumentOrders) {
    const std::string folder = MakeStartFolder("rotors.txt", "[scan]\nmaxdist 121.2\n");
    std::unique_ptr<RotorTable> table;
    RotorVolumes volumes{};
    double maxDist = 0;
    const RotorLoadResult result = LoadRotorVolumes(folder, table, volumes, maxDist);
    ASSERT_TRUE(result.loaded);
    EXPECT_TRUE(result.errors.empty());
    ASSERT_TRUE(table);
    EXPECT_EQ(maxDist, 121.2);

    double distances[3] = {-1, -1, -1};
    GetRotorTubeDistances(table.get(), distances, folder, "SW41Ti", "Beckman");
    EXPECT_DOUBLE_EQ(distances[0], 12.0);
    EXPECT_DOUBLE_EQ(distances[1], 109.2);
    EXPECT_DOUBLE_EQ(distances[2], 0.0655);
    EXPECT_EQ(GetRotorTopOfTubeDistance(table.get(), "Beckman", "SW41Ti"), 12.0);
    EXPECT_EQ(GetRotorVolumePerMm(table.get(), "SW41Ti", "Beckman"), 0.0655);
    EXPECT_EQ(GetRotorThirdValue(table.get(), "SW41Ti", "Beckman"), 3.5);

    const struct {
        const char* manufacturer;
        const char* model;
        double top, perMm, offset;
    } cases[] = {
        {"Beckman", "SW 28 Ti", 9.5, 0.1210, 2.0},          // blanks inside a model name
        {"Beckman", "TwoNumbers", 10.0, 0.05, 0.0},          // two numbers: no start offset
        {"Acme Rotors", "SureSpin 630/38", 14.25, 0.11, 1.5},
        {"Beckman", "SureSpin 630/38", 14.25, 0.11, 1.5},    // found in a later block
        {"Acme Rotors", "SW41Ti", 0, 0, 0},                  // not after its block
        {"Nobody", "SW41Ti", 0, 0, 0},
        {"Beckman", "SW41", 0, 0, 0},                         // a prefix is not the name
        {"", "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manufacturer) + "/" + c.model);
        EXPECT_EQ(GetRotorTopOfTubeDistance(table.get(), c.manufacturer, c.model), c.top);
        EXPECT_EQ(GetRotorVolumePerMm(table.get(), c.model, c.manufacturer), c.perMm);
        EXPECT_EQ(GetRotorThirdValue(table.get(), c.model, c.manufacturer), c.offset);
    }
    GetRotorTubeDistances(table.get(), distances, folder, "Missing", "Beckman");
    EXPECT_EQ(distances[0], 0.0);
    EXPECT_DOUBLE_EQ(distances[1], 121.2);
    EXPECT_EQ(distances[2], 0.0);
    EXPECT_EQ(GetRotorTopOfTubeDistance(nullptr, "Beckman", "SW41Ti"), 0.0);

    EXPECT_EQ(volumes[0], 0.110);
    EXPECT_EQ(volumes[1], 0.050);
    EXPECT_EQ(volumes[2], 0.0016);
    EXPECT_EQ(volumes[3], 290.0);
}

TEST(RotorTable, DefaultsAreWrittenBack) {
    const std::string folder = MakeStartFolder("rotors.txt", "[scan]\nmaxdist 0\n");
    std::unique_ptr<RotorTable> table;
    RotorVolumes volumes{};
    double maxDist = 0;
    ASSERT_TRUE(LoadRotorVolumes(folder, table, volumes, maxDist).loaded);
    EXPECT_EQ(maxDist, 121.2);
    EXPECT_EQ(ReadMaxDist(folder), 121.2) << "121.2 written back to prefs.cfg";

    filedata rotors(platform::JoinPath(folder, "Text Files/rotors.txt"));
    EXPECT_EQ(rotors.GetDouble("Volumes", "Default_Tubing_Length"), 290.0);
    EXPECT_EQ(rotors.GetDoubleArray("Beckman", "SW41Ti", 3, std::array<double, 3>{}.data()), 3)
        << "the rest of the table is untouched";

    // Loaded again, the key is found and nothing else changes.
    std::string before, after;
    platform::ReadFileBytes(platform::JoinPath(folder, "Text Files/rotors.txt"), before);
    ASSERT_TRUE(LoadRotorVolumes(folder, table, volumes, maxDist).loaded);
    platform::ReadFileBytes(platform::JoinPath(folder, "Text Files/rotors.txt"), after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(volumes[3], 290.0);
}

TEST(RotorTable, MissingFilesKeepThePreviousTable) {
    const std::string folder = MakeStartFolder("", "[scan]\nmaxdist 100\n");
    auto previous = std::make_unique<RotorTable>(RotorTable::Parse("Acme\nX 1 0.5 0\n"));
    const RotorTable* before = previous.get();
    RotorVolumes volumes{1, 2, 3, 4};
    double maxDist = 5;
    RotorLoadResult result = LoadRotorVolumes(folder, previous, volumes, maxDist);
    EXPECT_FALSE(result.loaded);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0],
              "Error, file: " + platform::JoinPath(folder, "Text Files/rotors.txt") + " could not be opened.");
    EXPECT_EQ(previous.get(), before);
    EXPECT_EQ(maxDist, 5);

    // An empty table counts as missing; so does a missing prefs.cfg.
    WriteDiskText(platform::JoinPath(folder, "Text Files/rotors.txt"), "");
    EXPECT_FALSE(LoadRotorVolumes(folder, previous, volumes, maxDist).loaded);
    WriteDiskText(platform::JoinPath(folder, "Text Files/rotors.txt"), "Acme\nY 2 0.5\n");
    platform::RemoveFile(platform::JoinPath(folder, "prefs.cfg"));
    result = LoadRotorVolumes(folder, previous, volumes, maxDist);
    EXPECT_FALSE(result.loaded);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors[0].find("prefs.cfg could not be opened."), std::string::npos);
    EXPECT_EQ(previous.get(), before);
}

TEST(RotorTable, MalformedLinesAreSkippedAndNamedOnce) {
    const std::string folder = MakeStartFolder("rotors_malformed.txt", "[scan]\nmaxdist 121.2\n");
    std::unique_ptr<RotorTable> table;
    RotorVolumes volumes{};
    double maxDist = 0;
    const RotorLoadResult result = LoadRotorVolumes(folder, table, volumes, maxDist);
    ASSERT_TRUE(result.loaded);
    ASSERT_EQ(result.errors.size(), 1u) << "one message for all skipped lines";

    const struct { int line; const char* reason; } expected[] = {
        {3, "text where a number belongs"},
        {4, "missing numbers (top-of-tube distance and volume per mm needed)"},
        {5, "top-of-tube distance out of range"},
        {6, "volume per mm out of range"},
        {7, "line too long"},
        {8, "more than three numbers"},
        {12, "text where a number belongs"},
    };
    const auto& problems = table->Problems();
    ASSERT_EQ(problems.size(), std::size(expected));
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].line, expected[i].line);
        EXPECT_EQ(problems[i].reason, expected[i].reason);
        EXPECT_NE(result.errors[0].find("line " + std::to_string(expected[i].line) + ": " + expected[i].reason),
                  std::string::npos);
    }
    EXPECT_EQ(result.errors[0].rfind("Error, file ", 0), 0u);

    // The good rows around the bad ones load.
    EXPECT_EQ(GetRotorTopOfTubeDistance(table.get(), "Beckman", "SW41Ti"), 12.0);
    EXPECT_EQ(GetRotorVolumePerMm(table.get(), "Good", "Beckman"), 0.07);
    EXPECT_EQ(GetRotorVolumePerMm(table.get(), "Broken", "Beckman"), 0.0);
    EXPECT_EQ(volumes[0], 0.110);
    EXPECT_EQ(volumes[2], 0.0);
    EXPECT_EQ(volumes[3], 300.0);
}
