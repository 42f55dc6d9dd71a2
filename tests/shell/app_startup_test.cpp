/*
 * Runs the application's start-up with a fake main window and checks what happens and in which
 * order. The fake window, the port step and the modal driver append to one log, which is then
 * compared with the expected sequence. Screen size, lock folder and port step are injected before
 * InitInstance, and each test uses a scratch folder. The port step is a process-wide hook, so a
 * test that sets it also clears it. The later tests cover the command line and the screen warning
 * with its effect on prefs.cfg.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/single_instance.h"
#include "platform/text_file.h"
#include "shell/app_main_window.h"
#include "shell/screen_res_warning_dlg.h"
#include "shell/sr_command_line_info.h"
#include "shell/tarvolin_app.h"
#include "tests/support/modal_driver.h"
#include "tests/support/current_folder.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"

using namespace platform;

namespace {

// Keeps the process's current folder for the test and restores it after.
struct FakeMainWindow : AppMainWindow {
    // Takes the folder that is current at construction as its start folder, so the test must enter
    // its scratch folder before start-up builds the window. The log is kept by reference and must
    // outlive the window, whose destructor still writes to it.
    explicit FakeMainWindow(std::vector<std::string>& log) : log(log), dir(CurrentFolder()) {
        log.push_back("main window built");
    }
    ~FakeMainWindow() override { log.push_back("main window destroyed"); }
    const std::string& StartDir() const override { return dir; }
    QWidget* Window() override { return nullptr; }
    void SetTestMode(bool on) override { testMode = on; log.push_back(on ? "test mode on" : "test mode off"); }
    void SetComPorts(int c, int d) override {
        ports[0] = c;
        ports[1] = d;
        log.push_back("ports " + std::to_string(c) + " " + std::to_string(d));
    }
    int RunModal() override {
        log.push_back("run");
        // Sampled during the run, because the registration has been cleared again by the time
        // start-up returns.
        registered = GetAppMainWindow() == this;
        return kIdOk;
    }
    std::vector<std::string>& log;
    std::string dir;
    bool testMode = false;
    int ports[2] = {-5, -5};
    bool registered = false;
};

// What one start-up left behind. The log holds the events of the window and of the modal driver in
// the order they happened.
struct StartupRun {
    std::vector<std::string> log;
    bool testMode = false;
};

// Runs start-up in a folder with a screen size and command line; every modal
// window that comes up is logged by class and closed with its close box.
StartupRun RunStartup(const std::string& dir, QSize screen, std::vector<std::string> args = {"tarvolin"},
                      const std::string& lockFolder = {}) {
    EnsureQtApp();
    // Must come before InitInstance: the fake window reads the current folder when it is built,
    // and the port step compares that start folder with dir.
    ScopedCurrentFolder in(dir);
    StartupRun run;
    ModalDriver driver([&](QWidget* w) {
        if (qobject_cast<CScreenResWarningDlg*>(w)) run.log.push_back("screen warning");
        else if (auto* box = qobject_cast<QMessageBox*>(w)) run.log.push_back("box: " + box->text().toStdString());
        else run.log.push_back(std::string("modal ") + w->metaObject()->className());
        // Start-up blocks in each modal window until it ends, so without this close InitInstance
        // would not return.
        w->close();
    });
    CTarvolinApp app(std::move(args), [&]() -> std::unique_ptr<AppMainWindow> {
        return std::make_unique<FakeMainWindow>(run.log);
    });
    app.SetScreenSizeSource([screen] { return std::optional<QSize>(screen); });
    // By default the lock lives in the test's own folder, so a program running elsewhere on the
    // machine cannot change the result.
    app.SetInstanceLockFolder(lockFolder.empty() ? dir : lockFolder);
    // False is the normal result even after a full run: the main window has already run modally
    // and been destroyed inside the call, so there is no event loop left to enter.
    EXPECT_FALSE(app.InitInstance());
    run.testMode = app.TestMode();
    return run;
}

}  // namespace

TEST(AppStartup, StepsRunInOrderAndWarnOnlyForSmallScreens) {
    // A screen warns when either side is too small: 1150 x 768 passes, 1149 x 1000 fails on width
    // alone and 1600 x 767 on height alone.
    struct Case {
        int width, height;
        bool warns;
    } cases[] = {{1150, 768, false}, {1920, 1080, false}, {1149, 1000, true}, {1600, 767, true}, {800, 600, true}};
    for (const Case& c : cases) {
        std::string dir = TestScratchDir("order");
        SetComPortStep([&](const std::string& startDir, AppMainWindow& window) {
            EXPECT_EQ(startDir, dir);
            return ComPortChoice{4, 7};
        });
        StartupRun run = RunStartup(dir, QSize(c.width, c.height));
        // The step holds a reference to dir, which dies at the end of this pass, so it must be
        // removed before then.
        SetComPortStep(nullptr);
        std::vector<std::string> expected;
        // The warning comes first, before the main window is even built.
        if (c.warns) expected.push_back("screen warning");
        for (const char* step : {"main window built", "test mode off", "ports 4 7", "run", "main window destroyed"})
            expected.push_back(step);
        EXPECT_EQ(run.log, expected) << c.width << " x " << c.height;
    }
}

TEST(AppStartup, PortStepRunsBeforeTheInstanceTestAndItsPortsReachTheWindow) {
    std::string dir = TestScratchDir("instance");
    SingleInstance other;
    // Holds the lock in the folder the application will use, so start-up finds itself to be the
    // second instance.
    ASSERT_EQ(other.Acquire(CTarvolinApp::kInstanceLockName, dir), SingleInstance::Result::kFirst);
    std::vector<std::string>* logRef = nullptr;
    // The pair 3 and -1 must reach SetComPorts unchanged, which the log shows as "ports 3 -1".
    SetComPortStep([&](const std::string&, AppMainWindow&) {
        if (logRef) logRef->push_back("port search");
        return ComPortChoice{3, -1};
    });
    // The log lives in the run; the step appends through a pointer set by the factory.
    EnsureQtApp();
    ScopedCurrentFolder in(dir);
    std::vector<std::string> log;
    // Set before InitInstance, so the port step writes to the same log as the window and the
    // driver and their order can be compared.
    logRef = &log;
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) log.push_back("box: " + box->text().toStdString());
        w->close();
    });
    bool registered = false;
    CTarvolinApp app({"tarvolin", "/T"}, [&]() -> std::unique_ptr<AppMainWindow> {
        // The window is destroyed inside InitInstance, so it reports through a pointer to a local
        // of the test instead of through its own field.
        struct Window : FakeMainWindow {
            using FakeMainWindow::FakeMainWindow;
            bool* seen = nullptr;
            int RunModal() override {
                *seen = GetAppMainWindow() == this;
                return FakeMainWindow::RunModal();
            }
        };
        auto window = std::make_unique<Window>(log);
        window->seen = &registered;
        return window;
    });
    app.SetScreenSizeSource([] { return std::optional<QSize>(QSize(1600, 1000)); });
    app.SetInstanceLockFolder(dir);
    app.InitInstance();
    SetComPortStep(nullptr);
    // A second instance is only warned. After the box is closed, start-up carries on and runs the
    // main window.
    std::vector<std::string> expected = {"main window built",
                                         "port search",
                                         "box: Warning, another instance of Sulvenar is already running.",
                                         "test mode on",
                                         "ports 3 -1",
                                         "run",
                                         "main window destroyed"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(registered);
    EXPECT_EQ(GetAppMainWindow(), nullptr);
    EXPECT_EQ(app.InstanceResult(), SingleInstance::Result::kAlreadyHeld);
}

TEST(AppStartup, WithoutAPortStepNoPortsAreChosenAndTheFirstInstanceIsNotWarned) {
    std::string dir = TestScratchDir("noports");
    SetComPortStep(nullptr);
    // The lock in this fresh folder is free, so no box appears in the log. The window is still
    // told its ports, as 0 0.
    StartupRun run = RunStartup(dir, QSize(1600, 1000));
    std::vector<std::string> expected = {"main window built", "test mode off", "ports 0 0", "run",
                                         "main window destroyed"};
    EXPECT_EQ(run.log, expected);
}

TEST(AppStartup, DontShowScreenWarningKeyDecides) {
    // Only a value above zero silences the warning: 1 and 7 do, while 0 and -1 do not. The key
    // counts only in the [prefs] section, so the same line under [scan] has no effect, and a
    // missing file or key means the warning is shown.
    struct Case {
        const char* prefs;  // nullptr: no prefs.cfg
        bool warns;
    } cases[] = {
        {nullptr, true},
        {"[prefs]\r\ncomport 3\r\n", true},
        {"[prefs]\r\ndontshowscreenreswarning 0\r\n", true},
        {"[prefs]\r\ndontshowscreenreswarning -1\r\n", true},
        {"[prefs]\r\ndontshowscreenreswarning 1\r\n", false},
        {"[prefs]\r\ndontshowscreenreswarning 7\r\n", false},
        {"[scan]\r\ndontshowscreenreswarning 1\r\n", true},
    };
    for (const Case& c : cases) {
        std::string dir = TestScratchDir("dontshow");
        if (c.prefs) ASSERT_TRUE(AtomicReplace(JoinPath(dir, "prefs.cfg"), c.prefs));
        // 1024 x 700 is too small both ways, so whether the warning appears depends on the prefs
        // alone.
        StartupRun run = RunStartup(dir, QSize(1024, 700));
        // The warning can only be the first entry, and the empty test guards front().
        bool warned = !run.log.empty() && run.log.front() == "screen warning";
        EXPECT_EQ(warned, c.warns) << (c.prefs ? c.prefs : "(no file)");
    }
}

TEST(AppStartup, CommandLineOnlyTakesTheTestFlag) {
    // The flag is exactly one slash or dash followed by a single t or T, at any position after the
    // program name. "t", "/tt" and "--t" do not count, and other arguments neither set nor clear
    // it.
    struct Case {
        std::vector<std::string> args;
        bool test;
    } cases[] = {
        {{"p"}, false},
        {{"p", "/t"}, true},
        {{"p", "-t"}, true},
        {{"p", "/T"}, true},
        {{"p", "-T"}, true},
        {{"p", "t"}, false},
        {{"p", "T"}, false},
        {{"p", "/tt"}, false},
        {{"p", "--t"}, false},
        {{"p", "/x"}, false},
        {{"p", "file.csv", "-t"}, true},
        {{"p", "/t", "other"}, true},
        {{"p", "/"}, false},
        {{"p", ""}, false},
    };
    for (const Case& c : cases) {
        CSRCommandLineInfo info;
        ParseCommandLine(c.args, info);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(info.m_testFlag, c.test) << joined;
    }
    std::string dir = TestScratchDir("cmdline");
    // Follows the flag through the whole start-up, to both the application and the main window.
    StartupRun run = RunStartup(dir, QSize(1600, 1000), {"tarvolin", "-t"});
    EXPECT_TRUE(run.testMode);
    EXPECT_NE(std::find(run.log.begin(), run.log.end(), "test mode on"), run.log.end());
}

TEST(AppScreenWarning, OkWritesTheChoiceAndTheCloseBoxWritesNothing) {
    EnsureQtApp();
    // OK puts the key directly below the section header, ahead of comport, and writes an explicit
    // 0 when the box is clear. Existing lines keep their text and line endings.
    struct Case {
        const char* how;  // "ok-checked", "ok-clear", "close"
        const char* expected;
    } cases[] = {
        {"ok-checked", "[prefs]\r\ndontshowscreenreswarning 1\r\ncomport 3\r\n"},
        {"ok-clear", "[prefs]\r\ndontshowscreenreswarning 0\r\ncomport 3\r\n"},
        {"close", "[prefs]\r\ncomport 3\r\n"},
    };
    for (const Case& c : cases) {
        std::string dir = TestScratchDir("warning_ok");
        std::string prefs = JoinPath(dir, "prefs.cfg");
        ASSERT_TRUE(AtomicReplace(prefs, "[prefs]\r\ncomport 3\r\n"));
        CScreenResWarningDlg dlg(dir, 1024, 700);
        std::string how = c.how;
        std::string shownText;
        ModalDriver driver([&](QWidget*) {
            shownText = dlg.ResolutionText()->text().toStdString();
            if (how == "close") {
                dlg.close();
                return;
            }
            dlg.DontShowCheck()->setChecked(how == "ok-checked");
            dlg.OkButton()->click();
        });
        int result = RunModal(dlg);
        // The close box ends the dialog with 0, QDialog's reject value, so the caller can tell it
        // from OK.
        EXPECT_EQ(result, how == "close" ? 0 : kIdOk) << how;
        EXPECT_EQ(shownText, "Current display resolution is: 1024 x 700");
        std::string back;
        ASSERT_TRUE(ReadFileBytes(prefs, back));
        EXPECT_EQ(back, c.expected) << how;
    }
}

TEST(AppScreenWarning, OkNeverCreatesPrefsNorLeavesAHalfWrittenFile) {
    EnsureQtApp();
    std::string dir = TestScratchDir("warning_atomic");
    std::string prefs = JoinPath(dir, "prefs.cfg");
    {
        // No prefs.cfg: nothing is created.
        CScreenResWarningDlg dlg(dir, 800, 600);
        // Called directly, without a modal run, since only its effect on the file matters here.
        dlg.OnOK();
        EXPECT_FALSE(FileExists(prefs));
    }
    const std::string original = "[prefs]\r\ncomport 3\r\nbaudrate 9600\r\n";
    // Has to precede the failure setting below, because this set-up goes through AtomicReplace as
    // well.
    ASSERT_TRUE(AtomicReplace(prefs, original));
    SetAtomicReplaceFailureForTest(5);  // the disk fills up while writing
    {
        CScreenResWarningDlg dlg(dir, 800, 600);
        dlg.DontShowCheck()->setChecked(true);
        dlg.OnOK();
    }
    // The forced failure is shared by the whole process, so it is switched off before later tests
    // write files.
    SetAtomicReplaceFailureForTest(-1);
    std::string back;
    ASSERT_TRUE(ReadFileBytes(prefs, back));
    EXPECT_EQ(back, original);
    std::vector<FolderEntry> entries = ListFolder(dir);
    ASSERT_EQ(entries.size(), 1u);  // no temporary left behind
}
