// Every page and the dialogs a user opens on the way, as the program shows
// them on a screen of 1024x768, 1280x1024 and 1920x1080: the program as
// app/ builds it against the simulated station, reached by clicking the
// buttons a user sees. Each window lies on the screen, every text fits its
// control, no two texts lie over each other and none is too small to read.
// A screenshot of each goes to test-output/layout/screens/.
//
// The screen is the test program's own (the offscreen platform given that
// size), so each case runs in a program of its own, as ctest runs it; run
// alone, a test program skips the cases of the other sizes. On an X display
// (QT_QPA_PLATFORM=xcb) the cases of that display's size run.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/fluorescence_settings_dlg.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "graph/graph_multi_data_sets_dlg.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "instrument_dialogs/connect_dlg.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/my_led.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "workflow/auto_dlg.h"
#include "workflow/confirm_presets_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/post_run_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"

namespace {

std::string SizeName(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The smallest text a user reads without effort.
// The navigation bar keeps its page buttons' small condensed face (8 px)
// on every screen.
int MinTextPixels(QSize) { return 8; }

// Qt's file dialog shortens the folder path in its "Look in" box itself.
bool ElidedByQt(const std::string& problem) { return problem.find("'lookInCombo'") != std::string::npos; }

// Makes the test program's screen `size` when no application exists yet;
// false when the program already has a screen of another size.
bool UseScreen(QSize size) {
    if (!QCoreApplication::instance()) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) == "offscreen") {
            const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
            platform::MakeFolders(dir);
            const std::string config = platform::JoinPath(dir, "screen_" + SizeName(size) + ".json");
            const std::string json = "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " +
                                     std::to_string(size.width()) + ", \"height\": " + std::to_string(size.height()) +
                                     ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
            if (!platform::AtomicReplace(config, json)) return false;
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        }
        EnsureQtApp();
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().size() == size;
}

