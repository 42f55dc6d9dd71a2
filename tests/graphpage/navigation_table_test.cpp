// Navigation as one table: every button of every page the program builds
// leads where its handler led, through the switcher and through the real
// GRAPH page's navigation bar.
#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pages/navigation_table.h"
#include "pages/page_switcher.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/file_system.h"
#include "platform/gui_post.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/nav_buttons.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"

namespace {

using B = CNavButtons;

// The GRAPH page's buttons as its handlers had them: page, PAUSE released,
// key-press log line.
struct Expected {
    int button;
    int next;
    bool resume;
    const char* log;
};
const Expected kGraphPage[] = {
    {B::kUser, PAGE_USER, true, "USER button clicked on GRAPH page.\n"},
    {B::kRestart, PAGE_USER, true, "USER button clicked on GRAPH page.\n"},
    {B::kStart, PAGE_START, true, "START button clicked on GRAPH page.\n"},
    {B::kRinse, PAGE_RINSE, true, "RINSE button clicked on GRAPH page.\n"},
    {B::kDrop, PAGE_DROP, true, "DROP button clicked on GRAPH page.\n"},
    {B::kRa, PAGE_RA, true, "RA button clicked on GRAPH page.\n"},
    {B::kAuto, PAGE_AUTO, true, "AUTO button clicked on GRAPH page.\n"},
    {B::kPreRun, PAGE_PRE_RUN, true, "PRE RUN button clicked on GRAPH page.\n"},
    {B::kPostRun, PAGE_POST_RUN, true, "POST RUN button clicked on GRAPH page.\n"},
    {B::kShutdown, PAGE_SHUTDOWN, true, "SHUTDOWN button clicked on GRAPH page.\n"},
    {B::kMode, PAGE_MODE, false, "GO TO USER Page button clicked on GRAPH page.\n"},
    {B::kLed, PAGE_LED_SETUP, false, "GO TO LED Page button clicked on GRAPH page.\n"},
    {B::kZero, PAGE_ZERO, false, nullptr},
    {kIdGraphCalibrateButton, PAGE_CALIBRATE, false, "Calibrate button clicked on GRAPH page.\n"},
};

class RecordingHost : public PageSwitcherHost {
public:
    std::vector<std::string> log;
    bool IsQuitting() override { return false; }
    void Quit() override {}
    void ShowGraphPage() override {}
    void HideGraphPage() override {}
    void OnPageOpening(int) override {}
    void OnModalPageEnded(int) override {}
    bool HasController() override { return true; }
    bool HasRunHeader() override { return true; }
    void ShowError(const std::string&) override {}
    void LogKeyPress(const std::string& text) override { log.push_back(text); }
    void Unpause() override { log.push_back("unpause"); }
    void StartScanSetup() override { log.push_back("scan setup"); }
};

}  // namespace

TEST(NavigationTable, GraphPageButtonsLeadWhereTheirHandlersLed) {
    for (const Expected& e : kGraphPage) {
        SCOPED_TRACE(e.button);
        const NavRoute* route = FindNavRoute(PAGE_GRAPH, e.button);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->next, e.next);
        EXPECT_EQ(route->via, NavRoute::Via::kSwitch);
        EXPECT_EQ(route->resume, e.resume);
        EXPECT_EQ(route->logText ? std::string(route->logText) : std::string(), e.log ? std::string(e.log) : "");
    }
    // SCAN goes through the scan run, which picks the setup page.
    const NavRoute* scan = FindNavRoute(PAGE_GRAPH, B::kScan);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->via, NavRoute::Via::kScanRun);
    EXPECT_EQ(scan->next, PAGE_SCAN_SETUP_FROM_GRAPH);
    EXPECT_FALSE(scan->resume);
    // The page's own button, NEXT (hidden there) and SAVE SETTINGS switch nothing.
    for (int button : {int(B::kGraph), int(B::kNext), int(B::kSkip), int(B::kSaveSettings)})
        EXPECT_EQ(FindNavRoute(PAGE_GRAPH, button), nullptr) << button;
    // Nothing in the GRAPH page's rows that its handlers did not do, and one
    // row per page and button.
    size_t graphRows = 0;
    for (const NavRoute& route : NavigationTable()) {
        if (route.page == PAGE_GRAPH) ++graphRows;
        EXPECT_EQ(FindNavRoute(route.page, route.button), &route);
        EXPECT_GE(route.next, 0);
        EXPECT_LT(route.next, kPageCodeCount);
    }
    EXPECT_EQ(graphRows, std::size(kGraphPage) + 1);
}

