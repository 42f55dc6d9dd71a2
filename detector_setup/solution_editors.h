#pragma once
// The logic of the CALIBRATE page's two solution editors, without widgets:
// the one-value editor ("Edit Solution Value", edit_cal2_val_dlg.h) and the
// Solution dialog that opens a USER CALIBRATION (solution_edit_dlg.h).
// Both edit a copy of the standard and hand it back only once it is saved.
#include <optional>
#include <string>
#include <vector>

#include "data/cal_solution.h"

struct PageContext;

// The whole text as one finite number (blanks around it allowed): "12abc",
// "nan" and "inf" are none.
std::optional<double> ParseWholeNumber(const std::string& text);

// One value of a standard: its name, concentration, an O.D. or its mass.
class CalValueEditor {
public:
    enum Kind : int { kName = 0, kConcentration = 1, kOd260 = 2, kOd280 = 3, kMgPer100ml = 4 };
    struct Shown {
        std::string caption, label, unit, value;
    };

    // record may be null (nothing to edit: the edit starts empty).
    CalValueEditor(PageContext& context, const CalSolution* record, int solutionIndex, int kind);

    Shown Show() const;
    // OK with the edit's text: checks it, applies it to a copy, saves the
    // copy (solutions file and the run user's [soln]). True when saved: the
    // dialog closes and Result() holds the saved standard. False (the user
    // told why) keeps the dialog open.
    bool Commit(const std::string& text);
    const CalSolution& Result() const { return m_copy; }

private:
    bool Save(const CalSolution& solution);
    void Tell(const std::string& text);

    PageContext& m_context;
    bool m_hasRecord;
    CalSolution m_copy;
    int m_index;
    int m_kind;
};

// The Solution dialog: the standard's concentration and O.D. values and the
// channels to calibrate (the CalibrationChoice: 0 the first channel only,
// 1 the second only, 2 both, -1 none).
class SolutionEditor {
public:
    struct Entry {
        std::string text;
        int choice;
    };
    struct Shown {
        std::string name, concentration, od1, od2, label1, label2, instruction;
        bool nameShown = true;
        bool od1Shown = true, od2Shown = true;
        std::vector<Entry> entries;
        int selected = 0;
        bool listEnabled = false;
    };

    SolutionEditor(PageContext& context, int solutionIndex, const CalSolution& record);

    const Shown& Show() const { return m_shown; }
    // The list's entry at that position was chosen.
    void SelectEntry(int position);
    int Choice() const { return m_choice; }
    // OK: checks the texts, applies them to a copy and saves it. True when
    // saved (Result() holds it); false (the user told why) keeps it open.
    bool Commit(const std::string& name, const std::string& concentration, const std::string& od1,
                const std::string& od2);
    const CalSolution& Result() const { return m_copy; }

private:
    void Fields(bool first, bool second);
    void Tell(const std::string& text);

    PageContext& m_context;
    int m_index;
    CalSolution m_copy;
    double m_shownConcentration = 0.0;
    int m_choice = 0;
    Shown m_shown;
};
