/*
 * Runs SettingsLoader on real files in a scratch folder and checks three outcomes: the values
 * loaded, the messages or damage reports raised, and the text left on disk. The Loader fixture
 * ties folder, host and loader together; a test writes prefs.cfg or a user's settings.txt, sets
 * the host's flags, and then calls a load or a save. The disk checks matter as much as the values,
 * because loading a sound prefs.cfg may write defaults into it while a damaged one has to keep its
 * bytes. ToldDamage collects damage reports, which travel apart from the host's messages.
 */
#include "data/settings_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "data/preset_run_file.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/data/settings_loader_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/told_damage.h"

using platform::JoinPath;

namespace {
// Makes the parent folders first, so a user's file can be written into a fresh scratch folder; the
// path needs a slash, since the part before the last one is taken as the folder. A failed ASSERT
// here leaves this helper but not the calling test.
void WriteFile(const std::string& path, const std::string& memoryText) {
    platform::MakeFolders(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(platform::AtomicReplace(path, platform::ToDiskText(memoryText))) << path;
}

// The result of the read is not checked, so callers judge by comparing the text itself.
std::string ReadMemoryText(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

// The order of the members matters: they are initialised as declared, host from dir and then
// loader from host. Tests change the host after construction and expect the loader to see it.
struct Loader {
    explicit Loader(const std::string& name) : dir(TestScratchDir(name)), host(dir), loader(host) {}
    std::string Prefs() const { return JoinPath(dir, "prefs.cfg"); }
    std::string UserFile(const std::string& user = "lab1") const {
        return JoinPath(dir, "Users/" + user + "/settings.txt");
    }
    // Replaces the whole header, so a field set earlier goes back to its default; set other header
    // fields after this call.
    void WithUser(const std::string& user = "lab1") {
        host.header = RunHeader{};
        host.header->userName = user;
    }
    std::string dir;
    TestSettingsHost host;
    SettingsLoader loader;
};
}  // namespace

// Without prefs.cfg both the load and the save return false; a file with nothing but its section
// header is enough for a load without a message.
TEST(SettingsLoaderPrefs, MissingFileIsReportedAndEmptyFileGivesEveryDefault) {
    Loader t("prefs_defaults");
    PrefsState s;
    EXPECT_FALSE(t.loader.LoadPrefs(s));
    ASSERT_EQ(t.host.messages.size(), 1u);
    EXPECT_EQ(t.host.messages[0], "Error, prefs.cfg file could not be found or opened.");
    EXPECT_FALSE(t.loader.SavePrefs(s));

    WriteFile(t.Prefs(), "[prefs]\n");
    t.host.messages.clear();
    ASSERT_TRUE(t.loader.LoadPrefs(s));
    EXPECT_TRUE(t.host.messages.empty());
    EXPECT_EQ(s.baudRate, 57600);
    EXPECT_DOUBLE_EQ(s.meniscusLoss, 0.1);
    EXPECT_EQ(s.interByteDelay, 2);
    EXPECT_EQ(s.showTrace, (std::array<bool, 7>{}));
    EXPECT_TRUE(s.displaySwitch);
    EXPECT_EQ(s.comPorts, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(s.xMin, 0.0);
    EXPECT_EQ(s.xMax, 3000.0);
    EXPECT_EQ(s.windowSizeCount, 3000);
    EXPECT_EQ(s.windowSamples, 25000);
    EXPECT_FALSE(s.showGrid || s.xAutoScale || s.yAutoScale || s.yyAutoScale);
    EXPECT_EQ(s.airRinseDefaults, (AirRinseDefaults{"A15", "R3A2R3A2R3A2R4A15", "R1A10", 3}));
    EXPECT_FALSE(s.dualUvOnly || s.dualUvAlternating);
    // The defaults the loader writes back, each under the header.
    EXPECT_EQ(ReadMemoryText(t.Prefs()),
              "[prefs]\ndefault_r1_cleaning R3A2R3A2R3A2R4A15\ndefault_a3_airdescenttime 3\n"
              "default_a2_airpressure R1A10\ndefault_a1_dry A15\nmeniscus_loss 0.100000\nbaudrate 57600\n");
    // With no inactivity_timeout in the file the result is 60 minutes, given in milliseconds.
    EXPECT_EQ(t.loader.GetInactivityTimeout(), 60 * 60000);
}

// An automatic scale that found nothing holds its search values (minimum
// above maximum); saving then leaves the stored range as it was.
TEST(SettingsLoaderPrefs, SaveLeavesTheStoredRangeWhenNoneIsInUse) {
    Loader t("prefs_search_values");
    WriteFile(t.Prefs(), "[prefs]\nymin -0.25\nymax 1.5\nyy_min 0.5\nyy_max 4\n");
    PrefsState s;
    ASSERT_TRUE(t.loader.LoadPrefs(s));
    // The y pair is reversed and the yy pair is in order, so one save has to skip the first and
    // store the second: the next load finds -0.25 and 1.5 from the old file, but 0.2 and 3.5 from
    // this state.
    s.yMin = 99999999999.9;
    s.yMax = -9999999999.9;
    s.yyMin = 0.2;
    s.yyMax = 3.5;
    ASSERT_TRUE(t.loader.SavePrefs(s));
    PrefsState back;
    ASSERT_TRUE(t.loader.LoadPrefs(back));
    EXPECT_EQ(back.yMin, -0.25);
    EXPECT_EQ(back.yMax, 1.5);
    EXPECT_EQ(back.yyMin, 0.2);
    EXPECT_EQ(back.yyMax, 3.5);
    // Searches the whole text, so a search value stored under some other key would be caught too.
    EXPECT_EQ(ReadMemoryText(t.Prefs()).find("99999999999"), std::string::npos) << ReadMemoryText(t.Prefs());
}

TEST(SettingsLoaderPrefs, SaveThenLoadGivesTheSameState) {
    Loader t("prefs_roundtrip");
    WriteFile(t.Prefs(), "[prefs]\ndefault_r1_cleaning R1\nuse_tamsel 1\ntamsel_port 4\n");
    // The two dual UV switches have a file of their own beside prefs.cfg, yet LoadPrefs fills them
    // into the same state.
    WriteFile(JoinPath(t.dir, "dual_uv.cfg"), "[prefs]\ndualuv_only 1\ndualuv_alternating 0\n");
    t.WithUser();
    WriteFile(t.UserFile(), "[user_settings]\nsample_range 1200\n");
    PrefsState saved;
    saved.showTrace = {true, false, true, false, false, true, true};
    saved.portList = {"COM3", "COM7"};
    saved.portSelection = 1;
    saved.yMin = -0.5;
    saved.yMax = 2.25;
    saved.yyMin = 0.1;
    saved.yyMax = 3;
    saved.windowSamples = 25000;
    saved.windowMmText = "45.5";
    saved.windowSamplesText = "1200";
    saved.showGrid = true;
    saved.yAutoScale = true;
    saved.lastDataFolder = "/data/runs";
    ASSERT_TRUE(t.loader.SavePrefs(saved));

    // Starts from a fresh state with just the port list filled in, so the values compared below
    // must come from disk and not from the saved object.
    PrefsState loaded;
    loaded.portList = {"COM3", "COM7"};
    ASSERT_TRUE(t.loader.LoadPrefs(loaded));
    EXPECT_EQ(loaded.showTrace, saved.showTrace);
    EXPECT_EQ(loaded.portSelection, 1);
    // 7 is the number in COM7, the list entry that portSelection 1 picks; 4 is tamsel_port from
    // prefs.cfg, where use_tamsel is 1.
    EXPECT_EQ(loaded.comPorts, (std::array<int, 2>{7, 4}));
    EXPECT_EQ(loaded.yMin, saved.yMin);
    EXPECT_EQ(loaded.yMax, saved.yMax);
    EXPECT_EQ(loaded.yyMin, saved.yyMin);
    EXPECT_EQ(loaded.yyMax, saved.yyMax);
    // The window edits are saved from their text and come back as numbers, "45.5" as 45.5 here.
    // The count below would be 1200 from either source, since the edit and the user's sample_range
    // hold the same number.
    EXPECT_EQ(loaded.windowSizeMm, 45.5);
    EXPECT_EQ(loaded.windowSizeCount, 1200);
    EXPECT_TRUE(loaded.showGrid);
    EXPECT_TRUE(loaded.yAutoScale);
    EXPECT_FALSE(loaded.xAutoScale);
    EXPECT_EQ(loaded.lastDataFolder, "/data/runs");
    EXPECT_TRUE(loaded.dualUvOnly);
    EXPECT_FALSE(loaded.dualUvAlternating);
    // The R1 written at the start does not survive: the loaded state and the file both end up with
    // the default routine.
    EXPECT_EQ(loaded.airRinseDefaults.cleaning, "R3A2R3A2R3A2R4A15");
    filedata prefs(t.Prefs());
    EXPECT_EQ(prefs.GetString("[prefs]", "default_r1_cleaning"), "R3A2R3A2R3A2R4A15");

    // Ports chosen at start-up are kept; a port missing from the list hides the list.
    PrefsState fixed;
    fixed.comPortsFixed = true;
    fixed.comPorts = {9, 2};
    // The file holds port 7 from the save above, and this list offers COM3 alone, so no entry
    // matches.
    fixed.portList = {"COM3"};
    ASSERT_TRUE(t.loader.LoadPrefs(fixed));
    EXPECT_TRUE(fixed.portListHidden);
    EXPECT_EQ(fixed.comPorts, (std::array<int, 2>{9, 2}));
}

// A value the loader cannot use takes its default; prefs.cfg tells the line
// (once) and is held: nothing is written into it, not even the defaults a
// whole file gets.
TEST(SettingsLoaderPrefs, MalformedValuesTakeDefaultsAndAreReportedOnce) {
    // Pairs one line of the file with the key its report must name and a check of the value used
    // in its place. The damaged cases further down share the type, but their report is matched by
    // value.
    struct Case {
        const char* line;
        const char* key;
        std::function<void(const PrefsState&)> check;
    };
    const Case cases[] = {
        {"baudrate abc", "baudrate", [](const PrefsState& s) { EXPECT_EQ(s.baudRate, 57600); }},
        {"baudrate -5", "baudrate", [](const PrefsState& s) { EXPECT_EQ(s.baudRate, 57600); }},
        {"xaxisposrange -3", "xaxisposrange", [](const PrefsState& s) { EXPECT_EQ(s.windowSizeMm, 0.0); }},
        {"comport 5x", "comport", [](const PrefsState& s) { EXPECT_EQ(s.comPorts[0], 0); }},
        {"default_a1_dry Z9", "default_a1_dry", [](const PrefsState& s) { EXPECT_EQ(s.airRinseDefaults.dry, "A15"); }},
        // Stored routines read by the routine's own rule: two digits at most.
        {"default_a1_dry A123", "default_a1_dry", [](const PrefsState& s) { EXPECT_EQ(s.airRinseDefaults.dry, "A15"); }},
        // A default routine has steps.
        {"default_a2_airpressure ", "default_a2_airpressure",
         [](const PrefsState& s) { EXPECT_EQ(s.airRinseDefaults.airPressure, "R1A10"); }},
        {"default_a3_airdescenttime 1e9", "default_a3_airdescenttime",
         [](const PrefsState& s) { EXPECT_EQ(s.airRinseDefaults.airDescentSeconds, 3); }},
    };
    ToldDamage told;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The report count expected below is for one case, so the collector starts over before
        // each load.
        told.Restart();
        Loader t("prefs_malformed");
        WriteFile(t.Prefs(), std::string("[prefs]\n") + c.line + "\n");
        // Built with the same conversion WriteFile uses, so the comparisons below are byte for
        // byte, line ends included.
        const std::string bytes = platform::ToDiskText(std::string("[prefs]\n") + c.line + "\n");
        PrefsState s;
        ASSERT_TRUE(t.loader.LoadPrefs(s));
        c.check(s);
        EXPECT_TRUE(t.host.messages.empty()) << ::testing::PrintToString(t.host.messages);
        ASSERT_EQ(told.texts.size(), 1u);
        // rfind with position 0 can match at the very start only, which makes this a prefix check.
        EXPECT_EQ(told.texts[0].rfind("Error, file " + t.Prefs(), 0), 0u) << told.texts[0];
        EXPECT_NE(told.texts[0].find(std::string("\nline 2: ") + c.key), std::string::npos) << told.texts[0];
        // The wrong value stays in the file for the user to see, and no
        // default joins it; loaded again, nothing more is told.
        std::string after;
        ASSERT_TRUE(platform::ReadFileBytes(t.Prefs(), after));
        EXPECT_EQ(after, bytes);
        ASSERT_TRUE(t.loader.LoadPrefs(s));
        EXPECT_TRUE(t.loader.SavePrefs(s) == false) << "held: the page's settings are not saved into it";
        ASSERT_TRUE(platform::ReadFileBytes(t.Prefs(), after));
        EXPECT_EQ(after, bytes);
        // Still the one report from the first load: neither the second load nor the refused save
        // adds to it.
        EXPECT_EQ(told.texts.size(), 1u);
    }
    // A value that is no usable number at all damages its line: the file
    // is told as damaged (by line, once) and keeps its bytes.
    const Case damaged[] = {
        {"meniscus_loss nan", "meniscus_loss", [](const PrefsState& s) { EXPECT_EQ(s.meniscusLoss, 0.1); }},
        {"ymax 1e400", "ymax", [](const PrefsState& s) { EXPECT_EQ(s.yMax, 0.0); }},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.line);
        told.Restart();
        Loader t("prefs_damaged");
        const std::string bytes = platform::ToDiskText(std::string("[prefs]\n") + c.line + "\n");
        WriteFile(t.Prefs(), std::string("[prefs]\n") + c.line + "\n");
        PrefsState s;
        ASSERT_TRUE(t.loader.LoadPrefs(s));
        c.check(s);
        EXPECT_TRUE(t.host.messages.empty()) << ::testing::PrintToString(t.host.messages);
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_NE(told.texts[0].find("\nline 2: " + std::string(c.line).substr(std::string(c.line).find(' ') + 1)),
                  std::string::npos)
            << told.texts[0];
        std::string after;
        ASSERT_TRUE(platform::ReadFileBytes(t.Prefs(), after));
        EXPECT_EQ(after, bytes);
    }

    Loader range("prefs_window");
    WriteFile(range.Prefs(), "[prefs]\ninactivity_timeout 0.5\n");
    range.WithUser();
    WriteFile(range.UserFile(), "[user_settings]\nsample_range 1e9\n");
    PrefsState s;
    ASSERT_TRUE(range.loader.LoadPrefs(s));
    EXPECT_EQ(s.windowSizeCount, 3000);  // never wider than the display rings
    // 0.5 minutes is 30000 ms. The file is rewritten next and the new value counts without another
    // LoadPrefs, so the timeout is not held over from this call; 1e300 is out of range and gives
    // the 60 minutes of a missing key.
    EXPECT_EQ(range.loader.GetInactivityTimeout(), 30000);
    WriteFile(range.Prefs(), "[prefs]\ninactivity_timeout 1e300\n");
    EXPECT_EQ(range.loader.GetInactivityTimeout(), 60 * 60000);
}

// Session, run header and file are supplied one after another, and the load returns false until
// all three are there.
TEST(SettingsLoaderUser, DefaultsOfAMissingOrEmptyUserFile) {
    Loader t("user_defaults");
    EXPECT_FALSE(t.loader.LoadUserSettings());  // no session
    t.host.session = true;
    EXPECT_FALSE(t.loader.LoadUserSettings());  // no run header
    t.WithUser();
    EXPECT_FALSE(t.loader.LoadUserSettings());  // no file
    // Blank lines are enough for the file to count as present, so each value checked below is a
    // default.
    WriteFile(t.UserFile(), "\n\n");
    EXPECT_EQ(t.host.eventMarkerHandovers, 0) << "nothing handed over without a file";
    ASSERT_TRUE(t.loader.LoadUserSettings());
    // The reader takes the marker's block per sample: it gets it whole, once.
    EXPECT_EQ(t.host.eventMarkerHandovers, 1);
    const Em1Settings& em = t.host.eventMarker;
    EXPECT_DOUBLE_EQ(em.speed, 0.2);
    EXPECT_DOUBLE_EQ(em.samples_per_sec, 2.0);  // 500 ms
    EXPECT_DOUBLE_EQ(em.deadvolume, 290.0 * 0.002 + 0.1);
    EXPECT_DOUBLE_EQ(em.length_of_tubing, 290.0);
    EXPECT_EQ(em.num_fractions, 0);
    EXPECT_TRUE(t.host.recoverDeadVolume);
    EXPECT_TRUE(t.host.autoSendEventMarks);
    EXPECT_EQ(t.host.header->start_recording_when, 2);
    EXPECT_DOUBLE_EQ(t.host.pistonSpeed, 0.2);
    // One load sends two timing blocks; the checks take the second, which is the one that stands
    // when the load returns.
    ASSERT_EQ(t.host.sentTimings.size(), 2u);
    const LedTimingSettings& sent = t.host.sentTimings[1];
    EXPECT_EQ(sent.period, 500u);
    EXPECT_EQ(sent.led1OnTime, 10u);
    EXPECT_EQ(sent.led2OnTime, 10u);
    EXPECT_EQ(sent.led3OnTime, 10u);
    EXPECT_EQ(sent.sensitivity, 7u);
    EXPECT_EQ(sent.framesAveraged, 0u);
    // The computed dead volume is written back under the rotor's key.
    filedata user(t.UserFile());
    // The stored number is the dead volume checked above, so file and event marker agree after the
    // load.
    EXPECT_DOUBLE_EQ(user.GetDouble("[EM1_Settings]", "deadvolume_00_00_00"), 0.68);
    EXPECT_TRUE(t.host.messages.empty());
}

// Each case writes just the lines it needs. A refused value gives the same result as an absent key
// and adds a report: sampleinterval 1.9 is not cut down to 1 but becomes 500, and scanspeed 100
// becomes 0.2.
TEST(SettingsLoaderUser, ValuesAndMalformedValues) {
    struct Case {
        const char* lines;
        std::function<void(TestSettingsHost&)> check;
        const char* wrongKey;  // nullptr: no message
    };
    const Case cases[] = {
        {"[user_settings]\nsampleinterval 2\nled1ontime 0\n",
         [](TestSettingsHost& h) {
             EXPECT_EQ(h.sentTimings.back().period, 2u);
             // An on-time of 0 is a value in its own right; taken for a missing key it would turn
             // into 10.
             EXPECT_EQ(h.sentTimings.back().led1OnTime, 0u);
         },
         nullptr},
        {"[user_settings]\nsampleinterval 1.9\n",
         [](TestSettingsHost& h) { EXPECT_EQ(h.sentTimings.back().period, 500u); }, "sampleinterval"},
        {"[user_settings]\nscanspeed 100\n", [](TestSettingsHost& h) { EXPECT_DOUBLE_EQ(h.pistonSpeed, 0.2); },
         "scanspeed"},
        {"[user_settings]\nscanspeed 0.5\n", [](TestSettingsHost& h) { EXPECT_DOUBLE_EQ(h.pistonSpeed, 0.5); },
         nullptr},
        {"[user_settings]\ntamsel_sensitivity 9\n",
         [](TestSettingsHost& h) { EXPECT_EQ(h.sentTimings.back().sensitivity, 7u); }, "tamsel_sensitivity"},
        {"[user_settings]\nled1ontime 99999\n",
         [](TestSettingsHost& h) { EXPECT_EQ(h.sentTimings.back().led1OnTime, 10u); }, "led1ontime"},
        {"[EM1_Settings]\ndeadvolume_00_00_00 0.5\ndistance_00_00 2.5\nstart_dist_00_00_00 3\nnumber_00_00_00 10\n",
         [](TestSettingsHost& h) {
             // A stored dead volume sets the tubing length by the reverse sum, (0.5 - 0.1) / 0.002
             // = 200. The next case stores 0.05, less than the 0.1 taken off, so the sum would be
             // negative and the length stays at 290.
             EXPECT_DOUBLE_EQ(h.eventMarker.deadvolume, 0.5);
             EXPECT_DOUBLE_EQ(h.eventMarker.length_of_tubing, 200.0);
             EXPECT_DOUBLE_EQ(h.eventMarker.fraction_distance, 2.5);  // older key form
             // The start distance plus the fractions: 3 + 10 * 2.5 = 28.
             EXPECT_EQ(h.eventMarker.total_distance, 28.0);
         },
         nullptr},
        {"[EM1_Settings]\ndeadvolume_00_00_00 0.05\n",
         [](TestSettingsHost& h) { EXPECT_DOUBLE_EQ(h.eventMarker.length_of_tubing, 290.0); }, nullptr},
        {"[EM1_Settings]\nnumber_00_00_00 2000000000\ndistance_00_00_00 1e300\n",
         [](TestSettingsHost& h) {
             // Two extreme entries stand in this file, yet the loop expects a single report, which
             // names the number key. The count falls to 0 and the total to 0.0 instead of a huge
             // product.
             EXPECT_EQ(h.eventMarker.num_fractions, 0);
             EXPECT_EQ(h.eventMarker.total_distance, 0.0);
         },
         "number_00_00_00"},
        {"[user_settings]\nignore_meniscus 1\ndontuse_dual_chanB 1\n",
         [](TestSettingsHost& h) {
             // ignore_meniscus 1 moves this from 2, the value an empty file gives, to 1.
             EXPECT_EQ(h.header->start_recording_when, 1);
             EXPECT_TRUE(h.header->dontuse_dual_chanB);
         },
         nullptr},
    };
    ToldDamage told;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        told.Restart();
        Loader t("user_values");
        t.host.session = true;
        t.WithUser();
        WriteFile(t.UserFile(), c.lines);
        ASSERT_TRUE(t.loader.LoadUserSettings());
        c.check(t.host);
        // The streamed text is evaluated only when the check fails, so messages[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(t.host.messages.empty()) << t.host.messages[0];
        if (c.wrongKey) {
            ASSERT_EQ(told.texts.size(), 1u);
            // The blank after the key keeps a longer key that merely starts with this one from
            // matching.
            EXPECT_NE(told.texts[0].find(std::string(": ") + c.wrongKey + " "), std::string::npos) << told.texts[0];
        } else {
            EXPECT_TRUE(told.texts.empty()) << told.texts[0];
        }
    }
}

