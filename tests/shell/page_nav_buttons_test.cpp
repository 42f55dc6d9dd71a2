// The navigation bar: which page action each button runs on each page,
// NEXT's debounce, the space-bar guard, SKIP and SAVE SETTINGS, showing and
// layout.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <map>

#include "shell/fs_dialog.h"
#include "shell/nav_buttons.h"
#include "shell/nav_settings_hooks.h"
#include "shell/ui_clock.h"
#include "tests/shell/page_test_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

using B = CNavButtons;

// A page that logs the name of every action the bar calls.
struct LoggingPage : FSDialog {
    // Not owned. It points at the fixture's log, which has to outlive the page.
    std::vector<std::string>* log;
    LoggingPage(PageTestHost* host, std::vector<std::string>* out) : FSDialog(300, host), log(out) {
        resize(1089, 768);
    }
    // The overrides below log and do not call their base, so pressing a button leaves a name
    // behind and opens no page.
    void L(const char* name) { log->push_back(name); }
    void OnNavUser() override { L("OnNavUser"); }
    void OnNavMode() override { L("OnNavMode"); }
    void OnNavLed() override { L("OnNavLed"); }
    void OnNavAuto() override { L("OnNavAuto"); }
    void OnNavScan() override { L("OnNavScan"); }
    void OnNavGraph() override { L("OnNavGraph"); }
    void OnNavStart() override { L("OnNavStart"); }
    void OnNavRinse() override { L("OnNavRinse"); }
    void OnNavDrop() override { L("OnNavDrop"); }
    void OnNavRa() override { L("OnNavRa"); }
    void OnNavPreRun() override { L("OnNavPreRun"); }
    void OnNavPostRun() override { L("OnNavPostRun"); }
    void OnNavZero() override { L("OnNavZero"); }
    void OnNavShutdown() override { L("OnNavShutdown"); }
    void OnNavSaveSettings() override { L("OnNavSaveSettings"); }
    void OnNavNext() override { L("OnNavNext"); }
    void OnBnClickedSkip() override { L("OnBnClickedSkip"); }
    void OnBnClickedGoToLedPage() override { L("OnBnClickedGoToLedPage"); }
    void OnBnClickedGoToUserPage() override { L("OnBnClickedGoToUserPage"); }
    void OnBnClickedGoToScanSetup() override { L("OnBnClickedGoToScanSetup"); }
    void OpenZeroCalibration() override { L("OpenZeroCalibration"); }
    void GoToGraph() override { L("GoToGraph"); }
    void OnBnClickedLastRunYes() override { L("OnBnClickedLastRunYes"); }
};

// Puts a hand-driven time behind the UI clock for as long as the object lives, so the debounce
// tests need no real waiting.
struct TestClock {
    uint32_t now = 1000000;
    TestClock() {
        // The function keeps a pointer to this object, so the object must stay where it is while
        // the function is installed.
        shell::SetUiClockForTest([this] { return now; });
    }
    // Hands back an empty function; without this the clock would go on calling into a destroyed
    // object.
    ~TestClock() { shell::SetUiClockForTest({}); }
};

