#pragma once
// The USER page's window (template 180, caption "USER"): shows what its page
// logic (user_page.h) holds and forwards the user's input to it. Full
// screen, with the navigation bar of the first workflow step.
#include <memory>

#include "shell/fs_dialog.h"
#include "workflow/user_page.h"

class CCheckBox;
class CMyComboBox;
class QLabel;

class CIntroDlg : public FSDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 180;
    enum ControlId : int {
        kIdUserName = 1551,
        kIdVersion = 1549,
        kIdInstruction = 1550,
        kIdMaker = 1083,
        kIdModel = 1084,
        kIdMakerLabel = 1705,
        kIdModelLabel = 1706,
        kIdUserLabel = 1707,
        kIdCoreUser = 1673,
        kIdCoreUserNote = 1779,
    };

    CIntroDlg(PageContext& context, UserPageHost& host, QWidget* parent = nullptr);
    ~CIntroDlg() override;

    UserPage& Page() { return m_page; }
    CMyComboBox* UserBox() const { return m_user; }
    CMyComboBox* MakerBox() const { return m_maker; }
    CMyComboBox* ModelBox() const { return m_model; }
    CCheckBox* CoreUserBox() const { return m_coreUser.get(); }
    QWidget* Control(int id) const;

    // FSDialog
    void OnShowWindow(bool show, int status) override;

    // Navigation actions of the bar.
    void OnNavMode() override;
    void OnNavLed() override;
    void OnNavScan() override;
    void OnNavGraph() override;
    void OnNavAuto() override;
    void OnNavZero() override;
    void OnNavPreRun() override;
    void OnNavPostRun() override;
    void OnNavStart() override;
    void OnNavRinse() override;
    void OnNavDrop() override;
    void OnNavRa() override;
    void OnNavSaveSettings() override;
    void OnNavShutdown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter leaves as MODE does; Escape cancels the page.
    void accept() override;
    void reject() override;

private:
    void BuildTemplate();
    // The controls from the page logic, without their change handlers.
    void ShowPageState();
    void Leave(int button);
    std::string TypedName() const;
    void OnClose();

    UserPage m_page;
    CMyComboBox* m_user = nullptr;
    CMyComboBox* m_maker = nullptr;
    CMyComboBox* m_model = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_instruction = nullptr;
    std::unique_ptr<CCheckBox> m_coreUser;
    bool m_keyTyped = false;
    bool m_fontsMade = false;
    bool m_rotorMoved = false;
};
