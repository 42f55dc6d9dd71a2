// Rescue Lost Data on the program: a run left in TEMP (NO to saving it) is
// saved through a dialog that opens in the user's own folder when no data
// folder was used yet, not in the program's folder.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"

namespace {

class RescueFolder : public ProgramSessionTest {};

}  // namespace

TEST_F(RescueFolder, TheSaveOpensInTheUsersFolder) {
    sim_->SetPistonPosition(300);
    std::vector<std::string> boxes;
    std::vector<std::string> dialogFolders;
    std::vector<std::string> answers;  // the paths the user picks, in turn
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_text);
                // NO to saving the run: it stays in TEMP.
                (box->m_text == "Do you want to save the run?" ? box->SecondButton() : box->FirstButton())->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                dialogFolders.push_back(QDir(dialog->directory()).absolutePath().toStdString());
                const std::string path = answers.empty() ? std::string() : answers.front();
                if (!answers.empty()) answers.erase(answers.begin());
                dialog->setDirectory(QString::fromStdString(path.substr(0, path.rfind('/'))));
                if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    edit->setText(QString::fromStdString(path.substr(path.rfind('/') + 1)));
                QMetaObject::invokeMethod(dialog, "accept");
            }
        },
        60000);
    ASSERT_TRUE(StartProgram());
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000));
    const std::string temp = page_->Hosts().GetSession()->GetTempFilePath();
    ClickStop();
    ASSERT_TRUE(GuiWait([&] { return !page_->Hosts().IsRecording() && !QApplication::activeModalWidget(); }, 60000));
    ASSERT_TRUE(platform::FileExists(temp));

    const std::string userFolder = GetUserFolder(folder_, "Demo");
    const std::string rescued = platform::JoinPath(userFolder, "rescued.csv");
    answers = {temp, rescued};
    dialogFolders.clear();
    boxes.clear();
    page_->Widgets().OnMenuCommand(ID_FILE_RESCUE_LOST_DATA);
    ASSERT_TRUE(GuiWait([&] { return dialogFolders.size() == 2 && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(dialogFolders[1], QDir(QString::fromStdString(userFolder)).absolutePath().toStdString());
    DataSet data(rescued);
    EXPECT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_GT(data.GetNodeCount(), 10);
}
