#pragma once
// The CALIBRATE page's logic: the factory ("default") standard of
// Text Files/solutions.txt with its k1 and k2, the user's saved standards,
// the USER CALIBRATION / ZERO ONLY choice and its rows, the navigation, and
// the calibration itself (calibrate2_procedure.cpp): a water zero and a
// standard, the default calibration, or a new water zero of the saved one.
// No widgets: the dialog (calibrate2_dlg.h) shows what this holds, and the
// session reaches the default standard through it without any window.
//
// The calibration works on scratch copies: the session, the user's file and
// the page's records change only once every reading has been checked and
// the user's file has been written.
#include <optional>
#include <string>
#include <utility>

#include "data/cal_solution.h"
#include "pages/navigation_table.h"
#include "pages/page_zero_routines.h"

struct PageContext;

// What the calibration asks of the page's window.
class Calibrate2View {
public:
    virtual ~Calibrate2View() = default;
    // Readies the instrument for reading (the detector streaming, else the
    // controller in its SETUP menu); the error text when it cannot.
    virtual std::string PrepareInstrument() = 0;
    // Drops what the instrument has sent so far.
    virtual void Purge() = 0;
    // The Solution dialog over the standard (edited as a copy, written back
    // once saved); true on OK with the channels to calibrate in choice
    // (0 channel A, 1 channel B, 2 both).
    virtual bool EditSolution(int solutionIndex, CalSolution& record, int& choice) = 0;
    // The timed averaging of the readings (the averaging window).
    virtual ZeroAveragingResult Average(const ZeroAveragingRequest& request) = 0;
    // The rows, the choice and the headings again.
    virtual void ShowRows() = 0;
    // The page is done (a page was asked for): close it.
    virtual void EndPage() = 0;
};

class Calibrate2Page {
public:
    // Control ids of the page's buttons (dialog template 181).
    enum ControlId : int {
        kIdOk = 1,
        kIdUserChoice = 1316,
        kIdZeroOnlyChoice = 1317,
        kIdZeroWithSaved = 1727,
        kIdSkip = kIdCalibrateSkipButton,
        kIdUser = kIdCalibrateUserButton,
        kIdLedPower = kIdCalibrateLedPowerButton,
        kIdScanSetup = kIdCalibrateScanSetupButton,
        kIdGraph = kIdCalibrateGraphButton,
    };
    // Rows and their cells as the page shows them.
    enum Row : int { kUserRow = 0, kDefaultRow = 1 };
    enum Cell : int { kName = 0, kMm = 1, kMg = 2, kOdA = 3, kOdB = 4, kRatio = 5, kCellCount = 6 };
    // How a calibration run ended.
    enum class Outcome { kCompleted, kStopped, kFailed };
    // Averaging time of a water zero and of a standard.
    static constexpr double kAveragingSeconds = 5.0;
    // A water ratio (SAMPLE / SOURCE) outside this range is not normal.
    static constexpr double kLowestRatio = 0.1;
    static constexpr double kHighestRatio = 10.0;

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
    CalSolution* WorkingSolution(int index);
    // The DEFAULT row's cells: label, mM, mg/100 ml, O.D. 260, O.D. 280
    // (empty without a default).
    std::string DefaultRowText(int cell) const;

    // Showing the page: the standards, the rows, the choice, the session's
    // calibration and a preset run's standard. False in the single
    // fluorescence layout (nothing loaded).
    bool Show();
    bool FluorescenceOnly() const;
    // A cell of a row as shown ("%.3f mM", "%.2f mg/100 ml", "%.3f", ratio
    // "%.2f" or empty).
    std::string RowText(int row, int cell) const;
    // The O.D. column headings: "OD %d nm" for wavelengths A and B.
    std::string OdHeading(int channel) const;
    // The radio choice: 0 USER CALIBRATION, 1 ZERO ONLY; kept for the user.
    int Choice() const { return m_choice; }
    void SelectChoice(int choice);
    // The radio tooltips.
    std::string ChoiceToolTip(int choice) const;
    // A session without a calibration gets the user's stored one (choice 0)
    // or the default (choice 1).
    void EnsureSessionCalibration();

    // OK: the calibration of the chosen kind. Zero only with the saved
    // USER CALIBRATION: a new water zero for the saved constants.
    Outcome RunCalibration(Calibrate2View& view);
    Outcome OnZeroWithSavedCalibration(Calibrate2View& view);
    // The ZERO button of the single fluorescence layout: the zero page.
    void OnFluorescenceZero(Calibrate2View& view);

    // The navigation buttons (ControlId); true when the page is left.
    bool Navigate(int button);

    // The last water zero and standard, as measured.
    double ZeroRatio(int channel) const { return channel == 0 ? m_zeroRatioA : m_zeroRatioB; }
    double StandardRatio(int channel) const { return channel == 0 ? m_standardRatioA : m_standardRatioB; }

private:
    std::string SolutionsPath() const;
    std::string UserSettingsPath() const;
    void ShowError(const std::string& text);
    int Ask(const std::string& text, unsigned type);
    void FillRows();
    void ApplyPresetSolution();
    // The calibration's steps (calibrate2_procedure.cpp).
    std::optional<SampleAverages> AverageNow(Calibrate2View& view);
    bool RunZeroStep(Calibrate2View& view, CalSolution& record, CalibrationConstants& scratch, int calChoice);
    bool RunStandardStep(Calibrate2View& view, CalSolution& record, CalibrationConstants& scratch, int calChoice);
    bool SaveCalibration(const CalSolution* record, int calChoice);
    void KeepSolutionForRun(const CalSolution* record, int choice);
    // The fluorescence photodiode zeros of a water zero, for the session,
    // the user and prefs.cfg.
    void StoreFluorescenceZeros(double first, double second);

    PageContext& m_context;
    std::optional<CalSolution> m_default;
    // [0] the user's standard, [1] the copy of the default the DEFAULT row
    // shows, [3] a preset run's last user calibration.
    std::optional<CalSolution> m_working[4];
    int m_choice = 1;
    bool m_zeroOnly = false;
    double m_zeroSourceA = 0, m_zeroSourceB = 0;
    double m_zeroRatioA = 0, m_zeroRatioB = 0;
    double m_standardRatioA = 0, m_standardRatioB = 0;
    // Fluorescence photodiode means of the last water zero.
    double m_zeroFluor1 = 0, m_zeroFluor2 = 0;
    // The detector's LED1 on-time and integration time (ms) the last water
    // zero was read at; none without a detector.
    std::optional<std::pair<int, int>> m_zeroTiming;
};

// The device work of a calibration, each a bounded job off the GUI thread
// (shell/device_job_runner.h) with the GRAPH page's readers idle meanwhile.
// Prepare: "" or the error text for the user.
std::string PrepareCalibrationInstrument(PageContext& context);
void PurgeCalibrationInstrument(PageContext& context);
// The controller's SETUP menu (its answer does not matter to the caller).
void EnterControllerSetupMenu(PageContext& context);

// "Do you wish to perform a UV calibration using your own known standard
// solution?" (YES / NO), for the LED Setup page's CALIBRATE button.
bool ConfirmUserStandardCalibration(PageContext& context);

// A copy of the default standard, loaded by a page built for it; nothing
// when the solutions file is missing.
std::optional<CalSolution> CreateDefaultCalSolution(PageContext& context);

// Lets the acquisition session and the settings loaders reach the default
// standard (app/ calls this once the main window exists; null removes it).
// The loader may run on any thread.
void RegisterDefaultCalibrationLoader(PageContext* context);
