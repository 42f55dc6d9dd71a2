// The header block read into the data set's records: label lookups and the
// section readers' rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cal_solution.h"
#include "data/data_set.h"
#include "data/scan_settings.h"
#include "platform/clock.h"
#include "tests/data/records_test_dir.h"

namespace {

// Six labels, matched by the six fields of MakeFile's default row, whose last two are empty: the
// row belongs to no fraction.
const char* kSingleOd = "Sample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)";

// A single-OD data file with these header lines (after three banner lines)
// and one row.
std::string MakeFile(const std::string& folder, const std::string& name, const std::vector<std::string>& lines,
                     const char* columnLine = kSingleOd, const char* row = "1.0, 2.0, 3.0, 0.5, , ") {
    // The banner must stay exactly three lines, because the text lookups skip that many. A
    // caller's first header line is therefore the fourth line of the file.
    std::string text = "Nivora Text Data File: " + name + "\nSoftware Version: 2.01B\nPelko Firmware Version: 1.20\n";
    for (const std::string& l : lines) text += l + "\n";
    text += "\nData Columns:\n" + std::string(columnLine) + "\n" + row + "\n";
    const std::string path = folder + "/" + name;
    WriteDiskText(path, text);
    return path;
}

TEST(HeaderReader, GradientLines) {
    const std::string folder = FreshTestFolder();
    struct Case {
        const char* line;
        const char* name;
        double pct1, pct2;
        // 0 is w/v and 1 is w/w; 2 covers both a missing unit and one that is neither, such as
        // v/v.
        int units;
    };
    const Case cases[] = {
        {"Gradient: Sucrose 10.0% to 50.0% w/v", "Sucrose", 10.0, 50.0, 0},
        {"Gradient: Sucrose 10.0% to 50.0% w/w", "Sucrose", 10.0, 50.0, 1},
        {"Gradient: Iodixanol 5.5% to 40.0%", "Iodixanol", 5.5, 40.0, 2},
        {"Gradient: 10.0% to 30.0% v/v", "", 10.0, 30.0, 2},  // no name before the numbers
    };
    int k = 0;
    for (const Case& c : cases) {
        DataSet ds(MakeFile(folder, "g" + std::to_string(k++) + ".csv", {c.line}));
        ASSERT_TRUE(ds.m_loaded);
        const RunHeader& r = *ds.GetRunHeader();
        // The fallback "?" keeps an absent name apart from an empty one: the line without a name
        // must yield a present but empty string, so an unset optional fails here.
        EXPECT_EQ(r.gradient.value_or("?"), c.name) << c.line;
        EXPECT_DOUBLE_EQ(r.grad_pct1, c.pct1) << c.line;
        EXPECT_DOUBLE_EQ(r.grad_pct2, c.pct2) << c.line;
        EXPECT_EQ(r.grad_units, c.units) << c.line;
    }
}

TEST(HeaderReader, StartModesRotorsAndDistances) {
    const std::string folder = FreshTestFolder();
    struct Case {
        const char* text;
        int mode;
    };
    // "Slow-down distance" is also the start of the rinse text, so a reader that tried the shorter
    // text first would return 1 where 3 is expected.
    for (Case c : {Case{"Slow-down distance with rinse", 3}, Case{"Meniscus sensing", 2}, Case{"Slow-down distance", 1}}) {
        DataSet ds(MakeFile(folder, "s.csv", {std::string("Start mode: ") + c.text}));
        EXPECT_EQ(ds.GetRunHeader()->start_recording_when, c.mode) << c.text;
    }
    {
        DataSet ds(MakeFile(folder, "r1.csv", {"Rotor Manufacturer: Beckman", "Rotor Model: SW41Ti"}));
        EXPECT_EQ(ds.GetRunHeader()->manufacturer_index, 0);
        // An unmatched model leaves 0 in this index, as the next block shows, so it takes a
        // nonzero entry like this one to prove that the table lookup worked.
        EXPECT_EQ(ds.GetRunHeader()->rotormodel_index, 4);
    }
    {
        DataSet ds(MakeFile(folder, "r2.csv", {"Rotor Manufacturer: Hitachi Koki", "Rotor Model: XYZ-1"}));
        EXPECT_EQ(ds.GetRunHeader()->manufacturer_index, 2);
        EXPECT_EQ(ds.GetRunHeader()->rotormodel_index, 0);  // unknown model: index unchanged
        EXPECT_EQ(ds.GetRunHeader()->model.value_or(""), "XYZ-1");
    }
    {
        DataSet ds(MakeFile(folder, "d.csv", {"Number of fractions: 12", "Distance/fraction: 5.00 mm", "Total Distance: 40.0 mm",
                                              "(AUFS): 0.3"}));
        // The total is worked out as 12 fractions x 5.00 mm = 60.0 and wins over the 40.0 mm
        // written in the file.
        EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->total_distance, 60.0);
        EXPECT_EQ(ds.GetEm1Settings()->aufs, 0);  // 0.3 is no table value: unchanged
    }
    {
        DataSet ds(MakeFile(folder, "a.csv", {"(AUFS): 0.5"}));
        // The setting is held as an integer code, 5 for 0.5, and GetAufs turns it back into the
        // scale value.
        EXPECT_EQ(ds.GetEm1Settings()->aufs, 5);
        EXPECT_DOUBLE_EQ(ds.GetAufs(), 0.5);
    }
}

