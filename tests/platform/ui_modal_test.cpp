#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/clock.h"
#include "platform/modal.h"
#include "tests/support/qt_app.h"

using namespace platform;

TEST(UiModal, ResultValuesMatchTheStoredOnes) {
    EXPECT_EQ(kIdOk, 1);
    EXPECT_EQ(kIdCancel, 2);
    EXPECT_EQ(kIdYes, 6);
    EXPECT_EQ(kIdNo, 7);
}

TEST(UiModal, RunModalReturnsTheValueTheDialogEndsWith) {
    EnsureQtApp();
    QDialog dialog;
    bool otherTimerRan = false;
    QTimer::singleShot(20, [&] { otherTimerRan = true; });  // the rest of the GUI keeps running
    QTimer::singleShot(60, &dialog, [&] { dialog.done(kIdYes); });
    EXPECT_EQ(RunModal(dialog), kIdYes);
    EXPECT_TRUE(otherTimerRan);

    QTimer::singleShot(20, &dialog, [&] { dialog.reject(); });
    EXPECT_EQ(RunModal(dialog), 0);  // QDialog's own reject value; boxes map closing themselves
}

TEST(UiModal, PumpEventsIsBounded) {
    EnsureQtApp();
    uint32_t start = TimeMs();
    EXPECT_FALSE(PumpEvents(80, [] { return false; }));
    uint32_t elapsed = TimeMs() - start;
    EXPECT_GE(elapsed, 75u);
    EXPECT_LT(elapsed, 2000u);

    bool flag = false;
    QTimer::singleShot(10, [&] { flag = true; });
    start = TimeMs();
    EXPECT_TRUE(PumpEvents(5000, [&] { return flag; }));
    EXPECT_LT(TimeMs() - start, 2000u);

    start = TimeMs();
    EXPECT_FALSE(PumpEvents(30));
    EXPECT_GE(TimeMs() - start, 25u);
}

TEST(UiModal, TopLiveWindowNeverReturnsAGoneWidget) {
    EnsureQtApp();
    auto* gone = new QWidget;
    QWidget* dangling = gone;
    delete gone;
    QWidget* top = TopLiveWindow(dangling);
    EXPECT_NE(top, dangling);

    QWidget parent;
    QWidget child(&parent);
    EXPECT_EQ(TopLiveWindow(&child), &parent);

    // A modal dialog up: boxes go on top of it.
    QDialog modal;
    QWidget* seen = nullptr;
    QTimer::singleShot(30, &modal, [&] {
        seen = TopLiveWindow(&child);
        modal.done(1);
    });
    RunModal(modal);
    EXPECT_EQ(seen, &modal);
}

namespace {
// A window whose show runs a nested loop and ends the modal run inside it,
// as the main window's first show does when it is closed while connecting.
class EndsWhileShown : public QWidget {
public:
    explicit EndsWhileShown(ModalLoop& loop) : m_loop(loop) {}

protected:
    void showEvent(QShowEvent*) override {
        PumpEvents(20);
        m_loop.End(kIdOk);
    }

private:
    ModalLoop& m_loop;
};
}  // namespace

TEST(UiModal, EndDuringTheWindowsShowEndsTheRun) {
    EnsureQtApp();
    ModalLoop loop;
    EndsWhileShown window(loop);
    // A lost end would leave Run waiting: the timer ends it with Cancel.
    QTimer::singleShot(5000, [&] { loop.End(kIdCancel); });
    EXPECT_EQ(loop.Run(window), kIdOk);
    EXPECT_FALSE(loop.Running());
}
