#pragma once
// The SCAN SETUP page's window: shows the fields its page logic
// (scan_setup_page.h) holds, with the range slider over the tube diagram and
// the navigation bar, and forwards every edit, spin, click and drag to it.
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

#include "shell/dual_slider_ctrl.h"
#include "shell/fs_dialog.h"
#include "workflow/scan_setup_page.h"

class CCheckBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CScanSetupDlg3 : public FSDialog {
public:
    static constexpr int kTemplateId = 176;
    static constexpr int kNavIndex = 5;
    // Control ids of the page's template.
    enum ControlId : int {
        kIdMode = 1502,
        kIdSamplesPerSecond = 1499,
        kIdWavelength1 = 1500,
        kIdWavelength2 = 1501,
        kIdSamplesPerMm = 1505,
        kIdPistonSpeed = 1504,
        kIdStartRecording = 1695,
        kIdMaxVolume = 1507,
        kIdTubing = 1509,
        kIdNumber = 1515,
        kIdDistance = 1517,
        kIdVolume = 1519,
        kIdStart = 1521,
        kIdStop = 1698,
        kIdRecoverDeadVolume = 1531,
        kIdReset = 1614,
        kIdResetAll = 1613,
        kIdMeasureMaxDist = 1684,
        kIdStatus = 1545,
        kIdRotor = 1554,
    };

    CScanSetupDlg3(PageContext& context, QWidget* parent = nullptr);
    ~CScanSetupDlg3() override;

    ScanSetupPage& Page() { return m_page; }
    QLineEdit* Edit(ScanSetupPage::Field field) const { return m_edits[field]; }
    // A field's up (0) and down (1) arrow.
    QWidget* SpinArrow(ScanSetupPage::Field field, int which) const { return m_spins[field][which]; }
    CDualSliderCtrl* Slider() const { return m_slider; }

    // The navigation bar's actions.
    void OnNavUser() override { Navigate(CNavButtons::kUser); }
    void OnNavMode() override { Navigate(CNavButtons::kMode); }
    void OnNavLed() override { Navigate(CNavButtons::kLed); }
    void OnNavAuto() override { Navigate(CNavButtons::kAuto); }
    void OnNavGraph() override { GoToGraph(); }
    void GoToGraph() override;
    void OnNavStart() override { Navigate(CNavButtons::kStart); }
    void OnNavRinse() override { Navigate(CNavButtons::kRinse); }
    void OnNavDrop() override { Navigate(CNavButtons::kDrop); }
    void OnNavRa() override { Navigate(CNavButtons::kRa); }
    void OnNavPreRun() override { Navigate(CNavButtons::kPreRun); }
    void OnNavNext() override { Navigate(CNavButtons::kNext); }
    void OnNavPostRun() override { Navigate(CNavButtons::kPostRun); }
    void OnNavZero() override { Navigate(CNavButtons::kZero); }
    void OnNavShutdown() override { Navigate(CNavButtons::kShutdown); }
    void OnNavScan() override { update(); }
    void OnNavSaveSettings() override;

    // Measure MAXDIST: the tube-length measuring dialog, then the stop
    // distance follows a full stroke.
    void MeasureMaxDist();

    void OnShowWindow(bool show, int status) override;
    void OnSize(int type, int cx, int cy) override;

    // The tool tips of the page's controls, by control id.
    static const std::vector<std::pair<int, const char*>>& ToolTips();

protected:
    void paintEvent(QPaintEvent* event) override;
    void accept() override;
    // The close box: the exit question, then the program ends.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Navigate(int button);
    // Every field, mark and text from the page logic.
    void ShowPage();
    // Hides the tubing field, or the whole fraction section, where the
    // run's event marker has none.
    void ShowFractionSection();
    void UserEdited(ScanSetupPage::Field field);
    void VolumeWarningDue();
    void OnSliderMoved(int lowThumb);
    // A detector without a fractionator: run time, flow rate and fraction
    // volume in a row; nothing of a piston, a rotor, a tube or a meniscus.
    void LayoutStandalone();

    ScanSetupPage m_page;
    QLineEdit* m_edits[ScanSetupPage::kFieldCount] = {};
    QLabel* m_rowLabels[ScanSetupPage::kFieldCount] = {};
    QLabel* m_rowUnits[ScanSetupPage::kFieldCount] = {};
    QWidget* m_spins[ScanSetupPage::kFieldCount][2] = {};  // up, down
    std::vector<QWidget*> m_tubeDiagram;  // hidden in the detector-only mode
    QLineEdit* m_mode = nullptr;
    QLineEdit* m_wavelength1 = nullptr;
    QLineEdit* m_wavelength2 = nullptr;
    QLabel* m_wavelength1Label = nullptr;
    QLabel* m_wavelength2Label = nullptr;
    QLineEdit* m_speed = nullptr;
    QLineEdit* m_samplesPerMm = nullptr;
    QComboBox* m_startRecording = nullptr;
    QLabel* m_rotor = nullptr;
    QLabel* m_modeLabel = nullptr;
    // Shown only when a fractionator scans the tube.
    std::vector<QWidget*> m_fractionatorOnly;
    QLabel* m_status = nullptr;
    QLabel* m_slowStartLabel = nullptr;
    QLabel* m_bottomLabel = nullptr;
    QPushButton* m_measure = nullptr;
    QCheckBox* m_recoverBox = nullptr;
    std::unique_ptr<CCheckBox> m_recoverCheck;
    QPointer<CDualSliderCtrl> m_slider;
    QTimer* m_volumeTimer = nullptr;
    bool m_filled = false;
};
