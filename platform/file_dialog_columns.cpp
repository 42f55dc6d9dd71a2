#include "platform/file_dialog_columns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

namespace platform {

void ShowFileColumnsWhole(QFileDialog& dialog) {
    // The detail list of the non-native dialog carries this object name.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return;
    QHeaderView* header = list->header();
    // Wider than the list, the columns scroll rather than cut a name.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
}

}  // namespace platform