// The order of the parts matters. The base class is built before the members, and the page's
// widgets need a running QApplication. host and log stand before page because the page takes their
// addresses, and members are destroyed in reverse, so the page goes first.
struct Fixture : ui_events::QtAppFirst {
    TestClock clock;
    PageTestHost host;
    std::vector<std::string> log;
    LoggingPage page{&host, &log};
    // Owned by the page as its Qt child; it goes when the page does.
    CNavButtons* bar;
    // everyButtonUsable: the page shows and enables every button of its bar
    // after the bar's showing, as the bar leaves to its pages.
    explicit Fixture(int index, bool show = true, bool everyButtonUsable = false) {
        EnsureQtApp();
        // The bar has to exist before the page is shown, since the showing decides which of its
        // buttons are enabled and visible.
        bar = new CNavButtons(index, &page);
        if (show) page.show();
        // Done after the showing, which would otherwise disable or hide the buttons again.
        if (everyButtonUsable)
            for (QPushButton* button : bar->findChildren<QPushButton*>()) {
                button->show();
                button->setEnabled(true);
            }
        // Drops whatever the set-up logged, so a test sees just the actions of its own clicks.
        log.clear();
    }
    // Every click is a fresh one, well apart from the previous NEXT.
    std::string Press(int id) {
        // 1000 ms is past NEXT's 500 ms debounce, so a Press is not swallowed because of the one
        // before it. Tests of the debounce itself move the clock and call Click directly.
        clock.now += 1000;
        log.clear();
        EXPECT_TRUE(bar->Click(id)) << "button " << id << " can be clicked";
        // Gives back the first logged action, or an empty string when the click ran none. A test
        // that cares about the number of actions reads log itself.
        return log.empty() ? "" : log.front();
    }
};

// Index 4 is the AUTO page in its plain state after showing: the buttons in the loop are disabled
// or hidden there.
TEST(page_NavButtons, AClickOnADisabledOrHiddenButtonDoesNothing) {
    Fixture f(4);
    for (int id : {B::kMode, B::kLed, B::kGraph, B::kPreRun, B::kSkip, B::kSaveSettings}) {
        EXPECT_FALSE(f.bar->Click(id)) << id;
        EXPECT_TRUE(f.log.empty()) << id;
    }
    // Click returns true because the button could be clicked, although no action ran. The result
    // tells whether the click landed, not whether the page did something.
    EXPECT_TRUE(f.bar->Click(B::kAuto)) << "the current page";
    EXPECT_TRUE(f.log.empty()) << "only repaints";
    EXPECT_TRUE(f.bar->Click(B::kShutdown));
    EXPECT_EQ(f.log, (std::vector<std::string>{"OnNavShutdown"}));
    Fixture hidden(1, false);
    EXPECT_FALSE(hidden.bar->Click(B::kNext)) << "the bar of a page not shown";
    EXPECT_TRUE(hidden.log.empty());
}