TEST(SettingsLoaderUser, TimeBasedRunWithoutFlowHasNoFractionsInsteadOfDividingByZero) {
    // The first two cases set one factor each to zero and expect no fractions; the third shows the
    // normal sum, 10 minutes * 1.2 / 1 = 12.
    const std::pair<const char*, int> cases[] = {
        {"[Pelko_Only]\nruntime_minutes 10\nflow_rate 0\nvol_per_frac 1\n", 0},
        {"[Pelko_Only]\nruntime_minutes 10\nflow_rate 1.2\nvol_per_frac 0\n", 0},
        {"[Pelko_Only]\nruntime_minutes 10\nflow_rate 1.2\nvol_per_frac 1\n", 12},
    };
    for (const auto& [lines, fractions] : cases) {
        SCOPED_TRACE(lines);
        Loader t("user_time_based");
        t.host.session = true;
        t.host.timeBased = true;
        t.WithUser();
        WriteFile(t.UserFile(), lines);
        ASSERT_TRUE(t.loader.LoadUserSettings());
        EXPECT_EQ(t.host.eventMarker.num_fractions, fractions);
        // A count of 0 alone would not prove the point: a division by zero could still leave
        // infinity or NaN in the distance.
        EXPECT_TRUE(std::isfinite(t.host.eventMarker.fraction_distance));
        EXPECT_EQ(t.host.pistonSpeed, 0.0);  // the piston is not driven in a time-based run
    }
}

