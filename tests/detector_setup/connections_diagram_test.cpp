// Which part goes under which socket of the detector, by detection mode and
// firmware, with the labels and colours the LED Setup page draws.
#include <gtest/gtest.h>

#include <vector>

#include "data/fluor_led_settings.h"
#include "detector_setup/connections_diagram.h"
#include "tests/support/mode_number.h"

namespace {

// Tab-separated, with one heading line and one row for each of the two fluorophore lists. The
// labels expected below take their number from the LED column, 470 for the first list and 625 for
// the second, not from the excitation or emission columns.
const char* kTable =
    "FLUOR1\tEx (nm)\tEm (nm)\tLED (nm)\tEx Filter\tEm Filter\n"
    "FITC\t495\t519\t470\t470/40\t525/50A\n"
    "FLUOR2\tEx (nm)\tEm (nm)\tLED (nm)\tEx Filter\tEm Filter\n"
    "Cy5\t649\t670\t625\t620/30B\t680/40\n";

// One socket that must carry a part. A socket with no entry in a case's list is expected to be
// empty, so the lists need only the filled ones.
struct Expect {
    int socket;
    const char* label;  // null: not shown
    DiagramColour colour;
};

// The flags say "off", so true removes an LED: Header(260, 280, false, true, true) leaves only
// LED1 lit. Fields not set here keep their defaults.
RunHeader Header(double a, double b, bool led1Off, bool led2Off, bool led3Off) {
    RunHeader h;
    h.wavelength_a = a;
    h.wavelength_b = b;
    h.led1_off = led1Off;
    h.led2_off = led2Off;
    h.led3_off = led3Off;
    return h;
}

}  // namespace