TEST(HeaderReader, LookupsAndTheirLineLimits) {
    const std::string folder = FreshTestFolder();
    std::vector<std::string> lines = {"Early: 1", "User: carol"};
    for (int i = 0; i < 200; ++i) lines.push_back("filler line");
    lines.push_back("Late Value: 42.5");
    DataSet ds(MakeFile(folder, "long.csv", lines));
    ASSERT_TRUE(ds.m_loaded);
    EXPECT_DOUBLE_EQ(ds.FindHeaderNumber("Late Value:"), 0.0);
    EXPECT_DOUBLE_EQ(ds.ReadHeaderValue("Late Value:"), 42.5);
    EXPECT_DOUBLE_EQ(ds.ReadHeaderValue("Early:"), 1.0);
    // A missing label reads as 0.0, so a caller cannot tell it from a label whose value is zero.
    EXPECT_DOUBLE_EQ(ds.ReadHeaderValue("Missing:"), 0.0);
    EXPECT_EQ(ds.GetHeaderText("User:"), "carol");
    // The first three lines are skipped by the text lookups.
    EXPECT_EQ(ds.GetHeaderText("Software Version:"), "");
    // CopyHeaderText reports a missing label as nullopt, whereas GetHeaderText gives an empty
    // string.
    EXPECT_EQ(ds.CopyHeaderText("Nothing:"), std::nullopt);
    EXPECT_EQ(ds.GetRunHeader()->userName.value_or(""), "carol");
}

TEST(HeaderReader, DateTimeAndOlderOnTimeLabels) {
    const std::string folder = FreshTestFolder();
    {
        DataSet ds(MakeFile(folder, "t.csv",
                            {"Date: 2026-03-14", "Time: 09:26:53", "Channel A (LED1) Wavelength: 260 nm",
                             "PD1 (260 nm) On Time: 9 ms", "Integration time: 40 ms"}));
        ASSERT_TRUE(ds.GetRunHeader()->runDateTime.has_value());
        EXPECT_EQ(*ds.GetRunHeader()->runDateTime, platform::MakeLocalTime(2026, 3, 14, 9, 26, 53));
        EXPECT_EQ(ds.GetLedTiming()->led1OnTime, 9u);
        EXPECT_EQ(ds.GetLedTiming()->period, 40u);
        // The rate follows from the integration time: 1000 ms / 40 ms = 25 samples per second.
        EXPECT_DOUBLE_EQ(ds.GetSampleRate(), 25.0);
    }
    {
        // Month 13, day 40 and hour 25 are all out of range; the time must stay unset rather than
        // roll over into a later valid date.
        DataSet ds(MakeFile(folder, "bad.csv", {"Date: 2026-13-40", "Time: 25:00:00"}));
        EXPECT_FALSE(ds.GetRunHeader()->runDateTime.has_value());
    }
}

