/*
 * Checks the fixed tables and small conversions that the rest of the program builds on: detection
 * modes, units, and the texts of times and numbers. The mode tests turn plain numbers into modes
 * with ModeNumber and include numbers outside 0 to 7, so the answers for unknown modes are fixed
 * as well. The remaining tests compare worked values and the results for input that cannot be
 * used. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/detection_modes.h"
#include "shell/time_texts.h"
#include "shell/units.h"
#include "tests/support/mode_number.h"

TEST(DetectionModes, TitlesAndPropertiesOfEveryMode) {
    struct Row {
        int mode;
        const char* name;
        const char* shortName;
        bool twoFluor, fluor, fluorOnly, oneLed;
    };
    // The rows -1 and 8 lie just outside the range and give empty names, not null, as EXPECT_STREQ
    // tells the two apart. Mode 7 has a name but an empty short name. Mode 6 has fluorescence yet
    // does not count as having two fluorescence channels, and it uses one LED.
    const Row rows[] = {
        {-1, "", "", false, false, false, false},
        {0, "Single UV OD", "Single OD", false, false, false, true},
        {1, "Single Fluorescence", "Single Fluorescence", false, true, true, true},
        {2, "Dual UV OD", "Dual OD", false, false, false, false},
        {3, "UV OD with Single Fluorescence", "OD / Single Fluorescence", false, true, false, false},
        {4, "UV OD with Dual Fluorescence", "OD / Dual Fluorescence", true, true, false, false},
        {5, "Dual Fluorescence", "Dual Fluorescence", true, true, true, false},
        {6, "Dual Fluorescence - FRET", "Dual Fluorescence-FRET", false, true, true, true},
        {7, "Dual OD With Single Fluorescence", "", false, true, false, false},
        {8, "", "", false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        const DetectionMode mode = ModeNumber(r.mode);
        EXPECT_STREQ(GetDetectionModeName(mode), r.name);
        EXPECT_STREQ(GetDetectionModeShortName(mode), r.shortName);
        EXPECT_EQ(ModeHasTwoFluorescenceChannels(mode), r.twoFluor);
        EXPECT_EQ(ModeHasFluorescence(mode), r.fluor);
        EXPECT_EQ(ModeIsFluorescenceOnly(mode), r.fluorOnly);
        EXPECT_EQ(ModeUsesOneLed(mode), r.oneLed);
    }
    // Mode, newer detector (0 or 1), expected LEDs. Mode 4 goes from 2 to 3 with a newer detector,
    // and the unknown mode 9 gets 3 there.
    const int ledCounts[][3] = {{4, 0, 2}, {4, 1, 3}, {0, 1, 1}, {7, 1, 3}, {6, 1, 1}, {5, 1, 2}, {2, 0, 2}, {9, 1, 3}};
    for (const auto& c : ledCounts)
        EXPECT_EQ(GetModeLedCount(ModeNumber(c[0]), c[1] != 0), c[2]) << c[0] << "," << c[1];
    // The wavelength is compared with a small tolerance, so a value with a rounding error still
    // counts, while one a whole unit away does not.
    EXPECT_TRUE(IsStandardUvWavelength(260.000001));
    EXPECT_TRUE(IsStandardUvWavelength(280));
    EXPECT_FALSE(IsStandardUvWavelength(261));
}

// What each mode measures, as the program has always treated it; a wrong cell
// here moves a trace, a data-file line or a zero to the wrong channel.
TEST(DetectionModes, TraitsOfEveryModeAndOfValuesOutsideTheRange) {
    struct Row {
        int mode;
        bool channelB, twoUv, fluorInSampleB, uv, ownFluorTrace, fluorOnYYWithRawA;
        int ledsOlder, ledsNewer;
    };
    const Row rows[] = {
        {-1, false, false, false, false, false, false, 2, 3},
        {0, false, false, false, true, false, false, 1, 1},
        {1, true, false, true, false, false, false, 1, 1},
        {2, true, true, false, true, false, false, 2, 2},
        {3, true, false, true, true, false, true, 2, 2},
        {4, true, false, true, true, false, true, 2, 3},
        {5, true, false, true, false, false, false, 2, 2},
        {6, true, false, true, false, false, false, 1, 1},
        {7, true, true, false, true, true, false, 2, 3},
        {8, false, false, false, false, false, false, 2, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // Unknown modes get a traits entry too, with these flags all false, so callers can read it
        // without testing the mode first.
        const DetectionModeTraits& t = ModeTraits(ModeNumber(r.mode));
        EXPECT_EQ(t.channelB, r.channelB);
        EXPECT_EQ(t.twoUv, r.twoUv);
        EXPECT_EQ(ModeHasTwoUvChannels(ModeNumber(r.mode)), r.twoUv);
        EXPECT_EQ(t.fluorInSampleB, r.fluorInSampleB);
        EXPECT_EQ(t.uv, r.uv);
        EXPECT_EQ(t.ownFluorTrace, r.ownFluorTrace);
        EXPECT_EQ(t.fluorOnYYWithRawA, r.fluorOnYYWithRawA);
        EXPECT_EQ(GetModeLedCount(ModeNumber(r.mode), false), r.ledsOlder);
        EXPECT_EQ(GetModeLedCount(ModeNumber(r.mode), true), r.ledsNewer);
        // A mode with fluorescence reads it in exactly one place; only a mode
        // without UV is fluorescence only.
        if (t.fluorescence) {
            EXPECT_NE(t.fluorInSampleB, t.ownFluorTrace);
        }
        // Unknown modes are left out: they have neither UV nor fluorescence, so "no UV" does not
        // mean "fluorescence only" for them.
        if (DetectionModeOf(r.mode)) {
            EXPECT_EQ(t.fluorescenceOnly, !t.uv);
        }
        EXPECT_EQ(DetectionModeOf(r.mode).has_value(), r.mode >= 0 && r.mode <= 7);
        EXPECT_EQ(IsKnownMode(ModeNumber(r.mode)), r.mode >= 0 && r.mode <= 7);
    }
    EXPECT_TRUE(IsAnyMode(ModeNumber(3), {DetectionMode::kSingleUv, DetectionMode::kUvSingleFluorescence}));
    EXPECT_FALSE(IsAnyMode(ModeNumber(8), {DetectionMode::kSingleUv, DetectionMode::kDualUvSingleFluorescence}));
    // The place in the array must equal the stored number; reordering it would break this match.
    for (std::size_t i = 0; i < kAllDetectionModes.size(); ++i)
        EXPECT_EQ(StoredMode(kAllDetectionModes[i]), static_cast<int>(i)) << "stored order";
}

TEST(DetectionModes, WavelengthTypeKeyAndOlderDetectors) {
    // Runs one past each end of the range: unknown numbers must survive reading and writing
    // unchanged. In a user settings file the key 0 gives -1 and 9 gives 8.
    for (int n = -1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // User settings files hold mode + 1, preset files the mode itself.
        EXPECT_EQ(StoredMode(ModeFromWavelengthType(n + 1, ModeKeyFile::UserSettings)), n);
        EXPECT_EQ(StoredMode(ModeFromWavelengthType(n, ModeKeyFile::Preset)), n);
        const DetectionMode mode = ModeNumber(n);
        EXPECT_EQ(WavelengthTypeOfMode(mode, ModeKeyFile::UserSettings), n + 1);
        EXPECT_EQ(WavelengthTypeOfMode(mode, ModeKeyFile::Preset), n);
        for (ModeKeyFile file : {ModeKeyFile::UserSettings, ModeKeyFile::Preset})
            EXPECT_EQ(ModeFromWavelengthType(WavelengthTypeOfMode(mode, file), file), mode);
        // Only mode 7 needs the third LED of a newer detector.
        EXPECT_EQ(ModeForDetector(mode, false), mode);
        // Here true means an older detector, the reverse of the flag of GetModeLedCount. Mode 7
        // falls back to mode 0; other numbers, unknown ones included, stay as they are.
        EXPECT_EQ(StoredMode(ModeForDetector(mode, true)), n == 7 ? 0 : n);
    }
}

TEST(Units, ConversionsAndZeroDivisors) {
    // Worked out: 10 / 0.5 = 20, and 20 / 60 * 0.6 = 0.2. The next line goes the same way back.
    EXPECT_NEAR(DistanceToVolume(10, 0.5, 0.6), 0.2, 1e-12);
    EXPECT_NEAR(VolumeToDistance(0.2, 0.5, 0.6), 10, 1e-12);
    EXPECT_DOUBLE_EQ(SamplesToSeconds(25, 2.5), 10);
    EXPECT_NEAR(ConcentrationToMgPer100ml(0.605), 12.35, 1e-12);
    EXPECT_NEAR(MgPer100mlToConcentration(12.35), 0.605, 1e-12);
    // A zero divisor gives 0 instead of infinity. It is the second argument here, the third in
    // VolumeToDistance and the rate in SamplesToSeconds.
    EXPECT_EQ(DistanceToVolume(10, 0, 0.6), 0.0);
    EXPECT_EQ(VolumeToDistance(0.2, 0.5, 0), 0.0);
    EXPECT_EQ(SamplesToSeconds(10, 0), 0.0);
}

TEST(TimeTexts, ParseAndFormat) {
    EXPECT_EQ(ParseHoursMinutes("2:30"), 150);
    // The colon is required, so a bare number is refused with -1, but minutes above 59 are
    // accepted.
    EXPECT_EQ(ParseHoursMinutes("90"), -1);
    EXPECT_EQ(ParseHoursMinutes("0:90"), 90);
    EXPECT_EQ(ParseHoursMinutes(""), -1);
    // One minute is 60 seconds, times 2.5 samples a second gives 150.
    EXPECT_EQ(HoursMinutesToSamples("0:01", 2.5), 150);
    EXPECT_EQ(HoursMinutesToSamples("x", 2.5), -1);
    // 99999 hours are 359,996,400 seconds; times 1e6 that is far beyond a 32-bit int, so the
    // result is -1 and not an overflowed count.
    EXPECT_EQ(HoursMinutesToSamples("99999:0", 1e6), -1);
    // Left-over seconds are not cut off: 5430 seconds are 90.5 minutes and show as 91, and 3599
    // seconds show as a full hour.
    EXPECT_EQ(FormatHoursMinutes(5430), "01:31");
    EXPECT_EQ(FormatHoursMinutes(3599), "01:00");
    EXPECT_EQ(FormatHoursMinutes(0), "00:00");
    // The sign stands once in front, and the parts are those of 3725: 3600 + 2 * 60 + 5.
    EXPECT_EQ(FormatHoursMinutesSeconds(-3725), "-01:02:05");
    EXPECT_EQ(FormatHoursMinutesSeconds(3725), "01:02:05");
}

TEST(NumberTexts, FormatValueBySizeAndBlankLetters) {
    // Larger values get fewer decimals. The size is judged before rounding: 999999.99 is still
    // below a million, so it keeps one decimal and shows as 1000000.0.
    const std::pair<double, const char*> cases[] = {
        {-1.234, "-1.23"}, {1234.5678, "1234.568"}, {12345.678, "12345.68"},
        {999999.99, "1000000.0"}, {1000000.4, "1000000"}, {0, "0.000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatValueBySize(value), text) << value;
    std::string line = "Cal(A)=1.5_k2 B=2,x";
    BlankLetters(line);
    // Brackets, "=" and "_" are blanked as well as letters; digits, the point and the comma stay.
    // Each character becomes one space, so the length and the place of each number do not change.
    EXPECT_EQ(line, "       1.5  2   2, ");
}
