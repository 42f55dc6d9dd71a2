#pragma once
// The ZERO page's window ("Choose Zero Calibration"): a thin view over its
// logic (zero_cal_page.h). Modeless and full-screen; the GRAPH page stays
// behind it. The verification plot is drawn here from the copies the
// detector reader posts; the reader never reaches a widget.
#include <QPointer>

#include "detector_setup/zero_cal_page.h"
#include "graph/graph_host.h"
#include "platform/gui_post.h"
#include "shell/fs_dialog.h"

class CGraph;
class CNavButtons;
class QLabel;
class QPushButton;

class CChooseZeroCalDlg : public FSDialog, public ZeroCalView {
public:
    static constexpr int kTemplateId = 188;

    CChooseZeroCalDlg(PageContext& context, QWidget* parent = nullptr);
    ~CChooseZeroCalDlg() override;

    ZeroCalPage& Page() { return m_page; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* SettingsButton() const { return m_settingsButton; }
    QLabel* CountdownLabel() const { return m_countdown; }
    QLabel* PressNextLabel() const { return m_pressNext; }
    CGraph* Graph() const { return m_graph; }
    // The texts of the TIME and OD boxes as shown.
    QString TimeBoxText() const;
    QString OdBoxText() const;

    // FSDialog / NavTarget
    void OnShowWindow(bool show, int status) override;
    void OnNavMode() override { m_page.Navigate(kNavMode); }
    void OnNavLed() override { m_page.Navigate(kNavLed); }
    void OnNavScan() override { m_page.Navigate(kNavScan); }
    void OnNavGraph() override { m_page.Navigate(kNavGraph); }
    void OnNavUser() override { m_page.Navigate(kNavUser); }
    void OnNavAuto() override { m_page.Navigate(kNavAuto); }
    void OnNavStart() override { m_page.Navigate(kNavStart); }
    void OnNavRinse() override { m_page.Navigate(kNavRinse); }
    void OnNavDrop() override { m_page.Navigate(kNavDrop); }
    void OnNavRa() override { m_page.Navigate(kNavRa); }
    void OnNavPreRun() override { m_page.Navigate(kNavPreRun); }
    void OnNavPostRun() override { m_page.Navigate(kNavPostRun); }
    void OnNavShutdown() override { m_page.Navigate(kNavShutdown); }

    // ZeroCalView
    void ShowStartButton(const std::string& text, bool enabled) override;
    void EnableZeroSettings(bool enabled) override;
    void ShowPressNext(bool show) override;
    void ShowGraph(bool show) override;
    void ShowCountdownText(bool show, const std::string& text) override;
    void ShowPlot(const ZeroPlot& plot) override;
    void Refresh() override;
    int Message(const std::string& caption, const std::string& text, unsigned type) override;
    void HidePage() override { hide(); }
    void BringUp() override;
    bool IsPageVisible() override { return isVisible(); }

    void OnZeroSettings();

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The bar's button ids (CNavButtons), kept here so the header needs no
    // widget header of the bar.
    enum : int {
        kNavUser = 1662, kNavMode = 1663, kNavStart = 1664, kNavAuto = 1665, kNavScan = 1666, kNavGraph = 1667,
        kNavLed = 1668, kNavRinse = 1669, kNavPreRun = 1670, kNavDrop = 1671, kNavRa = 1673, kNavPostRun = 1674,
        kNavShutdown = 1675,
    };
    class PlotHost : public GraphHost {
    public:
        XAxisKind GetXAxisType() const override { return XAxisKind::kSamples; }
        void GetAxisRanges(AxisRange& y, AxisRange& yy) const override { y = yy = range; }
        AxisRange range{-0.005, 0.005};
    };
    void BuildControls();
    void PlaceLabels();

    PageContext& m_context;
    platform::GuiPostGuard m_post{this};
    PlotHost m_plotHost;
    QPushButton* m_start = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QLabel* m_timeBox = nullptr;
    QLabel* m_odBox = nullptr;
    QLabel* m_countdown = nullptr;
    QLabel* m_pressNext = nullptr;
    QLabel* m_wavelength[2] = {};
    QLabel* m_check[2] = {};
    QLabel* m_timeLabels[4] = {};
    QLabel* m_yLabels[4] = {};
    CGraph* m_graph = nullptr;
    CNavButtons* m_nav = nullptr;
    bool m_accepted = false;
    ZeroCalPage m_page;  // last: its teardown detaches the feed first
};
