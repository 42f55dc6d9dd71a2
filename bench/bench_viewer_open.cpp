// File | Open Data File of a 1,000,000-row data file on the GRAPH page as the
// program builds it (no station: a viewer), until the plot has drawn it:
// the file read into a DataSet, the live side stopped, the axes set, the
// traces handed to the plot control and one paint of the page. Target:
// under 0.5 s. The file reading alone is BM_LoadDataSet of
// bench_data_reader (the same file).
//
// BM_OpenAsTheUserTimesIt is the same open as the user meets it: the page
// shown at its size, the menu command, its file dialog answered, timed from
// the dialog's OK until the page has painted the file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>
#include <string>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "graph/graph.h"
#include "graphpage/data_file_viewer.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"

namespace {

constexpr int kRows = 1'000'000;

// A dual UV file by distance, the layout with the most traces: the header
// block of the reader tests' dual UV file, then a million rows.
std::string WriteFile(const std::string& folder) {
    std::string fixture;
    platform::ReadFileBytes(std::string(RESOURCES_DIR) + "/../tests/fixtures/data/layout01_distance_dual_od.csv", fixture);
    const std::string columns = "Fraction Volume (ml)\r\n";
    std::string text = fixture.substr(0, fixture.find(columns) + columns.size());
    text.reserve(static_cast<size_t>(kRows) * 90);
    for (int i = 0; i < kRows; ++i) {
        text += platform::CFormat("%.3f, %.3f, %.3f, %.3f, %.2f, %.6f, %.6f, %.6f, ", 10000.0 + i % 5000,
                                  20000.0 + i % 777, 11000.0 + i % 3000, 21000.0 + i % 555, i * 0.01,
                                  0.000001 * (i % 900000), 0.000002 * (i % 400000), 0.5 + 0.000001 * (i % 1000));
        text += i % 25000 == 0 ? platform::CFormat("%d, %.3f\r\n", i / 25000 + 1, 0.984) : ", \r\n";
    }
    const std::string path = platform::JoinPath(folder, "million.csv");
    platform::AtomicReplace(path, text);
    return path;
}

void BM_OpenMillionRowFileOnThePage(benchmark::State& state) {
    EnsureQtApp();
    const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string folder = platform::JoinPath(base, "bench_viewer_open_" + std::to_string(::getpid()));
    platform::MakeFolders(folder);
    platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"), platform::JoinPath(folder, "prefs.cfg"), true);
    const std::string path = WriteFile(folder);
    ScopedCurrentFolder in(folder);
    RegisterProgramParts();
    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    page->PageWindow()->resize(1100, 800);
    for (auto _ : state) {
        if (!page->Viewer().OpenDataFile(path)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(page->PageWindow()->grab());
        state.PauseTiming();
        page->Viewer().OnCloseDataFile();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["MB"] = static_cast<double>(platform::FileSize(path)) / 1e6;
    page.reset();
    platform::RemoveFolderTree(folder);
}

void BM_OpenAsTheUserTimesIt(benchmark::State& state) {
    EnsureQtApp();
    const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string folder = platform::JoinPath(base, "bench_viewer_user_" + std::to_string(::getpid()));
    platform::MakeFolders(folder);
    platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"), platform::JoinPath(folder, "prefs.cfg"), true);
    const std::string path = WriteFile(folder);
    ScopedCurrentFolder in(folder);
    RegisterProgramParts();
    std::unique_ptr<CTarvolinDlg> page;
    {
        ModalDriver driver([](QWidget* w) { w->close(); });
        page = MakeGraphPage();
        page->PageWindow()->resize(1100, 800);
        page->PageWindow()->show();
        platform::PumpEvents(3000, [] { return !QApplication::activeModalWidget(); });
    }
    QElapsedTimer clock;
    for (auto _ : state) {
        {
            ModalDriver driver([&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog) {
                    w->close();
                    return;
                }
                dialog->setDirectory(QString::fromStdString(folder));
                if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText("million.csv");
                clock.start();
                QMetaObject::invokeMethod(dialog, "accept");
            });
            page->Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE);
            // The posted paints and axis labels run too: the user sees the trace then.
            page->PageWindow()->repaint();
            QApplication::processEvents();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!page->Run().DataFile(0)) state.SkipWithError("open failed");
        page->Viewer().OnCloseDataFile();
    }
    state.counters["rows"] = kRows;
    page.reset();
    platform::RemoveFolderTree(folder);
}

}  // namespace

BENCHMARK(BM_OpenAsTheUserTimesIt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OpenMillionRowFileOnThePage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
