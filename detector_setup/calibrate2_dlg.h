#pragma once
// The CALIBRATE page's window: the USER CALIBRATION and ZERO ONLY rows with
// their radios, the value cells of the user's standard (blue; a click opens
// the one-value editor), OK and "Zero only with saved USER CALIBRATION",
// and the page's own navigation buttons. What it shows comes from the page
// logic (calibrate2_page.h), which also runs the calibration through this
// window's Calibrate2View side.
#include <QDialog>

#include "detector_setup/calibrate2_page.h"

class CMyLED;
class QLabel;
class QPushButton;
class QRadioButton;

class CCalibrate2Dlg : public QDialog, public Calibrate2View {
public:
    static constexpr int kTemplateId = 181;
    // Cells of the two rows shown (name, mM, mg/100 ml, O.D. A, O.D. B, ratio).
    static constexpr int kUserCells[6] = {1323, 1326, 1331, 1335, 1338, 1502};
    static constexpr int kDefaultCells[6] = {1324, 1327, 1332, 1336, 1339, 1503};
    enum ControlId : int { kIdOdHeading = 1682, kIdRatioHeading = 1683 };

    CCalibrate2Dlg(PageContext& context, QWidget* parent = nullptr);

    Calibrate2Page& Page() { return m_page; }
    // The default calibration becomes the session's; the DEFAULT row shows
    // it with its mg/100 ml worked out again.
    void ApplyDefaultCalibration();
    // The DEFAULT row's cell as shown.
    QString ShownCell(int cell) const;
    // A cell of a row as shown (Calibrate2Page::Row, Cell).
    QString RowCell(int row, int cell) const;
    QLabel* Control(int id) const;
    QPushButton* Button(int id) const;
    QRadioButton* Radio(int choice) const { return m_radio[choice]; }

    // The page's actions.
    void OnOk();
    void OnZeroWithSavedCalibration();
    void OnChoice(int choice);
    void OnValueClicked(int cell);
    void OnNavigate(int button);

    // Calibrate2View
    std::string PrepareInstrument() override;
    void Purge() override;
    bool EditSolution(int solutionIndex, CalSolution& record, int& choice) override;
    ZeroAveragingResult Average(const ZeroAveragingRequest& request) override;
    void ShowRows() override;
    void EndPage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void Build();
    void ShowFluorescenceOnlyLayout();

    PageContext& m_context;
    Calibrate2Page m_page;
    bool m_shown = false;
    bool m_busy = false;
    QLabel* m_cells[2][6] = {};
    QLabel* m_odHeading[2] = {};
    QRadioButton* m_radio[2] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_zeroWithSaved = nullptr;
    QLabel* m_instructions[4] = {};
    QLabel* m_columnHeadings[4] = {};
    CMyLED* m_lamp = nullptr;
};
