#pragma once
// The GRAPH page as app/ builds it, in a folder laid out like `./run`'s (the
// shipped resources), against the simulated station: what a user starts.
// The user walks to the GRAPH page pressing only buttons that are on the
// screen and enabled, with mouse events: Continue on the connection dialog,
// RESTART on the START page the program opens on, on the USER page the user
// (the last one, or userAtConnect_) and NEXT, then NEXT on START, the
// preparation steps, AUTO, MODE (run data typed where a new user has none),
// LED Setup, ZERO, SCAN SETUP and PRE-RUN.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <cxxabi.h>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "app/composition_root.h"
#include "detector_setup/led_setup_plain_dlg.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_code.h"
#include "pages/page_registry.h"
#include "workflow/post_run_dlg.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/c_locale.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "shell/fs_dialog.h"
#include "tests/support/current_folder.h"
#include "tests/support/menu_click.h"
#include "tests/support/qt_app.h"
#include "tests/support/nav_click.h"
#include "tests/support/sim_station.h"
#include "tests/support/ui_events.h"
#include "tests/support/unattended_boxes.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/my_combo_box.h"
#include "shell/nav_buttons.h"
#include "shell/window_sizer.h"
#include "workflow/summary_info_dlg.h"
#include "workflow/user_page_dlg.h"
#include "workflow/welcome_dlg.h"

// What the switcher says after the USER page while no MODE page is built;
// the session answers it on the way to the GRAPH page.
inline constexpr const char* kModePageMissing = "Error, the MODE page is not available.";

// A user's click, with the mouse, on a button that is on the screen and
// enabled; false (nothing pressed) otherwise. Runs from the event loop, so
// a page the click opens does not hold the caller.
// Windows whose button a press is still being handled on (a page that
// talks to the instruments on its way out runs the event loop meanwhile).
inline std::vector<QPointer<QWidget>>& WindowsBeingPressed() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}
inline bool BeingPressed(const QWidget* window) {
    for (const QPointer<QWidget>& w : WindowsBeingPressed())
        if (w && w == window) return true;
    return false;
}

inline bool PressUsable(QAbstractButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    QPointer<QAbstractButton> guarded(button);
    QTimer::singleShot(0, button, [guarded] {
        if (!guarded || !guarded->isVisible() || !guarded->isEnabled()) return;
        WindowsBeingPressed().push_back(guarded->window());
        ui_events::Click(guarded, guarded->rect().center());
        WindowsBeingPressed().pop_back();
    });
    return true;
}

// Answers a modal window as a user who keeps no run: No to "Do you want to
// save the run?", the first button of any other box, Cancel to a file
// dialog. Each box's "caption: text" goes into boxes.
inline void AnswerKeepingNoRun(QWidget* w, std::vector<std::string>& boxes) {
    if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
        boxes.push_back(box->m_caption + ": " + box->m_text);
        if (box->m_text == "Do you want to save the run?" && box->SecondButton())
            box->SecondButton()->click();
        else
            box->FirstButton()->click();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
        dialog->reject();
    }
}

// A page's class for the walk's log (most pages have no meta-object name of their own).
inline std::string PageName(const QWidget& page) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(page).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(page).name();
    std::free(name);
    return result;
}

// The button of a page's navigation bar, pressed as above.
inline bool PressNavButton(FSDialog& page, int id) {
    return page.NavButtons() && PressUsable(page.NavButtons()->Button(id));
}

// Runs act once on the first visible modal Page while the returned timer
// lives (modal pages run their own loops: they are watched from a timer);
// `seen` turns true as act starts. With ready, act waits until the page is
// ready (a page still busy showing holds its loop below act's waits).
template <class Page>
std::unique_ptr<QTimer> WhenModalShows(bool& seen, std::function<void(Page&)> act, int intervalMs = 20,
                                       std::function<bool(Page&)> ready = {}) {
    auto poll = std::make_unique<QTimer>();
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, act = std::move(act), ready = std::move(ready)] {
        auto* page = dynamic_cast<Page*>(QApplication::activeModalWidget());
        if (!page || seen || !page->isVisible() || (ready && !ready(*page))) return;
        seen = true;
        timer->stop();
        act(*page);
    });
    timer->start(intervalMs);
    return poll;
}