TEST(SettingsLoaderUser, CalibrationFromTheUserFileOrTheDefault) {
    Loader t("user_calibration");
    t.host.session = true;
    t.host.controller = true;
    t.loader.LoadUserCalibration("lab1");  // no file: the default calibration
    EXPECT_TRUE(t.host.defaultCalibrationApplied);
    EXPECT_FALSE(t.host.calibration);

    WriteFile(t.UserFile(), "[soln]\nuseusercal 1\nk1_a 0\nk2_a 5\nk1_b 1.5\nk2_b 2.5\nod260 0.8\n"
                            "[user_settings]\nwavelength_type 1\n");
    // The session's constants differ from those in the file, so each result below shows which of
    // the two it came from.
    t.host.sessionSolution = CalSolution{};
    t.host.sessionSolution->constants[0] = 7;
    t.host.sessionSolution->constants[1] = 8;
    // Set back by hand, because the first load left it true and the check below has to speak for
    // the second load alone.
    t.host.defaultCalibrationApplied = false;
    t.loader.LoadUserCalibration("lab1");
    ASSERT_TRUE(t.host.calibration);
    EXPECT_EQ((*t.host.calibration)[0], 7);  // k1 A of 0 comes from the session's standard
    // The file has 5 for k2 A, but the 8 of the session is used: a k1 of 0 replaces the pair
    // together. Channel B has its own k1 of 1.5 and keeps the file's value.
    EXPECT_EQ((*t.host.calibration)[1], 8);
    EXPECT_EQ((*t.host.calibration)[2], 1.5);
    EXPECT_EQ((*t.host.calibration)[4], 0.8);
    // The file names no zero offsets, and the host still receives a pair of zeros; had the call
    // not been made, the empty optional would fail this comparison.
    EXPECT_EQ(t.host.fluorZeros, std::make_pair(0.0, 0.0));
    EXPECT_FALSE(t.host.defaultCalibrationApplied);

    // Fluorescence-only mode: the UV constants are left alone.
    WriteFile(t.UserFile(), "[soln]\nuseusercal 1\nk1_a 3\n[user_settings]\nwavelength_type 2\n");
    // Emptied first, or the constants of the previous load would still be there and the check
    // could not tell whether new ones arrived.
    t.host.calibration.reset();
    t.loader.LoadUserCalibration("lab1");
    EXPECT_FALSE(t.host.calibration);
    // Stored 8 with an older detector means mode 0.
    WriteFile(t.UserFile(), "[soln]\nuseusercal 1\nk1_a 3\n[user_settings]\nwavelength_type 8\n");
    t.host.olderFirmware = true;
    t.loader.LoadUserCalibration("lab1");
    ASSERT_TRUE(t.host.calibration);
    // A k1 A other than 0 is taken from the file, although the session's solution still holds 7.
    EXPECT_EQ((*t.host.calibration)[0], 3);
}

