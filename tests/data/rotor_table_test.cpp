#include <gtest/gtest.h>

#include <cmath>

#include "data/rotor_table.h"
#include "data/rotor_name_table.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "shell/filedata.h"
#include "tests/support/told_damage.h"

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

// What one load of a start folder leaves, the table empty before it.
struct Loaded {
    std::unique_ptr<RotorTable> table;
    RotorVolumes volumes{};
    double maxDist = 0;
    RotorLoadResult result;
};

Loaded LoadFrom(const std::string& folder) {
    Loaded loaded;
    loaded.result = LoadRotorVolumes(folder, loaded.table, loaded.volumes, loaded.maxDist);
    return loaded;
}

}  // namespace

TEST(RotorTable, LookupsFollowTheirArgumentOrders) {
    const std::string folder = MakeStartFolder("rotors.txt", "[scan]\nmaxdist 121.2\n");
    auto [table, volumes, maxDist, result] = LoadFrom(folder);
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
    auto [table, volumes, maxDist, result] = LoadFrom(folder);
    ASSERT_TRUE(result.loaded);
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

// A tubing length the table cannot use (negative) is told with the table's
// lines; 290 is used, and the file is left as it is: no default is written
// over the user's line, nor into the table while it holds that line.
TEST(RotorTable, ANegativeTubingLengthIsToldAndNotWrittenOver) {
    ToldDamage told;
    told.Restart();
    const std::string folder = MakeStartFolder("", "[scan]\nmaxdist 90\n");
    const std::string path = platform::JoinPath(folder, "Text Files/rotors.txt");
    const std::string bytes = "Beckman\r\nSW41Ti 12.0 0.0655 3.5\r\nVolumes\r\nVolume_ValveToBeam 0.110\r\n"
                              "Default_Tubing_Length -290\r\n";
    ASSERT_TRUE(platform::AtomicReplace(path, bytes));
    for (int start = 0; start < 2; ++start) {
        auto [table, volumes, maxDist, result] = LoadFrom(folder);
        ASSERT_TRUE(result.loaded);
        EXPECT_EQ(volumes[3], 290.0);
        EXPECT_EQ(DiskBytes(path), bytes);
    }
    ASSERT_EQ(told.texts.size(), 1u) << ::testing::PrintToString(told.texts);
    EXPECT_NE(told.texts[0].find("line 5: volume out of range"), std::string::npos) << told.texts[0];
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

TEST(RotorTable, RowsReadAsTheEngineReadsThemAndOddLinesAreNamedOnce) {
    ToldDamage told;
    told.Restart();
    const std::string folder = MakeStartFolder("rotors_malformed.txt", "[scan]\nmaxdist 121.2\n");
    auto [table, volumes, maxDist, result] = LoadFrom(folder);
    ASSERT_TRUE(result.loaded);
    EXPECT_TRUE(result.errors.empty()) << ::testing::PrintToString(result.errors);
    ASSERT_EQ(told.texts.size(), 1u) << "the file tells all its odd lines in one message";

    const struct { int line; const char* reason; } expected[] = {
        {3, "text where a number belongs; the numbers before it are read"},
        {4, "missing numbers (top-of-tube distance and volume per mm needed)"},
        {5, "top-of-tube distance out of range; the row reads as absent"},
        {6, "volume per mm out of range; the row reads as absent"},
        {8, "more than three numbers; a lookup reads the three after the model's name"},
        {12, "text where a number belongs; the volume reads as 0"},
        {15, "more than three numbers; a lookup reads the three after the model's name"},
        {18, "'[' hides the rows after it in its block"},
    };
    const auto& problems = table->Problems();
    ASSERT_EQ(problems.size(), std::size(expected));
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].line, expected[i].line);
        EXPECT_EQ(problems[i].reason, expected[i].reason);
        EXPECT_NE(told.texts[0].find("line " + std::to_string(expected[i].line) + ": " + expected[i].reason),
                  std::string::npos);
    }
    EXPECT_EQ(told.texts[0].rfind("Error, file ", 0), 0u);

    // Each row reads as the settings engine reads it: the first line that
    // begins with the model's name and a blank, up to three numbers of it.
    const struct {
        const char* manufacturer;
        const char* model;
        std::array<double, 3> row;
        bool hasRow;
    } cases[] = {
        {"Beckman", "SW41Ti", {12.0, 0.0655, 3.5}, true},
        {"Beckman", "Good", {20, 0.07, 1}, true},
        {"Beckman", "Broken", {12.0, 0, 0}, false},       // stops at the text
        {"Beckman", "OneNumber", {7.5, 0, 0}, true},
        {"Beckman", "Negative", {0, 0, 0}, false},        // implausible: absent
        {"Beckman", "Huge", {0, 0, 0}, false},
        {"Beckman", "TooMany", {1, 2, 3}, false},         // four numbers: the first three
        {"Beckman", "TooMany 1", {2, 3, 4}, true},
        {"Acme", "SW 28", {12.0, 0.1210, 2.0}, true},     // a name ending in a number
        {"Beckman", "SW 28", {12.0, 0.1210, 2.0}, true},  // found in a later block
        {"Acme", "TwoNumbers", {10.0, 0.05, 0}, true},    // not the 70 of the next line
        {"Acme", "70Ti", {8.0, 0.04, 1.0}, true},
        {"Acme", "Hidden", {0, 0, 0}, false},             // behind the '['
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manufacturer) + "/" + c.model);
        EXPECT_EQ(table->Row(c.manufacturer, c.model), c.row);
        EXPECT_EQ(table->HasRow(c.manufacturer, c.model), c.hasRow);
    }
    EXPECT_EQ(volumes[0], 0.110);
    EXPECT_EQ(volumes[2], 0.0);
    EXPECT_EQ(volumes[3], 300.0);
}


