// A long run with its fraction marks on the GRAPH page as the program builds
// it (no station: a viewer): a single-UV file by position, a row every
// 0.092 mm and a mark every 2 mm (about 46,000 marks at a million rows).
// Each benchmark takes the row count as its argument (20k, 100k, 1M).
//
// BM_OpenMarkedRun: File | Open Data File, timed from the file dialog's OK
// until the page has painted the file with its marks. Target: under 1 s.
// BM_ChangeXWindowOfMarkedRun: a width typed into the window-size edit and
// Enter, until the page has painted the new window. Target: under 100 ms.
// BM_MarkerClickOnMarkedRun: a click in the graph that moves the main
// marker there, until the page has painted it. Target: under 100 ms.
//
// Each counts the longest stretch the GUI thread did not answer while no
// wait cursor was up (stall_ms): it should stay under 200 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/composition_root.h"
#include "bench/freeze_watch.h"
#include "bench/graph_page_bench.h"
#include "graph/graph.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

constexpr double kRowMm = 0.092;
constexpr double kMarkEveryMm = 2.0;
constexpr int kIdWindowMm = 1216;

// The header block of the reader tests' single-UV file by position, then
// `rows` rows with a mark at every 2 mm.
std::string WriteMarkedRun(const std::string& folder, int rows, int& marks) {
    std::string fixture;
    platform::ReadFileBytes(std::string(RESOURCES_DIR) + "/../tests/fixtures/data/layout00_distance_single_od.csv",
                            fixture);
    const std::string columns = "Fraction Volume(ml)\r\n";
    std::string text = fixture.substr(0, fixture.find(columns) + columns.size());
    text.reserve(text.size() + static_cast<size_t>(rows) * 48);
    marks = 0;
    long lastBlock = -1;
    for (int i = 0; i < rows; ++i) {
        const double x = i * kRowMm;
        const double od = 0.05 + 0.8 * std::exp(-std::pow(std::fmod(x, 900.0) - 450.0, 2) / 800.0);
        text += platform::CFormat("%.3f, 2000.000, %.2f, %.6f, ", 2000.0 * std::pow(10.0, -od), x, od);
        const long block = static_cast<long>(x / kMarkEveryMm);
        if (block != lastBlock) {
            lastBlock = block;
            text += platform::CFormat("%d, 0.984\r\n", marks++);
        } else {
            text += ", \r\n";
        }
    }
    const std::string path = platform::JoinPath(folder, "marked_run.csv");
    platform::AtomicReplace(path, text);
    return path;
}

// A scratch folder with prefs.cfg and the marked run.
struct MarkedRunFolder : ScratchBenchFolder {
    explicit MarkedRunFolder(int rows)
        : ScratchBenchFolder("bench_long_run_marks"), path(WriteMarkedRun(folder, rows, marks)) {}
    int marks = 0;  // before path: its writing counts them
    std::string path;
};

// A benchmark's marked run of its row count, and the page shown in its
// folder (gone before the folder).
struct MarkedRunPage {
    explicit MarkedRunPage(const benchmark::State& state)
        : files(static_cast<int>(state.range(0))), in(files.folder), page(ShownPage()) {}
    MarkedRunFolder files;
    ScopedCurrentFolder in;
    std::unique_ptr<CTarvolinDlg> page;
};

// The clock of each iteration and the GUI stalls over them all.
struct Timing {
    FreezeWatch watch;
    QElapsedTimer clock;

    // The iteration ends: its time is the clock's.
    void Stop(benchmark::State& state) {
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        watch.EndIteration();
    }
    // One user action, timed until the page has painted what it did.
    template <class Act>
    void TimePainted(benchmark::State& state, CTarvolinDlg& page, Act act) {
        watch.Reset();
        clock.start();
        act();
        page.PageWindow()->repaint();
        QApplication::processEvents();
        Stop(state);
    }
};

void Counters(benchmark::State& state, const MarkedRunFolder& files, const Timing& timing) {
    state.counters["rows"] = static_cast<double>(state.range(0));
    state.counters["marks"] = files.marks;
    state.counters["stall_ms"] = timing.watch.WorstIterationMs();
}

void BM_OpenMarkedRun(benchmark::State& state) {
    MarkedRunPage run(state);
    CTarvolinDlg& page = *run.page;
    Timing timing;
    for (auto _ : state) {
        timing.watch.Reset();
        const bool shown = OpenAsTheUser(page, run.files.folder, "marked_run.csv", timing.clock);
        timing.Stop(state);
        if (!shown || page.Graph().GetSeriesCount(9) != state.range(0)) state.SkipWithError("open failed");
        page.Viewer().OnCloseDataFile();
    }
    Counters(state, run.files, timing);
}

void BM_ChangeXWindowOfMarkedRun(benchmark::State& state) {
    MarkedRunPage run(state);
    CTarvolinDlg& page = *run.page;
    QElapsedTimer opened;
    if (!OpenAsTheUser(page, run.files.folder, "marked_run.csv", opened)) state.SkipWithError("open failed");
    auto* edit = page.PageWindow()->ControlAs<QLineEdit>(kIdWindowMm);
    Timing timing;
    int turn = 0;
    for (auto _ : state) {
        // Half the run, then a tenth of it: the whole file is not redrawn each time.
        const double width = state.range(0) * kRowMm / (turn++ % 2 == 0 ? 2.0 : 10.0);
        if (!ui_events::TypeInto(edit, QString::fromStdString(platform::CFormat("%.2f", width)))) {
            state.SkipWithError("the window edit takes no typing");
            break;
        }
        timing.TimePainted(state, page, [&] { ui_events::KeyDown(edit, Qt::Key_Return); });
        const LiveView& v = page.View();
        if (std::fabs((v.xMax - v.xMin) - width) > 0.01 * width) state.SkipWithError("the window did not change");
    }
    Counters(state, run.files, timing);
    page.Viewer().OnCloseDataFile();
}

void BM_MarkerClickOnMarkedRun(benchmark::State& state) {
    MarkedRunPage run(state);
    CTarvolinDlg& page = *run.page;
    QElapsedTimer opened;
    if (!OpenAsTheUser(page, run.files.folder, "marked_run.csv", opened)) state.SkipWithError("open failed");
    CGraph& graph = page.Graph();
    Timing timing;
    int turn = 0;
    for (auto _ : state) {
        const QPoint at(graph.width() * (turn++ % 2 == 0 ? 1 : 3) / 4, graph.height() / 2);
        timing.TimePainted(state, page, [&] { ui_events::Click(&graph, at); });
    }
    Counters(state, run.files, timing);
    page.Viewer().OnCloseDataFile();
}

}  // namespace

BENCHMARK(BM_OpenMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ChangeXWindowOfMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_MarkerClickOnMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK_MAIN();
