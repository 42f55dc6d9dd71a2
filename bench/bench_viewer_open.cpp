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
//
// BM_PrintAsTheUserTimesIt: PRINT GRAPH clicked on the page showing the
// file, timed from the print dialog's OK (a PDF printer) until the page is
// back at its size with the printout written. BM_CompareAsTheUserTimesIt:
// File | Compare Data Sets of the file and a copy, timed from the dialog's OK
// until the compare window has painted both; its counters add_s and
// remove_s time Add File(s) of a third copy and Remove File(s) of it, and
// close_s the compare window's close back to the page.
//
// Every one counts the longest stretch the GUI thread did not answer while
// no wait cursor was up (stall_ms): a freeze the user is not told of. Each
// should stay under 200 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/composition_root.h"
#include "bench/freeze_watch.h"
#include "bench/graph_page_bench.h"
#include "data/data_set.h"
#include "graph/graph.h"
#include "graph/graph_multi_data_sets_dlg.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "platform/wait_cursor.h"
#include "shell/big_msg_box_dlg.h"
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

// A scratch folder with prefs.cfg and the million-row file.
struct BenchFolder : ScratchBenchFolder {
    explicit BenchFolder(const char* name) : ScratchBenchFolder(name), path(WriteFile(folder)) {}
    std::string path;
};

// A window that wants an answer is told and closed: nobody is there to answer it.
void CloseUnexpected(QWidget* w) {
    std::fprintf(stderr, "closed a modal %s", w->metaObject()->className());
    if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) std::fprintf(stderr, ": %s", box->m_text.c_str());
    std::fprintf(stderr, " (%s)\n", w->windowTitle().toStdString().c_str());
    w->close();
}