TEST(page_NavButtons, PageButtonsCallTheActionNamedAfterThem) {
    struct Case {
        int index;
        int button;
        const char* action;  // "" = nothing
    };
    // The same button may run a different action on another page: LED is OnNavLed on index 1 but
    // OnBnClickedGoToLedPage on index 6, and SHUTDOWN on index 12 answers the last-run question
    // with OnBnClickedLastRunYes. RESTART goes to the USER page.
    const Case cases[] = {
        {0, B::kMode, "OnNavMode"},         {0, B::kUser, ""},  // the current page only repaints
        {1, B::kLed, "OnNavLed"},           {4, B::kDrop, "OnNavDrop"},
        {7, B::kStart, "OnNavStart"},       {11, B::kLed, "OnNavLed"},
        {12, B::kShutdown, "OnBnClickedLastRunYes"},
        {12, B::kLed, "OnNavLed"},          {5, B::kGraph, "GoToGraph"},
        {5, B::kAuto, "OnNavAuto"},         {6, B::kLed, "OnBnClickedGoToLedPage"},
        {6, B::kMode, "OnBnClickedGoToUserPage"},
        {6, B::kScan, "OnBnClickedGoToScanSetup"},
        {6, B::kZero, "OpenZeroCalibration"}, {6, B::kUser, "OnNavUser"},
        {6, B::kShutdown, "OnNavShutdown"}, {2, B::kAuto, "OnNavAuto"},
        {2, B::kGraph, "OnNavGraph"},       {2, B::kScan, "OnNavScan"},
        {2, B::kMode, ""},                  {14, B::kUser, ""},
        {14, B::kShutdown, ""},             {13, B::kRa, "OnNavRa"},
        {8, B::kPreRun, "OnNavPreRun"},     {3, B::kPostRun, "OnNavPostRun"},
        {1, B::kRestart, "OnNavUser"},      {13, B::kRestart, "OnNavUser"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the debounce time and button states of one case out of
        // the next. The buttons are made usable because Press expects its click to land.
        Fixture f(c.index, true, true);
        EXPECT_EQ(f.Press(c.button), c.action) << "index " << c.index << " button " << c.button;
    }
}

TEST(page_NavButtons, NextAndSaveSettingsByPage) {
    struct Case {
        int index;
        const char* next;
        const char* save;
    };
    // An empty string means that the click lands but runs no page action. Index 13 stands out:
    // SAVE SETTINGS goes to the graph there instead of saving.
    const Case cases[] = {
        {0, "OnNavStart", "OnNavSaveSettings"}, {1, "OnNavLed", "OnNavSaveSettings"}, {2, "", ""},
        {3, "OnNavZero", "OnNavSaveSettings"},  {4, "OnNavMode", "OnNavSaveSettings"},
        {5, "OnNavPreRun", "OnNavSaveSettings"}, {6, "OnNavPostRun", "OnNavSaveSettings"},
        {7, "OnNavRinse", ""},  {8, "OnNavNext", ""}, {9, "OnNavNext", ""}, {10, "OnNavNext", ""},
        {11, "OnNavGraph", ""}, {12, "", ""},         {13, "OnNavScan", "OnNavGraph"}, {14, "", ""},
    };
    for (const Case& c : cases) {
        Fixture f(c.index, true, true);
        EXPECT_EQ(f.Press(B::kNext), c.next) << "NEXT on index " << c.index;
        EXPECT_EQ(f.Press(B::kSaveSettings), c.save) << "SAVE SETTINGS on index " << c.index;
    }
    Fixture core(0);
    // Set after the page is shown, so the bar has to ask for the core user at the click and not
    // remember an earlier answer.
    core.host.coreUser = true;
    EXPECT_EQ(core.Press(B::kNext), "OnNavMode") << "a core user goes on to MODE";
}

// The current page's label lies on top of its button. Index 7 suits the test because START runs an
// action even on its own page, while AUTO on index 4 only repaints.
TEST(page_NavButtons, TheCurrentPageLabelLetsClicksThrough) {
    Fixture f(7);
    QPushButton* start = f.bar->Button(B::kStart);
    // childAt passes over widgets that are transparent to the mouse, so finding the button here
    // shows what a real click would reach. The click below is sent straight to the button and
    // could not show that by itself.
    QWidget* hit = f.bar->childAt(start->geometry().center());
    ASSERT_EQ(hit, start) << "the label over the button takes no clicks";
    ui_events::Click(start, start->rect().center());
    EXPECT_EQ(f.log, (std::vector<std::string>{"OnNavStart"})) << "START on the START page";
}

TEST(page_NavButtons, NextIsIgnoredWithin500ms) {
    Fixture f(1);
    // No time has passed on the test clock yet, so the first NEXT must not be measured against
    // some initial time.
    EXPECT_TRUE(f.bar->Click(B::kNext));
    EXPECT_EQ(f.log.size(), 1u) << "the first NEXT of a bar is never dropped";
    f.clock.now += 499;
    // Inside the window the click still returns true; it is the action that is dropped.
    EXPECT_TRUE(f.bar->Click(B::kNext));
    EXPECT_EQ(f.log.size(), 1u);
    f.clock.now += 1;  // 500 ms after the accepted one
    // The 500 ms count from the last accepted NEXT. If the ignored click at 499 ms had restarted
    // the wait, this one would come just 1 ms later and be dropped as well.
    EXPECT_TRUE(f.bar->Click(B::kNext));
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(page_NavButtons, SpaceBarClickIsIgnoredOnTheGraphPageOnly) {
    // Index 6 is the GRAPH page; index 1 stands for a page without the guard and must run the
    // action in both cases.
    for (int index : {6, 1}) {
        Fixture f(index);
        QPushButton* shutdown = f.bar->Button(B::kShutdown);
        // The key press followed by Click plays the part of a button triggered by the space bar.
        ui_events::KeyDown(shutdown, Qt::Key_Space, " ");
        EXPECT_TRUE(f.bar->Click(B::kShutdown));
        if (index == 6) EXPECT_TRUE(f.log.empty()) << "space-bar click on the GRAPH page";
        else EXPECT_EQ(f.log, (std::vector<std::string>{"OnNavShutdown"}));
        f.log.clear();
        // The guard covers one click. With no new key press before it, the second click runs
        // SHUTDOWN on the GRAPH page too.
        EXPECT_TRUE(f.bar->Click(B::kShutdown));
        EXPECT_EQ(f.log, (std::vector<std::string>{"OnNavShutdown"})) << "a mouse click works";
    }
    Fixture graph(6);
    // Makes the host report the key as taken; the host records the key in either case.
    graph.host.takeGraphKeys = true;
    ui_events::KeyDown(graph.bar->Button(B::kAuto), Qt::Key_F1);
    EXPECT_EQ(graph.host.calls.back(), "graph key " + std::to_string(Qt::Key_F1))
        << "the GRAPH page's bar hands keys to the page";
}

TEST(page_NavButtons, PrologueSnapshotsTheZeroPageAndResetsTheCoreUser) {
    Fixture f(1, true, true);
    f.host.zeroPageVisible = true;
    f.host.user = "anna";
    f.host.coreUser = true;
    f.Press(B::kAuto);
    // The order counts: the zero page is captured first, then the core-user flag is cleared under
    // the name from the run header, shown as "anna 0".
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"zero snapshot", "core user anna 0"}));
    EXPECT_FALSE(f.host.coreUser);
    f.host.calls.clear();
    f.Press(B::kLed);
    f.Press(B::kUser);
    EXPECT_TRUE(f.host.calls.empty()) << "LED and USER neither snapshot nor reset";
    // The flag is already down by now, so what GRAPH leaves in the list is the snapshot alone.
    f.Press(B::kGraph);
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"zero snapshot"}));
}