class ScreenLayout : public ProgramSessionTest, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        if (!UseScreen(GetParam()))
            GTEST_SKIP() << "this test program's screen is "
                         << SizeName(QGuiApplication::primaryScreen()->geometry().size()) << ", not "
                         << SizeName(GetParam()) << ": run the case alone";
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterProgramParts();  // the program's own page list, POST-RUN included
        shots_ = platform::JoinPath(TEST_OUTPUT_DIR, "layout/screens");
        platform::MakeFolders(shots_);
        sim_->SetPistonPosition(300);
        // Dialogs come up while the pages are walked: each is looked at as it shows.
        QObject::connect(&watch_, &QTimer::timeout, [this] { WatchModal(); });
        watch_.start(10);
    }

    void TearDown() override {
        watch_.stop();
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    // The window as the user sees it: on the screen, every text whole,
    // none over another, none too small; a screenshot kept.
    void Inspect(QWidget& window, const std::string& name, bool settle = true) {
        if (settle) platform::PumpEvents(400);  // a page maximizes after it shows
        seen_.insert(name);
        const std::string where = name + " " + SizeName(GetParam());
        EXPECT_TRUE(window.grab().save(
            QString::fromStdString(platform::JoinPath(shots_, SizeName(GetParam()) + "_" + name + ".png"))))
            << where;
        for (const std::string& p : layout_check::LayoutProblems(window, where))
            if (!ElidedByQt(p)) problems_.push_back(p);
        for (const std::string& p : layout_check::TextOverlapProblems(window, where)) problems_.push_back(p);
        for (const std::string& p : layout_check::SmallTextProblems(window, MinTextPixels(GetParam()), where))
            problems_.push_back(p);
        // The window's inside lies on the screen; its frame's border may not
        // (a page of the screen's full width).
        const QRect screen = window.screen()->availableGeometry();
        const QRect inside = window.geometry();
        const int border = window.geometry().left() - window.frameGeometry().left();
        if (!screen.adjusted(-border, -border, border, border).contains(inside))
            problems_.push_back(where + ": the window at (" + std::to_string(inside.x()) + "," +
                                std::to_string(inside.y()) + ") " + layout_check::Px(inside.size()) +
                                " runs off the screen " + layout_check::Px(screen.size()));
    }

    // Each kind of dialog once, as it first shows.
    void WatchModal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        std::string name;
        if (dynamic_cast<instrument::CConnectDlg*>(modal)) name = "connection_dialog";
        else if (qobject_cast<QFileDialog*>(modal)) name = "file_dialog_" + modal->windowTitle().toStdString();
        else if (dynamic_cast<CEditFluorSettingsDlg*>(modal)) name = "fluor_settings_dialog";
        else if (dynamic_cast<CConfirmPresetsDlg*>(modal)) name = "preset_confirm_dialog";
        else if (dynamic_cast<CGraphMultiDataSetsDlg*>(modal)) name = "compare_files_dialog";
        std::replace(name.begin(), name.end(), ' ', '_');
        if (name.empty() || seen_.count(name)) return;
        Inspect(*modal, name, false);
        if (auto it = onDialog_.find(name); it != onDialog_.end()) it->second(*modal);
    }

    template <class Page>
    Page* Shown(int code) {
        auto* page = dynamic_cast<Page*>(page_->PageObject(code));
        return page && page->isVisible() ? page : nullptr;
    }

    // A click on a visible, enabled button of a page's bar.
    static void Next(FSDialog& page) {
        ASSERT_NE(page.NavButtons(), nullptr);
        QPointer<FSDialog> guard(&page);
        QTimer::singleShot(0, &page, [guard] {
            if (guard) {
                EXPECT_TRUE(ClickBar(guard->NavButtons(), CNavButtons::kNext));
            }
        });
    }

    // A click on a button the user sees: false when it is hidden or disabled.
    static bool ClickVisible(QAbstractButton* button) {
        if (!button || !button->isVisible() || !button->isEnabled()) return false;
        QTimer::singleShot(0, button, [b = QPointer<QAbstractButton>(button)] {
            if (b) b->click();
        });
        return true;
    }

    void ExpectNoProblems(const std::vector<std::string>& expected) {
        for (const std::string& name : expected) EXPECT_TRUE(seen_.count(name)) << name << " was not shown";
        std::string all;
        for (const std::string& p : problems_) all += p + "\n";
        EXPECT_TRUE(problems_.empty()) << problems_.size() << " problems:\n" << all;
    }

    std::string shots_;
    QTimer watch_;
    std::set<std::string> seen_;
    std::vector<std::string> problems_;
    std::map<std::string, std::function<void(QWidget&)>> onDialog_;
    std::unique_ptr<ScanUser> user_;
};

