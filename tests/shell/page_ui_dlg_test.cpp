// The LED Setup page base: rows, the click that activates a row, frames,
// the tick thread, and the exit question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "platform/modal.h"
#include "shell/confirm_exit.h"
#include "shell/ui_dlg.h"
#include "tests/shell/page_test_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

// Two rows of two edits each, at x 100 and 250: row 0 covers y 50 to 79, row 1 covers 150 to 179.
// The click points and pixel checks in the tests rely on these numbers.
struct RowPage : CUIDlg {
    QLineEdit* row0[2];
    QLineEdit* row1[2];
    explicit RowPage(QWidget* parent) : CUIDlg(400, 2, parent) {
        resize(600, 400);
        for (int i = 0; i < 2; ++i) {
            row0[i] = new QLineEdit(this);
            row0[i]->setGeometry(100 + 150 * i, 50, 120, 30);
            AddRowControl(0, row0[i]);
            row1[i] = new QLineEdit(this);
            row1[i]->setGeometry(100 + 150 * i, 150, 120, 30);
            AddRowControl(1, row1[i]);
        }
    }
};

TEST(page_UIDlg, RowsHoldNinetyNineControls) {
    EnsureQtApp();
    CUIDlg page(400, 2, nullptr);
    QWidget control;
    // The same widget is added again and again: the limit counts entries, and duplicates are
    // accepted.
    for (int i = 0; i < ControlRow::kMaxControls; ++i) ASSERT_TRUE(page.AddRowControl(1, &control));
    EXPECT_FALSE(page.AddRowControl(1, &control)) << "the 100th is refused";
    // The page has rows 0 and 1, so 2 and -1 are out of range and refused rather than causing an
    // access outside the rows.
    EXPECT_FALSE(page.AddRowControl(2, &control));
    EXPECT_FALSE(page.AddRowControl(-1, &control));
    // Asking for more rows than the maximum gives the maximum, not an error.
    CUIDlg tooMany(400, 9, nullptr);
    EXPECT_EQ(tooMany.RowCount(), CUIDlg::kMaxRows);
}

TEST(page_UIDlg, ActivatingARowDisablesTheOthers) {
    EnsureQtApp();
    RowPage page(nullptr);
    EXPECT_TRUE(page.ActivateRow(1));
    EXPECT_FALSE(page.row0[0]->isEnabled());
    EXPECT_TRUE(page.row1[1]->isEnabled());
    // Row 1 is active at this point. The refused activation of the locked row must leave row 0
    // disabled.
    page.LockRow(0);
    EXPECT_FALSE(page.ActivateRow(0)) << "a locked row cannot be activated";
    EXPECT_FALSE(page.row0[0]->isEnabled());
    page.UnlockRow(0);
    EXPECT_TRUE(page.ActivateRow(0));
    EXPECT_TRUE(page.row0[1]->isEnabled());
    EXPECT_FALSE(page.row1[0]->isEnabled());
    EXPECT_FALSE(page.ActivateRow(2));
}

TEST(page_UIDlg, ClickOnThePageActivatesTheRowBesideIt) {
    EnsureQtApp();
    PageTestHost host;
    RowPage page(&host);
    page.show();
    // Back to 600 x 400 after the showing, since the click points are given for that size.
    page.showNormal();
    page.resize(600, 400);
    // Starts with the other row active, so the first press has a visible effect.
    page.ActivateRow(1);
    ui_events::Press(&page, {20, 60});  // beside the first row
    EXPECT_TRUE(page.row0[0]->isEnabled());
    EXPECT_FALSE(page.row1[0]->isEnabled());
    // y 120 is past row 0's lower edge at 80 but above row 1's at 180, so the gap between the rows
    // belongs to the row below it.
    ui_events::Press(&page, {20, 120});  // below row 0, above row 1's bottom
    EXPECT_TRUE(page.row1[0]->isEnabled());
    // y 300 lies below row 1's edge at 180: no row matches and the active one stays.
    ui_events::Press(&page, {20, 300});  // below every row
    EXPECT_TRUE(page.row1[0]->isEnabled());
    EXPECT_FALSE(page.row0[0]->isEnabled());
}

