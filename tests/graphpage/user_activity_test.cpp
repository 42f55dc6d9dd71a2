#include <gtest/gtest.h>

#include <QWidget>

#include "graphpage/run/live_intake.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/session_services.h"
#include "tests/support/current_folder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

// The detector's warm-up worker keeps streaming while the user works on any
// page: a left click or a key anywhere in the program counts, once.
TEST(UserActivity, ClicksAndKeysOnAnyWindowCountOnce) {
    EnsureQtApp();
    ScopedCurrentFolder in(TestScratchDir("user_activity"));
    CTarvolinDlg page(false);
    QWidget otherPage;  // stands for any other page of the program
    otherPage.resize(100, 100);
    // What the warm-up asks: the intake's relay, not the page.
    instrument::SessionServices& hosts = page.Intake().Services();
    EXPECT_FALSE(hosts.TakeUserActivity());

    ui_events::Mouse(&otherPage, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_FALSE(hosts.TakeUserActivity()) << "only the left button counts";

    ui_events::Press(&otherPage, {5, 5});
    EXPECT_TRUE(hosts.TakeUserActivity());
    EXPECT_FALSE(hosts.TakeUserActivity()) << "taking the flag clears it";

    ui_events::KeyDown(&otherPage, Qt::Key_A, "a");
    EXPECT_TRUE(hosts.TakeUserActivity());
}
