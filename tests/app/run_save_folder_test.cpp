// Where POST-RUN's Save As opens: a run is saved in the run's user folder
// (Users/Demo), also after the user opened a data file that lies elsewhere.
// The user keeps the folder the dialog proposes and types only the name.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "graphpage/graph_page_template.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "workflow/post_run_dlg.h"

namespace {

class RunSaveFolder : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterProgramParts();  // the POST-RUN page too
        ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                                  {{"scanspeed 1.0", "scanspeed 4.0"}}));
        GiveTubePeaks();
    }

    // A box gets its first button. A save dialog: the name typed, the folder
    // it proposes kept. An open dialog: the file named (a full path).
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            proposed_.push_back(QDir::cleanPath(dialog->directory().absolutePath()).toStdString());
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(QString::fromStdString(names_.empty() ? std::string("unnamed.csv") : names_.front()));
            if (!names_.empty()) names_.erase(names_.begin());
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    static void Click(QPushButton* button) {
        ASSERT_TRUE(GuiWait([&] { return button->isVisible() && button->isEnabled(); }, 20000));
        ui_events::Click(button, button->rect().center());
    }

    // A scan to its stop; POST-RUN: YES to "1. Save Run" (named `name`), NO
    // to the last run, YES to another identical one: the GRAPH page again.
    void RunAndSave(const std::string& name) {
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 15; }, 90000))
            << ::testing::PrintToString(boxes_);
        ClickStop();
        CPostRunDlg* post = nullptr;
        ASSERT_TRUE(GuiWait(
            [&] {
                post = dynamic_cast<CPostRunDlg*>(page_->PageObject(PAGE_POST_RUN));
                return post && post->isVisible() && !QApplication::activeModalWidget();
            },
            120000))
            << ::testing::PrintToString(boxes_);
        names_.push_back(name);
        ASSERT_NO_FATAL_FAILURE(Click(post->Button(CPostRunDlg::kIdSaveYes)));
        for (int id : {CPostRunDlg::kIdLastNo, CPostRunDlg::kIdAnotherYes})
            ASSERT_NO_FATAL_FAILURE(Click(post->Button(id)));
        ASSERT_TRUE(GuiWait(
            [&] {
                return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending() &&
                       !QApplication::activeModalWidget();
            },
            60000))
            << "window " << page_->PageWindow()->isVisible() << " pending " << page_->Switcher().SwitchPending()
            << " modal " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none")
            << " " << ::testing::PrintToString(boxes_);
    }

    std::vector<std::string> boxes_;
    std::vector<std::string> proposed_;  // the folder each file dialog opened in
    std::vector<std::string> names_;
};

}  // namespace

TEST_F(RunSaveFolder, SaveAsAfterAnOpenedFileProposesTheUserFolder) {
    ModalDriver driver([this](QWidget* w) { Answer(w); }, 600000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes_);
    const std::string userFolder = QDir::cleanPath(QString::fromStdString(GetUserFolder(folder_, "Demo"))).toStdString();

    ASSERT_NO_FATAL_FAILURE(RunAndSave("runA.csv"));
    ASSERT_EQ(proposed_.size(), 1u);
    EXPECT_EQ(proposed_[0], userFolder);
    const std::string runA = platform::JoinPath(userFolder, "runA.csv");
    ASSERT_TRUE(platform::FileExists(runA));

    // A data file from another folder, opened and closed again.
    const std::string elsewhere = platform::JoinPath(folder_, "elsewhere");
    ASSERT_TRUE(platform::MakeFolders(elsewhere));
    const std::string other = platform::JoinPath(elsewhere, "other.csv");
    ASSERT_TRUE(platform::CopyFile(runA, other, true));
    names_.push_back(other);
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) && !QApplication::activeModalWidget(); }, 60000));
    ClickMenu("File", ID_FILE_CLOSE_DATA_FILE);
    ASSERT_TRUE(GuiWait(
        [&] {
            return !page_->Run().DataFile(0) && !QApplication::activeModalWidget() && page_->Hosts().HasSession() &&
                   page_->Hosts().IsDeviceReaderRunning();
        },
        60000))
        << ::testing::PrintToString(boxes_);

    // The next run's Save As opens in the user's folder again.
    ASSERT_NO_FATAL_FAILURE(RunAndSave("runB.csv"));
    ASSERT_EQ(proposed_.size(), 3u);
    EXPECT_EQ(proposed_[2], userFolder) << "not the opened file's folder";
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(userFolder, "runB.csv")));
    EXPECT_FALSE(platform::FileExists(platform::JoinPath(elsewhere, "runB.csv")));
}