// A new user through the guided steps: START, USER, MODE (its fluorescence
// settings), LED Setup, ZERO, SCAN SETUP, PRE-RUN, the GRAPH page (SAVE AS
// PRESET's summary), a run, POST-RUN and its Save As, and the compare window.
TEST_P(ScreenLayout, GuidedStepsAndTheirDialogs) {
    user_ = std::make_unique<ScanUser>(folder_, "layout_run.csv", 200000);
    onStartPage_ = [&](CWelcomeDlg& start) { Inspect(start, "start"); };
    userAtConnect_ = "Layout";
    onUserPage_ = [&](CIntroDlg& user) { Inspect(user, "user"); };
    onDialog_["fluor_settings_dialog"] = [](QWidget& w) { static_cast<QDialog&>(w).reject(); };
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        // A new user starts on LED1 alone: all three LEDs ticked, so the
        // page shows every LED row and LED3's fluorescence.
        for (int id : {mode_ids::kLed2Box, mode_ids::kLed3Box})
            if (auto* box = mode.ControlAs<QAbstractButton>(id); box && box->isVisible() && !box->isChecked())
                ui_events::Click(box, box->rect().center());
        Inspect(mode, "mode");
        // The fluorescence LED's settings, when the mode uses one.
        for (int id : {mode_ids::kEditFluor1, mode_ids::kEditFluor2})
            if (auto* edit = mode.ControlAs<QPushButton>(id); edit && edit->isVisible() && edit->isEnabled()) {
                ui_events::Click(edit, edit->rect().center());
                break;
            }
    };
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto* led = dynamic_cast<CLEDSetupTamselDlg*>(&page);
        ASSERT_NE(led, nullptr);
        GuiWait([&] { return led->Page().PostedReadings() >= 2; }, 20000);
        Inspect(*led, "led_setup");
    };
    walkStopAt_ = PAGE_ZERO;
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes) << WalkLog();

    CChooseZeroCalDlg* zero = Shown<CChooseZeroCalDlg>(PAGE_ZERO);
    ASSERT_NE(zero, nullptr) << ::testing::PrintToString(user_->boxes);
    Inspect(*zero, "zero");
    ASSERT_TRUE(ClickVisible(zero->StartButton()));
    ASSERT_TRUE(GuiWait([&] { return zero->Page().State() == ZeroPageState::kAccepted; }, 60000));
    Inspect(*zero, "zero_accepted");

    // SCAN SETUP: a short scan, typed as the user would; the walk on from
    // ZERO's NEXT to PRE-RUN.
    bool scanShown = false;
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
        ASSERT_NE(scan, nullptr);
        scanShown = true;
        scan->Page().ChooseStopAt();
        scan->Page().SetText(ScanSetupPage::kStop, "12");
        scan->Page().SetText(ScanSetupPage::kStart, "1");
        scan->Page().SetText(ScanSetupPage::kTubing, "50");
        scan->Page().SetText(ScanSetupPage::kMaxVolume, "2");  // 3 mm of the rotor's tube hold 1.47 ml
        scan->Page().SetText(ScanSetupPage::kDistance, "3");
        Inspect(*scan, "scan_setup");
    };
    walkStopAt_ = PAGE_PRE_RUN;
    WalkOn(true);
    ASSERT_TRUE(WaitWalkDone(60000)) << scanShown << ::testing::PrintToString(user_->boxes);
    CPreRunDlg* preRun = Shown<CPreRunDlg>(PAGE_PRE_RUN);
    ASSERT_NE(preRun, nullptr);
    TypeOver(preRun->RunNameBox(), "layout_run");
    Inspect(*preRun, "pre_run");
    Next(*preRun);
    GraphPageWindow& graph = *page_->PageWindow();
    ASSERT_TRUE(GuiWait([&] { return graph.isVisible() && !page_->Switcher().SwitchPending(); }, 30000));
    FreshSample();  // the live values and the axes that follow them
    platform::PumpEvents(1500);
    Inspect(graph, "graph");

    // SAVE AS PRESET: its summary, cancelled.
    onDialog_["preset_confirm_dialog"] = [](QWidget& w) { static_cast<QDialog&>(w).reject(); };
    if (ClickVisible(graph.ControlAs<QPushButton>(kIdSaveAsPreset)))
        GuiWait([&] { return seen_.count("preset_confirm_dialog") && !QApplication::activeModalWidget(); }, 20000);

    // A run to its stop, then POST-RUN and the run saved.
    GuiWait([&] { return !page_->Scan().IsBusy() && sim_->Controller().pistonSpeed == 0; }, 20000);
    platform::PumpEvents(500);
    PressKey(Qt::Key_F1);
    CPostRunDlg* post = nullptr;
    ASSERT_TRUE(GuiWait([&] { return (post = Shown<CPostRunDlg>(PAGE_POST_RUN)) != nullptr; }, 120000))
        << ::testing::PrintToString(user_->boxes);
    Inspect(*post, "post_run");
    ASSERT_TRUE(ClickVisible(post->Button(CPostRunDlg::kIdSaveYes)));
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 20000));
    post->Button(CPostRunDlg::kIdLastNo)->click();
    Inspect(*post, "post_run_answered");
    ASSERT_TRUE(ClickVisible(post->Button(CPostRunDlg::kIdAnotherYes)));
    ASSERT_TRUE(GuiWait([&] { return graph.isVisible() && !page_->Switcher().SwitchPending(); }, 30000));

    // File | Compare Data Sets with the saved run twice over.
    const std::string saved = platform::JoinPath(folder_, "layout_run.csv");
    ASSERT_TRUE(platform::FileExists(saved));
    const std::string copy = platform::JoinPath(folder_, "layout_run2.csv");
    std::filesystem::copy_file(saved, copy, std::filesystem::copy_options::overwrite_existing);
    onDialog_["compare_files_dialog"] = [&](QWidget& w) {
        auto& d = static_cast<CGraphMultiDataSetsDlg&>(w);
        QTimer::singleShot(0, &d, [&d, saved, copy] {
            d.FileList()->selectAll();
            d.OnBnClickedRemove();
            d.AddPaths({saved, copy});
            d.accept();
        });
    };
    QAction* compare = nullptr;
    for (QAction* a : graph.findChildren<QAction*>())
        if (a->text().remove('&') == "Compare Data Sets" && a->isVisible() && a->isEnabled()) compare = a;
    ASSERT_NE(compare, nullptr);
    compare->trigger();
    CTarvolinDlg* partner = nullptr;
    ASSERT_TRUE(GuiWait([&] { return (partner = page_->PartnerWindow()) && partner->PageWindow()->isVisible(); },
                        30000));
    Inspect(*partner->PageWindow(), "compare_window");

    ExpectNoProblems({"start", "user", "mode", "fluor_settings_dialog", "led_setup", "zero", "zero_accepted",
                      "scan_setup", "pre_run", "graph", "preset_confirm_dialog", "post_run", "file_dialog_Save_As",
                      "post_run_answered", "compare_files_dialog", "compare_window", "connection_dialog"});
}