TEST(page_NavButtons, SkipHidesTheStepThenGoesOn) {
    std::vector<std::pair<std::string, PrepStep>> hidden;
    // Stands in for the settings store and notes which step is hidden for whom. It holds hidden by
    // reference, so it has to be removed before that vector goes out of scope.
    SetNavSettingsHooks({[&](const std::string& user, PrepStep step) {
        hidden.emplace_back(user, step);
        return true;
    }});
    {
        // The page index picks the step: 4 gives the auto settings, 9 below the air pressure
        // check. After storing, index 4 goes on with NEXT's action.
        Fixture f(4, true, true);
        f.host.user = "anna";
        f.Press(B::kSkip);
        EXPECT_EQ(f.log, (std::vector<std::string>{"OnNavMode"})) << "then as NEXT";
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(hidden[0], std::make_pair(std::string("anna"), PrepStep::kAutoSettings));
    }
    hidden.clear();
    {
        Fixture f(9, true, true);
        f.host.user = "ben";
        f.Press(B::kSkip);
        // On index 9 SKIP runs the page's own skip action and not NEXT's OnNavNext.
        EXPECT_EQ(f.log, (std::vector<std::string>{"OnBnClickedSkip"}));
        EXPECT_EQ(hidden, (std::vector<std::pair<std::string, PrepStep>>{{"ben", PrepStep::kCheckAirPressure}}));
    }
    hidden.clear();
    {
        Fixture f(11, true, true);  // no user: nothing stored, NEXT still runs
        f.Press(B::kSkip);
        EXPECT_TRUE(hidden.empty());
        EXPECT_EQ(f.log, (std::vector<std::string>{"OnNavGraph"}));
        // 100 ms after the first SKIP is still inside NEXT's 500 ms, so the second click lands but
        // adds no action.
        f.clock.now += 100;
        EXPECT_TRUE(f.bar->Click(B::kSkip));
        EXPECT_EQ(f.log.size(), 1u) << "the NEXT that SKIP runs keeps its debounce";
    }
    {
        Fixture f(1, true, true);
        // On index 1 SKIP runs no page action, not even the one NEXT has there.
        f.Press(B::kSkip);
        EXPECT_TRUE(f.log.empty());
    }
    // Takes the hook away before hidden is destroyed; a later test pressing SKIP would otherwise
    // write into a dead vector.
    SetNavSettingsHooks({});
}