// Follows each saver to the file or files it writes, then repeats the calls with names that must
// not become a path.
TEST(SettingsLoaderUser, SaversWriteUserAndPrefsKeysAndRefuseBadUserNames) {
    Loader t("user_savers");
    WriteFile(t.Prefs(), "[prefs]\n");
    t.WithUser();
    WriteFile(t.UserFile(), "[user_settings]\n");
    PrefsState s;
    const std::string before = platform::CurrentFolder();
    // Takes the path of a data file and stores the folder it lies in, in the state and in both
    // files. The current folder of the process has to stay as it was.
    t.loader.SaveLastDataFolder("/data/runs/run1.csv", s);
    EXPECT_EQ(platform::CurrentFolder(), before);
    EXPECT_EQ(s.lastDataFolder, "/data/runs");
    // Writes the same number under two names: sample_range in the user's file and xaxissamplerange
    // in prefs.cfg.
    t.loader.SaveSampleRange(1500);
    t.loader.SetCoreUser("lab1", true, s);
    t.loader.SaveMaxTubeDistance(88.5, s);
    EXPECT_TRUE(s.coreUser);
    EXPECT_EQ(s.maxDist, 88.5);
    // A new key goes directly under its section header, so the keys stand in the reverse order of
    // the calls: lastdatafolder was saved first and comes last.
    EXPECT_EQ(ReadMemoryText(t.UserFile()),
              "[user_settings]\ncore_user 1\nsample_range 1500\nlastdatafolder /data/runs\n");
    // The maximum distance goes to prefs.cfg alone, in a [scan] section that the save adds because
    // the file had none.
    EXPECT_EQ(ReadMemoryText(t.Prefs()),
              "[prefs]\nxaxissamplerange 1500\nlastdatafolder /data/runs\n[scan]\nmaxdist 88.500000\n");

    // A user name becomes a folder under Users/, so a separator, a parent step or an empty name
    // would lead to a path that is not that user's own folder.
    const char* badNames[] = {"../lab1", "a/b", "..", "x\\y", ""};
    for (const char* name : badNames) {
        SCOPED_TRACE(name);
        t.host.messages.clear();
        t.loader.SetCoreUser(name, true, s);
        ASSERT_EQ(t.host.messages.size(), 1u);
        EXPECT_EQ(t.host.messages[0].rfind("Error, the user name", 0), 0u);
        t.WithUser(name);
        t.loader.SaveSampleRange(7);  // nothing written anywhere for such a user
    }
    EXPECT_EQ(ReadMemoryText(t.UserFile()),
              "[user_settings]\ncore_user 1\nsample_range 1500\nlastdatafolder /data/runs\n");
    // For the name ".." the user's path would be Users/../settings.txt, which is this very file.
    EXPECT_FALSE(platform::FileExists(JoinPath(t.dir, "settings.txt")));
}

