// The run controls by name on a page's real widgets: the states START keeps
// and puts back, the captions, the START button's two rows and where PAUSE
// goes after a run and before the next.
#include "tests/graphpage/scan_test_page.h"

#include <gtest/gtest.h>

#include "graphpage/run/run_buttons.h"

namespace {

TEST(PageRunButtons, StatesArePutBackAsTheyWereSaved) {
    ScanTestPage page;
    PageRunButtons buttons(page, &page.window);
    QWidget* refresh = page.PageControl(kIdRefreshButton);
    QWidget* another = page.PageControl(kIdAnotherRunButton);
    QWidget* pause = page.PageControl(kIdPauseButton);
    buttons.Show(RunControl::kAnotherRun, false);
    buttons.Enable(RunControl::kRefresh, false);
    buttons.SaveStates();

    // What a START does to them meanwhile.
    for (RunControl c : {RunControl::kRefresh, RunControl::kAnotherRun, RunControl::kPause}) {
        buttons.Show(c, c == RunControl::kAnotherRun);
        buttons.Enable(c, c == RunControl::kRefresh);
    }
    // Controls this page does not have are passed over.
    buttons.Show(RunControl::kZero, false);
    buttons.Show(RunControl::kXRange, true);
    EXPECT_TRUE(another->isVisibleTo(&page.window));
    EXPECT_FALSE(pause->isEnabled());

    buttons.RestoreStates();
    struct Case {
        QWidget* w;
        bool shown, enabled;
    };
    for (const Case& c : {Case{refresh, true, false}, Case{another, false, true}, Case{pause, true, true}}) {
        SCOPED_TRACE(c.w->property("text").toString().toStdString());
        EXPECT_EQ(c.w->isVisibleTo(&page.window), c.shown);
        EXPECT_EQ(c.w->isEnabled(), c.enabled);
    }
}

TEST(PageRunButtons, CaptionsRowsAndPlaces) {
    ScanTestPage page;
    PageRunButtons buttons(page, &page.window);
    QWidget* start = page.PageControl(kIdStartButton);
    QWidget* upper = page.PageControl(kIdUpperLimitButton);
    QWidget* pause = page.PageControl(kIdPauseButton);
    QWidget* refresh = page.PageControl(kIdRefreshButton);
    QWidget* another = page.PageControl(kIdAnotherRunButton);

    buttons.SetText(RunControl::kStart, "STOP SCAN, GO TO UPPER LIMIT");
    buttons.SetText(RunControl::kPositionText, "Position 1.00 mm  Speed 0.00 mm/sec");
    EXPECT_EQ(page.Text(kIdStartButton), "STOP SCAN, GO TO UPPER LIMIT");
    EXPECT_EQ(page.Text(kIdPositionText), "Position 1.00 mm  Speed 0.00 mm/sec");

    buttons.SetStartButtonTall(true);
    EXPECT_EQ(start->height(), 2 * upper->height());
    buttons.SetStartButtonTall(false);
    EXPECT_EQ(start->height(), upper->height());

    // PAUSE keeps its own row above REFRESH, ended run or next: the rows
    // below ANOTHER RUN? are other buttons' (FRAC ADV among them).
    const QPoint home(refresh->x() + refresh->width() - pause->width(), refresh->y() - (upper->y() - refresh->y()));
    buttons.PlacePauseForEndedRun();
    EXPECT_EQ(pause->pos(), home);
    EXPECT_FALSE(pause->geometry().intersects(another->geometry()));
    buttons.PlacePauseForNextRun();
    EXPECT_EQ(pause->pos(), home);
}

}  // namespace
