// Tables the GRAPH page loads as the program starts (rotors.txt with
// prefs.cfg, the fluorescence LED table): a file that is missing or cannot
// be read is told at start, once per table; SCAN SETUP's NEXT and the GRAPH
// page's START that cannot go on without the rotor table name the file;
// with the file put right the next program start is quiet and scans.
#include <QApplication>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/app/noted_boxes_session.h"
#include "workflow/shutdown_instructions_dlg.h"

namespace {

class TableLoad : public NotedBoxesSession {
protected:
    int BoxesNaming(const std::string& file) const {
        int n = 0;
        for (const std::string& text : boxes_) n += text.find(file) != std::string::npos ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(TableLoad, AFileThatDoesNotLoadIsToldAtStartAndNamedWhenStartIsRefused) {
    struct Case {
        const char* name;
        const char* file;           // under the program folder
        std::optional<std::string> damaged;  // its bytes; none: the file is removed
        bool blocksScan;            // the rotor table is missing then
    };
    const std::string nul("[prefs]\r\nmaxdist 121.2\r\n\0\r\n", 26);
    const std::vector<Case> cases = {
        {"rotor table missing", "Text Files/rotors.txt", std::nullopt, true},
        {"rotor table empty", "Text Files/rotors.txt", "", true},
        {"prefs.cfg not text", "prefs.cfg", nul, true},
        {"LED table missing", "Text Files/fluor_led_settings.txt", std::nullopt, false},
        {"LED table without its second list", "Text Files/fluor_led_settings.txt",
         "FLUOR1\tEm Filter\r\nFITC\t1\t2\t470\t470/40\t525/50\r\n", false},
    };
    sim_->SetPistonPosition(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = platform::JoinPath(folder_, c.file);
        std::string good;
        ASSERT_TRUE(platform::ReadFileBytes(path, good));
        if (!c.damaged)
            ASSERT_TRUE(platform::RemoveFile(path));
        else
            ASSERT_TRUE(platform::AtomicReplace(path, *c.damaged));
        const std::string file = c.file;
        const std::string shortName = file.substr(file.rfind('/') + 1);  // the whole name without a folder

        // Without the rotor table SCAN SETUP's NEXT is refused, naming the
        // file; the user leaves by SHUTDOWN (the only other page button
        // there) and goes back to the GRAPH page by its DONE.
        int toldAtStart = -1;
        std::string scanSetupRefusal;
        if (c.blocksScan)
            onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& scan) {
                if (toldAtStart >= 0) return;
                toldAtStart = BoxesNaming(shortName);
                const size_t before = boxes_.size();
                ASSERT_TRUE(PressNavButton(scan, CNavButtons::kNext));
                ASSERT_TRUE(GuiWait([&] { return boxes_.size() > before && QApplication::activeModalWidget() == &scan; },
                                    30000));
                scanSetupRefusal = boxes_[before];
                ASSERT_TRUE(scan.isVisible()) << "a refused NEXT stays on the page";
                ASSERT_TRUE(PressNavButton(scan, CNavButtons::kShutdown));
                // The walk ends with this page: the user goes on by hand.
                walkedToGraph_ = true;
            };
        boxes_.clear();
        ASSERT_TRUE(StartAgain()) << ::testing::PrintToString(boxes_) << WalkLog();
        EXPECT_GE(c.blocksScan ? toldAtStart : BoxesNaming(shortName), 1) << ::testing::PrintToString(boxes_);

        if (c.blocksScan) {
            EXPECT_EQ(scanSetupRefusal.rfind("Error, the scan cannot start without the rotor table.", 0), 0u)
                << scanSetupRefusal;
            EXPECT_NE(scanSetupRefusal.find(shortName), std::string::npos) << scanSetupRefusal;
            QPointer<CShutdownInstructionsDlg> shutdown;
            ASSERT_TRUE(GuiWait(
                [&] {
                    shutdown = dynamic_cast<CShutdownInstructionsDlg*>(page_->PageObject(PAGE_SHUTDOWN));
                    return shutdown && shutdown->isVisible();
                },
                30000))
                << WalkLog();
            ASSERT_TRUE(PressUsable(shutdown->Button(CShutdownInstructionsDlg::kIdDone)));
            ASSERT_TRUE(GuiWait(
                [&] {
                    return page_->PageWindow()->isVisible() && (!shutdown || !shutdown->isVisible()) &&
                           !page_->Switcher().SwitchPending() && !QApplication::activeModalWidget();
                },
                30000));
            onWalkPage_.erase(PAGE_SCAN_SETUP);
            boxes_.clear();
            PressKey(Qt::Key_F1);
            ASSERT_TRUE(GuiWait([&] { return !boxes_.empty() && !QApplication::activeModalWidget(); }, 30000));
            EXPECT_EQ(boxes_.front().rfind("Error, the scan cannot start without the rotor table.", 0), 0u)
                << boxes_.front();
            EXPECT_NE(boxes_.front().find(shortName), std::string::npos) << boxes_.front();
            EXPECT_FALSE(page_->Hosts().IsRecording());
        }
        page_.reset();
        ASSERT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 30000));

        // Put right: the next start says nothing of it and a scan records.
        ASSERT_TRUE(platform::AtomicReplace(path, good));
        boxes_.clear();
        ASSERT_TRUE(StartAgain());
        EXPECT_EQ(BoxesNaming(shortName), 0) << ::testing::PrintToString(boxes_);
        if (c.blocksScan) {
            PressKey(Qt::Key_F1);
            EXPECT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 5; },
                                60000))
                << ::testing::PrintToString(boxes_);
            ClickStop();
            GuiWait([&] { return !page_->Hosts().IsRecording(); }, 60000);
        }
        page_.reset();
        ASSERT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 30000));
    }
}