void BM_OpenMillionRowFileOnThePage(benchmark::State& state) {
    EnsureQtApp();
    BenchFolder files("bench_viewer_open");
    ScopedCurrentFolder in(files.folder);
    RegisterProgramParts();
    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    page->PageWindow()->resize(1100, 800);
    for (auto _ : state) {
        if (!page->Viewer().OpenDataFile(files.path)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(page->PageWindow()->grab());
        state.PauseTiming();
        page->Viewer().OnCloseDataFile();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["MB"] = static_cast<double>(platform::FileSize(files.path)) / 1e6;
    page.reset();
}

void BM_OpenAsTheUserTimesIt(benchmark::State& state) {
    EnsureQtApp();
    BenchFolder files("bench_viewer_user");
    ScopedCurrentFolder in(files.folder);
    std::unique_ptr<CTarvolinDlg> page = ShownPage();
    QElapsedTimer clock;
    for (auto _ : state) {
        const bool shown = OpenAsTheUser(*page, files.folder, "million.csv", clock);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!shown) state.SkipWithError("open failed");
        page->Viewer().OnCloseDataFile();
    }
    state.counters["rows"] = kRows;
    page.reset();
}

void BM_PrintAsTheUserTimesIt(benchmark::State& state) {
    EnsureQtApp();
    BenchFolder files("bench_viewer_print");
    ScopedCurrentFolder in(files.folder);
    std::unique_ptr<CTarvolinDlg> page = ShownPage();
    {
        ModalDriver driver(CloseUnexpected);
        if (!page->Viewer().OpenDataFile(files.path)) state.SkipWithError("open failed");
        platform::PumpEvents(200);
    }
    const std::string pdf = platform::JoinPath(files.folder, "printout.pdf");
    QElapsedTimer clock;
    page->Print().SetPrinterChooser([&](QPrinter& printer, QWidget*, bool& failed) {
        failed = false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        clock.start();
        return true;
    });
    FreezeWatch watch;
    auto* print = page->PageWindow()->ControlAs<QPushButton>(1026);
    for (auto _ : state) {
        watch.Reset();
        {
            ModalDriver driver(CloseUnexpected);
            print->click();
            page->PageWindow()->repaint();
            QApplication::processEvents();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        watch.EndIteration();
        if (platform::FileSize(pdf) <= 0) state.SkipWithError("nothing printed");
    }
    state.counters["rows"] = kRows;
    state.counters["stall_ms"] = watch.WorstIterationMs();
    page.reset();
}

void BM_CompareAsTheUserTimesIt(benchmark::State& state) {
    EnsureQtApp();
    BenchFolder files("bench_viewer_compare");
    const std::string second = platform::JoinPath(files.folder, "million2.csv");
    const std::string third = platform::JoinPath(files.folder, "million3.csv");
    platform::CopyFile(files.path, second, true);
    platform::CopyFile(files.path, third, true);
    ScopedCurrentFolder in(files.folder);
    std::unique_ptr<CTarvolinDlg> page = ShownPage();
    FreezeWatch watch;
    QElapsedTimer clock;
    double add = 0.0, remove = 0.0, close = 0.0;
    // Answers the compare dialogs as a user would: the files chosen, OK.
    // Add File(s) brings up its file chooser first: the dialog is answered after it.
    bool chosen = false;
    auto answer = [&](const std::vector<std::string>& paths) {
        chosen = false;
        return [&clock, &files, &chosen, paths](QWidget* w) {
            if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
                chooser->setDirectory(QString::fromStdString(files.folder));
                if (auto* edit = chooser->findChild<QLineEdit*>("fileNameEdit")) edit->setText("million3.csv");
                chosen = true;
                QMetaObject::invokeMethod(chooser, "accept");
            } else if (auto* dialog = qobject_cast<CGraphMultiDataSetsDlg*>(w)) {
                if (dialog->AddsOnShow() && !chosen) return;
                QTimer::singleShot(0, dialog, [dialog, paths, &clock] {
                    if (!paths.empty()) {
                        dialog->FileList()->selectAll();
                        dialog->OnBnClickedRemove();
                        dialog->AddPaths(paths);
                    }
                    clock.start();
                    dialog->accept();
                });
            } else {
                CloseUnexpected(w);
            }
        };
    };
    for (auto _ : state) {
        watch.Reset();
        {
            ModalDriver driver(answer({files.path, second}));
            page->Widgets().OnMenuCommand(ID_FILE_COMPARE_DATA_SETS);
            if (CTarvolinDlg* compare = page->PartnerWindow()) compare->PageWindow()->repaint();
            QApplication::processEvents();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        CTarvolinDlg* compare = page->PartnerWindow();
        if (!compare || compare->Graph().GetSeriesCount(1) != kRows) {
            state.SkipWithError("compare failed");
            break;
        }
        auto button = [&](int id) { return compare->PageWindow()->ControlAs<QPushButton>(id); };
        {
            ModalDriver driver(answer({}));
            button(1112)->click();
            compare->PageWindow()->repaint();
            QApplication::processEvents();
        }
        add += clock.nsecsElapsed() / 1e9;
        auto* list = compare->PageWindow()->ControlAs<QListWidget>(1111);
        if (!list || list->count() != 3) {
            state.SkipWithError("add failed");
            break;
        }
        {
            ModalDriver driver(CloseUnexpected);
            list->item(2)->setSelected(true);
            clock.start();
            button(1113)->click();
            compare->PageWindow()->repaint();
            QApplication::processEvents();
            remove += clock.nsecsElapsed() / 1e9;
            clock.start();
            compare->PageWindow()->close();
            page->PageWindow()->repaint();
            QApplication::processEvents();
            close += clock.nsecsElapsed() / 1e9;
        }
        watch.EndIteration();
        state.PauseTiming();
        page->SetPartnerWindow(nullptr);
        state.ResumeTiming();
    }
    const double n = std::max<double>(1.0, static_cast<double>(state.iterations()));
    state.counters["rows"] = kRows;
    state.counters["add_s"] = add / n;
    state.counters["remove_s"] = remove / n;
    state.counters["close_s"] = close / n;
    state.counters["stall_ms"] = watch.WorstIterationMs();
    page.reset();
}

}  // namespace

BENCHMARK(BM_PrintAsTheUserTimesIt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CompareAsTheUserTimesIt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenAsTheUserTimesIt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OpenMillionRowFileOnThePage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
