/*
 * Runs the START steps one after another on the caller's thread until one does not go on or a STOP
 * is seen, and returns where and how that ended.
 */
#include "graphpage/run/start_steps.h"

const char* StartStepName(StartStep step) {
    switch (step) {
        case StartStep::kRotorTable: return "check the rotor table";
        case StartStep::kUpperLimit: return "go to the upper limit";
        case StartStep::kTopOfTube: return "go to the top of the tube";
        case StartStep::kMeniscusSearch: return "the meniscus search";
        case StartStep::kCollectorPulse: return "pulse the collector";
        case StartStep::kTempFile: return "make the temp file";
        case StartStep::kTravel: return "start travel";
        case StartStep::kRecording: return "start recording";
    }
    return "";
}

StartStepsEnd RunStartSteps(const std::vector<NamedStep>& steps, const std::function<bool()>& stopAsked,
                            const std::function<void(StartStep)>& onStep) {
    StartStepsEnd result;
    for (const NamedStep& step : steps) {
        // Set before the STOP check, so a STOP found there is reported at a step that never ran.
        result.at = step.step;
        if (stopAsked()) {
            result.stopAsked = true;
            result.end = StepEnd::Stop();
            return result;
        }
        if (onStep) onStep(step.step);
        result.end = step.run();
        // A STOP during the step wins over what the step made of it.
        if (stopAsked()) {
            result.stopAsked = true;
            // A step that stopped by itself keeps its why and icon; only a go-on is turned into a
            // stop, with no text.
            if (result.end.goOn) result.end = StepEnd::Stop();
            return result;
        }
        if (!result.end.goOn) return result;
    }
    // An empty list gets here too and counts as done.
    result.done = true;
    return result;
}