// The last user goes on with NEXT from START: the three preparation pages,
// AUTO and MODE.
TEST_P(ScreenLayout, PreparationPagesAutoAndMode) {
    user_ = std::make_unique<ScanUser>(folder_, "prep.csv", 200000);
    startPageButton_ = CNavButtons::kNext;
    const std::pair<int, const char*> pages[] = {
        {PAGE_RINSE, "rinse"}, {PAGE_DROP, "drop"}, {PAGE_RA, "ra"}, {PAGE_AUTO, "auto"}};
    for (const auto& [code, name] : pages)
        onWalkPage_[code] = [this, name = std::string(name)](FSDialog& page) { Inspect(page, name); };
    onModePage_ = [&](CSummaryInfoDlg& mode) { Inspect(mode, "mode_last_user"); };
    // Ready once the walk has led on through MODE to the GRAPH page.
    ASSERT_TRUE(StartProgram()) << WalkLog();
    // The day's end from the GRAPH page's bar: the instructions beside the
    // status lamp.
    CNavButtons* bar = nullptr;
    for (CNavButtons* b : page_->PageWindow()->findChildren<CNavButtons*>())
        if (b->isVisible()) bar = b;
    ASSERT_TRUE(ClickBar(bar, CNavButtons::kShutdown));
    CShutdownInstructionsDlg* shutdown = nullptr;
    ASSERT_TRUE(GuiWait([&] { return (shutdown = Shown<CShutdownInstructionsDlg>(PAGE_SHUTDOWN)) != nullptr; }, 20000));
    ASSERT_TRUE(GuiWait([&] { return shutdown->StatusLamp() && shutdown->StatusLamp()->isVisible(); }, 10000));
    Inspect(*shutdown, "shutdown");
    ExpectNoProblems({"rinse", "drop", "ra", "auto", "mode_last_user", "shutdown"});
}

// A station set up without the detector board (the controller's port alone):
// MODE's NEXT leads to the LED Setup page that reads the controller's own
// counts; it is looked at once its counts show, then the walk goes on by its
// SCAN SETUP button to the GRAPH page.
TEST_P(ScreenLayout, LedSetupWithoutTheDetectorBoard) {
    user_ = std::make_unique<ScanUser>(folder_, "plain.csv", 200000);
    onModePage_ = [&](CSummaryInfoDlg& mode) { Inspect(mode, "mode_no_detector"); };
    bool ledSeen = false;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto* led = dynamic_cast<CLEDSetupDlg*>(&page);
        ASSERT_NE(led, nullptr);
        ledSeen = true;
        // Live counts shown, not in a saturated count's blank blink phase.
        EXPECT_TRUE(GuiWait([&] { return led->Page().StatusPosts() >= 2; }, 20000));
        GuiWait([&] { return !led->Count(0)->text().isEmpty() && !led->Count(1)->text().isEmpty(); }, 3000);
        Inspect(*led, "led_setup_no_detector");
    };
    // Without the detector SCAN SETUP fills in nothing: the user types the
    // fractions, the tubing and the maximum volume before NEXT.
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
        ASSERT_NE(scan, nullptr);
        using F = ScanSetupPage;
        for (const auto& [field, text] : {std::pair{F::kMaxVolume, "2.5"}, std::pair{F::kTubing, "50"},
                                          std::pair{F::kStop, "32"}, std::pair{F::kDistance, "4"},
                                          std::pair{F::kNumber, "8"}})
            EXPECT_TRUE(ui_events::TypeInto(scan->Edit(field), text)) << field;
    };
    continueAtConnect_.start(50);
    page_ = MakeGraphPage();
    page_->SetReaderStopWaitMs(5000);
    page_->SetComPorts(Com(station_sim::SimDevice::Controller), 0);
    page_->Window()->show();
    ASSERT_TRUE(WaitWalkDone()) << ledSeen << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(ledSeen);
    ExpectNoProblems({"mode_no_detector", "led_setup_no_detector"});
}

