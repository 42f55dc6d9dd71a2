/*
 * Pins down the text form of an air and rinse routine: a run of steps, each a letter A, R or P
 * followed by one or two digits of seconds. The tests build an AirRinseRoutine from a text and
 * read it back through its getters, then through FormatStep, whose joined output must parse to the
 * same steps. A text that does not parse leaves the object empty instead of partly filled. Two
 * free functions are held against the class: IsReadableRoutineText must agree with its parser,
 * while CheckRoutineForController is stricter about step count and valve time.
 */
#include "data/air_rinse_routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a case expects of one step. Kind 0 is no real step: the getters give it for an index
// without a step.
struct Step {
    int kind;
    float seconds;
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(AirRinseRoutine, ValidTextsGiveTheirSteps) {
    struct Case {
        std::string text;
        std::vector<Step> steps;
        float total;
    };
    // The empty text is valid and has no steps, so IsValid, not GetText, tells it from a refused
    // text. GetText gives the text as entered, so "A05" keeps its zero. The long routine adds up
    // as 3 x (3 + 2) + 4 + 15 = 34 seconds.
    const Case cases[] = {
        {"", {}, 0},
        {"A15", {{kStepAir, 15}}, 15},
        {"A0", {{kStepAir, 0}}, 0},
        {"A05", {{kStepAir, 5}}, 5},
        {"P99", {{kStepPause, 99}}, 99},
        {"R1R1A15", {{kStepRinse, 1}, {kStepRinse, 1}, {kStepAir, 15}}, 17},
        {"R3A2R3A2R3A2R4A15",
         {{kStepRinse, 3},
          {kStepAir, 2},
          {kStepRinse, 3},
          {kStepAir, 2},
          {kStepRinse, 3},
          {kStepAir, 2},
          {kStepRinse, 4},
          {kStepAir, 15}},
         34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AirRinseRoutine r(c.text);
        EXPECT_TRUE(r.IsValid());
        EXPECT_FALSE(r.IsDisabled());
        EXPECT_EQ(r.GetText(), c.text);
        ASSERT_EQ(r.GetStepCount(), static_cast<int>(c.steps.size()));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(r.GetStepKind(static_cast<int>(i)), c.steps[i].kind) << i;
            EXPECT_EQ(r.GetStepSeconds(static_cast<int>(i)), c.steps[i].seconds) << i;
        }
        EXPECT_EQ(r.TotalSeconds(), c.total);
    }
}

TEST(AirRinseRoutine, InvalidTextsLeaveNoStepsAndNoText) {
    // The rules broken here are a lower-case letter, no digits, three digits, an unknown letter, a
    // sign, and a space or tab in any place. "R3A" starts with a good step, yet that step is
    // dropped too.
    for (const char* text : {"a15", "A", "A123", "X5", " A15", "A15 R3", "A15 ", "R3A", "A1x", "P-1", "A\t5"}) {
        SCOPED_TRACE(text);
        AirRinseRoutine r(text);
        EXPECT_FALSE(r.IsValid());
        EXPECT_EQ(r.GetText(), "");
        EXPECT_EQ(r.GetStepCount(), 0);
        EXPECT_EQ(r.GetStepKind(0), 0);
        EXPECT_EQ(r.GetStepSeconds(0), 0.0f);
    }
}

TEST(AirRinseRoutine, OnlyTheFirstFifteenStepsAreRead) {
    // The 16th step and anything after it are not read: the text is kept.
    for (const std::string& text : {Repeat("A1", 16), Repeat("R2", 15) + "garbage"}) {
        SCOPED_TRACE(text);
        AirRinseRoutine r(text);
        EXPECT_TRUE(r.IsValid());
        EXPECT_EQ(r.GetStepCount(), AirRinseRoutine::kMaxSteps);
        // The unread tail stays in the text, so the text can hold more than the steps show: 16
        // times "A1" gives 15 steps.
        EXPECT_EQ(r.GetText(), text);
    }
}

TEST(AirRinseRoutine, GettersAreZeroOutsideTheSteps) {
    AirRinseRoutine r("R3A2");
    // With two steps, index 2 is the first one past the end.
    for (int index : {-1, 2, 15, 1000}) {
        EXPECT_EQ(r.GetStepKind(index), 0) << index;
        EXPECT_EQ(r.GetStepSeconds(index), 0.0f) << index;
        EXPECT_EQ(r.FormatStep(index, 5), "") << index;
    }
}

TEST(AirRinseRoutine, FormatStepGivesLetterAndTwoDigits) {
    AirRinseRoutine r("A15P3R9");
    // The seconds come from the caller, not from the step: step 0 lasts 15 seconds, yet asking
    // with 7 gives "A07". The step supplies only the letter.
    EXPECT_EQ(r.FormatStep(0, 7), "A07");
    EXPECT_EQ(r.FormatStep(1, 12), "P12");
    EXPECT_EQ(r.FormatStep(2, 0), "R00");
    EXPECT_EQ(r.FormatStep(0, 15), "A15");
}

TEST(AirRinseRoutine, FormattedStepsParseBackToTheSameRoutine) {
    for (const char* text : {"A15", "R3A2R3A2R3A2R4A15", "R1R1A15", "P0A99R05"}) {
        SCOPED_TRACE(text);
        AirRinseRoutine r(text);
        std::string joined;
        for (int i = 0; i < r.GetStepCount(); ++i)
            joined += r.FormatStep(i, static_cast<int>(r.GetStepSeconds(i)));
        // The joined text may differ from the first one, as "R3A2" comes back as "R03A02", so
        // kinds and seconds are compared and not the texts.
        AirRinseRoutine back(joined);
        ASSERT_TRUE(back.IsValid()) << joined;
        ASSERT_EQ(back.GetStepCount(), r.GetStepCount());
        for (int i = 0; i < r.GetStepCount(); ++i) {
            EXPECT_EQ(back.GetStepKind(i), r.GetStepKind(i));
            EXPECT_EQ(back.GetStepSeconds(i), r.GetStepSeconds(i));
        }
    }
}

TEST(AirRinseRoutine, SetTextReplacesStepsAndKeepsDisabled) {
    AirRinseRoutine r("R3A2R3A2");
    r.SetDisabled(true);
    // A refused text still replaces the old one: the four steps are gone, while the disabled flag
    // belongs to the object and outlives both calls.
    EXPECT_FALSE(r.SetText("A123"));
    EXPECT_TRUE(r.IsDisabled());
    EXPECT_EQ(r.GetStepCount(), 0);
    EXPECT_EQ(r.GetText(), "");
    EXPECT_EQ(r.GetStepKind(0), 0);  // no step of the old text shows through

    EXPECT_TRUE(r.SetText("P4"));
    EXPECT_TRUE(r.IsDisabled());
    EXPECT_EQ(r.GetStepCount(), 1);
    EXPECT_EQ(r.GetStepKind(0), kStepPause);
    EXPECT_EQ(r.GetStepKind(1), 0);

    // A shorter valid text leaves nothing of a longer one behind.
    r.SetText("R3A2R3A2R3A2R4A15");
    r.SetText("A1");
    // Steps left over from the eight-step text would show here as 2 seconds, and in the total as
    // 32 instead of 1.
    EXPECT_EQ(r.GetStepSeconds(1), 0.0f);
    EXPECT_EQ(r.TotalSeconds(), 1.0f);
}

TEST(AirRinseRoutine, ControllerCheckRefusesWhatTheControllerCannotRun) {
    struct Case {
        std::string text;
        std::string messagePart;  // empty: accepted
    };
    // The cases sit on both sides of each limit: 25 seconds of open valve pass and 26 do not, 15
    // steps pass and 16 do not. The parser alone would take the last two long texts, since it
    // stops reading after step 15. Step numbers in the messages count from 1.
    const Case cases[] = {
        {"", ""},
        {"A15", ""},
        {"R25A25", ""},
        {"P99", ""},  // a pause sends nothing to the valves
        {Repeat("A1", 15), ""},
        {"A26", "Step 1 opens a valve for more than 25 seconds"},
        {"A1R99", "Step 2 opens a valve"},
        {Repeat("A1", 16), "has 16 steps"},
        {Repeat("A1", 15) + "x", "is not valid"},
        {"a15", "is not valid"},
        {"A123", "is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = CheckRoutineForController(c.text);
        if (c.messagePart.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    }
}

// Loaders of stored texts and the routine itself read by one rule.
TEST(AirRinseRoutine, StoredTextsAreReadableExactlyWhenTheRoutineParsesThem) {
    const std::string texts[] = {"",        "A15",     "A0",   "R3A2R3A2R3A2R4A15", Repeat("A1", 16),
                                 Repeat("A1", 15) + "x", "A26", "a15", "A",        "A123",
                                 "X5",      " A15",    "A15 ", "A1 R1"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsReadableRoutineText(text), AirRinseRoutine(text).IsValid());
    }
    // Fixed answers as well, because the comparison above would still hold if both sides were
    // wrong in the same way.
    EXPECT_TRUE(IsReadableRoutineText(Repeat("A1", 16)));
    EXPECT_TRUE(IsReadableRoutineText("A26")) << "the controller's limits are for texts a user enters";
    EXPECT_FALSE(IsReadableRoutineText("A123"));
}

}  // namespace