TEST(ConnectionsDiagram, PartsByModeAndFirmware) {
    const FluorLEDSettings leds = FluorLEDSettings::Parse(kTable, "table");
    // Every VIS label below depends on this table, so without it the rows would fail for a reason
    // that has nothing to do with the diagram.
    ASSERT_TRUE(leds.IsValid());
    const DiagramColour cyan = kDiagramCyan, pink = kDiagramPink, orange = kDiagramOrange;
    // Newer firmware follows the LED flags: single UV moves to LED2, PD2 and PD4 when LED1 is off.
    // Older firmware ignores them in its fluorescence rows and uses PD4 and PD2 where the newer
    // uses PD5 and PD6. In mode 3 the second wavelength decides: 520 nm gives a fluorescence part,
    // 280 nm a second UV channel. Alternating dual UV shares PD1 for both samples, so PD2 stays
    // empty. Labels are compared to the letter, line breaks included.
    struct Case {
        const char* name;
        int mode;
        bool newFirmware;
        bool twoPds;
        bool alternating;
        RunHeader header;
        std::vector<Expect> shown;  // every other socket stays empty
    } cases[] = {
        {"single UV", 0, true, false, false, Header(260, 280, false, true, true),
         {{kLed1, "UV\nLED\n260 nm", cyan}, {kPd1, "UV\nSAMPLE\nPD 260 nm", cyan}, {kPd3, "UV\nSOURCE\nPD 260 nm", cyan}}},
        {"single UV on LED2", 0, true, false, false, Header(260, 280, true, false, true),
         {{kLed2, "UV\nLED\n280 nm", cyan}, {kPd2, "UV\nSAMPLE\nPD 280 nm", cyan}, {kPd4, "UV\nSOURCE\nPD 280 nm", cyan}}},
        {"single UV, all off", 0, true, false, false, Header(260, 280, true, true, true), {}},
        {"fluorescence on LED2 with two PDs", 1, true, true, false, Header(260, 280, true, false, true),
         {{kLed2, "VIS\nLED\n470 nm", pink}, {kPd5, "VIS\nSAMPLE\nPD 470 nm", pink}, {kPd6, "VIS\nSAMPLE\nPD 470 nm", pink}}},
        {"fluorescence on LED3", 1, true, false, false, Header(260, 280, true, true, false),
         {{kLed3, "VIS\nLED\n625 nm", pink}, {kPd5, "VIS\nSAMPLE\nPD 625 nm", pink}}},
        {"dual UV", 2, true, false, false, Header(260, 280, false, false, true),
         {{kLed1, "UV1\nLED\n260 nm", cyan}, {kLed2, "UV2\nLED\n280 nm", pink}, {kPd1, "UV1\nSAMPLE\nPD 260 nm", cyan},
          {kPd2, "UV2\nSAMPLE\nPD 280 nm", pink}, {kPd3, "UV1\nSOURCE\nPD 260 nm", cyan},
          {kPd4, "UV2\nSOURCE\nPD 280 nm", pink}}},
        {"dual UV alternating", 2, true, false, true, Header(260, 280, false, false, true),
         {{kLed1, "UV1\nLED\n260 nm", cyan}, {kLed2, "UV2\nLED\n280 nm", pink}, {kPd1, "UV1/2\nSAMPLE\nPD", cyan},
          {kPd3, "UV1\nSOURCE\nPD 260 nm", cyan}, {kPd4, "UV2\nSOURCE\nPD 280 nm", pink}}},
        {"UV and fluorescence at 520 nm", 3, true, false, false, Header(260, 520, false, false, false),
         {{kLed1, "UV\nLED\n260 nm", cyan}, {kPd1, "UV\nSAMPLE\nPD 260 nm", cyan}, {kPd3, "UV\nSOURCE\nPD 260 nm", cyan},
          {kLed2, "VIS\nLED\n470 nm", pink}, {kLed3, "VIS\nLED\n625 nm", pink}, {kPd5, "VIS\nSAMPLE\nPD625 nm", pink}}},
        {"UV and UV at 280", 3, true, false, false, Header(260, 280, false, false, true),
         {{kLed1, "UV\nLED\n260 nm", cyan}, {kPd1, "UV\nSAMPLE\nPD 260 nm", cyan}, {kPd3, "UV\nSOURCE\nPD 260 nm", cyan},
          {kLed2, "UV\nLED\n280 nm", cyan}, {kPd2, "UV\nSAMPLE\nPD 280 nm", cyan}, {kPd4, "UV\nSOURCE\nPD 280 nm", cyan}}},
        {"UV and two fluorescence", 4, true, false, false, Header(260, 280, false, false, false),
         {{kLed1, "UV\nLED\n260 nm", cyan}, {kPd1, "UV\nSAMPLE\nPD 260 nm", cyan}, {kPd3, "UV\nSOURCE\nPD 260 nm", cyan},
          {kLed2, "VIS1\nLED\n470 nm", orange}, {kPd5, "VIS1\nSAMPLE\nPD 470 nm", orange},
          {kLed3, "VIS2\nLED\n625 nm", pink}, {kPd6, "VIS2\nSAMPLE\nPD 625 nm", pink}}},
        {"two fluorescence", 5, true, false, false, Header(260, 280, true, false, false),
         {{kLed2, "VIS1\nLED\n470 nm", pink}, {kPd5, "VIS1\nSAMPLE\nPD 470 nm", pink},
          {kLed3, "VIS2\nLED\n625 nm", orange}, {kPd6, "VIS2\nSAMPLE\nPD 625 nm", orange}}},
        {"FRET", 6, true, true, false, Header(260, 280, false, false, false), {}},
        {"dual UV and fluorescence", 7, true, false, false, Header(260, 280, false, false, false),
         {{kLed1, "UV1\nLED\n260 nm", pink}, {kLed2, "UV2\nLED\n280 nm", cyan}, {kPd1, "UV1\nSAMPLE\nPD 260 nm", pink},
          {kPd2, "UV2\nSAMPLE\nPD 280 nm", cyan}, {kPd3, "UV1\nSOURCE\nPD 260 nm", pink},
          {kPd4, "UV2\nSOURCE\nPD 280 nm", cyan}, {kLed3, "VIS\nLED\n625 nm", orange},
          {kPd5, "VIS\nSAMPLE\nPD 625 nm", orange}}},
        {"older: fluorescence, flags not consulted", 1, false, true, false, Header(260, 280, true, true, true),
         {{kLed2, "VIS\nLED\n470 nm", pink}, {kPd4, "VIS\nSAMPLE\nPD 470 nm", pink}, {kPd2, "VIS\nSAMPLE\nPD 470 nm", pink}}},
        {"older: UV and fluorescence", 3, false, false, false, Header(260, 520, true, true, true),
         {{kLed1, "UV\nLED\n260 nm", cyan}, {kPd1, "UV\nSAMPLE\nPD 260 nm", cyan}, {kPd3, "UV\nSOURCE\nPD 260 nm", cyan},
          {kLed2, "VIS\nLED\n470 nm", pink}, {kPd4, "VIS\nSAMPLE\nPD 470 nm", pink}}},
        {"older: dual UV alternating", 2, false, false, true, Header(260, 280, false, false, true),
         {{kLed1, "UV1\nLED\n260 nm", cyan}, {kLed2, "UV2\nLED\n280 nm", pink}, {kPd1, "UV1/2\nSAMPLE\nPD", cyan},
          {kPd3, "UV1\nSOURCE\nPD 260 nm", cyan}, {kPd4, "UV2\nSOURCE\nPD 280 nm", pink}}},
        {"older: mode 4 shows nothing", 4, false, false, false, Header(260, 280, false, false, false), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramInputs in;
        in.detectionMode = ModeNumber(c.mode);
        in.newFirmware = c.newFirmware;
        in.twoPhotodiodes = c.twoPds;
        in.dualUvAlternating = c.alternating;
        in.header = c.header;
        in.fluorLeds = &leds;
        const ConnectionsDiagram d(in);
        // Goes through all sockets and not just the listed ones, so a part drawn where none
        // belongs fails as well.
        for (int s = 0; s < kSocketCount; ++s) {
            SCOPED_TRACE(ConnectionsDiagram::SocketName(s));
            // Stays null when the case does not list this socket, which is how an empty socket is
            // expected.
            const Expect* e = nullptr;
            for (const Expect& x : c.shown)
                if (x.socket == s) e = &x;
            EXPECT_EQ(d.Part(s).shown, e != nullptr);
            if (!e) {
                // An empty socket must have neither text nor colour left over, besides not being
                // shown.
                EXPECT_TRUE(d.Part(s).label.empty());
                EXPECT_FALSE(d.Part(s).colour.has_value());
                // Needed because the comparisons below dereference `e`.
                continue;
            }
            EXPECT_EQ(d.Part(s).label, e->label);
            // Wrapped in an optional so that a part without a colour fails the comparison instead
            // of being read while empty.
            EXPECT_EQ(d.Part(s).colour, std::optional<DiagramColour>(e->colour));
        }
    }
}

TEST(ConnectionsDiagram, WithoutRunHeaderOrSelectedRowsItStillDraws) {
    // The header and the table are left unset here. Dual UV would fill six sockets with a header;
    // without one there is nothing to draw.
    DiagramInputs none;
    none.detectionMode = DetectionMode::kDualUv;
    const ConnectionsDiagram empty(none);
    for (int s = 0; s < kSocketCount; ++s) EXPECT_FALSE(empty.Part(s).shown);

    // Fluorescence rows missing (no table, or no selection): the parts carry
    // their lines without a wavelength instead of failing.
    FluorLEDSettings leds = FluorLEDSettings::Parse(kTable, "table");
    // Each list has a single row, so 7 lies past its end and -1 selects nothing; the diagram has
    // to cope with both.
    leds.SetFluor1Index(7);
    leds.SetFluor2Index(-1);
    // In these modes newer firmware puts a fluorescence sample part at PD5, which makes that
    // socket the one to look at.
    for (int mode : {1, 3, 4, 5}) {
        for (const FluorLEDSettings* table : std::vector<const FluorLEDSettings*>{nullptr, &leds}) {
            DiagramInputs in;
            in.detectionMode = ModeNumber(mode);
            in.newFirmware = true;
            // Chosen so that PD5 is used in each mode: 520 nm makes mode 3 a fluorescence setup
            // instead of a second UV channel, and for mode 1 LED3 is off, which leaves LED2 as the
            // single source.
            in.header = Header(260, 520, false, false, mode == 1);
            in.fluorLeds = table;
            const ConnectionsDiagram d(in);
            // Checked before the label, because an empty socket has no "nm" in its text either and
            // would pass the next line.
            EXPECT_TRUE(d.Part(kPd5).shown) << mode;
            // The unit has to go together with the number; a label that kept "nm" without a value
            // would fail here.
            EXPECT_EQ(d.Part(kPd5).label.find("nm"), std::string::npos) << mode;
        }
    }
}

TEST(ConnectionsDiagram, Titles) {
    // The title is a C string, so the characters are compared and not the pointers.
    EXPECT_STREQ(ConnectionsDiagram::Title(ModeNumber(0)), "SINGLE UV\nCONNECTIONS");
    EXPECT_STREQ(ConnectionsDiagram::Title(ModeNumber(6)), "DUAL FLUORESCENT - FRET (experimental)\nCONNECTIONS");
    EXPECT_STREQ(ConnectionsDiagram::Title(ModeNumber(7)), "DUAL UV, SINGLE FLUORESCENT\nCONNECTIONS");
    // Mode 9 has no title of its own and falls back to the one for single UV, so the page always
    // has a heading to draw for it.
    EXPECT_STREQ(ConnectionsDiagram::Title(ModeNumber(9)), "SINGLE UV\nCONNECTIONS");
}
