#include "data/user_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/checked_settings.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/data/records_test_dir.h"
#include "tests/support/told_damage.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

std::string Bytes(const std::string& path) { return DiskBytes(path); }
std::string CopyOf(const std::string& fixture) { return CopyOfSettingsFixture(fixture); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Every value unlike its default.
UserSettings Changed() {
    UserSettings s;
    s.coreUser = true;
    s.date = "2026-12-14";
    s.time = "04:30:00";
    s.lastScanName = "run 7";
    s.lastDataFolder = "/data/runs";
    s.manufacturer = 2;
    s.rotorType = 3;
    s.sampleRange = 1500;
    s.led1OnTime = 40;
    s.led2OnTime = 30;
    s.led3OnTime = 20;
    s.scanSpeed = 1.25;
    s.samplesPerMm = 8;
    s.sampleInterval = 100;
    s.numToAvg = 4;
    s.twoPdsForFluor = false;
    s.wavelengthChanA = 254;
    s.fluorChan1Index = 2;
    s.wavelengthChanB = 470;
    s.dontUseDualChanA = true;
    s.dontUseDualChanB = true;
    s.fluorChan2Index = 1;
    s.led1Off = s.led2Off = s.led3Off = true;
    s.recoverDeadVolume = false;
    s.ignoreMeniscus = 1;
    s.useRinse = 1;
    s.startRecordingWhen = 2;
    s.sensitivity = 5;
    return s;
}

}  // namespace