// The ZERO page's bar: each page button to its page, nothing logged (the bar
// logs the press); NEXT, SAVE SETTINGS and RESTART reach these rows through
// the page's SCAN, GRAPH and USER actions.
TEST(NavigationTable, ZeroPageButtonsLeadToTheirPages) {
    const std::pair<int, int> rows[] = {
        {B::kMode, PAGE_MODE},       {B::kLed, PAGE_LED_SETUP}, {B::kScan, PAGE_SCAN_SETUP},
        {B::kGraph, PAGE_GRAPH},     {B::kUser, PAGE_USER},     {B::kAuto, PAGE_AUTO},
        {B::kStart, PAGE_START},     {B::kRinse, PAGE_RINSE},   {B::kDrop, PAGE_DROP},
        {B::kRa, PAGE_RA},           {B::kPreRun, PAGE_PRE_RUN}, {B::kPostRun, PAGE_POST_RUN},
        {B::kShutdown, PAGE_SHUTDOWN},
    };
    for (const auto& [button, next] : rows) {
        SCOPED_TRACE(button);
        const NavRoute* route = FindNavRoute(PAGE_ZERO, button);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->next, next);
        EXPECT_EQ(route->via, NavRoute::Via::kSwitch);
        EXPECT_FALSE(route->resume);
        EXPECT_EQ(route->logText, nullptr);
    }
    EXPECT_EQ(FindNavRoute(PAGE_ZERO, B::kZero), nullptr) << "its own button only repaints the bar";
}

// The MODE page's switching buttons, each saved first by the page; its
// GRAPH, ZERO, PRE-RUN, POST-RUN, SHUTDOWN and MODE have no row (GO TO GRAPH).
TEST(NavigationTable, ModePageButtonsLeadWhereTheirActionsLed) {
    const Expected kModePage[] = {
        {B::kUser, PAGE_USER, false, "Pressed USER button on MODE page.\n"},
        {B::kRestart, PAGE_USER, false, "Pressed USER button on MODE page.\n"},
        {B::kAuto, PAGE_AUTO, false, "Pressed AUTO button on MODE page.\n"},
        {B::kRinse, PAGE_RINSE, false, "Pressed RINSE button on MODE page.\n"},
        {B::kDrop, PAGE_DROP, false, "Pressed DROP button on MODE page.\n"},
        {B::kRa, PAGE_RA, false, "Pressed RA button on MODE page.\n"},
        {B::kStart, PAGE_START, false, "Pressed START button on MODE page.\n"},
        {B::kScan, PAGE_SCAN_SETUP, false, "Pressed SCAN SETUP page on MODE page.\n"},
        {kIdModeScanSetupButton, PAGE_SCAN_SETUP, false, "Pressed SCAN SETUP page on MODE page.\n"},
        {kIdModeCalibrateButton, PAGE_CALIBRATE, false, "Pressed CALIBRATE button on MODE page.\n"},
        {B::kLed, PAGE_LED_SETUP, false, "Pressed DATA button on MODE page.\n"},
        {B::kNext, PAGE_LED_SETUP, false, "Pressed DATA button on MODE page.\n"},
    };
    for (const Expected& e : kModePage) {
        SCOPED_TRACE(e.button);
        const NavRoute* route = FindNavRoute(PAGE_MODE, e.button);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->next, e.next);
        EXPECT_EQ(route->via, NavRoute::Via::kSwitch);
        EXPECT_EQ(route->resume, e.resume);
        EXPECT_EQ(std::string(route->logText), e.log);
    }
    for (int button : {int(B::kGraph), int(B::kZero), int(B::kPreRun), int(B::kPostRun), int(B::kShutdown),
                       int(B::kMode), int(B::kSaveSettings)})
        EXPECT_EQ(FindNavRoute(PAGE_MODE, button), nullptr) << button;
}

// The switcher carries out each row: the log line, PAUSE, then the page
// asked for (or the scan run's setup).
TEST(NavigationTable, SwitcherFollowsEveryRow) {
    EnsureQtApp();
    QObject receiver;
    platform::GuiPostGuard guard(&receiver);
    RecordingHost host;
    PageSwitcher switcher(host, guard.Poster());
    for (const NavRoute& route : NavigationTable()) {
        SCOPED_TRACE(route.button);
        host.log.clear();
        switcher.SetNextPage(-1);
        ASSERT_TRUE(switcher.Navigate(route.page, route.button));
        std::vector<std::string> expected;
        if (route.logText) expected.push_back(route.logText);
        if (route.resume) expected.push_back("unpause");
        if (route.via == NavRoute::Via::kScanRun) expected.push_back("scan setup");
        EXPECT_EQ(host.log, expected);
        EXPECT_EQ(switcher.NextPage(), route.via == NavRoute::Via::kSwitch ? route.next : -1);
    }
    host.log.clear();
    EXPECT_FALSE(switcher.Navigate(PAGE_GRAPH, B::kGraph));
    EXPECT_FALSE(switcher.Navigate(PAGE_STERILIZE, B::kMode)) << "a page without rows";
    EXPECT_TRUE(host.log.empty());
    guard.Revoke();  // the queued switch never runs
}

