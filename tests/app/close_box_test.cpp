// The window's close box on the LED Setup, CALIBRATE, ZERO, AUTO and SCAN SETUP pages of the
// program as app/ builds it, against the simulated station: it asks "Are
// you sure you wish to exit?"; NO keeps the page as it was, YES ends the
// program through its normal exit (readers stopped, quitting).
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_code.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "workflow/auto_dlg.h"
#include "workflow/scan_setup_dlg.h"

namespace {

class CloseBox : public ProgramSessionTest, public ::testing::WithParamInterface<int> {
protected:
    // The close box pressed twice: NO, then YES.
    void CloseTwice(QWidget& page) {
        std::vector<std::string> asked;
        bool yes = false;
        ModalDriver answer(
            [&](QWidget* w) {
                if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                    asked.push_back(box->m_caption + ": " + box->m_text);
                    (yes ? box->FirstButton() : box->SecondButton())->click();
                }
            },
            30000);
        page.close();
        EXPECT_TRUE(page.isVisible()) << "NO keeps the page";
        EXPECT_FALSE(page_->IsQuitting());
        yes = true;
        page.close();
        EXPECT_EQ(asked, (std::vector<std::string>{"Exit?: Are you sure you wish to exit?",
                                                   "Exit?: Are you sure you wish to exit?"}));
        // CALIBRATE has ended first: the program's close follows from the event loop.
        EXPECT_TRUE(GuiWait([&] { return page_->IsQuitting(); }, 10000));
    }
};

}  // namespace

TEST_P(CloseBox, NoKeepsThePageYesEndsTheProgram) {
    ASSERT_TRUE(StartProgram());
    const int code = GetParam();
    if (code == PAGE_ZERO) {
        page_->OpenZeroCalibration();
        ASSERT_TRUE(GuiWait([&] { return page_->PageObject(PAGE_ZERO) && page_->PageObject(PAGE_ZERO)->isVisible(); },
                            10000));
        QWidget& zero = *page_->PageObject(PAGE_ZERO);
        CloseTwice(zero);
        EXPECT_TRUE(GuiWait([&] { return !page_->PageObject(PAGE_ZERO) || !zero.isVisible(); }, 10000));
    } else if (code == PAGE_LED_SETUP) {
        ASSERT_TRUE(OnModalPage<CLEDSetupTamselDlg>(code, [&](CLEDSetupTamselDlg& page) {
            EXPECT_TRUE(GuiWait([&] { return page.Page().PostedReadings() >= 1; }, 20000));
            CloseTwice(page);
            EXPECT_TRUE(GuiWait([&] { return !page.isVisible(); }, 10000)) << "the page ended";
        }));
    } else if (code == PAGE_CALIBRATE) {
        ASSERT_TRUE(OnModalPage<CCalibrate2Dlg>(code, [&](CCalibrate2Dlg& page) {
            CloseTwice(page);
            EXPECT_TRUE(GuiWait([&] { return !page.isVisible(); }, 10000)) << "the page ended";
        }));
    } else if (code == PAGE_SCAN_SETUP) {
        ASSERT_TRUE(OnModalPage<CScanSetupDlg3>(code, [&](CScanSetupDlg3& page) {
            CloseTwice(page);
            EXPECT_TRUE(GuiWait([&] { return !page.isVisible(); }, 10000)) << "the page ended";
        }));
        std::string log;
        ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
        EXPECT_NE(log.find("Chose to close application on SCAN SETUP page."), std::string::npos);
    } else {
        ASSERT_TRUE(OnModalPage<CAutoDlg>(code, [&](CAutoDlg& page) {
            CloseTwice(page);
            EXPECT_TRUE(GuiWait([&] { return !page.isVisible(); }, 10000)) << "the page ended";
        }));
    }
    // The normal exit: the readers have stopped and the program's loop ends.
    EXPECT_TRUE(GuiWait([&] { return !page_->Hosts().IsDeviceReaderRunning(); }, 30000));
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 30000));
    EXPECT_TRUE(page_->IsQuitting());
}

INSTANTIATE_TEST_SUITE_P(Pages, CloseBox,
                         ::testing::Values(PAGE_LED_SETUP, PAGE_CALIBRATE, PAGE_ZERO, PAGE_AUTO, PAGE_SCAN_SETUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == PAGE_LED_SETUP    ? "LedSetup"
                                    : info.param == PAGE_CALIBRATE  ? "Calibrate"
                                    : info.param == PAGE_ZERO       ? "Zero"
                                    : info.param == PAGE_SCAN_SETUP ? "ScanSetup"
                                                                    : "Auto";
                         });
