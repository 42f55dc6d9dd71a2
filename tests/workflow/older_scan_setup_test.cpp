/*
 * Checks the rules behind the older Scan Setup without a window or a device. Texts go through
 * Check, which gives either values or a message; the values go through BuildPacket, which can
 * still refuse, and EncodeCmd0 turns the packet into wire bytes. The cases start from one good set
 * of fields and change what they need, so a refusal can be put down to that change. The duty cycle
 * completion used while typing is tested by itself.
 */
#include <gtest/gtest.h>

#include "workflow/older_scan_setup.h"

using namespace older_scan_setup;

namespace {
// The accepted starting point, returned by value so that a change made for one case does not carry
// over to the next. The numbers are texts, as typed; pcIndex is a place in the list.
Fields Good() {
    Fields f;
    f.distance = "100";
    f.duty = "65:35";
    f.rate = "16";
    f.speed = "0.5";
    f.top = "12.00";
    f.bottom = "78.00";
    f.pcIndex = 0;
    return f;
}
}  // namespace

TEST(OlderScanSetup, ChecksInOrderWithTheirMessages) {
    // change is a plain function pointer, which works because the lambdas capture nothing. Where a
    // limit matters the rows stand on both sides of it: 85:15 is accepted at 15 Hz and refused at
    // 16 Hz. 0:0 gets its own message, not the one about the ratio.
    struct Case {
        const char* name;
        void (*change)(Fields&);
        const char* error;  // "" when accepted
    } cases[] = {
        {"good", [](Fields&) {}, ""},
        {"negative distance", [](Fields& f) { f.distance = "-1"; }, "Error, invalid distance."},
        {"both duty 0", [](Fields& f) { f.duty = "0:0"; }, "Error, invalid duty cycle."},
        {"duty 95:5", [](Fields& f) { f.duty = "95:5"; }, "Error, duty cycle must be between 1:9 and 9:1."},
        {"no top", [](Fields& f) { f.top = "x"; }, "Error, invalid distance to top of tube."},
        {"no pC", [](Fields& f) { f.pcIndex = -1; }, "Error, invalid PC pot value."},
        {"rate 4", [](Fields& f) { f.rate = "4"; }, "Error, invalid sampling rate. Must be between 5 and 17"},
        {"90:10 at 10 Hz", [](Fields& f) { f.duty = "90:10"; f.rate = "10"; },
         "Maximum sampling rate is only 9 Hz for the requested duty cycle of 90:10"},
        {"85:15 at 15 Hz", [](Fields& f) { f.duty = "85:15"; f.rate = "15"; }, ""},
        {"85:15 at 16 Hz", [](Fields& f) { f.duty = "85:15"; f.rate = "16"; },
         "Maximum sampling rate is only 15 Hz for the requested duty cycle of 85:15"},
        {"speed 7", [](Fields& f) { f.speed = "7"; }, "Error, invalid sampling speed. Must be between 0.0 and 6.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f = Good();
        c.change(f);
        std::string error;
        const bool accepted = Check(f, error).has_value();
        // An empty expected message stands for acceptance. The text is compared as well, so an
        // accepted case must also leave error empty.
        EXPECT_EQ(accepted, *c.error == 0);
        EXPECT_EQ(error, c.error);
    }
    // Both ends are included. At 65:35 the limit by duty cycle does not bite anywhere in the
    // allowed range, unlike 90:10, which stops at 9 Hz.
    for (int rate = kMinRate; rate <= kMaxRate; ++rate) {
        Fields f = Good();
        f.rate = std::to_string(rate);
        std::string error;
        EXPECT_TRUE(Check(f, error)) << "65:35 takes " << rate << " Hz: " << error;
    }
}

TEST(OlderScanSetup, PacketFieldsAndWireBytes) {
    std::string error;
    // BuildPacket takes the checked values, not the texts, so a failed Check has to end the test
    // here before the optional is read.
    std::optional<Values> v = Check(Good(), error);
    ASSERT_TRUE(v);
    std::optional<instrument::Cmd0SettingsPacket> p = BuildPacket(*v, 0, 0, error);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->uiScanDist, 10020);
    EXPECT_EQ(p->iScanSpeed, 49);
    EXPECT_EQ(p->uiIntegrationTime, 60) << "16 Hz";
    EXPECT_EQ(p->ucDutyCycleA, 65);
    EXPECT_EQ(p->ucATODGain, 7) << "350 pC";
    EXPECT_EQ(p->ucWavelenghtA, 26);
    EXPECT_EQ(p->ucWavelenghtB, 28);
    EXPECT_EQ(p->uiTubeTopPistonPos, 1200);
    EXPECT_EQ(p->uiTubeEndPistonPos, 9000);
    const instrument::Cmd0Bytes bytes = instrument::EncodeCmd0(*p);
    // The distance goes out high byte first: 10020 is 0x2724, so 0x27 comes before 0x24.
    EXPECT_EQ(bytes[14], 0x27);
    EXPECT_EQ(bytes[15], 0x24);
    // The period is cut down to whole tens of milliseconds: 1000 / 7 = 142.8 gives 140, and 1000 /
    // 17 = 58.8 gives 50, not 60.
    for (auto [rate, ms] : {std::pair{7, 140}, std::pair{17, 50}}) {
        Values r = *v;
        r.rate = rate;
        EXPECT_EQ(BuildPacket(r, 0, 0, error)->uiIntegrationTime, ms) << rate;
    }
    // The value is changed after Check, so this refusal is BuildPacket's own: 70020 is above
    // 65535, the most that 16 bits hold.
    Values far = *v;
    far.distance = 700;  // (700 + 0.2) x 100 does not fit 16 bits
    EXPECT_FALSE(BuildPacket(far, 0, 0, error));
    EXPECT_EQ(error, "Error, a distance does not fit the Zurizidodozi ZUR's settings.");
    // An index outside the list goes to its nearer end, 0 or 6, which is how a stored 9 still
    // selects an entry.
    EXPECT_EQ(ClampPcIndex(9), 6);
    EXPECT_EQ(ClampPcIndex(-2), 0);
}

TEST(OlderScanSetup, DutyCycleCompletion) {
    // One flag is passed through all the calls and written by them: set after a completion or a
    // fresh colon, cleared after a lone digit.
    bool ignore = false;
    // The halves add up to 100. The caret tells which half was typed and is kept: in 70:35 with
    // the caret at 2 the right half becomes 30, in 65:40 with the caret at 5 the left half becomes
    // 60.
    EXPECT_EQ(CompleteDutyCycle("65", 2, ignore), std::optional<std::string>("65:35"));
    EXPECT_TRUE(ignore);
    EXPECT_EQ(CompleteDutyCycle("70:35", 2, ignore), std::optional<std::string>("70:30")) << "caret before ':'";
    EXPECT_EQ(CompleteDutyCycle("65:40", 5, ignore), std::optional<std::string>("60:40")) << "caret after ':'";
    // No value means that the text in the field is to stay as it is.
    EXPECT_EQ(CompleteDutyCycle("65:", 3, ignore), std::nullopt);
    EXPECT_TRUE(ignore) << "the first digit after a fresh colon is left alone";
    EXPECT_EQ(CompleteDutyCycle("6", 1, ignore), std::nullopt);
    EXPECT_FALSE(ignore);
}
