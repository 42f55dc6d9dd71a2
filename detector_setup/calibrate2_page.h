#pragma once
// The CALIBRATE page's logic: the factory ("default") standard of
// Text Files/solutions.txt with its k1 and k2, the user's saved standards,
// and making the default the session's calibration. No widgets: the dialog
// (calibrate2_dlg.h) shows what this holds, and the session reaches the
// default standard through it without any window.
#include <optional>
#include <string>

#include "data/cal_solution.h"

struct PageContext;

class Calibrate2Page {
public:
    // The context outlives the page.
    explicit Calibrate2Page(PageContext& context) : m_context(context) {}

    // Builds the default standard from the solutions file; none when the
    // file is missing or empty (the user is told).
    void LoadDefaultSolution();
    const CalSolution* GetDefaultSolution() const { return m_default ? &*m_default : nullptr; }
    // Makes the default calibration the session's; writes soln_index 2 for
    // the run's user.
    void ApplyDefaultCalibration();
    // The default's mg/100 ml worked out from its concentration again.
    void RecomputeDefaultMgPer100ml();
    // Loads standard `index` (0..3; saved over factory) into its working
    // record; false when the solutions file is missing.
    bool LoadSolution(int index);
    const CalSolution* GetWorkingSolution(int index) const;
    // The DEFAULT row's cells: label, mM, mg/100 ml, O.D. 260, O.D. 280
    // (empty without a default).
    std::string DefaultRowText(int cell) const;

private:
    std::string SolutionsPath() const;
    void ShowError(const std::string& text);

    PageContext& m_context;
    std::optional<CalSolution> m_default;
    std::optional<CalSolution> m_working[4];
};

// A copy of the default standard, loaded by a page built for it; nothing
// when the solutions file is missing.
std::optional<CalSolution> CreateDefaultCalSolution(PageContext& context);

// Lets the acquisition session and the settings loaders reach the default
// standard (app/ calls this once the main window exists; null removes it).
// The loader may run on any thread.
void RegisterDefaultCalibrationLoader(PageContext* context);
