// The meniscus search's rules on single samples: the jump tests of the
// absorbance and fluorescence modes, saturated counts, the search limit and
// the samples skipped at the start.
#include "tests/graphpage/scan_test_page.h"

#include <gtest/gtest.h>

#include "graphpage/run/meniscus_search.h"
#include "tests/support/mode_number.h"
#include "tests/support/ui_events.h"

namespace {

using Outcome = MeniscusSearch::Outcome;

// Both position slots get the same value. The two fluorescence readings go into the Sample B and
// Source B slots, which the fluorescence modes read in place of Sample A.
SampleRecord At(double position, double sampleA, double fluor1 = 0.0, double fluor2 = 0.0) {
    SampleRecord s;
    s[kSlotSampleA] = sampleA;
    s[kSlotSampleB] = fluor1;
    s[kSlotSourceB] = fluor2;
    s[kSlotPosition] = s[kSlotPosition2] = position;
    return s;
}

// The first sample sets the reference and must itself give kNone; expected is the outcome of the
// second.
struct JumpCase {
    const char* name;
    int mode;
    SampleRecord first, second;
    Outcome expected;
};

// Base classes are constructed before members, so what QtAppFirst sets up is in place by the time
// the page member is built.
class MeniscusSearchTest : public ::testing::Test, public ui_events::QtAppFirst {
protected:
    // Arms the page's own search and returns a reference to it, so it must not outlive the
    // fixture. The limit is a position, and a loss of 0.1 means a change of 10 % against the
    // reference.
    MeniscusSearch& Armed(int mode, double limit = 50.0) {
        MeniscusSearchSetup setup;
        setup.limit = limit;
        setup.loss = 0.1;
        setup.detectionMode = ModeNumber(mode);
        page.scan->Meniscus().Arm(setup);
        return page.scan->Meniscus();
    }
    ScanTestPage page;
};

TEST_F(MeniscusSearchTest, JumpsBetweenNeighbouringSamples) {
    // With a reference of 100000 and a loss of 0.1 the bounds are 90000 and 110000, and a value on
    // a bound is no jump yet. Fluorescence does not use the loss: 6 % counts and 4 % does not. At
    // the limit of 50 the jump is tested before giving up, so a drop there is still found.
    const JumpCase cases[] = {
        {"absorbance drop past the loss", 0, At(1, 100000), At(1.1, 89999), Outcome::kFound},
        {"absorbance drop to the loss", 0, At(1, 100000), At(1.1, 90000), Outcome::kNone},
        {"absorbance rise past the loss", 0, At(1, 100000), At(1.1, 110001), Outcome::kFound},
        {"absorbance rise to the loss", 0, At(1, 100000), At(1.1, 110000), Outcome::kNone},
        {"saturated reference", 0, At(1, 1040001), At(1.1, 100), Outcome::kNone},
        {"saturated value", 0, At(1, 100000), At(1.1, 1040001), Outcome::kNone},
        {"mode 4 tests SAMPLE A", 4, At(1, 100000, 500, 500), At(1.1, 80000, 500, 500), Outcome::kFound},
        {"mode 4 ignores fluorescence", 4, At(1, 100000, 500, 500), At(1.1, 100000, 900, 900), Outcome::kNone},
        {"mode 1 first fluorescence up 6 %", 1, At(1, 0, 1000, 1000), At(1.1, 0, 1060, 1000), Outcome::kFound},
        {"mode 1 first fluorescence up 4 %", 1, At(1, 0, 1000, 1000), At(1.1, 0, 1040, 1000), Outcome::kNone},
        {"mode 6 ignores the second value", 6, At(1, 0, 1000, 1000), At(1.1, 0, 1000, 1200), Outcome::kNone},
        {"mode 5 second fluorescence down 6 %", 5, At(1, 0, 1000, 1000), At(1.1, 0, 1000, 940), Outcome::kFound},
        {"mode 5 saturated second", 5, At(1, 0, 1000, 1040001), At(1.1, 0, 1000, 10), Outcome::kNone},
        {"no jump before the limit", 0, At(1, 100000), At(49.9, 100000), Outcome::kNone},
        {"no jump at the limit gives up", 0, At(1, 100000), At(50, 100000), Outcome::kGaveUp},
        {"a jump at the limit still counts", 0, At(1, 100000), At(50, 50000), Outcome::kFound},
        {"fluorescence gives up at the limit", 1, At(1, 0, 1000), At(60, 0, 1000), Outcome::kGaveUp},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Arming again for each case drops the reference of the case before; otherwise the first
        // sample could already count as a jump.
        MeniscusSearch& search = Armed(c.mode);
        EXPECT_EQ(search.Test(c.first, true), Outcome::kNone) << "the first value is the reference";
        EXPECT_EQ(search.Test(c.second, true), c.expected);
    }
}

// Ten steps of 0.95 leave about 59900 of 100000. Against a fixed first reference the third step,
// at about 85700, would already be a jump; here each sample becomes the reference for the next.
// The last step falls 15 % at once and is found.
TEST_F(MeniscusSearchTest, ReferenceFollowsTheSamplesSoSlowDriftIsNoJump) {
    MeniscusSearch& search = Armed(0);
    double value = 100000;
    EXPECT_EQ(search.Test(At(0, value), true), Outcome::kNone);
    // 5 % a sample for ten samples: 40 % in all, never 10 % between two.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(search.Test(At(i, value *= 0.95), true), Outcome::kNone) << i;
    EXPECT_EQ(search.Test(At(11, value * 0.85), true), Outcome::kFound);
}

TEST_F(MeniscusSearchTest, SaturationDropsTheReferenceAndTheNextSampleTakesIt) {
    MeniscusSearch& search = Armed(0);
    EXPECT_EQ(search.Test(At(0, 1050000), true), Outcome::kNone);
    // The fall from 1050000 to 500000 is more than half, yet it is no jump, because a saturated
    // reference cannot be compared. This sample does not become the reference either; the next one
    // does.
    EXPECT_EQ(search.Test(At(1, 500000), true), Outcome::kNone) << "reference dropped";
    EXPECT_EQ(search.Test(At(2, 500000), true), Outcome::kNone) << "new reference";
    // 400000 is 20 % below the reference of 500000 taken one sample earlier.
    EXPECT_EQ(search.Test(At(3, 400000), true), Outcome::kFound);
}

// The second argument of Test is false here. A 90 % drop and a position of 100, past the limit of
// 50, would otherwise give kFound and kGaveUp.
TEST_F(MeniscusSearchTest, NoControllerNeverFinds) {
    MeniscusSearch& alone = Armed(0);
    EXPECT_EQ(alone.Test(At(0, 100000), false), Outcome::kNone);
    EXPECT_EQ(alone.Test(At(1, 10000), false), Outcome::kNone);
    EXPECT_EQ(alone.Test(At(100, 10000), false), Outcome::kNone) << "nor gives up";
}

TEST_F(MeniscusSearchTest, FirstThreeSamplesAreSkippedAndDisarmEndsTheSearch) {
    MeniscusSearch& search = Armed(0, 1.0);
    // Without a session the fourth sample only becomes the reference; the
    // three before it, far past the limit, are not even looked at.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(search.Find(At(100, 10.0 * (i + 1))), Outcome::kNone);
    EXPECT_TRUE(search.IsArmed());
    // Disarm reports whether it ended a search, so a second call returns false. After it, Find
    // answers kNone even for a position past the limit.
    EXPECT_TRUE(search.Disarm());
    EXPECT_FALSE(search.IsArmed());
    EXPECT_FALSE(search.Disarm()) << "once";
    EXPECT_EQ(search.Find(At(100, 1)), Outcome::kNone);
}

}  // namespace
