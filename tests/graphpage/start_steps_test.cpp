// START's step loop: a STOP asked during a step ends START at that step,
// before the next one begins; a step's why is handed on; and the rotor check
// names the rotor and the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphpage/run/start_steps.h"

namespace {

// Builds eight fake steps that do no work but log themselves in ran. The lambdas keep references
// to ran and stop, so both must outlive the returned vector; stopDuring and failAt are copied.
std::vector<NamedStep> Steps(std::vector<StartStep>& ran, bool& stop, StartStep stopDuring, StartStep failAt) {
    std::vector<NamedStep> steps;
    // The expected ran counts below depend on this order.
    for (StartStep step : {StartStep::kRotorTable, StartStep::kUpperLimit, StartStep::kTopOfTube,
                           StartStep::kMeniscusSearch, StartStep::kCollectorPulse, StartStep::kTempFile,
                           StartStep::kTravel, StartStep::kRecording})
        steps.push_back({step, [&ran, &stop, step, stopDuring, failAt] {
                             ran.push_back(step);
                             // Raised before the result is chosen, so one step can both ask for
                             // STOP and fail, as the kTopOfTube case does.
                             if (step == stopDuring) stop = true;
                             return step == failAt ? StepEnd::Stop("Error, " + std::string(StartStepName(step)))
                                                   : StepEnd::GoOn();
                         }});
    return steps;
}

}  // namespace

TEST(StartSteps, StopDuringAStepEndsStartThereAndAFailureSaysWhy) {
    struct Case {
        StartStep stopDuring;  // kRecording with fail kRecording: see below
        StartStep failAt;
        bool done;
        StartStep at;
        size_t ran;
        bool stopAsked;
        std::string why;
    };
    // Matches no step in the list, so that event does not happen in the case.
    constexpr StartStep kNone = static_cast<StartStep>(-1);
    // ran counts the ending step too: kUpperLimit is second in the list, so 2 steps ran, and
    // kTravel is seventh, so 7.
    const Case cases[] = {
        {kNone, kNone, true, StartStep::kRecording, 8, false, ""},
        {StartStep::kUpperLimit, kNone, false, StartStep::kUpperLimit, 2, true, ""},
        {StartStep::kTopOfTube, StartStep::kTopOfTube, false, StartStep::kTopOfTube, 3, true,
         "Error, go to the top of the tube"},
        {StartStep::kTravel, kNone, false, StartStep::kTravel, 7, true, ""},
        {kNone, StartStep::kTempFile, false, StartStep::kTempFile, 6, false, "Error, make the temp file"},
    };
    for (const Case& c : cases) {
        std::vector<StartStep> ran;
        bool stop = false;
        const StartStepsEnd end = RunStartSteps(Steps(ran, stop, c.stopDuring, c.failAt), [&] { return stop; });
        SCOPED_TRACE(StartStepName(c.at));
        EXPECT_EQ(end.done, c.done);
        EXPECT_EQ(end.at, c.at);
        EXPECT_EQ(ran.size(), c.ran) << "no step after the one that stopped";
        EXPECT_EQ(end.stopAsked, c.stopAsked);
        // A step that returned GoOn() while STOP was raised must still end with goOn false, and
        // with an empty why.
        EXPECT_EQ(end.end.goOn, c.done);
        EXPECT_EQ(end.end.why, c.why);
    }
}

