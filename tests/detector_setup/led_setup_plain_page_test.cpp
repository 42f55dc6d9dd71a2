// The LED Setup page without the detector board: its lists, REFRESH's pulse,
// the pC position stored as pcpotval, and the speed as the settings packet
// carries it.
#include <gtest/gtest.h>

#include "detector_setup/led_setup_packet.h"
#include "detector_setup/led_setup_plain_page.h"

using Page = PlainLedSetupPage;

TEST(PlainLedSetupLists, HoldTheirEntriesAndTheNearestIsTheFirstStrictlyNearer) {
    EXPECT_EQ(Page::PerMmItems().front(), "10");
    EXPECT_EQ(Page::PerMmItems().back(), "30");
    ASSERT_EQ(Page::SpeedItems().size(), 155u);
    EXPECT_EQ(Page::SpeedItems()[0], "0.01");
    EXPECT_EQ(Page::SpeedItems()[99], "1.00");
    EXPECT_EQ(Page::SpeedItems()[100], "1.1");
    EXPECT_EQ(Page::SpeedItems()[154], "6.5");
    EXPECT_EQ(Page::PulseItems().front(), "60");
    EXPECT_EQ(Page::PulseItems()[1], "70");
    EXPECT_EQ(Page::PulseItems().back(), "500");
    const struct {
        double value;
        const char* selected;
    } cases[] = {
        {50, "30"},    // no scanspeed nor sampleinterval: 1000 / 100 / 0.2
        {14.5, "14"},  // a tie keeps the first
        {-3000, "10"}, // nothing nearer than 1000: the first entry
        {20.2, "20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Page::PerMmItems()[static_cast<size_t>(Page::SelectNearestEntry(Page::PerMmItems(), c.value))],
                  c.selected)
            << c.value;
}

TEST(PlainLedSetupRefresh, PulseIsLimitedTo60To500InTens) {
    const struct {
        double speed, perMm;
        std::optional<int> pulse;
    } cases[] = {
        {0.2, 20, 250}, {6.5, 30, 60}, {0.01, 10, 500}, {1.0, 12, 80}, {6.51, 10, std::nullopt}, {0, 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Page::RefreshPulse(c.speed, c.perMm), c.pulse) << c.speed << " " << c.perMm;
}

TEST(PlainLedSetupGain, PcpotvalRoundTripsThroughThePcList) {
    // pcpotval 0 (or missing) is "350", 6 is "50"; "200" is stored as 3.
    const struct {
        int pot;
        const char* pc;
    } cases[] = {{0, "350"}, {6, "50"}, {3, "200"}, {-1, "350"}, {9, "50"}};
    for (const auto& c : cases) {
        const int index = Page::PcIndexForPot(c.pot);
        EXPECT_EQ(Page::PcItems()[static_cast<size_t>(index)], c.pc) << c.pot;
        if (c.pot >= 0 && c.pot <= 6) EXPECT_EQ(Page::PotForPcIndex(index), c.pot);
    }
    // The gain byte is 1 for "50" up to 7 for "350" and reaches the packet.
    instrument::Cmd0SettingsPacket last;
    last.ucATODGain = 6 + 1;
    EXPECT_EQ(led_setup::MakeSettingsPacket(last, 0.2, 250).ucATODGain, 7);
    EXPECT_EQ(led_setup::MakeSettingsPacket(last, 0.2, 250).uiIntegrationTime, 250);
}

TEST(PlainLedSetupSpeed, TheSpeedIndexIsAHundredthBelowTheEnteredSpeed) {
    EXPECT_EQ(led_setup::SpeedIndex(1.00), 99);
    EXPECT_EQ(led_setup::SpeedIndex(0.20), 19);
    EXPECT_EQ(led_setup::SpeedIndex(6.5), 649);
}

TEST(PlainLedSetupCounts, SaturatedCountsAreEmptyInTheBlinkPhase) {
    // A SAMPLE, A SOURCE, B SAMPLE, B SOURCE.
    const std::array<uint32_t, 4> values = {1044125, 1044124, 5000, 1250000};
    const struct {
        bool fluorescence, blinkPhase;
        std::array<std::string, 4> shown;
    } cases[] = {
        {false, false, {"1044125", "1044124", "5000", "1250000"}},
        {false, true, {"", "1044124", "5000", ""}},
        // Fluorescence shows B SOURCE 3500 lower; saturation looks at the reading.
        {true, false, {"1044125", "1044124", "5000", "1246500"}},
        {true, true, {"", "1044124", "5000", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Page::CountTexts(values, c.fluorescence, c.blinkPhase), c.shown) << c.fluorescence << c.blinkPhase;
    EXPECT_EQ(Page::CountTexts({0, 0, 0, 100}, true, false)[3], "-3400");
}