TEST(page_NavButtons, ShowingEnablesOnlyTheCurrentPageAndShutdown) {
    Fixture f(4);
    for (int id : {B::kUser, B::kMode, B::kLed, B::kScan, B::kGraph, B::kStart, B::kRinse, B::kDrop, B::kRa,
                   B::kPreRun, B::kZero, B::kPostRun})
        EXPECT_FALSE(f.bar->Button(id)->isEnabled()) << id;
    EXPECT_TRUE(f.bar->Button(B::kAuto)->isEnabled());
    EXPECT_TRUE(f.bar->Button(B::kShutdown)->isEnabled());
    // RESTART is not a page of its own and stays usable here as well; the USER page below is the
    // exception.
    EXPECT_TRUE(f.bar->Button(B::kRestart)->isEnabled());
    EXPECT_FALSE(f.bar->Button(B::kSkip)->isVisible());
    EXPECT_FALSE(f.bar->Button(B::kSaveSettings)->isVisible()) << "hidden in the template";
    ASSERT_NE(f.bar->CurrentPageLabel(), nullptr);
    EXPECT_EQ(f.bar->CurrentPageLabel()->text(), "AUTO");
    // The label lies 2 pixels inside the button on each side, making it 4 narrower and 4 lower, so
    // the button's edge stays in sight around it.
    EXPECT_EQ(f.bar->CurrentPageLabel()->geometry(), f.bar->Button(B::kAuto)->geometry().adjusted(2, 2, -2, -2));

    Fixture user(0);
    EXPECT_FALSE(user.bar->Button(B::kRestart)->isEnabled()) << "RESTART is disabled on the USER page";
    Fixture post(12);
    EXPECT_FALSE(post.bar->Button(B::kNext)->isEnabled());
    // Index 2 has no button for its own page, so both the current button and its label are null
    // and callers have to allow for that.
    Fixture prep(2);
    EXPECT_EQ(prep.bar->GetCurrentPageButton(), nullptr);
    EXPECT_EQ(prep.bar->CurrentPageLabel(), nullptr);
}

// Every rescale lays the bar out again: NEXT keeps what the showing or the
// page made of it (POST-RUN's leads nowhere; a prep step holds it off while
// it adjusts), on the page as the window system resizes it.
TEST(page_NavButtons, LayingOutAgainKeepsNextAsThePageLeftIt) {
    // Two ways to a disabled NEXT: on index 12 the showing turns it off, on index 9 the page does
    // so afterwards. Neither may be undone by a layout.
    Fixture post(12);
    Fixture drop(9);
    drop.bar->Button(B::kNext)->setEnabled(false);
    for (Fixture* f : {&post, &drop}) {
        for (int i = 0; i < 3; ++i) f->bar->LayOut();
        f->page.resize(1280, 1024);
        // The real path of a rescale, after the direct LayOut calls: the page takes its new size
        // and lays the bar out again.
        f->page.OnSize(FSDialog::kSizeMaximized, 1280, 1024);
        EXPECT_TRUE(f->bar->Button(B::kNext)->isVisible()) << f->bar->Index();
        EXPECT_FALSE(f->bar->Button(B::kNext)->isEnabled()) << f->bar->Index();
        EXPECT_FALSE(f->bar->Click(B::kNext));
    }
    // The counterpart: a layout must not disable NEXT where it was enabled.
    Fixture scan(5);
    scan.page.OnSize(FSDialog::kSizeMaximized, 1280, 1024);
    EXPECT_TRUE(scan.bar->Button(B::kNext)->isEnabled()) << "enabled on the other pages";
}

