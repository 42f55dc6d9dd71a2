#pragma once
// The LED Setup page for a controller without the detector board: a thin
// window over its logic (led_setup_plain_page.h).
#include <array>

#include "detector_setup/led_setup_plain_page.h"
#include "platform/gui_post.h"
#include "shell/ui_dlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CLEDSetupDlg : public CUIDlg, public PlainLedSetupView {
public:
    static constexpr int kTemplateId = 142;

    CLEDSetupDlg(PageContext& context, QWidget* parent = nullptr);
    ~CLEDSetupDlg() override;

    PlainLedSetupPage& Page() { return m_page; }
    QComboBox* PerMmList() const { return m_perMm; }
    QComboBox* SpeedCombo() const { return m_speed; }
    QComboBox* PulseCombo() const { return m_pulse; }
    QComboBox* PcList() const { return m_pc; }
    QLabel* Count(int i) const { return m_counts[static_cast<size_t>(i)]; }
    QPushButton* RefreshButton() const { return m_refresh; }

    void OnShowWindow(bool show, int status) override;
    void OnBlink() override;

    // PlainLedSetupView
    void ShowFields(const PlainLedSetupFields& fields) override;
    void ShowCounts(const std::array<std::string, 4>& counts) override;
    int Message(const std::string& caption, const std::string& text, unsigned type) override;
    void SetPcFrame(PcFrame frame) override;
    void KeepBlinkTick() override;

    // Escape: the page ends; the next page stays as it was.
    void reject() override;

protected:
    // The close box asks whether to exit; YES ends the program.
    void closeEvent(QCloseEvent* event) override;
    // Page Up is the USER button, wherever the focus is (the lists would
    // take it for a step through their items).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Leave(int next);

    PageContext& m_context;
    platform::GuiPostGuard m_post{this};
    PlainLedSetupPage m_page;
    QComboBox* m_perMm = nullptr;
    QComboBox* m_speed = nullptr;
    QComboBox* m_pulse = nullptr;
    QComboBox* m_pc = nullptr;
    QLineEdit* m_timeToScan = nullptr;
    QLineEdit* m_points = nullptr;
    QLabel* m_timeToScanLabel = nullptr;
    QLabel* m_pointsLabel = nullptr;
    QLabel* m_instruction = nullptr;
    QPushButton* m_refresh = nullptr;
    std::array<QLabel*, 4> m_counts{};
    std::array<QLabel*, 2> m_channelBLabels{};
    bool m_writing = false;
};
