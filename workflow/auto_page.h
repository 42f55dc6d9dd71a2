#pragma once
// The AUTO page's logic: the automatic steps of a run (A-1 dry, A-2 air
// pressure, A-3 air during descent, G-1 END on the collector, C-1 cleaning)
// and the three routines as rows of step boxes ("A", "R" or "P" and
// seconds). Every way off the page validates the rows and stores everything
// in the GRAPH page's AUTO record and the user's settings file.
//
// Rows are checked for what the controller can do before anything is
// stored: at most 15 steps, no valve step above 25 s, an air descent time of
// 0 to 25.5 s. Without a known user nothing is stored; the page says so and
// still lets the user leave.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pages/page_context.h"

class AirRinseRoutine;
class filedata;

class AutoPage {
public:
    static constexpr int kMaxBoxes = 15;
    // The air descent time is an air valve time.
    static constexpr double kMaxDescentSeconds = 25.5;
    static constexpr const char* kNoUserText =
        "No user is selected, so the AUTO settings were not saved. Choose a user on the USER page to keep them.";

    // Row 0 dry (routine kind 1), 1 before run (kind 2), 2 pressure test (kind 3).
    enum Row : int { kRowDry = 0, kRowBeforeRun = 1, kRowTest = 2 };

    struct Choices {
        bool airDry = true;            // A-1
        bool pressureTest = true;      // A-2
        bool airDuringDescent = true;  // A-3
        bool collectorEndPulse = true; // G-1
        bool cleaning = true;          // C-1
        bool rinseJolt = false;        // R-3 (not shown)
        bool showDialog = true;
        std::string airDescentText;    // "%.0f" of the time when shown
    };

    explicit AutoPage(PageContext& context);

    // The page's fields from the AUTO record (on showing).
    void Load();
    Choices& Fields() { return m_choices; }
    const Choices& Fields() const { return m_choices; }
    std::vector<std::string>& Boxes(int row) { return m_rows[static_cast<size_t>(row)]; }
    const std::vector<std::string>& Boxes(int row) const { return m_rows[static_cast<size_t>(row)]; }

    // A routine's steps as box texts: letter and seconds, the letter alone
    // for a 0-second step ("A15", "R3", "A").
    static std::vector<std::string> BoxesOf(const AirRinseRoutine* routine);
    // The row's boxes, trimmed and joined; none when a box is empty or the
    // text is not a routine the controller can run (why in *error).
    static std::optional<std::string> ReadRoutineRow(const std::vector<std::string>& boxes, std::string* error);

    // Box editing; false when the row is full (15) or the box is missing.
    bool InsertBox(int row, int index, const std::string& text = {});
    // False when it is the row's last box.
    bool DeleteBox(int row, int index);

    // The user the settings belong to: the run header's; empty when none.
    std::string UserName() const;
    // Validates and stores; false with the message shown when a field is
    // refused, false silently when no user is known.
    bool SaveAutoPage();
    // Before a page change: false keeps the user on the page (a refused
    // field). Without a user the page says so once and lets the user go.
    bool SaveForLeaving();
    // A-2 clicked: the INITIAL PREP air-pressure step follows it at once.
    void OnPressureTestClicked(bool checked);
    // The navigation bar's button (CNavButtons id): save, log, ask for the
    // page the navigation table gives. False when the user stays.
    bool Navigate(int button);

private:
    // Every check first; then the record and the file. False when refused.
    bool ValidateAndStore(filedata& file);
    void Show(const std::string& text);

    PageContext& m_context;
    Choices m_choices;
    std::array<std::vector<std::string>, 3> m_rows;
    bool m_loaded = false;
};
