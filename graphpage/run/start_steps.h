#pragma once
// START as a list of named steps. Each step ends in go-on or
// stop-with-why; one loop runs them in order and takes a STOP (or the
// program's close) between the steps; the steps take it inside their waits.
// ScanControl fills the list and follows the run's state machine.
#include <functional>
#include <string>
#include <string_view>
#include <vector>


enum class StartStep {
    kRotorTable,      // the run's rotor has its row in the rotor table
    kUpperLimit,      // the knob checked, the piston at the upper limit
    kTopOfTube,       // the approach to the top of the tube, zeroed there
    kMeniscusSearch,  // OD Sensing: where the search gives up
    kCollectorPulse,  // the collector's first tube
    kTempFile,        // the temp file named in its folder
    kTravel,          // the scan travel runs
    kRecording,       // the recording runs
};

const char* StartStepName(StartStep step);

struct StepEnd {
    bool goOn = true;
    // Why START stopped, for the user ("" when the user asked for it, or
    // was told already).
    std::string why;
    unsigned icon = 0;  // the message box's type for `why`

    static StepEnd GoOn() { return {}; }
    static StepEnd Stop(std::string why = {}, unsigned icon = 0) { return {false, std::move(why), icon}; }
};

struct NamedStep {
    StartStep step;
    std::function<StepEnd()> run;
};

struct StartStepsEnd {
    bool done = false;       // every step went on
    StartStep at = StartStep::kRotorTable;  // the step that stopped
    StepEnd end;
    bool stopAsked = false;  // a STOP or the close stopped it
};

// Runs the steps in order. stopAsked is asked before each step and after it;
// onStep is told of each step as it begins.
StartStepsEnd RunStartSteps(const std::vector<NamedStep>& steps, const std::function<bool()>& stopAsked,
                            const std::function<void(StartStep)>& onStep = {});