TEST(HeaderReader, StandaloneSectionOfTimeBasedFiles) {
    const std::string folder = FreshTestFolder();
    const char* timeLine = "Time (sec), Sample, Source, Volume (ml), Absorbance, Fraction Number, Fraction Volume (ml)";
    DataSet ds(MakeFile(folder, "fplc.csv",
                        {"*** FPLC / LC ***", "Column size: 1.6 x 60.0", "Run temperature: 8.0 deg C",
                         "Column matrix: Sephacryl S-300", "Sample volume: 2.00 ml",
                         "Eluant: PBS pH 7.4 (if gradient) to PBS + 1 M NaCl", "Flow Rate: 1.00 ml/min"},
                        timeLine, "0.0, 1.0, 2.0, 0.5, 0.25, , "));
    ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
    const StandaloneSettings* s = ds.GetStandaloneSettings();
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->column_size_width, 1.6);
    EXPECT_DOUBLE_EQ(s->column_size_length, 60.0);
    EXPECT_EQ(s->column_matrix, "Sephacryl S-300");
    // The one "Eluant:" line is split around "(if gradient) to": the text before it becomes
    // eluant1, the text after it eluant2, both without the surrounding spaces.
    EXPECT_EQ(s->eluant1, "PBS pH 7.4");
    EXPECT_EQ(s->eluant2, "PBS + 1 M NaCl");
    EXPECT_DOUBLE_EQ(ds.GetRunHeader()->temperature, 8.0);
    // The sample volume is kept as text, so its trailing zeros survive and only the unit is
    // dropped, while the temperature is stored as a number.
    EXPECT_EQ(ds.GetRunHeader()->samplevolume.value_or(""), "2.00");
    // 0.5 ml at 1 ml/min is 30 s at the time-based speed of 0.2 mm/s.
    EXPECT_NEAR(ds.GetPositionAt(0), 6.0, 1e-12);
}

TEST(HeaderReader, ScanSettingsWithTheCalibrationStandard) {
    const std::string folder = FreshTestFolder();
    platform::MakeFolders(folder + "/Text Files");
    // Number 001 is left out on purpose: the expected indexes 2 for dye and 3 for salmon are the
    // soln numbers, not positions in the list, which would be 1 and 2.
    WriteDiskText(folder + "/Text Files/solutions.txt",
                  "[saved_solutions]\nsoln000 BSA standard\nsoln002 Dye mix\n[default_solutions]\nsoln003 Salmon DNA\n");
    struct Case {
        const char* line;
        bool result;
        int index;
        // -1 marks a case that must leave out.solution null; the check below tests for a value of
        // at least 0.
        double concentration;
    };
    // The first word is matched to a solution without regard to case, and the first number, in
    // brackets or not, is the concentration. Only a known name without readable numbers fails, and
    // it still reports its index; an unknown name falls back to index 1 and its numbers are
    // ignored.
    const Case cases[] = {
        {"Calibration: default", true, 1, -1},
        {"Calibration: bsa conc=(0.605) ; 0.520;  0.280", true, 0, 0.605},
        {"Calibration: salmon 1.5 ; 0.9;  0.45", true, 3, 1.5},
        {"Calibration: dye unreadable", false, 2, -1},
        {"Calibration: unknown 1 ; 2; 3", true, 1, -1},
        // This program's own files name no standard: the default one, not
        // the first solution on file with numbers looked for in nothing.
        {"Experiment name: no calibration line", true, 1, -1},
        {"Calibration:   ", true, 1, -1},
    };
    int k = 0;
    for (const Case& c : cases) {
        DataSet ds(MakeFile(folder, "cal" + std::to_string(k++) + ".csv",
                            {c.line, "Data Samples/mm: 40.00", "Scan Speed: 0.50 mm/sec", "Sensitivity: 0"}));
        ScanSettings out;
        EXPECT_EQ(ds.MakeScanSettings(out, folder), c.result) << c.line;
        EXPECT_EQ(out.solutionIndex, c.index) << c.line;
        EXPECT_EQ(out.solution != nullptr, c.concentration >= 0) << c.line;
        if (out.solution) {
            EXPECT_DOUBLE_EQ(out.solution->concentration, c.concentration);
            // "Calibration: " is 13 characters long, so this cuts out the word after it: for the
            // bsa line the next space is at 16, giving three characters. The name is thus the
            // file's own "bsa", not the listed "BSA standard".
            EXPECT_EQ(out.solution->name.value_or(""), std::string(c.line).substr(13, std::string(c.line).find(' ', 13) - 13));
        }
        // These settings are checked for every case, so they must be filled in even when
        // MakeScanSettings returns false for the standard.
        EXPECT_DOUBLE_EQ(out.samples_per_mm, 40.0);
        EXPECT_DOUBLE_EQ(out.scan_speed, 0.5);
        EXPECT_EQ(out.atod_gain, 7);
        // Compares the pointers themselves: the scan settings refer to the data set's own run
        // header, not to a copy.
        EXPECT_EQ(out.runHeader, ds.GetRunHeader());
        EXPECT_FALSE(out.autosend_eventmarks);
    }
}

}  // namespace
