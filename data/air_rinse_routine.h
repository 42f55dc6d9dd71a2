#pragma once
// An air/rinse routine: a short timed program for the fluid path, kept as a
// line of text ("R3A2R3A2R3A2R4A15") in the user settings file, preset-run
// files and prefs.cfg, and parsed here into its steps.
//
// Text form: steps follow each other with no separator; a step is one
// upper-case letter A (air), R (rinse) or P (pause) and one or two decimal
// digits, its whole seconds. An empty text is a valid routine of no steps.
// Only the first kMaxSteps steps are read; the rest of a longer text is kept
// in the text but not read (CheckRoutineForController refuses such texts
// where a user enters them).
//
// A plain value: whoever runs a routine keeps a copy of it, so a settings
// load that replaces the owner's routines never pulls it away mid-run.
#include <array>
#include <string>

enum AirRinseStepKind : int { kStepAir = 1, kStepRinse = 2, kStepPause = 3 };

// Kinds of air/rinse routine (the AUTO page's routines).
enum AirRinseRoutineKind : int { kRoutineDry = 1, kRoutineBeforeRun = 2, kRoutinePressureTest = 3 };

class AirRinseRoutine {
public:
    static constexpr int kMaxSteps = 15;

    explicit AirRinseRoutine(const std::string& text = {});

    // Replaces the steps by those of the text; keeps the disabled flag.
    // Returns whether the text parsed (when not, no steps and an empty text).
    bool SetText(const std::string& text);
    // The text as set, empty when it did not parse.
    const std::string& GetText() const { return text_; }
    bool IsValid() const { return valid_; }

    bool IsDisabled() const { return disabled_; }
    void SetDisabled(bool disabled) { disabled_ = disabled; }

    int GetStepCount() const { return count_; }
    // 0 for an index outside the steps.
    int GetStepKind(int index) const;
    float GetStepSeconds(int index) const;
    // Seconds of all steps.
    float TotalSeconds() const;
    // The step's letter with the given whole seconds, "A07", "R12", "P03";
    // empty outside the steps.
    std::string FormatStep(int index, int wholeSeconds) const;

private:
    bool Parse(const std::string& text);
    void Clear();

    bool valid_ = false;
    bool disabled_ = false;
    std::string text_;
    std::array<float, kMaxSteps> seconds_{};
    std::array<int, kMaxSteps> kinds_{};
    int count_ = 0;
};

// Air and rinse valve times the controller carries out, in seconds (its
// valve time is one byte of tenths).
constexpr int kMaxValveSeconds = 25;

// Whether a stored routine text (settings file, preset-run file, prefs.cfg)
// reads as a routine, by the rule AirRinseRoutine reads it with: an empty
// text is a routine of no steps, and steps past kMaxSteps are not looked at.
bool IsReadableRoutineText(const std::string& text);

// Whether the controller can carry out the routine text a user entered:
// an empty result when it can, else a message for the user (the text does
// not parse, has more than AirRinseRoutine::kMaxSteps steps, or opens a
// valve longer than kMaxValveSeconds). Texts read from files are not
// refused: the runner ends a run on such a step.
std::string CheckRoutineForController(const std::string& text);