TEST(page_UIDlg, FramesSteadyMagentaAndBlinkingRed) {
    EnsureQtApp();
    PageTestHost host;
    RowPage page(&host);
    page.show();
    page.showNormal();
    page.resize(600, 400);
    page.AddSteadyFrame(page.row0[0]);
    QImage image = page.grab().toImage();
    // The frame's left line runs 5 pixels left of the control.
    EXPECT_EQ(image.pixel(95, 65), qRgb(255, 0, 255));
    page.AddBlinkingFrame(page.row1[0]);
    EXPECT_TRUE(page.IsBlinkThreadRunning());
    // Runs the event loop until the phase flips, for at most 2500 ms, instead of sleeping for a
    // fixed time and hoping to hit the right phase.
    EXPECT_TRUE(platform::PumpEvents(2500, [&] { return page.BlinkPhase(); })) << "a tick within a second";
    image = page.grab().toImage();
    EXPECT_EQ(image.pixel(95, 165), qRgb(255, 0, 0));
    EXPECT_TRUE(platform::PumpEvents(2500, [&] { return !page.BlinkPhase(); }));
    image = page.grab().toImage();
    EXPECT_NE(image.pixel(95, 165), qRgb(255, 0, 0)) << "wiped in the other phase";
    const auto start = std::chrono::steady_clock::now();
    page.StopBlinkingAndClearFrames();
    // Stopping waits for the thread to end, and that wait has to stay within 1100 ms because it
    // holds up the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
    EXPECT_FALSE(page.IsBlinkThreadRunning());
}

TEST(page_UIDlg, BlinkRectangleAroundTheControl) {
    EnsureQtApp();
    RowPage page(nullptr);
    EXPECT_FALSE(page.BlinkRect().has_value()) << "no rectangle: the whole page";
    page.SetBlinkControl(page.row0[1]);
    ASSERT_TRUE(page.BlinkRect().has_value());
    // The rectangle reaches 30 pixels beyond the control on each side: 250, 50 with size 120 x 30
    // becomes 220, 20 with size 180 x 90.
    EXPECT_EQ(*page.BlinkRect(), QRect(250 - 30, 50 - 30, 120 + 60, 30 + 60));
    page.SetBlinkControl(nullptr);
    EXPECT_FALSE(page.BlinkRect().has_value());
}

TEST(page_UIDlg, DestroyingThePageStopsTheTickThread) {
    EnsureQtApp();
    auto page = std::make_unique<RowPage>(nullptr);
    page->AddBlinkingFrame(page->row0[0]);
    // A second frame while the thread is already running; destroying the page has to end the
    // ticking with both frames still in place.
    page->AddBlinkingFrame(page->row0[1]);
    EXPECT_TRUE(page->IsBlinkThreadRunning());
    page.reset();  // joins the thread; ASan would see a late tick
    // Delivers queued events after the page is gone, so one still meant for it would show up here.
    QApplication::processEvents();
}

// Answers the exit question by pressing the button with this text, or by
// closing the box.
void AnswerNextBox(const QString& button) {
    // Must be set up before ConfirmExit is called: that call blocks in the box's own event loop,
    // and the timer fires inside it. If no box is open after 150 ms, nothing is pressed.
    QTimer::singleShot(150, [button] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        if (button.isEmpty()) {
            box->close();
            return;
        }
        for (auto* b : box->findChildren<QPushButton*>())
            if (b->text().compare(button, Qt::CaseInsensitive) == 0) b->click();
    });
}

TEST(page_UIDlg, ConfirmExitIsTrueOnlyForYes) {
    EnsureQtApp();
    // Each answer serves one box, so it is armed anew before each call.
    AnswerNextBox("Yes");
    EXPECT_TRUE(ConfirmExit());
    AnswerNextBox("No");
    EXPECT_FALSE(ConfirmExit());
    AnswerNextBox("");
    EXPECT_FALSE(ConfirmExit()) << "the close box answers no";
}

}  // namespace