TEST(SettingsLoaderPrefs, ShippedDefaultsLoadWithoutComplaintAndTimeBasedSaveConvertsTheEdits) {
    Loader t("prefs_shipped");
    ASSERT_TRUE(platform::CopyFile(RESOURCES_DIR "/prefs.cfg", t.Prefs(), true));
    ASSERT_TRUE(platform::CopyFile(RESOURCES_DIR "/dual_uv.cfg", JoinPath(t.dir, "dual_uv.cfg"), true));
    // Taken before the load, so the comparison below shows whether loading wrote anything into the
    // file.
    const std::string shipped = ReadMemoryText(t.Prefs());
    PrefsState s;
    ASSERT_TRUE(t.loader.LoadPrefs(s));
    EXPECT_TRUE(t.host.messages.empty()) << t.host.messages[0];
    EXPECT_EQ(ReadMemoryText(t.Prefs()), shipped);  // nothing needed writing back
    EXPECT_EQ(s.baudRate, 57600);
    EXPECT_TRUE(s.yAutoScale && s.showGrid);
    EXPECT_EQ(t.loader.GetInactivityTimeout(), 60 * 60000);

    // A time-based run's edits hold a volume and hours:minutes.
    t.host.session = true;
    t.host.timeBased = true;
    t.host.eventMarker.speed = 0.5;
    t.host.eventMarker.flow_rate = 0.6;
    t.host.eventMarker.samples_per_sec = 2;
    s.windowMmText = "0.2";
    s.windowSamplesText = "0:01";
    ASSERT_TRUE(t.loader.SavePrefs(s));
    filedata prefs(t.Prefs());
    // 0.2 of volume at a flow of 0.6 a minute takes 1/3 minute, or 20 seconds; at a speed of 0.5
    // that is a distance of 10.
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[prefs]", "xaxisposrange"), 10.0);
    // "0:01" is one minute, and 60 seconds at 2 samples a second make 120 samples.
    EXPECT_EQ(prefs.GetInt("[prefs]", "xaxissamplerange"), 120);
}

