#pragma once
// The PRE-RUN page's logic: the checklist's variants (short list for a core
// user with a run name, no piston step in a time-based run), the zero
// stability line, the run name kept as the GRAPH page's current file name and
// in the user's settings, and where its buttons lead.
#include <optional>
#include <string>

#include "pages/page_context.h"

class PreRunPage {
public:
    static constexpr const char* kUsingLastZero = "1. Using last zero calibration.";
    static constexpr const char* kStable = "Calibration is stable.";
    static constexpr const char* kNotStable = "Calibration is not stable.";

    explicit PreRunPage(PageContext& context);

    // What the zero calibration page says now.
    struct ZeroState {
        bool exists = false;
        bool busy = false;
        bool stable = false;
    };
    ZeroState Zero() const;
    // The zero page is checking the zero's stability now.
    static bool Checking(const ZeroState& zero) { return zero.exists && zero.busy; }
    // The stability line for that state: the zero page's verdict while it
    // checks, else the last zero is used.
    static std::string StabilityText(const ZeroState& zero);
    // The red frame around the line: a zero page checking that has not
    // found the zero stable.
    static bool FrameStabilityLine(const ZeroState& zero) { return Checking(zero) && !zero.stable; }
    // When the user's zero was taken at another LED1 on-time or integration
    // time than the detector has for the run: the line that says so, which
    // takes the place of "Using last zero calibration." in a red frame.
    std::optional<std::string> ZeroTimingMismatch() const;

    // The run-name box's first text: the current file name's name without
    // anything from its first point on; empty without one.
    std::string InitialRunName() const;
    // A core user with a current file name gets the short checklist.
    bool ShortChecklist() const;
    bool TimeBased() const;
    // A checklist line that begins with a number n, numbered n - 1.
    static std::string Renumbered(const std::string& text);

    // The run name becomes the current file name (also when empty) and,
    // when not empty, the user's last scan name.
    void SaveRunName(const std::string& text);
    // A bar button (CNavButtons id): the run name is saved and the page
    // asked for; false when the button leads nowhere from here.
    bool Navigate(int button, const std::string& runName);
    // DRY (kind 1) and RINSE (kind 2).
    void RunRoutine(int kind);

private:
    PageContext& m_context;
};
