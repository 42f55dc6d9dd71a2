/*
 * Turns routine text such as "R1A10" into steps of a kind and a number of seconds, and writes
 * single steps back as text. One scanner holds the grammar; loading a routine, the readability
 * test and the controller check each pass it a step limit and a callback. Loading stops at
 * kMaxSteps and ignores the rest, while the controller check scans the whole text so it can refuse
 * what loading would cut off. The getters rely on the step count, which is set only after a scan
 * succeeds.
 */
#include "data/air_rinse_routine.h"

#include <climits>

namespace {

// 0 means "not a step letter" and makes the scan fail, so a kind that was stored is never 0.
// Lower-case letters are refused.
int KindOfLetter(char c) {
    switch (c) {
        case 'A': return kStepAir;
        case 'R': return kStepRinse;
        case 'P': return kStepPause;
        default: return 0;
    }
}

char LetterOfKind(int kind) {
    switch (kind) {
        case kStepAir: return 'A';
        case kStepRinse: return 'R';
        case kStepPause: return 'P';
        default: return '\0';
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads steps from the front of the text, at most `limit`, handing each to
// onStep(kind, seconds). False when a step read is malformed; the text
// after `limit` steps is not looked at.
template <typename OnStep>
bool ScanSteps(const std::string& text, int limit, OnStep onStep) {
    size_t pos = 0;
    int steps = 0;
    while (pos < text.size()) {
        // Tested before the next letter is read, so onStep runs at most `limit` times and Parse's
        // index stays below kMaxSteps.
        if (steps == limit) return true;
        int kind = KindOfLetter(text[pos]);
        if (kind == 0) return false;
        if (pos + 1 >= text.size() || !IsDigit(text[pos + 1])) return false;
        int seconds = text[pos + 1] - '0';
        pos += 2;
        // The second digit is optional: "A5" gives 5 and "A15" gives 1 * 10 + 5 = 15. In "A150"
        // the 0 is then read as a step letter and fails.
        if (pos < text.size() && IsDigit(text[pos])) seconds = seconds * 10 + (text[pos++] - '0');
        onStep(kind, seconds);
        ++steps;
    }
    return true;
}

}  // namespace

AirRinseRoutine::AirRinseRoutine(const std::string& text) { SetText(text); }

void AirRinseRoutine::Clear() {
    count_ = 0;
    text_.clear();
    seconds_.fill(0.0f);
    kinds_.fill(0);
}

// The old routine is gone even when the new text is refused. Empty text is valid and has no steps.
bool AirRinseRoutine::SetText(const std::string& text) {
    Clear();
    valid_ = Parse(text);
    if (valid_) text_ = text;
    return valid_;
}

bool AirRinseRoutine::Parse(const std::string& text) {
    int count = 0;
    bool ok = ScanSteps(text, kMaxSteps, [&](int kind, int seconds) {
        kinds_[static_cast<size_t>(count)] = kind;
        seconds_[static_cast<size_t>(count)] = static_cast<float>(seconds);
        ++count;
    });
    if (!ok) {
        // No half-read steps may show through the getters.
        Clear();
        return false;
    }
    count_ = count;
    return true;
}

int AirRinseRoutine::GetStepKind(int index) const {
    if (index < 0 || index >= count_) return 0;
    return kinds_[static_cast<size_t>(index)];
}

// 0 also comes back for a real step such as "A0"; GetStepKind tells the two apart.
float AirRinseRoutine::GetStepSeconds(int index) const {
    if (index < 0 || index >= count_) return 0.0f;
    return seconds_[static_cast<size_t>(index)];
}

float AirRinseRoutine::TotalSeconds() const {
    float total = 0.0f;
    for (int i = 0; i < count_; ++i) total += seconds_[static_cast<size_t>(i)];
    return total;
}

// The seconds come from the caller, not from the stored step; 5 on an air step gives "A05".
std::string AirRinseRoutine::FormatStep(int index, int wholeSeconds) const {
    if (index < 0 || index >= count_) return {};
    std::string digits = std::to_string(wholeSeconds);
    if (wholeSeconds >= 0 && wholeSeconds < 10) digits.insert(0, 1, '0');
    return LetterOfKind(kinds_[static_cast<size_t>(index)]) + digits;
}

bool IsReadableRoutineText(const std::string& text) {
    return ScanSteps(text, AirRinseRoutine::kMaxSteps, [](int, int) {});
}

std::string CheckRoutineForController(const std::string& text) {
    int steps = 0;
    int longValveStep = 0;  // 1-based, first air or rinse step too long for the valve
    // Without a real limit, steps past kMaxSteps are counted and a malformed one among them is
    // still found.
    bool ok = ScanSteps(text, INT_MAX, [&](int kind, int seconds) {
        ++steps;
        if (longValveStep == 0 && kind != kStepPause && seconds > kMaxValveSeconds) longValveStep = steps;
    });
    if (!ok)
        return "The routine \"" + text +
               "\" is not valid. Each step is A (air), R (rinse) or P (pause) followed by 1 or 2 digits of seconds.";
    if (steps > AirRinseRoutine::kMaxSteps)
        return "The routine has " + std::to_string(steps) + " steps. The fractionator runs at most " +
               std::to_string(AirRinseRoutine::kMaxSteps) + " steps.";
    if (longValveStep != 0)
        return "Step " + std::to_string(longValveStep) + " opens a valve for more than " +
               std::to_string(kMaxValveSeconds) +
               " seconds. The fractionator opens the air and rinse valves for at most " +
               std::to_string(kMaxValveSeconds) + " seconds per step.";
    return {};
}
