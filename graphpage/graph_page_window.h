#pragma once
// The GRAPH page's window (template 102, menu 130). It holds no state of its
// own: window events, menu commands, navigation-bar actions and the pages'
// service calls are forwarded to the main window object that owns it.
#include <QPointer>
#include <unordered_map>

#include "shell/fs_dialog.h"
#include "shell/page_services.h"

class CTarvolinDlg;
class QMenuBar;

class GraphPageWindow : public FSDialog, public PageServices {
    Q_OBJECT
public:
    GraphPageWindow(CTarvolinDlg& owner, QWidget* parent, QWidget* graph);

    QMenuBar* MenuBar() const { return m_menuBar; }
    // A control of the template by id (null when none).
    QWidget* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const { return qobject_cast<T*>(Control(id)); }

    // FSDialog
    void OnShowWindow(bool show, int status) override;
    void OnSize(int type, int cx, int cy) override;
    // The page laid out again at its size, with all that stands around the
    // plot (the overlay's panels, tick labels, markers): scaling the
    // controls alone would give the plot its full width under the panels.
    void LayOutAgain();

    // NavTarget: the GRAPH page's navigation actions.
    void OnNavAuto() override;
    void OnNavDrop() override;
    void OnNavPostRun() override;
    void OnNavPreRun() override;
    void OnNavRa() override;
    void OnNavRinse() override;
    void OnNavShutdown() override;
    void OnNavStart() override;
    void OnNavUser() override;
    void OnNavSaveSettings() override;
    void OnBnClickedGoToLedPage() override;
    void OnBnClickedGoToUserPage() override;
    void OnBnClickedGoToScanSetup() override;
    void OpenZeroCalibration() override;

    // PageServices
    bool HasDetector() override;
    bool IsDetectorStreaming() override;
    void SetStatusLamps(bool on) override;
    bool IsCoreUser() override;
    void SetCoreUserFlag(bool on) override;
    std::string RunHeaderUserName() override;
    void SetCoreUser(const std::string& userName, bool flag) override;
    void SnapshotZeroPageIfVisible() override;
    bool FilterGraphPageKey(QKeyEvent* event) override;

protected:
    // Enter and Space on the START button are eaten: only a click or F1
    // starts or stops a run.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The trace boxes' legend strokes.
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void accept() override;
    void reject() override;

private:
    CTarvolinDlg& m_owner;
    QMenuBar* m_menuBar = nullptr;
    // Controls found by id, kept while they live: every refresh looks up
    // a few dozen, and finding one reads every child's id.
    mutable std::unordered_map<int, QPointer<QWidget>> m_controls;
};
