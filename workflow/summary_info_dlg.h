#pragma once
// The MODE page's window (template 135): shows what its page logic
// (mode_page.h) holds and hands every click to it. Before an action the
// controls go into the logic's form, after it the form comes back.
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "shell/fs_dialog.h"
#include "workflow/mode_page.h"

class CCheckBox;
class CNavButtons;
class StandalonePanel;
struct PageContext;

class CSummaryInfoDlg : public FSDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 135;
    static constexpr int kNavIndex = 1;
    // Page buttons the navigation bar stands in for.
    static constexpr int kLedPowerButton = 1, kCalibrateButton = 1679, kScanSetupButton = 1680,
                         kGoToGraphButton = 1109, kCompareButton = 1110, kAddPresetButton = 1359;

    CSummaryInfoDlg(PageContext& context, QWidget* parent = nullptr);
    ~CSummaryInfoDlg() override;

    ModePage& Page() { return m_page; }
    QWidget* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const {
        return qobject_cast<T*>(Control(id));
    }
    // Moves the controls into the logic's form, and the form back.
    void Collect();
    void ShowForm();
    void ShowStandalonePanel(const StandalonePanelTexts& texts);

    void OnShowWindow(bool show, int status) override;

    // Navigation bar.
    void OnNavUser() override;
    void OnNavMode() override {}
    void OnNavLed() override;
    void OnNavAuto() override;
    void OnNavScan() override;
    void OnNavGraph() override;
    void OnNavStart() override;
    void OnNavRinse() override;
    void OnNavDrop() override;
    void OnNavRa() override;
    void OnNavPreRun() override;
    void OnNavPostRun() override;
    void OnNavZero() override;
    void OnNavShutdown() override;
    void OnNavSaveSettings() override;

    void accept() override {}
    // Escape and the close box: the program's exit question.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildTemplate();
    void Connect();
    void CreateCheckBoxes();
    void CreateNavBar();
    // Collect, run, show.
    void Act(const std::function<void()>& action);
    void EditFluor(int list);
    void AddPresetRun();
    bool Checked(int id) const;
    void SetChecked(int id, bool on);

    PageContext& m_context;
    ModePage m_page;
    std::array<std::unique_ptr<CCheckBox>, 5> m_boxes;
    // The FPLC/LC panel, made the first time a time-based run shows it.
    std::unique_ptr<StandalonePanel> m_standalone;
    QPointer<CNavButtons> m_bar;
    bool m_fontsMade = false;
    bool m_showing = false;
};
