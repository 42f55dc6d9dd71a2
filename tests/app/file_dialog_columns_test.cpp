// The program's file dialogs as the user meets them on the GRAPH page: the
// list of the user's folder shows each file's name, size, type and date
// whole, not elided ("19....KiB", "CS...nt", "14 Dec...:38:47").
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>
#include <string>

#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"

namespace {

// How each column of the dialog's list compares with what it holds:
// "column N: W of NEEDED px" for every one narrower than its header or its
// widest text; empty when all are whole.
std::string CutColumns(QTreeView& list) {
    std::string cut;
    QHeaderView* header = list.header();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        // (The tree view's own override is protected; the base's is the same call.)
        const int needed = std::max(static_cast<QAbstractItemView&>(list).sizeHintForColumn(column),
                                    header->sectionSizeHint(column));
        if (header->sectionSize(column) < needed)
            cut += "column " + std::to_string(column) + ": " + std::to_string(header->sectionSize(column)) + " of " +
                   std::to_string(needed) + " px; ";
    }
    return cut;
}

class FileDialogColumns : public ProgramSessionTest {};

TEST_F(FileDialogColumns, OpenDataFileListsTheUsersRunsWhole) {
    ASSERT_TRUE(StartProgram());
    // A run saved earlier in the user's folder, where the open looks first.
    const std::string folder = GetUserFolder(folder_, "Demo");
    std::filesystem::copy_file(std::string(FIXTURES_DIR) + "/data/layout00_distance_single_od.csv",
                               platform::JoinPath(folder, "gradient1.csv"),
                               std::filesystem::copy_options::overwrite_existing);

    bool shown = false;
    bool listed = false;
    std::string cut = "the dialog did not show";
    ModalDriver driver(
        [&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            shown = true;
            auto* list = dialog->findChild<QTreeView*>("treeView");
            if (!list || !list->isVisible()) {
                cut = "no detail list on the screen";
            } else {
                // The folder is read by a worker: the row comes, then the widths follow it.
                listed = GuiWait([list] { return list->model()->rowCount(list->rootIndex()) > 0; }, 10000);
                GuiWait([&] { return CutColumns(*list).empty(); }, 5000);
                cut = CutColumns(*list);
            }
            // The user leaves it with Cancel.
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "Cancel" && button->isVisible() && button->isEnabled())
                    ui_events::Click(button, button->rect().center());
        },
        30000);
    ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return shown && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_FALSE(driver.TimedOut()) << "Cancel closed the dialog";
    EXPECT_TRUE(listed) << "the user's run is listed";
    EXPECT_EQ(cut, "");
    // Cancelled: the page still shows the live station.
    EXPECT_TRUE(page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning());
}

}  // namespace
