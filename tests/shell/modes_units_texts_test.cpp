#include <gtest/gtest.h>

#include <string>

#include "shell/detection_modes.h"
#include "shell/time_texts.h"
#include "shell/units.h"

TEST(DetectionModes, TitlesAndPropertiesOfEveryMode) {
    struct Row {
        int mode;
        const char* name;
        const char* shortName;
        bool twoFluor, fluor, fluorOnly, oneLed;
    };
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
        EXPECT_STREQ(GetDetectionModeName(r.mode), r.name);
        EXPECT_STREQ(GetDetectionModeShortName(r.mode), r.shortName);
        EXPECT_EQ(ModeHasTwoFluorescenceChannels(r.mode), r.twoFluor);
        EXPECT_EQ(ModeHasFluorescence(r.mode), r.fluor);
        EXPECT_EQ(ModeIsFluorescenceOnly(r.mode), r.fluorOnly);
        EXPECT_EQ(ModeUsesOneLed(r.mode), r.oneLed);
    }
    const int ledCounts[][3] = {{4, 0, 2}, {4, 1, 3}, {0, 1, 1}, {7, 1, 3}, {6, 1, 1}, {5, 1, 2}, {2, 0, 2}, {9, 1, 3}};
    for (const auto& c : ledCounts) EXPECT_EQ(GetModeLedCount(c[0], c[1] != 0), c[2]) << c[0] << "," << c[1];
    EXPECT_TRUE(IsStandardUvWavelength(260.000001));
    EXPECT_TRUE(IsStandardUvWavelength(280));
    EXPECT_FALSE(IsStandardUvWavelength(261));
}

TEST(Units, ConversionsAndZeroDivisors) {
    EXPECT_NEAR(DistanceToVolume(10, 0.5, 0.6), 0.2, 1e-12);
    EXPECT_NEAR(VolumeToDistance(0.2, 0.5, 0.6), 10, 1e-12);
    EXPECT_DOUBLE_EQ(SamplesToSeconds(25, 2.5), 10);
    EXPECT_NEAR(ConcentrationToMgPer100ml(0.605), 12.35, 1e-12);
    EXPECT_NEAR(MgPer100mlToConcentration(12.35), 0.605, 1e-12);
    EXPECT_EQ(DistanceToVolume(10, 0, 0.6), 0.0);
    EXPECT_EQ(VolumeToDistance(0.2, 0.5, 0), 0.0);
    EXPECT_EQ(SamplesToSeconds(10, 0), 0.0);
}

TEST(TimeTexts, ParseAndFormat) {
    EXPECT_EQ(ParseHoursMinutes("2:30"), 150);
    EXPECT_EQ(ParseHoursMinutes("90"), -1);
    EXPECT_EQ(ParseHoursMinutes("0:90"), 90);
    EXPECT_EQ(ParseHoursMinutes(""), -1);
    EXPECT_EQ(HoursMinutesToSamples("0:01", 2.5), 150);
    EXPECT_EQ(HoursMinutesToSamples("x", 2.5), -1);
    EXPECT_EQ(HoursMinutesToSamples("99999:0", 1e6), -1);
    EXPECT_EQ(FormatHoursMinutes(5430), "01:31");
    EXPECT_EQ(FormatHoursMinutes(3599), "01:00");
    EXPECT_EQ(FormatHoursMinutes(0), "00:00");
    EXPECT_EQ(FormatHoursMinutesSeconds(-3725), "-01:02:05");
    EXPECT_EQ(FormatHoursMinutesSeconds(3725), "01:02:05");
}

TEST(NumberTexts, FormatValueBySizeAndBlankLetters) {
    const std::pair<double, const char*> cases[] = {
        {-1.234, "-1.23"}, {1234.5678, "1234.568"}, {12345.678, "12345.68"},
        {999999.99, "1000000.0"}, {1000000.4, "1000000"}, {0, "0.000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatValueBySize(value), text) << value;
    std::string line = "Cal(A)=1.5_k2 B=2,x";
    BlankLetters(line);
    EXPECT_EQ(line, "       1.5  2   2, ");
}