// The user rests the mouse on each control of the LED Setup page that has a
// tool tip (two UV LEDs: channel B's readings too), at its top edge and at
// its middle: the tip says what the control is, lies whole on the screen
// and covers no part of the control it explains.
TEST_P(ScreenLayout, LedSetupToolTipsBesideTheirControls) {
    user_ = std::make_unique<ScanUser>(folder_, "tips.csv", 200000);
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        auto* led2 = mode.ControlAs<QAbstractButton>(mode_ids::kLed2Box);
        ASSERT_TRUE(led2 && led2->isVisible() && led2->isEnabled());
        if (!led2->isChecked()) ui_events::Click(led2, led2->rect().center());
    };
    int hovered = 0;
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto* led = dynamic_cast<CLEDSetupTamselDlg*>(&page);
        ASSERT_NE(led, nullptr);
        ASSERT_TRUE(GuiWait([&] { return led->Page().PostedReadings() >= 2; }, 20000));
        platform::PumpEvents(400);  // the page maximized
        const QRect screen = led->screen()->availableGeometry();
        std::vector<QWidget*> controls;
        for (QWidget* w : led->findChildren<QWidget*>())
            if (!w->toolTip().isEmpty() && w->isVisible()) controls.push_back(w);
        for (QWidget* control : controls) {
            const QString text = control->toolTip();
            const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
            for (QPoint at : {QPoint(control->width() / 2, 1), control->rect().center()}) {
                const std::string where = text.toStdString() + " at (" + std::to_string(at.x()) + "," +
                                          std::to_string(at.y()) + ") " + SizeName(GetParam());
                QToolTip::hideText();
                platform::PumpEvents(50);
                // The mouse rests there: the tool tip event the window system
                // then gives the widget under it (a combo's edit box, say).
                QWidget* under = control->childAt(at) ? control->childAt(at) : control;
                const QPoint local = under->mapFrom(control, at);
                QHelpEvent help(QEvent::ToolTip, local, under->mapToGlobal(local));
                QApplication::sendEvent(under, &help);
                QWidget* tip = nullptr;
                ASSERT_TRUE(GuiWait(
                    [&] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
                        return tip && QToolTip::text() == text;
                    },
                    10000))
                    << where;
                ++hovered;
                EXPECT_FALSE(tip->geometry().intersects(onScreen)) << where << ": the tip lies over its control";
                EXPECT_TRUE(screen.contains(tip->geometry())) << where << ": the tip runs off the screen";
            }
        }
        // The page with the last tip over it.
        QImage shot = led->grab().toImage();
        QPainter painter(&shot);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) painter.drawPixmap(led->mapFromGlobal(w->pos()), w->grab());
        painter.end();
        shot.save(QString::fromStdString(platform::JoinPath(shots_, SizeName(GetParam()) + "_led_setup_tip.png")));
        // The tip's window goes while the event loop runs (left to the
        // application's end, it outlives what its window needs).
        QToolTip::hideText();
        EXPECT_TRUE(GuiWait(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->inherits("QTipLabel")) return false;
                return true;
            },
            5000));
    };
    walkStopAt_ = PAGE_ZERO;
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes) << WalkLog();
    // Six settings, the slider and its value box, and both channels' two readings.
    EXPECT_EQ(hovered, 2 * 12);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout,
                         ::testing::Values(QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) { return SizeName(info.param); });

}  // namespace