TEST(RotorTable, OddEncodingsKeepTheirBytesOnDisk) {
    const std::string rotorsFile = "Text Files/rotors.txt";
    const std::string notText = " is not 8-bit text; it was not read and is left as it is.";
    const struct {
        const char* fixture;
        bool loaded;
        double top;        // Beckman SW41Ti
        double tubing;     // Default_Tubing_Length
        std::string after; // the file's bytes after loading; "" for unchanged
        const char* error;
    } cases[] = {
        // The Volumes block behind the 0x1A is not read: the default is
        // taken, and the damaged file keeps its bytes (told as damaged).
        {"rotors_ctrl_z.txt", true, 12.0, 290.0, "", nullptr},
        {"rotors_utf8_mark.txt", true, 12.0, 280.0, "", nullptr},
        {"rotors_leading_nul.txt", false, 0, 0, "", "refused"},
        {"rotors_utf16.txt", false, 0, 0, "", "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string folder = MakeStartFolder(c.fixture, "[scan]\nmaxdist 121.2\n");
        const std::string path = platform::JoinPath(folder, rotorsFile);
        const std::string before = DiskBytes(path);
        auto [table, volumes, maxDist, result] = LoadFrom(folder);
        EXPECT_EQ(result.loaded, c.loaded);
        EXPECT_EQ(DiskBytes(path), c.after.empty() ? before : c.after);
        if (!c.loaded) {
            EXPECT_FALSE(table);
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0], "Error, file " + path + notText);
            continue;
        }
        EXPECT_TRUE(result.errors.empty());
        EXPECT_EQ(GetRotorTopOfTubeDistance(table.get(), "Beckman", "SW41Ti"), c.top);
        EXPECT_EQ(volumes[3], c.tubing);
    }
}

TEST(RotorTable, MaxDistIsRangeCheckedAndPrefsBytesAreKept) {
    const std::string notText = " is not 8-bit text; it was not read and is left as it is.";
    const std::string ctrlZ = "[prefs]\r\nbaudrate 57600\r\n\x1A[scan]\r\nmaxdist 90\r\n";
    const struct {
        const char* name;
        std::string prefs;
        bool loaded;
        double maxDist;
        std::string after;  // "" for unchanged
        std::string error;
    } cases[] = {
        {"usable", "[scan]\r\nmaxdist 90.5\r\n", true, 90.5, "", ""},
        // A line the program cannot use is told by the file (by line, once)
        // and holds it: the default is used, nothing is written.
        {"not a number", "[scan]\r\nmaxdist nan\r\n", true, 121.2, "", "damaged"},
        {"absurd", "[scan]\r\nmaxdist 1e308\r\n", true, 121.2, "", "damaged"},
        {"beyond any station", "[scan]\r\nmaxdist 1001\r\n", true, 121.2, "", "damaged"},
        {"negative", "[scan]\r\nmaxdist -5\r\n", true, 121.2, "", "damaged"},
        {"0: the default is written back", "[scan]\r\nmaxdist 0\r\n", true, 121.2,
         "[scan]\r\nmaxdist 121.200000\r\n", ""},
        {"behind a 0x1A: missing, the default is taken and not written", ctrlZ, true, 121.2, "", "damaged"},
        {"UTF-8 mark", "\xEF\xBB\xBF[scan]\r\nmaxdist 90\r\n", true, 90.0, "", ""},
        {"leading zero byte", std::string("\0[scan]\r\nmaxdist 90\r\n", 21), false, 0, "", "refused"},
    };
    ToldDamage told;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told.Restart();
        const std::string folder = MakeStartFolder("rotors.txt", "");
        const std::string path = platform::JoinPath(folder, "prefs.cfg");
        ASSERT_TRUE(platform::AtomicReplace(path, c.prefs));
        auto [table, volumes, maxDist, result] = LoadFrom(folder);
        EXPECT_EQ(result.loaded, c.loaded);
        EXPECT_EQ(DiskBytes(path), c.after.empty() ? c.prefs : c.after);
        if (!c.loaded) {
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0], "Error, file " + path + notText);
            continue;
        }
        EXPECT_EQ(maxDist, c.maxDist);
        const bool damaged = c.error == "damaged";
        EXPECT_EQ(result.errors,
                  c.error.empty() || damaged ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(told.texts.size(), damaged ? 1u : 0u) << ::testing::PrintToString(told.texts);
        // The lookup's own reading takes no default: unusable is 0.
        const double read = ReadMaxDist(folder);
        EXPECT_TRUE(read == c.maxDist || (read == 0.0 && !c.error.empty())) << read;
    }
}

