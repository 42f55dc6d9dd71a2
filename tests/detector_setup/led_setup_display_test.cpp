// The LED Setup page's readings by detection mode, saturation, labels,
// hints, and its derived timing.
#include <gtest/gtest.h>

#include "data/fluor_led_settings.h"
#include "detector_setup/led_setup_display.h"
#include "detector_setup/led_setup_page.h"
#include "tests/support/mode_number.h"

using namespace led_setup;

// The band includes its lower end and excludes its upper one: 1044125 is red, and so is 2088249,
// but 2088250, twice the lower end, is not. A count of 900000 is still below it.
TEST(LedSetupDisplay, SaturationIsRedOnlyInItsBand) {
    const struct {
        double count;
        bool red;
    } cases[] = {{1044124, false}, {1044125, true}, {1048575, true}, {2 * 1044125 - 1, true},
                 {2 * 1044125, false}, {0, false}, {-5, false}, {900000, false}};
    for (const auto& c : cases) EXPECT_EQ(IsSaturatedCount(c.count), c.red) << c.count;
}

// The last two arguments are zero readings taken off the fluorescence counts: 5000 - 1000 gives
// 4000 for fluor1 and 7000 - 2000 gives 5000 for fluor2. The A and B counts are shown without a
// subtraction, with the fraction dropped.
TEST(LedSetupDisplay, ReadingCellsByMode) {
    instrument::DetectorChannels ch;
    ch.sampleA = 800000.4;
    ch.sourceA = 300000;
    ch.sampleB = 700000;
    ch.sourceB = 200000;
    ch.fluor1 = 5000;
    ch.fluor2 = 7000;
    RunHeader h;
    // Two different expectations: kEmpty wants a cell whose text is the empty string, which blanks
    // the display, while kKept wants a cell with no text at all, which leaves the display as it
    // was.
    const char* kEmpty = "";
    const char* kKept = nullptr;
    // In mode 4 the firmware flag decides where fluor2 goes: to the third column as "Sample: 5000"
    // when new, or to the source B cell as a bare "5000" when older. In mode 2, chanBOff blanks
    // both B cells.
    const struct {
        int mode;
        bool newFirmware;
        bool chanBOff;
        const char *sampleA, *sampleB, *sourceA, *sourceB, *led3;
    } cases[] = {
        {0, true, false, "Sample: 800000", "Sample: 700000", "Source: 300000", "Source: 200000", kEmpty},
        {2, true, false, "Sample: 800000", "Sample: 700000", "Source: 300000", "Source: 200000", kEmpty},
        {2, true, true, "Sample: 800000", kEmpty, "Source: 300000", kEmpty, kEmpty},
        {3, true, false, "Sample: 800000", "Sample: 4000", "Source: 300000", "Source: 200000", kEmpty},
        {4, true, false, "Sample: 800000", "Sample: 4000", "Source: 300000", kEmpty, "Sample: 5000"},
        {4, false, false, "Sample: 800000", "Sample: 4000", "Source: 300000", "5000", kEmpty},
        {1, true, false, "Sample: 4000", kEmpty, kEmpty, kEmpty, kKept},
        {6, true, false, "Sample: 4000", kEmpty, kEmpty, kEmpty, kKept},
        {5, true, false, "Sample: 4000", "Sample: 5000", kKept, kKept, kKept},
        {7, true, false, "Sample: 800000", "Sample: 700000", "Source: 300000", "Source: 200000", "Sample: 4000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.newFirmware ? " new" : " older")
                                        << (c.chanBOff ? " B off" : ""));
        h.dontuse_dual_chanB = c.chanBOff;
        const ReadingCells r = MakeReadingCells(ch, ModeNumber(c.mode), c.newFirmware, h, 1000, 2000);
        // The "(kept)" fallback makes a cell without text fail against an expected empty string; a
        // plain empty fallback would hide the difference.
        auto check = [](const ReadingCell& cell, const char* text) {
            if (!text)
                EXPECT_FALSE(cell.text.has_value());
            else
                EXPECT_EQ(cell.text.value_or("(kept)"), text);
        };
        check(r.sampleA, c.sampleA);
        check(r.sampleB, c.sampleB);
        check(r.sourceA, c.sourceA);
        check(r.sourceB, c.sourceB);
        check(r.led3First, c.led3);
    }
    // The kept counts follow the texts: F1 stands for sample B in mode 3.
    EXPECT_EQ(MakeReadingCells(ch, ModeNumber(3), true, h, 1000, 2000).sampleB.count, 4000);
    EXPECT_EQ(MakeReadingCells(ch, ModeNumber(0), true, h, 0, 0).sampleA.count, 800000);
}

