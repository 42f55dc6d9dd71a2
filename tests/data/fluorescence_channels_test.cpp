// A run's fluorescence channels as the MODE page sets its LEDs: LED2 used
// for fluorescence excites the dye of the table's list 1, LED3 the dye of
// list 2. The data file's header names each channel's dye, LED wavelength
// and filters and the on-time of every LED the run lights, and reads back
// (data set, export set) to the same channels, for every LED choice the MODE
// page turns into a fluorescence mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_file_writer.h"
#include "data/data_set.h"
#include "data/export_content.h"
#include "data/export_set_header.h"
#include "data/run_leds.h"
#include "platform/c_locale.h"
#include "tests/data/records_test_dir.h"
#include "tests/support/mode_number.h"

namespace {

FluorLEDEntry Row(const char* name, double led, double ex, double exWidth, double em, double emWidth) {
    FluorLEDEntry f;
    f.name = name;
    f.excitationWavelength = led;
    f.exFilterCentre = ex, f.exFilterWidth = exWidth;
    f.emFilterCentre = em, f.emFilterWidth = emWidth;
    return f;
}

const FluorLEDEntry kFitc = Row("FITC", 470, 470, 40, 525, 50);  // list 1: LED2's dye
const FluorLEDEntry kCy5 = Row("Cy5", 625, 620, 30, 680, 40);    // list 2: LED3's dye

// The MODE page's choice: which LEDs are ticked, LED1's and LED2's wavelength
// (LED2 "Fluorescence" stores the list-1 dye's LED wavelength), and what the
// run then has: each channel's LED (0: none), each LED's wavelength (0: dark)
// and the header lines that name them.
struct Choice {
    const char* what;
    int mode;
    bool led1, led2, led3;
    double wa, wb;
    int channelLed[2];
    double ledNm[3];
    std::vector<std::string> lines;
};

const FluorLEDEntry* DyeOfLed(int led) { return led == 2 ? &kFitc : led == 3 ? &kCy5 : nullptr; }

const std::vector<Choice>& Choices() {
    static const std::vector<Choice> choices = {
        {"UV + fluorescence on LED2", 3, true, true, false, 260, 470, {2, 0}, {260, 470, 0},
         {"Channel A (LED1) Wavelength: 260 nm\nChannel B (LED2) Fluor: FITC\nExcitation (LED2) Wavelength: 470 nm\n"
          "Excitation filter A: 470/40 nm\nEmission filter A: 525/50 nm\n",
          "LED1 (260 nm) On Time: 11 ms\nLED2 (470 nm) On Time: 12 ms\nSample A Zero"}},
        {"UV + fluorescence on LED3", 3, true, false, true, 260, 280, {3, 0}, {260, 0, 625},
         {"Channel A (LED1) Wavelength: 260 nm\nChannel B (LED3) Fluor: Cy5\nExcitation (LED3) Wavelength: 625 nm\n"
          "Excitation filter A: 620/30 nm\nEmission filter A: 680/40 nm\n",
          "LED1 (260 nm) On Time: 11 ms\nLED3 (625 nm) On Time: 13 ms\nSample A Zero"}},
        {"UV + two fluorescence", 4, true, true, true, 260, 470, {2, 3}, {260, 470, 625},
         {"Channel B (LED2) Fluor: FITC\nExcitation (LED2) Wavelength: 470 nm\nExcitation filter A: 470/40 nm\n"
          "Emission filter A: 525/50 nm\nChannel B (LED3) Fluor: Cy5\nExcitation (LED3) Wavelength: 625 nm\n"
          "Excitation filter B: 620/30 nm\nEmission filter B: 680/40 nm\n",
          "LED1 (260 nm) On Time: 11 ms\nLED2 (470 nm) On Time: 12 ms\nLED3 (625 nm) On Time: 13 ms\n"}},
        {"two fluorescence", 5, false, true, true, 260, 470, {2, 3}, {0, 470, 625},
         {"Channel A (LED1) Fluor: FITC\nExcitation (LED1) Wavelength: 470 nm\nExcitation filter A: 470/40 nm\n"
          "Emission filter A: 525/50 nm\nChannel B (LED2) Fluor: Cy5\nExcitation (LED2) Wavelength: 625 nm\n"
          "Excitation filter B: 620/30 nm\nEmission filter B: 680/40 nm\n",
          "Averaging: 4 samples\nLED2 (470 nm) On Time: 12 ms\nLED3 (625 nm) On Time: 13 ms\n\n"}},
        {"fluorescence on LED2", 1, false, true, false, 260, 470, {2, 0}, {0, 470, 0},
         {"Channel A (LED1) Fluor: FITC\nExcitation (LED1) Wavelength: 470 nm\nExcitation filter A: 470/40 nm\n"
          "Emission filter A: 525/50 nm\n",
          "Averaging: 4 samples\nLED2 (470 nm) On Time: 12 ms\n\n"}},
        {"fluorescence on LED3", 1, false, false, true, 260, 280, {3, 0}, {0, 0, 625},
         {"Channel A (LED1) Fluor: Cy5\nExcitation (LED1) Wavelength: 625 nm\nExcitation filter A: 620/30 nm\n"
          "Emission filter A: 680/40 nm\n",
          "Averaging: 4 samples\nLED3 (625 nm) On Time: 13 ms\n\n"}},
        {"two UV + fluorescence", 7, true, true, true, 260, 280, {3, 0}, {260, 280, 625},
         {"Channel A (LED1) Wavelength: 260 nm\nChannel B (LED2) Wavelength: 280 nm\nChannel C (LED3) FLuor: Cy5\n"
          "Excitation (LED3) Wavelength: 625 nm\nExcitation filter A: 620/30 nm\nEmission filter A: 680/40 nm\n",
          "LED1 (260 nm) On Time: 11 ms\nLED2 (280 nm) On Time: 12 ms\nLED3 (625 nm) On Time: 13 ms\n"}},
    };
    return choices;
}

RunHeader HeaderOf(const Choice& c) {
    RunHeader h;
    h.wavelength_type = ModeNumber(c.mode);
    h.wavelength_a = c.wa;
    h.wavelength_b = c.wb;
    h.led1_off = !c.led1;
    h.led2_off = !c.led2;
    h.led3_off = !c.led3;
    return h;
}

TEST(RunLeds, EachChannelIsTheDyeOfTheLedTheModePageTicked) {
    for (const Choice& c : Choices()) {
        SCOPED_TRACE(c.what);
        const RunHeader h = HeaderOf(c);
        const RunLeds leds = LedsOfRun(ModeNumber(c.mode), &h, &kFitc, &kCy5);
        for (int i = 0; i < 2; ++i) {
            const std::optional<FluorChannel>& f = leds.fluor[static_cast<size_t>(i)];
            if (c.channelLed[i] == 0) {
                EXPECT_FALSE(f.has_value()) << "channel " << i + 1;
                continue;
            }
            ASSERT_TRUE(f.has_value()) << "channel " << i + 1;
            EXPECT_EQ(f->led, c.channelLed[i]);
            EXPECT_EQ(f->entry, *DyeOfLed(c.channelLed[i]));
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(leds.wavelength[static_cast<size_t>(i)].value_or(0.0), c.ledNm[i]) << "LED" << i + 1;
    }

    // Without a header (or switches that light another mode's LEDs) the
    // mode's own LEDs: UV first, then the list rows in channel order.
    RunLeds none = LedsOfRun(DetectionMode::kUvSingleFluorescence, nullptr, &kFitc, &kCy5);
    ASSERT_TRUE(none.fluor[0].has_value());
    EXPECT_EQ(none.fluor[0]->entry, kFitc);
    EXPECT_EQ(none.fluor[0]->led, 2);
    EXPECT_FALSE(none.fluor[1].has_value());
    RunHeader allLit;  // every LED on: three LEDs for a two-LED mode
    allLit.wavelength_a = 260, allLit.wavelength_b = 470;
    none = LedsOfRun(DetectionMode::kUvSingleFluorescence, &allLit, &kFitc, &kCy5);
    ASSERT_TRUE(none.fluor[0].has_value());
    EXPECT_EQ(none.fluor[0]->led, 2);
    EXPECT_FALSE(none.wavelength[2].has_value());

    // LED1 typed at a fluorescence wavelength: a channel of its own, no dye.
    RunHeader typed;
    typed.wavelength_a = 340;
    typed.led2_off = typed.led3_off = true;
    const RunLeds led1 = LedsOfRun(DetectionMode::kSingleFluorescence, &typed, &kFitc, &kCy5);
    ASSERT_TRUE(led1.fluor[0].has_value());
    EXPECT_EQ(led1.fluor[0]->led, 1);
    EXPECT_EQ(led1.fluor[0]->entry.excitationWavelength, 340.0);
    EXPECT_TRUE(led1.fluor[0]->entry.name.empty());
}

TEST(DataFileFluorescence, EveryModePageChoiceIsWrittenWholeAndReadsBack) {
    const std::string folder = FreshTestFolder();
    int n = 0;
    for (const Choice& c : Choices()) {
        SCOPED_TRACE(c.what);
        RunHeader header = HeaderOf(c);
        HeaderBlockContext ctx;
        ctx.detectionMode = ModeNumber(c.mode);
        Em1Settings e;
        e.speed = 1.0;
        e.num_fractions = 4;
        e.fraction_distance = 2.0;
        e.total_distance = 8.0;
        ctx.runParameters = e;
        ctx.detector = HeaderDetectorInfo{0.63, 0, 100, 4, 11, 12, 13};
        ctx.fluor1 = kFitc;  // the selected rows of lists 1 and 2
        ctx.fluor2 = kCy5;
        ctx.hasSession = true;
        ctx.now = platform::LocalTime{2026, 1, 2, 3, 4, 5};
        const std::string path = platform::JoinPath(folder, platform::CFormat("f%d.csv", n++));
        std::string text = WriteHeaderBlock(DataFileName(path), header, ctx);
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (int led = 1; led <= 3; ++led)
            if (c.ledNm[led - 1] == 0)
                EXPECT_EQ(text.find(platform::CFormat("LED%d (", led)), std::string::npos) << "LED" << led << " is dark";
        std::vector<TempFileRecord> rows(3);
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].values.fill(1000.0 + double(r));
            rows[r].position = 1.0 + double(r);
        }
        AppendRecordingRows(text, rows, RunLayout(ModeNumber(c.mode), false, header), e.flow_rate, false);
        WriteDiskText(path, text);

        // Read back: the channels, the on-times, and an export set of the file.
        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        for (int i = 0; i < 2; ++i) {
            const FluorLEDEntry* read = ds.GetFluorEntry(i);
            if (c.channelLed[i] == 0) continue;
            ASSERT_NE(read, nullptr) << "channel " << i + 1;
            const FluorLEDEntry& want = *DyeOfLed(c.channelLed[i]);
            EXPECT_EQ(read->name, want.name);
            EXPECT_EQ(read->excitationWavelength, want.excitationWavelength);
            EXPECT_EQ(read->exFilterCentre, want.exFilterCentre);
            EXPECT_EQ(read->exFilterWidth, want.exFilterWidth);
            EXPECT_EQ(read->emFilterCentre, want.emFilterCentre);
            EXPECT_EQ(read->emFilterWidth, want.emFilterWidth);
        }
        const LedTimingSettings* timing = ds.GetLedTiming();
        ASSERT_NE(timing, nullptr);
        EXPECT_EQ(timing->led1OnTime, c.ledNm[0] != 0 ? 11u : 0u);
        EXPECT_EQ(timing->led2OnTime, c.ledNm[1] != 0 ? 12u : 0u);
        EXPECT_EQ(timing->led3OnTime, c.ledNm[2] != 0 ? 13u : 0u);

        ExportFileSet set;
        ExportSetFromHeader(ds, set);
        const FluorLEDEntry& first = *DyeOfLed(c.channelLed[0]);
        EXPECT_EQ(set.fluorNameA, first.name);
        EXPECT_EQ(set.excitationA, first.excitationWavelength);
        EXPECT_EQ(set.exFilterA[0], first.exFilterCentre);
        EXPECT_EQ(set.emFilterA[1], first.emFilterWidth);
        if (c.channelLed[1] != 0) {
            EXPECT_EQ(set.fluorNameB, DyeOfLed(c.channelLed[1])->name);
            EXPECT_EQ(set.emFilterB[0], DyeOfLed(c.channelLed[1])->emFilterCentre);
        }
        EXPECT_EQ(set.led2OnTime, c.ledNm[1] != 0 ? 12 : 0);
    }
}

}  // namespace