TEST(RotorTable, ShippedTableLoadsWithoutComplaint) {
    const std::string folder = MakeStartFolder("", "[scan]\nmaxdist 90\n");
    ASSERT_TRUE(platform::CopyFile(RESOURCES_DIR "/Text Files/rotors.txt",
                                   platform::JoinPath(folder, "Text Files/rotors.txt"), true));
    const std::string before = DiskBytes(platform::JoinPath(folder, "Text Files/rotors.txt"));
    auto [table, volumes, maxDist, result] = LoadFrom(folder);
    ASSERT_TRUE(result.loaded);
    EXPECT_TRUE(result.errors.empty()) << result.errors[0];
    EXPECT_EQ(DiskBytes(platform::JoinPath(folder, "Text Files/rotors.txt")), before);
    EXPECT_EQ(table->Row("Rotorwerk", "RW 40 Swing"), (std::array<double, 3>{12.0, 0.0655, 3.5}));
    EXPECT_TRUE(table->HasRow("Labcentra", "LC 630/17"));
    EXPECT_FALSE(table->HasRow("Rotorwerk", "RW 40"));
    EXPECT_EQ(maxDist, 90.0);
}

// Every rotor the USER page offers (the built-in names) has its own row in
// the shipped table: a tube top inside the travel the program assumes and
// the volume of a tube between 11 and 25 mm wide.
TEST(RotorTable, ShippedTableHasARowForEveryOfferedRotor) {
    const std::string folder = MakeStartFolder("", "[scan]\nmaxdist 121.2\n");
    ASSERT_TRUE(platform::CopyFile(RESOURCES_DIR "/Text Files/rotors.txt",
                                   platform::JoinPath(folder, "Text Files/rotors.txt"), true));
    auto [table, volumes, maxDist, result] = LoadFrom(folder);
    ASSERT_TRUE(result.loaded);
    int offered = 0;
    for (int maker = 0; maker < rotor_names::kManufacturerCount; ++maker)
        for (std::string_view model : rotor_names::Models(maker)) {
            if (model.empty()) continue;
            ++offered;
            const std::string_view makerName = rotor_names::Manufacturer(maker);
            SCOPED_TRACE(std::string(makerName) + " " + std::string(model));
            EXPECT_TRUE(table->HasRow(makerName, model));
            EXPECT_EQ(MissingRotorRowText(table.get(), folder, makerName, model), "");
            const std::array<double, 3> row = table->Row(makerName, model);
            EXPECT_GT(row[0], 0.0);
            EXPECT_LT(row[0], kDefaultMaxDist);
            EXPECT_GE(row[1], 3.14159 * 5.5 * 5.5 / 1000 - 5e-4);  // three decimals
            EXPECT_LE(row[1], 3.14159 * 12.5 * 12.5 / 1000 + 5e-4);
            // No more places than a data file's "Volume displaced/mm" keeps.
            EXPECT_NEAR(row[1] * 1000, std::round(row[1] * 1000), 1e-9) << row[1];
        }
    EXPECT_EQ(offered, 39);
}

// A run's rotor must have its own row: a model absent from its maker's
// block, a name that only begins a longer row's name, a missing name or no
// table are each told, naming the rotor and the table's file.
TEST(RotorTable, MissingRowIsToldWithTheRotorAndTheFile) {
    const std::string folder = MakeStartFolder("rotors.txt", "[scan]\nmaxdist 121.2\n");
    auto [table, volumes, maxDist, result] = LoadFrom(folder);
    ASSERT_TRUE(result.loaded);
    const std::string path = RotorTablePath(folder);
    const struct {
        const char* maker;
        const char* model;
        bool loaded;
        const char* told;  // the start of the text; "" when the row is there
    } cases[] = {
        {"Beckman", "SW41Ti", true, ""},
        {"Acme Rotors", "SureSpin 630/38", true, ""},
        {"Beckman", "SW32", true, "Error, rotor Beckman SW32 has no row in the rotor table "},
        {"Beckman", "SW 28", true, "Error, rotor Beckman SW 28 has no row in the rotor table "},
        {"Hitachi", "SW41Ti", true, "Error, rotor Hitachi SW41Ti has no row in the rotor table "},
        {"Beckman", "", true, "Error, no rotor is chosen: the rotor table "},
        {"Beckman", "SW41Ti", false, "Error, rotor Beckman SW41Ti has no row in the rotor table "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.maker) + " / " + c.model);
        const std::string text = MissingRotorRowText(c.loaded ? table.get() : nullptr, folder, c.maker, c.model);
        if (!*c.told) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(text.rfind(c.told, 0), 0u) << text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
    }
}