// Each key alone: read, changed, written, read back equal. The first write
// fills in every key the fixture lacks; after it a changed key's line is
// replaced in place, written as the pages always wrote it, and every other
// line (an unknown key, the mode key, other sections) stays as it was.
TEST(UserSettings, EachKeyWrittenAndReadBackWithTheRestOfTheFileKept) {
    struct Case {
        const char* key;
        std::function<void(UserSettings&)> change;
        const char* line;  // as written
    };
    const std::vector<Case> cases = {
        {"core_user", [](UserSettings& s) { s.coreUser = true; }, "core_user 1"},
        {"date", [](UserSettings& s) { s.date = "2026-12-14"; }, "date 2026-12-14"},
        {"time", [](UserSettings& s) { s.time = "04:30:00"; }, "time 04:30:00"},
        {"lastscanname", [](UserSettings& s) { s.lastScanName = "run 7"; }, "lastscanname run 7"},
        {"lastdatafolder", [](UserSettings& s) { s.lastDataFolder = "/data/a b"; }, "lastdatafolder /data/a b"},
        {"manufacturer", [](UserSettings& s) { s.manufacturer = 3; }, "manufacturer 3"},
        {"rotor_type", [](UserSettings& s) { s.rotorType = 5; }, "rotor_type 5"},
        {"sample_range", [](UserSettings& s) { s.sampleRange = 1200; }, "sample_range 1200"},
        {"led1ontime", [](UserSettings& s) { s.led1OnTime = 40; }, "led1ontime 40.000000"},
        {"led2ontime", [](UserSettings& s) { s.led2OnTime = 30; }, "led2ontime 30.000000"},
        {"led3ontime", [](UserSettings& s) { s.led3OnTime = 0; }, "led3ontime 0.000000"},
        {"scanspeed", [](UserSettings& s) { s.scanSpeed = 6.5; }, "scanspeed 6.500000"},
        {"samples_per_mm", [](UserSettings& s) { s.samplesPerMm = 12.5; }, "samples_per_mm 12.500000"},
        {"sampleinterval", [](UserSettings& s) { s.sampleInterval = 2; }, "sampleinterval 2"},
        {"num_to_avg", [](UserSettings& s) { s.numToAvg = 500; }, "num_to_avg 500"},
        {"two_pds_for_fluor", [](UserSettings& s) { s.twoPdsForFluor = false; }, "two_pds_for_fluor 0"},
        {"wavelength_chan_a", [](UserSettings& s) { s.wavelengthChanA = 254; }, "wavelength_chan_a 254.000000"},
        {"fluor_chan1_index", [](UserSettings& s) { s.fluorChan1Index = 2; }, "fluor_chan1_index 2"},
        {"wavelength_chan_b", [](UserSettings& s) { s.wavelengthChanB = 525; }, "wavelength_chan_b 525.000000"},
        {"dontuse_dual_chanA", [](UserSettings& s) { s.dontUseDualChanA = true; }, "dontuse_dual_chanA 1"},
        {"dontuse_dual_chanB", [](UserSettings& s) { s.dontUseDualChanB = true; }, "dontuse_dual_chanB 1"},
        {"fluor_chan2_index", [](UserSettings& s) { s.fluorChan2Index = 1; }, "fluor_chan2_index 1"},
        {"led1_off", [](UserSettings& s) { s.led1Off = true; }, "led1_off 1"},
        // The fixture's mode (single fluorescence) lights LED1 alone.
        {"led2_off", [](UserSettings& s) { s.led2Off = false; }, "led2_off 0"},
        {"led3_off", [](UserSettings& s) { s.led3Off = false; }, "led3_off 0"},
        {"auto_select_recover_void_volume", [](UserSettings& s) { s.recoverDeadVolume = false; },
         "auto_select_recover_void_volume 0"},
        {"ignore_meniscus", [](UserSettings& s) { s.ignoreMeniscus = 1; }, "ignore_meniscus 1"},
        {"use_rinse", [](UserSettings& s) { s.useRinse = 1; }, "use_rinse 1"},
        {"start_recording_when", [](UserSettings& s) { s.startRecordingWhen = 2; }, "start_recording_when 2"},
        {"tamsel_sensitivity", [](UserSettings& s) { s.sensitivity = 0; }, "tamsel_sensitivity 0"},
    };
    std::set<std::string> tableKeys, caseKeys;
    for (const UserSettingKey& k : user_settings::Keys()) tableKeys.insert(std::string(k.key->name));
    for (const Case& c : cases) caseKeys.insert(c.key);
    EXPECT_EQ(caseKeys, tableKeys) << "one case for every key of the table";

    // The fixture filled in: its own lines kept, every missing key added.
    const std::string path = CopyOf("user_settings.txt");
    const UserSettings read = [&] {
        filedata file(path);
        std::vector<std::string> wrong;
        UserSettings s = ReadUserSettings(file, &wrong);
        EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
        WriteUserSettings(file, s);
        return s;
    }();
    const std::string filled = Bytes(path);
    // The fixture's lines in their order, the added keys among them.
    const std::vector<std::string> filledLines = Lines(filled);
    auto at = filledLines.begin();
    for (const std::string& line : Lines(Bytes(kFixtures + "user_settings.txt"))) {
        at = std::find(at, filledLines.end(), line);
        ASSERT_NE(at, filledLines.end()) << line << "\n" << filled;
    }
    EXPECT_GT(filledLines.size(), 20u);
    {
        filedata file(path);
        EXPECT_TRUE(ReadUserSettings(file) == read);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(platform::AtomicReplace(path, filled));
        UserSettings wanted = read;
        {
            filedata file(path);
            c.change(wanted);
            WriteUserSettings(file, wanted);
            ASSERT_GT(file.Save(), 0);
        }
        filedata again(path);
        EXPECT_TRUE(ReadUserSettings(again) == wanted);

        // Only the key's own line changed, in its place; a text the file did
        // not hold yet is added to [user_settings].
        const std::vector<std::string> before = Lines(filled);
        std::vector<std::string> after = Lines(Bytes(path));
        const std::string prefix = std::string(c.key) + " ";
        const bool held = std::any_of(before.begin(), before.end(),
                                      [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        if (!held) {
            const auto added = std::find(after.begin(), after.end(), c.line);
            ASSERT_NE(added, after.end());
            EXPECT_LT(added, std::find(after.begin(), after.end(), "[EM1_Settings]"));
            after.erase(added);
        }
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            if (before[i].rfind(prefix, 0) == 0)
                EXPECT_EQ(after[i], c.line);
            else
                EXPECT_EQ(after[i], before[i]);
        }
    }
}

// The whole record into a file that holds none of its keys: every key in the
// table's order, each in the format the pages write.
TEST(UserSettings, WholeRecordWrittenAsTheGoldenFile) {
    const std::string path = platform::JoinPath(FreshTestFolder(), "settings.txt");
    ASSERT_TRUE(platform::AtomicReplace(path, "[user_settings]\r\n[soln]\r\nuseusercal 0\r\n"));
    const UserSettings all = Changed();
    {
        filedata file(path);
        WriteUserSettings(file, all);
    }
    EXPECT_EQ(Bytes(path), Bytes(kFixtures + "user_settings_written.txt"));
    filedata again(path);
    EXPECT_TRUE(ReadUserSettings(again) == all);
}

// A user who never chose LEDs (a new one, or an older file) has those of the
// stored mode lit; a file holding any LED choice is read as it stands.
TEST(UserSettings, WithoutLedChoicesTheModesLedsAreLit) {
    struct Case {
        const char* lines;
        bool off1, off2, off3;
    };
    const Case cases[] = {
        {"", false, true, true},                               // new: single UV
        {"wavelength_type 1\r\n", false, true, true},         // single UV
        {"wavelength_type 3\r\n", false, false, true},        // dual UV
        {"wavelength_type 4\r\n", false, false, true},        // UV with single fluorescence
        {"wavelength_type 5\r\n", false, false, false},       // UV with dual fluorescence
        {"wavelength_type 6\r\n", true, false, false},        // dual fluorescence
        {"wavelength_type 8\r\n", false, false, false},       // dual UV with fluorescence
        {"wavelength_type 42\r\n", false, true, true},        // no mode: single UV
        {"wavelength_type 3\r\nled3_off 0\r\n", false, true, false},  // chosen
        {"wavelength_type 1\r\nled1_off 1\r\nled2_off 0\r\nled3_off 0\r\n", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string path = platform::JoinPath(FreshTestFolder(), "settings.txt");
        ASSERT_TRUE(platform::AtomicReplace(path, std::string("[user_settings]\r\n") + c.lines));
        filedata file(path);
        const UserSettings read = ReadUserSettings(file);
        EXPECT_EQ(read.led1Off, c.off1);
        EXPECT_EQ(read.led2Off, c.off2);
        EXPECT_EQ(read.led3Off, c.off3);
        // Written back (as any page's save does), the choice stands.
        WriteUserSettings(file, read);
        ASSERT_GT(file.Save(), 0);
        filedata again(path);
        EXPECT_TRUE(ReadUserSettings(again) == read);
        EXPECT_EQ(again.GetInt("[user_settings]", "led2_off"), c.off2 ? 1 : 0);
    }
}

// A value that is not a number, or one the program cannot use, gives the
// key's default; the file tells its line and is held (a write leaves the
// line, and every other, as it was); a 0 speed or samples-per-mm is "none
// kept" and reads as the default without a word.
TEST(UserSettings, DamagedValueGivesItsDefaultAndTheMessage) {
    struct Case {
        const char* line;
        const char* wrongKey;  // null: nothing to report
    };
    const std::vector<Case> cases = {
        {"scanspeed fast", "scanspeed"},
        {"scanspeed 1001", "scanspeed"},
        {"scanspeed -1", "scanspeed"},
        {"scanspeed 0", nullptr},
        {"samples_per_mm 0", nullptr},
        {"sampleinterval 1.9", "sampleinterval"},
        {"sampleinterval 511", "sampleinterval"},
        {"led1ontime -3", "led1ontime"},
        {"led2ontime 9999", "led2ontime"},
        {"num_to_avg 2.5", "num_to_avg"},
        {"num_to_avg 501", "num_to_avg"},
        {"tamsel_sensitivity 8", "tamsel_sensitivity"},
        {"sample_range 1e9", "sample_range"},
        {"core_user yes", "core_user"},
        {"two_pds_for_fluor ", "two_pds_for_fluor"},
        {"wavelength_chan_a -5", "wavelength_chan_a"},
        {"fluor_chan1_index -1", "fluor_chan1_index"},
        {"manufacturer 1.5", "manufacturer"},
    };
    ToldDamage told;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        told.Restart();
        const std::string path = platform::JoinPath(FreshTestFolder(), "settings.txt");
        const std::string text = std::string("[user_settings]\r\nlab_note kept\r\n") + c.line + "\r\n";
        ASSERT_TRUE(platform::AtomicReplace(path, text));
        {
            filedata file(path);
            std::vector<std::string> wrong;
            EXPECT_TRUE(ReadUserSettings(file, &wrong) == UserSettings{});
            EXPECT_EQ(file.IsHeld(), c.wrongKey != nullptr);
            if (c.wrongKey)
                EXPECT_EQ(wrong, std::vector<std::string>{c.wrongKey});
            else
                EXPECT_TRUE(wrong.empty());
            WriteUserSettings(file, UserSettings{});
            EXPECT_EQ(file.Save() > 0, c.wrongKey == nullptr);
        }
        if (!c.wrongKey) {
            EXPECT_TRUE(told.texts.empty()) << ::testing::PrintToString(told.texts);
            continue;
        }
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_NE(told.texts[0].find(std::string("\nline 3: ") + c.line), std::string::npos) << told.texts[0];
        EXPECT_EQ(Bytes(path), text) << "the line stays for the user to mend";
    }
}

// A write that changes nothing leaves the file's bytes alone, however its
// numbers are spelled; a changed value replaces its line in place.
TEST(UserSettings, UnchangedValuesKeepTheirBytes) {
    const std::string path = CopyOf("user_settings.txt");
    {
        filedata file(path);
        WriteUserSettings(file, ReadUserSettings(file));  // fills in the missing keys
    }
    const std::string before = Bytes(path);
    EXPECT_NE(before.find("\r\nscanspeed 1.5\r\n"), std::string::npos);
    EXPECT_NE(before.find("\r\nled1ontime 4\r\n"), std::string::npos);
    {
        filedata file(path);
        UserSettings s = ReadUserSettings(file);
        EXPECT_DOUBLE_EQ(s.scanSpeed, 1.5);
        EXPECT_DOUBLE_EQ(s.led1OnTime, 4);
        EXPECT_EQ(s.date.value_or(""), "2026-03-01");
        s.led1OnTime = 4;  // as the page sets it when the user kept it
        s.date.reset();    // an unset text leaves the key alone
        WriteUserSettings(file, s);
        EXPECT_FALSE(file.IsChanged());
    }
    EXPECT_EQ(Bytes(path), before);
    {
        filedata file(path);
        UserSettings s = ReadUserSettings(file);
        s.scanSpeed = 2.0;
        WriteUserSettings(file, s);
    }
    std::string expected = before;
    expected.replace(expected.find("scanspeed 1.5"), 13, "scanspeed 2.000000");
    EXPECT_EQ(Bytes(path), expected);
}

// A read-only file is refused: nothing changes on disk and the program is
// told why; writable again, the same write goes through.
TEST(UserSettings, ReadOnlyFileRefusedThenWrittenOnceWritable) {
    const std::string path = CopyOf("user_settings.txt");
    const std::string before = Bytes(path);
    std::vector<std::string> told;
    filedata::SetWriteFailureNotifier([&](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    UserSettings s;
    {
        filedata file(path);
        s = ReadUserSettings(file);
        s.numToAvg = 3;
        WriteUserSettings(file, s);
        EXPECT_EQ(file.Save(), 0);
        EXPECT_TRUE(file.IsChanged());
    }
    EXPECT_EQ(Bytes(path), before);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Error, ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("read-only"), std::string::npos) << told[0];

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    told.clear();
    {
        filedata file(path);
        WriteUserSettings(file, s);
        EXPECT_GT(file.Save(), 0);
    }
    filedata::SetWriteFailureNotifier(nullptr);
    EXPECT_TRUE(told.empty());
    filedata again(path);
    EXPECT_TRUE(ReadUserSettings(again) == s);
    EXPECT_EQ(again.GetString("[user_settings]", "lab_note").value_or(""), "keep me");
}
