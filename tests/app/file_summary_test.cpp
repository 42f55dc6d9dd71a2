// The settings summary of an opened data file shows the values the file
// stored (a live detector's level is shown as 7 minus the level, but a file
// already holds the value to show).
#include <QFileDialog>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/settings_static.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/settings_summary.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"

namespace {

class FileSummary : public ProgramSessionTest {};

}  // namespace

TEST_F(FileSummary, AnOpenedFileShowsTheSensitivityItStored) {
    ASSERT_TRUE(StartProgram());
    const std::string fixture = std::string(FIXTURES_DIR) + "/data/golden_single_uv_distance.csv";
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(fixture, text));
    const std::string folder = platform::JoinPath(folder_, "Data");
    platform::MakeFolders(folder);
    for (int stored : {0, 5, 7}) {
        SCOPED_TRACE(stored);
        std::string file = text;
        const size_t at = file.find("Sensitivity: ");
        ASSERT_NE(at, std::string::npos);
        file.replace(at, file.find('\r', at) - at, "Sensitivity: " + std::to_string(stored));
        const std::string path = platform::JoinPath(folder, "sens" + std::to_string(stored) + ".csv");
        ASSERT_TRUE(platform::AtomicReplace(path, file));

        std::vector<std::string> boxes;
        {
            ModalDriver driver([&](QWidget* w) {
                if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                    boxes.push_back(box->m_text);
                    box->FirstButton()->click();
                } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                    dialog->setDirectory(QString::fromStdString(folder));
                    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(QString::fromStdString(path.substr(path.rfind('/') + 1)));
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            });
            page_->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE);
        }
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        auto* panel = dynamic_cast<CSettingsStatic*>(page_->PageWindow()->Control(kIdSettingsSummary));
        ASSERT_NE(panel, nullptr);
        std::vector<std::string> lines;
        for (int c = 0; c < 3; ++c)
            for (const std::string& line : panel->Column(c)) lines.push_back(line);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Sensitivity: " + std::to_string(stored)), lines.end())
            << ::testing::PrintToString(lines);
    }
}
