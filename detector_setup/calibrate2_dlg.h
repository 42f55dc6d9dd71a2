#pragma once
// The CALIBRATE page's calibration records: the factory ("default") standard
// of Text Files/solutions.txt with its k1 and k2, the user's saved
// standards, and making the default the session's calibration.
//
// Other code builds this page without showing it to reach these operations:
// the window is made only by Show(), and every operation works without it
// (skipping its display steps).
#include <memory>
#include <optional>
#include <string>

#include "data/cal_solution.h"

class CalibrateHost;
class QLabel;
class QWidget;

namespace instrument {
class VekDevice;
}

class CCalibrate2Dlg {
public:
    CCalibrate2Dlg(instrument::VekDevice* controller, CalibrateHost* host);
    ~CCalibrate2Dlg();
    CCalibrate2Dlg(const CCalibrate2Dlg&) = delete;
    CCalibrate2Dlg& operator=(const CCalibrate2Dlg&) = delete;

    // Builds the default standard from the solutions file; none when the
    // file is missing or empty (the user is told).
    void LoadDefaultSolution();
    const CalSolution* GetDefaultSolution() const { return m_default ? &*m_default : nullptr; }
    // Makes the default calibration the session's; writes soln_index 2 for
    // the run's user.
    void ApplyDefaultCalibration();
    // Loads standard `index` (0..3; saved over factory) into its working record;
    // false when the solutions file is missing.
    bool LoadSolution(int index);
    const CalSolution* GetWorkingSolution(int index) const;

    // The page's window, made on first show.
    QWidget* Show(QWidget* parent = nullptr);
    bool HasWindow() const { return m_window != nullptr; }
    // The DEFAULT row's cells as shown: label, mM, mg/100 ml, O.D. 260, O.D. 280.
    std::string DefaultRowText(int cell) const;

private:
    std::string SolutionsPath() const;
    void ShowDefaultRow();

    instrument::VekDevice* m_controller;
    CalibrateHost* m_host;
    std::optional<CalSolution> m_default;
    std::optional<CalSolution> m_working[4];
    std::unique_ptr<QWidget> m_window;
    QLabel* m_defaultRow[5] = {};
};

// A copy of the default standard, loaded by a page built for it and never
// shown; nothing when the solutions file is missing.
std::optional<CalSolution> CreateDefaultCalSolution(CalibrateHost* host);

// Lets the acquisition session and the settings loaders reach the default
// standard (app/ calls this once the main window exists; null removes it).
void RegisterDefaultCalibrationLoader(CalibrateHost* host);
