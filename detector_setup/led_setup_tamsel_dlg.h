#pragma once
// The LED Setup page for the detector: a thin window over its logic
// (led_setup_page.h). It shows the settings, the on-time slider, the live
// counts by LED column with saturation in red, and the diagram of which
// LED and photodiode go into which socket; input goes to the logic.
#include <QPointer>
#include <QTimer>
#include <array>
#include <vector>

#include "detector_setup/led_setup_page.h"
#include "platform/gui_post.h"
#include "shell/detection_modes.h"
#include "shell/fancy_slider_page.h"
#include "shell/ui_dlg.h"

class CFancySlider;
class CMySpinButtonCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CLEDSetupTamselDlg : public CUIDlg, public FancySliderPage, public LedSetupView {
public:
    static constexpr int kTemplateId = 187;
    static constexpr int kNavIndex = 3;
    static constexpr int kSliderValueBoxId = 0;

    CLEDSetupTamselDlg(PageContext& context, QWidget* parent = nullptr);
    ~CLEDSetupTamselDlg() override;

    LedSetupPage& Page() { return m_page; }
    CFancySlider* Slider() const { return m_slider; }
    QComboBox* SpeedCombo() const { return m_speed; }
    QLineEdit* PerMmEdit() const { return m_perMm; }
    QLineEdit* AverageEdit() const { return m_average; }
    QLabel* Reading(int cell) const { return m_readings[static_cast<size_t>(cell)]; }
    QLabel* LedLabel(int column) const { return m_ledLabels[static_cast<size_t>(column)]; }
    // Reading cells: sample A, sample B, source A, source B, LED3 first, LED3 second.
    enum Cell : int { kSampleA, kSampleB, kSourceA, kSourceB, kLed3First, kLed3Second, kCellCount };

    // FSDialog / CUIDlg
    void OnShowWindow(bool show, int status) override;
    void PaintPage(QPainter& painter) override;
    void OnNavUser() override { Leave(kNavUser); }
    void OnNavMode() override { Leave(kNavMode); }
    void OnNavAuto() override { Leave(kNavAuto); }
    void OnNavScan() override { Leave(kNavScan); }
    void OnNavGraph() override { Leave(kNavGraph); }
    void OnNavStart() override { Leave(kNavStart); }
    void OnNavRinse() override { Leave(kNavRinse); }
    void OnNavDrop() override { Leave(kNavDrop); }
    void OnNavRa() override { Leave(kNavRa); }
    void OnNavPreRun() override { Leave(kNavPreRun); }
    void OnNavPostRun() override { Leave(kNavPostRun); }
    void OnNavZero() override { Leave(kNavZero); }
    void OnNavShutdown() override { Leave(kNavShutdown); }
    void OnNavSaveSettings() override;

    // FancySliderPage
    void SetStreamingHold(bool hold) override { m_page.SetStreamingHold(hold); }
    bool StopDetectorStreaming() override { return m_page.StopDetectorStreaming(); }
    DetectionMode GetDetectionMode() override { return m_page.DetectionMode(); }
    void SendLedOnTime(int code, double onTime) override { m_page.SendLedOnTime(code, onTime); }
    void RestartStreaming() override { m_page.RestartStreaming(); }
    void CommitSliderEdit() override;
    void SetActiveSliderId(int id) override { m_page.SetActiveSliderId(id); }

    // LedSetupView
    void ShowFields(const LedSetupFields& fields) override;
    void ConfigureSlider(double value, double maximum, int steps) override;
    void SetSliderValue(double value, bool userChange) override;
    std::optional<double> SliderValue() override;
    void ShowReadings(const led_setup::ReadingCells& cells) override;
    void ShowLabels(const led_setup::LedColumnLabels& labels, const led_setup::ReadingHints& hints, bool twoPdsShown,
                    bool twoPdsTicked) override;
    void ArmTimer() override;
    void Repaint() override { update(); }
    int Message(const std::string& caption, const std::string& text, unsigned type) override;
    void ShowAutoSetState(const std::string& buttonText, bool progressShown, int percent) override;
    void ShowWaiting(const std::string& sampleText, const std::string& sourceText) override;
    void EnableAutoSet(bool enabled) override;
    void EndPage() override;
    QPushButton* AutoSetButton() const { return m_autoSet; }
    QProgressBar* AutoSetProgress() const { return m_progress; }
    QPushButton* RefreshButton() const { return m_refresh; }
    QLineEdit* IntegrationEdit() const { return m_integration; }
    // The spin of the integration time (control 100); only in a time-based run.
    CMySpinButtonCtrl* IntegrationSpin() const { return m_integrationSpin; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum : int {
        kNavUser = 1662, kNavMode = 1663, kNavStart = 1664, kNavAuto = 1665, kNavScan = 1666, kNavGraph = 1667,
        kNavRinse = 1669, kNavPreRun = 1670, kNavDrop = 1671, kNavZero = 1672, kNavRa = 1673, kNavPostRun = 1674,
        kNavShutdown = 1675,
    };
    void BuildControls();
    void Leave(int button);
    void DrawConnections(QPainter& painter);
    void DrawReadingGrid(QPainter& painter);
    void DrawSliderScale(QPainter& painter);
    void OnCountdown(int tick);
    void OnArrowRepeat();
    // Time-based runs: no speed or points per mm; the integration time is
    // typed, with its own spin.
    void ApplyTimeBasedLayout();
    // The controls' tool tips (one of them follows the detection mode).
    void ApplyToolTips();

    PageContext& m_context;
    platform::GuiPostGuard m_post{this};
    LedSetupPage m_page;
    QComboBox* m_speed = nullptr;
    QLineEdit* m_perMm = nullptr;
    QLineEdit* m_integration = nullptr;
    QLineEdit* m_average = nullptr;
    QLineEdit* m_timeToScan = nullptr;
    QLineEdit* m_points = nullptr;
    QLabel* m_timeToScanLabel = nullptr;
    QLabel* m_pointsLabel = nullptr;
    QLabel* m_rinseNote = nullptr;
    QCheckBox* m_twoPds = nullptr;
    QLabel* m_twoPdsLabel = nullptr;
    CFancySlider* m_slider = nullptr;
    QPushButton* m_autoSet = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_refresh = nullptr;
    // What a time-based run hides, and the integration row it moves.
    std::vector<QWidget*> m_distanceControls;
    QLabel* m_integrationLabel = nullptr;
    QLabel* m_integrationUnit = nullptr;
    CMySpinButtonCtrl* m_integrationSpin = nullptr;
    std::array<QLabel*, kCellCount> m_readings{};
    std::array<QLabel*, 3> m_ledLabels{};
    std::array<QLabel*, 4> m_hints{};
    std::array<double, kCellCount> m_counts{};
    bool m_writing = false;
    bool m_timerArmed = false;
    bool m_countdownStarted = false;
    bool m_fillPromptShown = false;
    int m_ledColumns = 2;
    uint32_t m_arrowPressedAt = 0;
    int m_arrowHeld = 0;  // +1 Up, -1 Down
    int m_arrowAccumulated = 0;
    QTimer m_arrowRepeat;
};