class ProgramSessionTest : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        // START's approach to the top of the tube comes down at 10 mm/s
        // until its last 4 mm, which keep the set speed: a run's checks do
        // not need the 14 s of a whole approach. A test that acts during the
        // approach turns this off.
        sim_->SetQuickApproach(1000);
        // The way home after a run likewise (the controller's own 10 mm/s
        // is a setting the program leaves alone).
        sim_->SetManualUpSpeed(2500);
        EnsureQtApp();
        RegisterProgramParts();
        UnregisterPage(PAGE_POST_RUN);
        instrument::SetVekWarningHandler([](const std::string&) {});
        std::filesystem::copy(RESOURCES_DIR, folder_,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        {
            // The shipped user's automatic steps around a run stay off; a
            // test that looks at them turns them on in the user's file.
            filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
            for (const char* key : {"auto_select_cleaning", "auto_select_air_descent", "auto_select_move_gilson"})
                demo.SetInt("[user_settings]", key, 0);
        }
        inFolder_ = std::make_unique<ScopedCurrentFolder>(folder_);
        QObject::connect(&continueAtConnect_, &QTimer::timeout, [this] { WalkStep(); });
        unattendedBoxes_ = std::make_unique<UnattendedBoxes>();
    }

    void TearDown() override {
        unattendedBoxes_.reset();
        continueAtConnect_.stop();
        page_.reset();
        EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 30000));
        inFolder_.reset();
        instrument::SetVekWarningHandler({});
        SimStationTest::TearDown();
    }

    // The window sizes the program offers, then common screens.
    static std::vector<QSize> PageSizes() {
        std::vector<QSize> sizes;
        for (int index : {0, 1, 2}) sizes.push_back({CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index)});
        for (QSize screen : {QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) sizes.push_back(screen);
        return sizes;
    }

    // A full-screen page laid out at a size, as the program maximises it.
    static void ShowAtSize(FSDialog& page, QSize size) {
        page.resize(size);
        page.OnSize(FSDialog::kSizeMaximized, size.width(), size.height());
    }

    static bool GuiWait(const std::function<bool()>& done, uint32_t maxMs) {
        return platform::PumpEvents(maxMs, done);
    }

    // POST-RUN once it stands with no box over it and the run's end is done;
    // null when it does not come within maxMs.
    CPostRunDlg* WaitForPostRun(uint32_t maxMs) {
        CPostRunDlg* post = nullptr;
        const bool shown = GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible() && !QApplication::activeModalWidget() && !page_->Scan().IsBusy();
            },
            maxMs);
        return shown ? post : nullptr;
    }

    // POST-RUN's answers given by mouse in order, each once its button can be used.
    bool AnswerPostRun(CPostRunDlg& post, std::initializer_list<int> ids) {
        for (int id : ids) {
            QPushButton* button = post.Button(id);
            if (!GuiWait([&] { return button->isVisible() && button->isEnabled(); }, 30000)) return false;
            ui_events::Click(button, button->rect().center());
        }
        return true;
    }

    // Builds the page and shows it; true once it is connected and reading.
    bool StartProgram() {
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(Com(station_sim::SimDevice::Controller), Com(station_sim::SimDevice::Detector));
        page_->Window()->show();
        // Ready once the walk is back on the GRAPH page (or on the page it
        // stops at).
        const bool ready = GuiWait(
                               [&] {
                                   return walkFailed_ ||
                                          (page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning() &&
                                           !page_->Switcher().SwitchPending() && !QApplication::activeModalWidget() &&
                                           (walkStopAt_ >= 0 ? walkStopped_ : walkedToGraph_ && !WalkPageShown()));
                               },
                               120000) &&
                           !walkFailed_;
        continueAtConnect_.stop();
        if (!ready) std::fprintf(stderr, "walk: %s\n", WalkLog().c_str());
        return ready;
    }

    // A click on the menu bar's title, then on the item of the menu it opens.
    void ClickMenu(const QString& title, int command) { ClickMenuItem(page_->PageWindow()->MenuBar(), title, command); }

    // Whether the walk is back on the GRAPH page with nothing pending.
    bool WalkDone() const {
        return walkedToGraph_ && !WalkPageShown() && !page_->Switcher().SwitchPending() &&
               !QApplication::activeModalWidget() && page_->PageWindow()->isVisible();
    }

    // The walk from a page the program shows next (the user already
    // chosen): NEXT on every page to the GRAPH page (from the MODE page on
    // when it was left already). WalkOn starts it, WaitWalkDone waits until
    // it is back there.
    void WalkOn(bool modePageLeft = false) {
        modePageLeft_ = modePageLeft;
        walkedToGraph_ = walkStopped_ = false;
        userPageLeft_ = true;
        walked_.clear();
        walkHooked_ = nullptr;
        walkFirstPressOn_ = nullptr;
        continueAtConnect_.start(50);
    }
    bool WaitWalkDone(uint32_t maxMs = 120000) {
        const bool done =
            GuiWait([&] { return walkFailed_ || (walkStopAt_ >= 0 ? walkStopped_ : WalkDone()); }, maxMs) &&
            !walkFailed_;
        continueAtConnect_.stop();
        if (!done) std::fprintf(stderr, "walk: %s\n", WalkLog().c_str());
        return done;
    }

    // RESTART on a page's bar (the GRAPH page's, when none is given), then
    // the walk again: the user (userAtConnect_ typed when set) and NEXT on
    // every page to the GRAPH page. True once it is back there.
    bool RestartWalk(FSDialog* from = nullptr, uint32_t maxMs = 120000) {
        FSDialog* bar = from ? from : page_->PageWindow();
        if (!PressNavButton(*bar, CNavButtons::kRestart)) {
            ADD_FAILURE() << "RESTART cannot be clicked";
            return false;
        }
        WalkOn();
        userPageLeft_ = false;
        return WaitWalkDone(maxMs);
    }

    // The user types over the text of a line edit (select all, then keys).
    static void TypeOver(QWidget* edit, const std::string& text) {
        edit->setFocus();
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(edit, &selectAll);
        if (text.empty()) {
            ui_events::KeyDown(edit, Qt::Key_Backspace);
            return;
        }
        ui_events::Type(edit, QString::fromStdString(text));
    }

    // What the walk pressed, in order.
    std::string WalkLog() const {
        std::string all;
        for (const std::string& p : walked_) all += p + "; ";
        return all;
    }

    // Opens a modal page through the page switcher and runs act on it once
    // it shows (ending it if act leaves it up); true once it has gone again.
    template <class Page>
    bool OnModalPage(int pageCode, const std::function<void(Page&)>& act, uint32_t maxMs = 120000,
                     std::function<bool(Page&)> ready = {}) {
        bool acted = false;
        const auto poll = WhenModalShows<Page>(
            acted,
            [&](Page& page) {
                act(page);
                if (page.isVisible()) page.done(0);
            },
            20, std::move(ready));
        page_->Pages().pages.RequestPage(pageCode);
        return GuiWait([&] { return acted && !dynamic_cast<Page*>(QApplication::activeModalWidget()); }, maxMs);
    }

    // Peaks along the tube, so the readings change as the piston goes.
    void GiveTubePeaks() {
        std::vector<station_sim::Peak> peaks;
        for (int i = 1; i < 40; ++i) peaks.push_back({static_cast<double>(i) * 0.7, 0.12, 200000.0});
        sim_->SetChannelPeaks(0, peaks);
        sim_->SetPistonPosition(300);
    }

    // The newest live sample once the readers have delivered a few more.
    SampleRecord FreshSample(uint32_t maxMs = 15000) {
        uint64_t before = 0;
        page_->Intake().LatestSample(&before);
        uint64_t now = before;
        SampleRecord latest;
        EXPECT_TRUE(GuiWait(
            [&] {
                latest = page_->Intake().LatestSample(&now);
                return now >= before + 5;
            },
            maxMs));
        return latest;
    }

    void PressKey(Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(page_->Window(), &press);
    }

    // STOP SCAN: the START/STOP button (F1 never stops a position-based run).
    void ClickStop() {
        if (auto* button = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton)) button->click();
    }

    // Pages after MODE the walk goes through with NEXT, in order.
    static constexpr int kWalkPages[] = {PAGE_START, PAGE_RINSE,      PAGE_DROP, PAGE_RA,        PAGE_AUTO,
                                         PAGE_LED_SETUP, PAGE_ZERO, PAGE_SCAN_SETUP, PAGE_PRE_RUN};

    // One of the walk's pages on the screen (ZERO and PRE-RUN sit beside
    // the GRAPH page, the others run modally).
    bool WalkPageShown() const {
        for (int code : kWalkPages)
            if (QWidget* page = page_ ? page_->PageObject(code) : nullptr; page && page->isVisible()) return true;
        return false;
    }

    // Records and presses; false when the button cannot be pressed. The
    // same page is not pressed again within 700 ms (its NEXT takes one
    // press in 500 ms; the first may still be on its way).
    bool WalkPress(const std::string& where, QWidget* page, QAbstractButton* button) {
        if (page == walkPressedOn_ && walkSincePress_.isValid() && walkSincePress_.elapsed() < 700) return true;
        // A user waits while the page still handles the last press.
        if (BeingPressed(page)) return true;
        if (page != walkFirstPressOn_) {
            walkFirstPressOn_ = page;
            walkSinceFirstPress_.start();
        } else if (dynamic_cast<FSDialog*>(page) && walkSinceFirstPress_.elapsed() > 20000 && !walkFailed_) {
            // Pressed again and again for 20 s: the page keeps the user.
            // The walk fails, and the page is closed so the test's wait,
            // held by the page's own loop, can end.
            walkFailed_ = true;
            ADD_FAILURE() << where << " stays up after 20 s of " << (button ? button->text().toStdString() : "")
                          << "; walk: " << WalkLog();
            if (auto* dialog = qobject_cast<QDialog*>(page); dialog && dialog == QApplication::activeModalWidget())
                dialog->done(0);
            return true;
        }
        if (!PressUsable(button)) return false;
        walked_.push_back(where + ": " + button->text().toStdString());
        walkPressedOn_ = page;
        walkSincePress_.start();
        return true;
    }

    // Runs act from the event loop, the walk held until it returns (it may
    // wait, or answer what it opens); the page may go meanwhile.
    template <class Page>
    void WalkHook(Page* page, std::function<void(Page&)> act) {
        walkBusy_ = true;
        QPointer<Page> guarded(page);
        QTimer::singleShot(0, page, [this, guarded, act = std::move(act)] {
            if (guarded) act(*guarded);
            walkBusy_ = false;
        });
    }

    // A walk page whose NEXT stays out of reach fails the walk (once).
    void NextOutOfReach(QWidget* page) {
        if (page != walkStuckOn_) {
            walkStuckOn_ = page;
            walkStuckSince_.start();
            return;
        }
        if (walkStuckSince_.elapsed() < 5000 || walkStuckReported_) return;
        walkStuckReported_ = true;
        ADD_FAILURE() << page->metaObject()->className() << ": NEXT is hidden or greyed; walk: " << WalkLog();
    }

    void WalkStep() {
        if (walkBusy_ || walkFailed_) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != walkModal_) {
            walkModal_ = modal;
            walkModalSince_.start();
        }
        if (auto* startPage = dynamic_cast<CWelcomeDlg*>(modal); startPage && startPage->NavButtons()) {
            if (walkPressedOn_ == startPage && walkSincePress_.elapsed() < 700) return;
            if (onStartPage_) onStartPage_(*startPage);
            // Opened by the program: the test's button; after the USER page: NEXT.
            const int button = userPageLeft_ ? int(CNavButtons::kNext) : startPageButton_;
            if (!WalkPress("START", startPage, startPage->NavButtons()->Button(button)))
                ADD_FAILURE() << "START page button " << button << " cannot be clicked";
            return;
        }
        if (auto* userPage = qobject_cast<CIntroDlg*>(modal)) {
            if (walkPressedOn_ == userPage && walkSincePress_.elapsed() < 700) return;
            if (onUserPage_) onUserPage_(*userPage);
            if (!userAtConnect_.empty()) userPage->UserBox()->setEditText(QString::fromStdString(userAtConnect_));
            userPageLeft_ = true;
            if (!WalkPress("USER", userPage, userPage->NavButtons() ? userPage->NavButtons()->Button(CNavButtons::kNext)
                                                                    : nullptr))
                ADD_FAILURE() << "the USER page's NEXT cannot be clicked";
            return;
        }
        if (auto* modePage = qobject_cast<CSummaryInfoDlg*>(modal); modePage && !modePageLeft_) {
            // A new user's run data, as the user would type it; what the
            // test does there; then NEXT.
            modePageLeft_ = true;
            for (const auto& [id, text] : {std::pair{1087, "10-40% sucrose"}, std::pair{1229, "10"},
                                           std::pair{1230, "40"}, std::pair{1227, "0.5"}, std::pair{1482, "4"}})
                if (auto* edit = modePage->ControlAs<QLineEdit>(id);
                    edit && edit->isVisible() && edit->isEnabled() && edit->text().isEmpty())
                    TypeOver(edit, text);
            WalkHook<CSummaryInfoDlg>(modePage, [this](CSummaryInfoDlg& mode) {
                if (onModePage_) onModePage_(mode);
                if (!mode.isVisible()) return;
                if (!WalkPress("MODE", &mode, mode.NavButtons() ? mode.NavButtons()->Button(CNavButtons::kNext) : nullptr))
                    ADD_FAILURE() << "the MODE page's NEXT cannot be clicked";
            });
            return;
        }
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal); box && box->m_text == kModePageMissing) {
            WalkPress("box", box, box->FirstButton());
            return;
        }
        if (modal)
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == "Continue" && WalkPress(modal->metaObject()->className(), modal, button)) return;
        // A box the walk's pages show, left up a while by whoever else answers boxes.
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal); box && walkModalSince_.elapsed() > 300) {
            walked_.push_back("box " + box->m_text);
            WalkPress("box", box, box->FirstButton());
            return;
        }
        for (int code : kWalkPages) {
            auto* page = dynamic_cast<FSDialog*>(page_ ? page_->PageObject(code) : nullptr);
            if (!page || !page->isVisible()) continue;
            // The page the user looks at: the modal one, or one beside the GRAPH page.
            if (modal && modal != page) continue;
            // (After RESTART, not the page it was pressed on.)
            if (code == walkStopAt_ && userPageLeft_) {
                // The test goes on from here once its wait returns, which a
                // modal page's own loop holds back: those take a hook.
                if (modal == page && !walkStopped_)
                    ADD_FAILURE() << "the walk stops only on pages beside the GRAPH page; give page " << code
                                  << " a hook (onWalkPage_)";
                walkStopped_ = true;
                return;
            }
            // LED Setup: the user looks at the detector's counts first (its
            // settings are loaded and sent by then); on without them after 20 s.
            if (auto* led = dynamic_cast<CLEDSetupTamselDlg*>(page); led && walkHooked_ != page) {
                if (walkLed_ != page) {
                    walkLed_ = page;
                    walkLedSince_.start();
                }
                if (led->Page().PostedReadings() < 1 && walkLedSince_.elapsed() < 20000) return;
            }
            // Without the detector board: the controller's counts, polled
            // again after the refresh a saturated first reading makes.
            if (auto* led = dynamic_cast<CLEDSetupDlg*>(page); led && walkHooked_ != page) {
                if (walkLed_ != page) {
                    walkLed_ = page;
                    walkLedSince_.start();
                }
                if ((led->Page().StatusPosts() < 1 || !led->Page().IsPolling()) && walkLedSince_.elapsed() < 20000)
                    return;
            }
            if (walkHooked_ != page) {
                walkHooked_ = page;
                if (auto hook = onWalkPage_.find(code); hook != onWalkPage_.end() && hook->second) {
                    walked_.push_back(std::string(page->metaObject()->className()) + ": hook");
                    WalkHook<FSDialog>(page, hook->second);
                    return;
                }
            }
            QAbstractButton* next = page->NavButtons() ? page->NavButtons()->Button(CNavButtons::kNext) : nullptr;
            if (!page->NavButtons())  // LED Setup without the detector has its own way on
                for (QPushButton* button : page->findChildren<QPushButton*>())
                    if (button->text().startsWith("SCAN SETUP")) next = button;
            if (!WalkPress(PageName(*page), page, next)) {
                NextOutOfReach(page);
                return;
            }
            if (code == PAGE_PRE_RUN) walkedToGraph_ = true;
            return;
        }
    }

    std::unique_ptr<CTarvolinDlg> page_;
    std::unique_ptr<ScopedCurrentFolder> inFolder_;
    QTimer continueAtConnect_;
    std::unique_ptr<UnattendedBoxes> unattendedBoxes_;
    std::string userAtConnect_;
    std::function<void(CIntroDlg&)> onUserPage_;  // before the user leaves it
    std::function<void(CWelcomeDlg&)> onStartPage_;  // before its RESTART
    // How the user leaves the START page: RESTART (to the USER page), or
    // NEXT going on with the last user.
    int startPageButton_ = CNavButtons::kRestart;
    // What the user does on the MODE page before its NEXT.
    std::function<void(CSummaryInfoDlg&)> onModePage_;
    // What the user does on a page of the walk after MODE (PageCode) before
    // its NEXT, each time it shows; the walk waits until it returns. A hook
    // leaves the page to the walk's NEXT.
    std::map<int, std::function<void(FSDialog&)>> onWalkPage_;
    bool userPageLeft_ = false;
    bool modePageLeft_ = false;
    // Set once PRE-RUN's NEXT was pressed: the walk is back on the GRAPH page.
    bool walkedToGraph_ = false;
    // A page beside the GRAPH page (ZERO, PRE-RUN) the walk stops on, the
    // test going on from there, and whether it has shown.
    int walkStopAt_ = -1;
    bool walkStopped_ = false;
    bool walkBusy_ = false;  // a hook runs
    bool walkFailed_ = false;  // a page kept the walk
    QPointer<QWidget> walkFirstPressOn_;
    QElapsedTimer walkSinceFirstPress_;
    QPointer<QWidget> walkLed_;  // the LED Setup page shown, and since when
    QElapsedTimer walkLedSince_;
    QPointer<QWidget> walkHooked_;  // the page whose hook ran last
    QPointer<QWidget> walkStuckOn_;
    QElapsedTimer walkStuckSince_;
    bool walkStuckReported_ = false;
    std::vector<std::string> walked_;
    QPointer<QWidget> walkPressedOn_;
    QElapsedTimer walkSincePress_;
    QPointer<QWidget> walkModal_;
    QElapsedTimer walkModalSince_;
};