// The user file and the preset disagree on purpose, with an interval of 100 against 50 and an
// on-time of 30 against 20, so the last block sent shows which of them won.
TEST(SettingsLoaderUser, ActivePresetOverridesTheUserFile) {
    Loader t("user_preset");
    t.host.session = true;
    t.host.totalDistanceAdjusted = true;
    // Differs from the 70 in the preset, so the result tells whether the adjusted distance was
    // kept or overwritten.
    t.host.eventMarker.total_distance = 42;
    t.WithUser();
    WriteFile(t.UserFile(), "[user_settings]\nsampleinterval 100\nled1ontime 30\n");
    const std::string presetPath = JoinPath(t.dir, "preset.txt");
    WriteFile(presetPath,
              "[experiment_settings]\nmodel SW41\nwavelength_a 254.0\n\n\n[em1_settings]\nspeed 0.300000\n"
              "total_distance 70.000000\nnum_fractions 7\n\n[scan_settings]\nsample_interval 50\nled1ontime 20\n"
              "led2ontime 25\ntamsel_sensitivity 4\nnum_to_avg 3\n");
    PresetRunFile preset(nullptr, nullptr, presetPath, t.host);
    // The host keeps a plain pointer, so the preset has to stay alive during the load below.
    t.host.activePreset = &preset;
    ASSERT_TRUE(t.loader.LoadUserSettings());
    EXPECT_EQ(t.host.header->model, "SW41");
    // The preset holds no user name: model and wavelength are taken from it, while the name
    // already in the header stays.
    EXPECT_EQ(t.host.header->userName, "lab1");
    EXPECT_EQ(t.host.header->wavelength_a, 254.0);
    EXPECT_EQ(t.host.eventMarker.num_fractions, 7);
    EXPECT_EQ(t.host.eventMarker.speed, 0.3);
    EXPECT_EQ(t.host.eventMarker.total_distance, 42);  // adjusted by SCAN SETUP: kept
    EXPECT_EQ(t.host.pistonSpeed, 0.3);
    const LedTimingSettings& sent = t.host.sentTimings.back();
    EXPECT_EQ(sent.period, 50u);
    EXPECT_EQ(sent.led1OnTime, 20u);
    EXPECT_EQ(sent.led2OnTime, 25u);
    EXPECT_EQ(sent.sensitivity, 4u);
    EXPECT_EQ(sent.framesAveraged, 3u);
}