TEST(LedSetupDisplay, LabelsByMode) {
    // One row for each section. The labels take their wavelength from the LED column, 470 and 625,
    // not from the Ex column with 495 and 649.
    const FluorLEDSettings leds = FluorLEDSettings::Parse(
        "FLUOR1\tEx\tEm\tLED\tEx Filter\tEm Filter\nFITC\t495\t519\t470\t470/40\t525/50A\n"
        "FLUOR2\tEx\tEm\tLED\tEx Filter\tEm Filter\nCy5\t649\t670\t625\t620/30B\t680/40\n",
        "t");
    RunHeader h;
    h.wavelength_a = 260;
    h.wavelength_b = 280;
    // With LED3 off, mode 1 is labelled as LED2 with the FLUOR1 fluor. Once the flag is cleared
    // further down, the same mode turns to LED3 and the FLUOR2 fluor.
    h.led3_off = true;
    EXPECT_EQ(MakeLedLabels(ModeNumber(0), h, &leds).led1.value_or(""), "LED1(260 nm)");
    EXPECT_FALSE(MakeLedLabels(ModeNumber(0), h, &leds).led2Shown);
    EXPECT_EQ(MakeLedLabels(ModeNumber(1), h, &leds).led1.value_or(""), "LED2(FITC - 470 nm)");
    EXPECT_EQ(MakeLedLabels(ModeNumber(2), h, &leds).led2.value_or(""), "LED2(280 nm)");
    EXPECT_EQ(MakeLedLabels(ModeNumber(3), h, &leds).led2.value_or(""), "LED2(FITC - 470 nm)");
    EXPECT_EQ(MakeLedLabels(ModeNumber(4), h, &leds).led2.value_or(""), "LED2(FITC - 470 nm)");
    EXPECT_EQ(MakeLedLabels(ModeNumber(5), h, &leds).led1.value_or(""), "LED2(FITC - 470 nm)");
    EXPECT_EQ(MakeLedLabels(ModeNumber(5), h, &leds).led2.value_or(""), "LED3(Cy5 - 625 nm)");
    EXPECT_FALSE(MakeLedLabels(ModeNumber(6), h, &leds).led1.has_value());
    h.led3_off = false;
    EXPECT_EQ(MakeLedLabels(ModeNumber(1), h, &leds).led1.value_or(""), "LED3(Cy5 - 625 nm)");
    // With LED1 off and LED2 on, mode 0 moves to LED2 and shows wavelength_b, 280, in place of
    // wavelength_a.
    h.led1_off = true;
    h.led2_off = false;
    EXPECT_EQ(MakeLedLabels(ModeNumber(0), h, &leds).led1.value_or(""), "LED2(280 nm)");
    // No table: a placeholder, never a crash.
    EXPECT_EQ(MakeLedLabels(ModeNumber(5), h, nullptr).led2.value_or(""), "LED3(Fluorescence)");
    // The third column: its fluor, or what it shows without one.
    EXPECT_EQ(MakeLedLabels(ModeNumber(4), h, &leds).led3.value_or(""), "LED3(Cy5 - 625 nm)");
    // Without a table the third column reads just "Fluorescence", with no LED number, unlike the
    // "LED3(Fluorescence)" that mode 5 gives for its second LED.
    for (int mode : {4, 7}) EXPECT_EQ(MakeLedLabels(ModeNumber(mode), h, nullptr).led3.value_or(""), "Fluorescence") << mode;
}