TEST(page_NavButtons, LayingOutAgainKeepsSizeAndButtonPlaces) {
    Fixture f(3);
    const QRect bar = f.bar->geometry();
    const QRect auto1 = f.bar->Button(B::kAuto)->geometry();
    // Measured on the page as well, so a shift of anything between the button and the page would
    // show.
    const QPoint onScreen = f.bar->Button(B::kAuto)->mapTo(&f.page, QPoint(0, 0));
    for (int i = 0; i < 5; ++i) f.bar->LayOut();
    EXPECT_EQ(f.bar->geometry(), bar);
    EXPECT_EQ(f.bar->Button(B::kAuto)->geometry(), auto1);
    EXPECT_EQ(f.bar->Button(B::kAuto)->mapTo(&f.page, QPoint(0, 0)), onScreen);
}

// The GRAPH page has its own arrangement: one row at y 3 in a bar as wide as the page, with USER,
// START, RINSE and NEXT hidden.
TEST(page_NavButtons, GraphPageRow) {
    Fixture f(6);
    for (int id : {B::kUser, B::kStart, B::kRinse, B::kNext})
        EXPECT_FALSE(f.bar->Button(id)->isVisible()) << id;
    for (int id : {B::kAuto, B::kLed, B::kGraph, B::kMode, B::kScan, B::kDrop, B::kRa, B::kZero, B::kPreRun,
                   B::kPostRun, B::kShutdown}) {
        EXPECT_EQ(f.bar->Button(id)->y(), 3) << id;
        EXPECT_TRUE(f.bar->Button(id)->isVisible()) << id;
    }
    // RESTART ends just left of the row, clear of the page's top-left caption.
    EXPECT_EQ(f.bar->Button(B::kRestart)->geometry().right() + 5, f.bar->Button(B::kDrop)->x());
    EXPECT_GT(f.bar->Button(B::kRestart)->x(), f.bar->Button(B::kUser)->x());
    EXPECT_EQ(f.bar->x(), 0);
    EXPECT_EQ(f.bar->width(), f.page.width());
    const QRect row = f.bar->geometry();
    // A layout repeated on the same page must keep the hidden buttons hidden, not just the places
    // of the others.
    f.bar->LayOut();
    EXPECT_FALSE(f.bar->Button(B::kUser)->isVisible()) << "USER does not come back over RESTART";
    // Hidden for a run and shown again: the row stays where it was.
    f.bar->HideBar();
    f.bar->ShowBar();
    EXPECT_EQ(f.bar->geometry(), row);
}

TEST(page_NavButtons, CoreUserFramesArePainted) {
    Fixture f(1);
    // Turning the highlight on also raises the host's core-user flag, which the next line checks.
    f.bar->SetHighlight(true);
    EXPECT_TRUE(f.host.coreUser);
    // grab() draws the bar into an image, so the pixels do not depend on what the screen shows.
    QImage image = f.bar->grab().toImage();
    const QRect mode = f.bar->Button(B::kMode)->geometry();
    const QRect user = f.bar->Button(B::kUser)->geometry();
    // Just outside the buttons: blue around the current page, red around USER.
    EXPECT_EQ(image.pixel(mode.center().x(), mode.top() - 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(user.center().x(), user.top() - 2), qRgb(255, 0, 0));
    f.bar->SetHighlight(false);
    image = f.bar->grab().toImage();
    // The background colour is not fixed by the test, so it just asks that the red is gone.
    EXPECT_NE(image.pixel(user.center().x(), user.top() - 2), qRgb(255, 0, 0));
}

}  // namespace