TEST(SettingsLoaderPrefs, OddEncodingsKeepTheirBytesOnDisk) {
    const std::string fixtures = FIXTURES_DIR "/data/";
    // Compares raw bytes and not the text from ReadMemoryText, so that line ends, a leading mark
    // and NULs count as well.
    auto bytesOf = [](const std::string& path) {
        std::string bytes;
        platform::ReadFileBytes(path, bytes);
        return bytes;
    };
    const std::string shipped = bytesOf(RESOURCES_DIR "/prefs.cfg");
    const struct {
        const char* fixture;
        bool loaded;
        std::string after;  // the file after the first load; "" for unchanged
    } cases[] = {
        // The air/rinse keys behind the 0x1A are not read: their defaults are
        // taken, and the damaged file keeps every byte.
        {"prefs_ctrl_z.cfg", true, ""},
        {"prefs_utf8_mark.cfg", true, ""},
        {"prefs_leading_nul.cfg", false, ""},
        {"prefs_utf16.cfg", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        filedata::ForgetToldDamage();  // each as at a program start
        Loader t("prefs_encodings");
        ASSERT_TRUE(platform::CopyFile(fixtures + c.fixture, t.Prefs(), true));
        const std::string before = bytesOf(t.Prefs());
        PrefsState s;
        EXPECT_EQ(t.loader.LoadPrefs(s), c.loaded);
        // An empty after stands for the bytes found before the load, which is what all four cases
        // expect, whether the file was read or refused.
        EXPECT_EQ(bytesOf(t.Prefs()), c.after.empty() ? before : c.after);
        // A file refused as a whole is told through a host message naming its path, and the checks
        // on loaded values are skipped because nothing was read.
        if (!c.loaded) {
            ASSERT_EQ(t.host.messages.size(), 1u);
            EXPECT_EQ(t.host.messages[0], "Error, file " + t.Prefs() +
                                              " is not 8-bit text; it was not read and is left as it is.");
            EXPECT_FALSE(t.loader.SavePrefs(s));
            EXPECT_EQ(bytesOf(t.Prefs()), before) << "never written back";
            continue;
        }
        EXPECT_TRUE(t.host.messages.empty());
        EXPECT_TRUE(s.showTrace[2] && s.showGrid) << "the first section is read";
        // Loaded again, nothing needs writing.
        const std::string once = bytesOf(t.Prefs());
        ASSERT_TRUE(t.loader.LoadPrefs(s));
        EXPECT_EQ(bytesOf(t.Prefs()), once);
    }
    // Checks the fixture itself: past the three bytes of the UTF-8 mark it has to equal the
    // shipped prefs.cfg, so a change to the shipped file calls for a new fixture.
    EXPECT_EQ(bytesOf(fixtures + "prefs_utf8_mark.cfg").substr(3), shipped);
}