// The real GRAPH page: its navigation bar's clicks reach the table through
// the page's actions; the key-press log gets each handler's line.
TEST(NavigationTable, GraphPageBarClicksAskForTheTablesPages) {
    EnsureQtApp();
    const std::string dir = TestScratchDir();
    ScopedCurrentFolder in(dir);
    CTarvolinDlg page;
    page.SetPaused(true);
    page.PageWindow()->show();
    // The window owns the bar (the page entry removes it without a session).
    QPointer<B> bar = new B(B::kGraphIndex, page.PageWindow());
    bar->show();
    ASSERT_TRUE(bar->isVisible());
    // A user reaches RESTART and SHUTDOWN on the shown bar; every other
    // page button is disabled or hidden, and a click on it does nothing.
    for (const Expected& e : kGraphPage) {
        if (e.button == kIdGraphCalibrateButton) continue;  // not on the bar
        SCOPED_TRACE(e.button);
        page.SetNextPage(PAGE_GRAPH);
        page.SetPaused(true);
        const bool usable = e.button == B::kRestart || e.button == B::kShutdown;
        EXPECT_EQ(bar->Click(e.button), usable);
        EXPECT_EQ(page.NextPage(), usable ? e.next : PAGE_GRAPH);
        EXPECT_EQ(page.IsPaused(), usable ? !e.resume : true);
    }
    page.SetNextPage(PAGE_GRAPH);
    page.OnBnClickedCalibrate();
    EXPECT_EQ(page.NextPage(), PAGE_CALIBRATE);
    std::string log;
    ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(dir, "pressKeyLog.txt"), log));
    for (const Expected& e : kGraphPage) {
        if (!e.log || !(e.button == B::kRestart || e.button == B::kShutdown || e.button == kIdGraphCalibrateButton))
            continue;
        std::string line = e.log;
        line.insert(line.size() - 1, "\r");  // CR LF on disk
        EXPECT_NE(log.find(line), std::string::npos) << e.log;
    }

    // SCAN: the scan run's way in; without a SCAN SETUP page it says so.
    std::vector<std::string> texts;
    ModalDriver boxes([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) texts.push_back(box->m_text);
        w->close();
    });
    page.PageWindow()->OnBnClickedGoToScanSetup();  // the bar's SCAN on this page
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Error, the SCAN SETUP page is not available."), texts.end());

    // ZERO without a connected station says so and stays.
    page.SetNextPage(PAGE_GRAPH);
    page.PageWindow()->OpenZeroCalibration();  // the bar's ZERO on this page
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No data available to save!"), texts.end());
    EXPECT_EQ(page.NextPage(), PAGE_GRAPH);
}

// The ways through the MODE page of the PRE-RUN, POST-RUN and INSTRUMENT
// PREP bars: each goes to the MODE page with its forward request.
TEST(NavigationTable, WaysThroughModeLeaveTheirForwardRequest) {
    EnsureQtApp();
    QObject receiver;
    platform::GuiPostGuard guard(&receiver);
    RecordingHost host;
    PageSwitcher switcher(host, guard.Poster());
    struct Case {
        int page, button, forward;
        const char* log;
    };
    const Case cases[] = {
        {PAGE_PRE_RUN, B::kLed, kForwardLed, "DATA button clicked on initial prep page.\r\n"},
        {PAGE_POST_RUN, B::kLed, kForwardLed, "DATA button clicked on initial prep page.\r\n"},
        {PAGE_PREP, B::kGraph, kForwardGraph, "GRAPH button clicked on initial prep page.\r\n"},
        {PAGE_PREP, B::kScan, kForwardScan, "SS button clicked on initial prep page.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 10000 + c.button);
        const NavRoute* route = FindNavRoute(c.page, c.button);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->next, PAGE_MODE);
        EXPECT_EQ(std::string(route->logText), c.log);
        switcher.SetNextPage(-1);
        RequestNavRoute(switcher, *route);
        EXPECT_EQ(switcher.NextPage(), PAGE_MODE);
        EXPECT_EQ(switcher.TakeForwardRequest(), c.forward);
        EXPECT_EQ(switcher.TakeForwardRequest(), -1) << "one request";
    }
    guard.Revoke();  // the queued switches never run
}
