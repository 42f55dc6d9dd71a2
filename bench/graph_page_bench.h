#pragma once
// What the GRAPH page benchmarks share: a scratch folder with the shipped
// prefs.cfg, the page as the program builds it, and File | Open Data File
// as the user answers its dialog.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <memory>
#include <string>

#include "app/composition_root.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"

// A folder of the benchmark's name and the process id, in memory where it
// can be, holding prefs.cfg; removed with all in it.
struct ScratchBenchFolder {
    explicit ScratchBenchFolder(const std::string& name) {
        const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
        folder = platform::JoinPath(base, name + "_" + std::to_string(::getpid()));
        platform::MakeFolders(folder);
        platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"), platform::JoinPath(folder, "prefs.cfg"),
                           true);
    }
    ~ScratchBenchFolder() { platform::RemoveFolderTree(folder); }
    ScratchBenchFolder(const ScratchBenchFolder&) = delete;
    ScratchBenchFolder& operator=(const ScratchBenchFolder&) = delete;
    std::string folder;
};

// The GRAPH page as the program builds it, shown at its size, its start-up
// windows closed.
inline std::unique_ptr<CTarvolinDlg> ShownPage() {
    EnsureQtApp();
    RegisterProgramParts();
    ModalDriver driver([](QWidget* w) { w->close(); });
    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    page->PageWindow()->resize(1100, 800);
    page->PageWindow()->show();
    platform::PumpEvents(3000, [] { return !QApplication::activeModalWidget(); });
    return page;
}

// File | Open Data File of a file in the folder, its dialog answered; the
// clock starts at the dialog's OK. The posted paints and axis labels run
// too: the user sees the file then. True when the page shows a file.
inline bool OpenAsTheUser(CTarvolinDlg& page, const std::string& folder, const std::string& name,
                          QElapsedTimer& clock) {
    ModalDriver driver([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->setDirectory(QString::fromStdString(folder));
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(name));
        clock.start();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    page.Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE);
    page.PageWindow()->repaint();
    QApplication::processEvents();
    return page.Run().DataFile(0) != nullptr;
}
