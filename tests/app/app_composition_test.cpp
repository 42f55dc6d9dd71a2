/*
 * Runs the application object from start to exit with no serial ports, and checks when a page's
 * restart request becomes visible. In the first test InitInstance runs the whole session: the
 * modal driver answers each dialog and records it in a list, while a timer on the page watches
 * that list and closes the window once the entry is over. The port and restart settings are
 * global, so they are set before use and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QInputDevice>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/restart.h"
#include "platform/serial_ports_file.h"
#include "shell/app_main_window.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/tarvolin_app.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {
}  // namespace

TEST(AppComposition, StartUpRunsThePortStepThenTheGraphPageUntilExit) {
    EnsureQtApp();
    std::string dir = TestScratchDir("startup");
    ScopedCurrentFolder in(dir);
    ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir, "prefs.cfg"), true));
    SetSerialConfigFolder(dir);  // no declared ports, no sysfs devices
    SetSysfsRootForTest(JoinPath(dir, "no-sysfs"));
    RegisterProgramParts();

    std::vector<std::string> seen;
    ModalDriver driver([&](QWidget* w) {
        seen.push_back(w->metaObject()->className());
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            // The text tells one message box from another, both for entryDone and for the expected
            // list.
            seen.back() += ": " + box->m_text;
            box->FirstButton()->click();  // OK, or YES to the exit question
            return;
        }
        if (dynamic_cast<instrument::CSerportTroubleShootingDlg*>(w)) seen.back() = "troubleshooting sheet";
        w->close();
    });
    bool mainWindowSeen = false;
    // Reads the list the driver fills. The no-ports box is the last one before the exit question,
    // so seeing it means the entry has had its say.
    const auto entryDone = [&seen] {
        return std::find(seen.begin(), seen.end(), "CBigMsgBoxDlg: No serial COM ports available!") != seen.end();
    };
    CTarvolinApp app({"tarvolin"}, [&]() -> std::unique_ptr<AppMainWindow> {
        auto page = std::make_unique<CTarvolinDlg>(false, nullptr);
        // Once the GRAPH page is up and its entry has ended, ask to leave (a
        // loaded machine takes its time; bounded all the same).
        auto* leave = new QTimer(page->Window());
        // The lambda is not mutable, so the clock sits behind a shared pointer to be started on
        // the first tick and kept for later ones.
        QObject::connect(leave, &QTimer::timeout, [leave, window = page->Window(), &mainWindowSeen, entryDone,
                                                   clock = std::make_shared<QElapsedTimer>()] {
            if (!clock->isValid()) clock->start();
            const bool ready = window->isVisible() && !QApplication::activeModalWidget() && entryDone();
            // After 30 s it leaves even if not ready, so a stuck entry fails the checks below
            // instead of waiting on.
            if (!ready && clock->elapsed() < 30000) return;
            // Stopped before close(), because the exit question runs its own event loop, where a
            // 20 ms timer would fire again.
            leave->stop();
            // Read before closing, which hides the window.
            mainWindowSeen = window->isVisible();
            window->close();
        });
        leave->start(20);
        return page;
    });
    app.SetScreenSizeSource([] { return std::optional<QSize>(QSize(1600, 1000)); });
    app.SetInstanceLockFolder(dir);
    // Returns false even after a normal session, which has ended by this point.
    EXPECT_FALSE(app.InitInstance());
    SetComPortStep(nullptr);
    SetSysfsRootForTest({});

    ASSERT_FALSE(seen.empty());
    std::string all;
    for (const auto& s : seen) all += s + " | ";
    // The port dialog finds no port and ends by itself; the GRAPH page's
    // entry offers the troubleshooting sheet (closed: go on without), then
    // says so, and leaving asks first.
    std::vector<std::string> expected = {"troubleshooting sheet", "CBigMsgBoxDlg: No serial COM ports available!",
                                         "CBigMsgBoxDlg: Are you sure you wish to exit?"};
    EXPECT_EQ(seen, expected) << all;
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(GetAppMainWindow(), nullptr);
}

TEST(AppComposition, RestartIsAskedForOnlyAfterThePageIsGone) {
    EnsureQtApp();
    std::string dir = TestScratchDir("restart");
    ScopedCurrentFolder in(dir);
    // Drops a request left by an earlier test in the same process.
    ClearRestartRequest();
    {
        CTarvolinDlg page;
        // Only marks the page; the request itself appears when the page is destroyed at the end of
        // this block.
        page.SetRestartOnExit(true);
        EXPECT_FALSE(RestartRequested());
    }
    EXPECT_TRUE(RestartRequested());
    ClearRestartRequest();
}
