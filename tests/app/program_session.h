#pragma once
// The GRAPH page as app/ builds it, in a folder laid out like `./run`'s (the
// shipped resources), against the simulated station: what a user starts.
// The user's Continue on the connection dialog is pressed as it appears, on
// the START page the program opens on RESTART leads to the USER page, and
// on the USER page the user (the last one, or userAtConnect_) goes on with
// MODE, and on the MODE page (run data typed where a new user has none) to
// the GRAPH page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/composition_root.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_code.h"
#include "pages/page_registry.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/vek_device.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/filedata.h"
#include "shell/fs_dialog.h"
#include "tests/support/current_folder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"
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

// Runs act once on the first visible modal Page while the returned timer
// lives (modal pages run their own loops: they are watched from a timer);
// `seen` turns true as act starts.
template <class Page>
std::unique_ptr<QTimer> WhenModalShows(bool& seen, std::function<void(Page&)> act, int intervalMs = 20) {
    auto poll = std::make_unique<QTimer>();
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, act = std::move(act)] {
        auto* page = dynamic_cast<Page*>(QApplication::activeModalWidget());
        if (!page || seen || !page->isVisible()) return;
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
        QObject::connect(&continueAtConnect_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* startPage = dynamic_cast<CWelcomeDlg*>(modal); startPage && startPage->NavButtons()) {
                if (onStartPage_) onStartPage_(*startPage);
                if (!startPage->NavButtons()->Click(startPageButton_))
                    ADD_FAILURE() << "START page button " << startPageButton_ << " cannot be clicked";
                return;
            }
            if (auto* userPage = qobject_cast<CIntroDlg*>(modal)) {
                if (onUserPage_) onUserPage_(*userPage);
                if (!userAtConnect_.empty()) userPage->UserBox()->setEditText(QString::fromStdString(userAtConnect_));
                userPageLeft_ = true;
                userPage->OnNavMode();
                return;
            }
            if (auto* modePage = qobject_cast<CSummaryInfoDlg*>(modal); modePage && !modePageLeft_) {
                // A new user's run data, as the user would type it; then
                // GRAPH, from the event loop (a box it shows would hold
                // this timer's call).
                modePageLeft_ = true;
                for (const auto& [id, text] : {std::pair{1087, "10-40% sucrose"}, std::pair{1229, "10"},
                                               std::pair{1230, "40"}, std::pair{1227, "0.5"}, std::pair{1482, "4"}})
                    if (auto* edit = modePage->ControlAs<QLineEdit>(id); edit && edit->text().isEmpty())
                        edit->setText(text);
                QTimer::singleShot(0, modePage, [this, modePage] {
                    if (leaveModePage_)
                        leaveModePage_(*modePage);
                    else
                        modePage->OnNavGraph();
                });
                return;
            }
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal); box && box->m_text == kModePageMissing) {
                box->FirstButton()->click();
                return;
            }
            if (modal)
                for (QPushButton* button : modal->findChildren<QPushButton*>())
                    if (button->text() == "Continue" && button->isEnabled() && button->isVisible()) button->click();
        });
    }

    void TearDown() override {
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

    // Builds the page and shows it; true once it is connected and reading.
    bool StartProgram() {
        continueAtConnect_.start(50);
        page_ = MakeGraphPage();
        page_->SetReaderStopWaitMs(5000);
        page_->SetComPorts(Com(station_sim::SimDevice::Controller), Com(station_sim::SimDevice::Detector));
        page_->Window()->show();
        // Ready once the page the USER page asked for has been dealt with.
        const bool ready = GuiWait(
            [&] {
                return page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning() &&
                       !page_->Switcher().SwitchPending() && !QApplication::activeModalWidget();
            },
            60000);
        continueAtConnect_.stop();
        return ready;
    }

    // Opens a modal page through the page switcher and runs act on it once
    // it shows (ending it if act leaves it up); true once it has gone again.
    template <class Page>
    bool OnModalPage(int pageCode, const std::function<void(Page&)>& act, uint32_t maxMs = 120000) {
        bool acted = false;
        const auto poll = WhenModalShows<Page>(acted, [&](Page& page) {
            act(page);
            if (page.isVisible()) page.done(0);
        });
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

    std::unique_ptr<CTarvolinDlg> page_;
    std::unique_ptr<ScopedCurrentFolder> inFolder_;
    QTimer continueAtConnect_;
    std::string userAtConnect_;
    std::function<void(CIntroDlg&)> onUserPage_;  // before the user leaves it
    std::function<void(CWelcomeDlg&)> onStartPage_;  // before its RESTART
    // How the user leaves the START page: RESTART (to the USER page), or
    // NEXT going on with the last user.
    int startPageButton_ = CNavButtons::kRestart;
    // How the user leaves the MODE page (GRAPH when not set).
    std::function<void(CSummaryInfoDlg&)> leaveModePage_;
    bool userPageLeft_ = false;
    bool modePageLeft_ = false;
};