// The 260 nm rule depends on the mode: mode 0 keeps its A hints at that wavelength, while mode 2
// drops them. The order of the checks matters, as wavelength_a changes to 280 partway through.
TEST(LedSetupDisplay, HintsAndTheZeroButton) {
    RunHeader h;
    h.wavelength_a = 260;
    EXPECT_TRUE(MakeReadingHints(ModeNumber(1), h).calibrateReadsZero);
    EXPECT_EQ(MakeReadingHints(ModeNumber(5), h).sampleA, "");
    EXPECT_EQ(MakeReadingHints(ModeNumber(0), h).sampleA, "800-900k");
    EXPECT_EQ(MakeReadingHints(ModeNumber(0), h).sourceA, ">100k, <= sample");
    EXPECT_EQ(MakeReadingHints(ModeNumber(0), h).sampleB, "");
    // Dual UV with A at 260 nm: the A hints go, the B hints stay.
    EXPECT_EQ(MakeReadingHints(ModeNumber(2), h).sampleA, "");
    EXPECT_EQ(MakeReadingHints(ModeNumber(2), h).sampleB, "800-900k");
    h.wavelength_a = 280;
    EXPECT_EQ(MakeReadingHints(ModeNumber(7), h).sampleA, "800-900k");
    EXPECT_EQ(MakeReadingHints(ModeNumber(7), h).sourceB, "");
    EXPECT_EQ(FillPromptText(ModeNumber(5), true),
              "Please fill the nivora with pure water before adjusting the LED2 and LED3 ON times.");
    EXPECT_EQ(FillPromptText(ModeNumber(1), true), "Please fill the nivora with pure water before adjusting the LED1 ON time.");
}

// The time is 1000 / (speed * points per mm), taken down to an even number of milliseconds. 1000 /
// (1.0 * 3) is 333.3 and gives 332; 1000 / (0.3 * 7) is 476.2 and gives 476; 1 ms ends up as 0.
TEST(LedSetupTiming, IntegrationTimeFromSpeedAndPointsPerMm) {
    const struct {
        double speed, perMm, ms;
    } cases[] = {{0.2, 10, 500}, {0.5, 10, 200}, {0.3, 7, 476}, {0.7, 3, 476}, {1.0, 3, 332}, {1.0, 1000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LedSetupPage::IntegrationTimeFor(c.speed, c.perMm), c.ms) << c.speed << " " << c.perMm;
}

// Nothing happens before 500 ms. From there the values fit one more for each 125 ms, so 999 ms
// gives 1 + 499 / 125 = 4, and from 1000 ms one more for each 40 ms, so 1999 ms gives 5 + 999 / 40
// = 29, both in whole-number division. Later the growth is steeper: 50 more in the third second,
// 70 in the fourth.
TEST(LedSetupTiming, HeldArrowKeyStepsGrowWithTheHold) {
    const struct {
        uint32_t ms;
        int step;
    } cases[] = {{0, 0}, {499, 0}, {500, 1}, {624, 1}, {625, 2}, {999, 4}, {1000, 5}, {1999, 29},
                 {2000, 30}, {3000, 80}, {4000, 150}, {4300, 250}};
    for (const auto& c : cases) EXPECT_EQ(LedSetupPage::HeldKeyStep(c.ms), c.step) << c.ms;
}

// The data points per mm spin: 1 a step, a fifth of the value when the
// steps come quickly (and that is more than 1); within 1..10000.
TEST(LedSetupTiming, PerMmSpinStepsByAFifthWhenQuick) {
    // A quick step from 10 moves by 10 / 5 = 2. From 4 a fifth is only 0.8, so the step stays 1.
    // From 9000 a fifth is 1800, and the resulting 10800 is cut to 10000.
    const struct {
        double value;
        bool up, quick;
        double next;
    } cases[] = {{10, true, false, 11},   {10, true, true, 12},      {10, false, true, 8},
                 {4, true, true, 5},      {5, true, true, 6},        {9000, true, true, 10000},
                 {1.5, false, false, 0.5}, {1, false, false, 1},     {0.5, false, true, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LedSetupPage::PerMmSpinStep(c.value, c.up, c.quick), c.next)
            << c.value << (c.up ? " up" : " down") << (c.quick ? " quick" : "");
}
