// Compare Data Sets with four 1,000,000-row data files, from OK of the files
// dialog until the compare window has drawn its first frame: the files read
// (side by side), the compare window built and set up with its panels, the
// four traces handed to the plot control and one paint of the window.
// Target: under 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "bench/graph_page_bench.h"
#include "graph/graph.h"
#include "graph/graph_multi_data_sets_dlg.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/current_folder.h"
#include "tests/support/qt_app.h"

namespace {

constexpr int kRows = 1'000'000;

// A single UV file by distance: the compare fixture's header block, then a
// million rows with a peak placed by `shift`.
std::string WriteFile(const std::string& folder, int index) {
    std::string fixture;
    platform::ReadFileBytes(std::string(RESOURCES_DIR) + "/../tests/fixtures/compare/compare_run1_single_od.csv",
                            fixture);
    const std::string columns = "Fraction Volume(ml)\r\n";
    std::string text = fixture.substr(0, fixture.find(columns) + columns.size());
    text.reserve(static_cast<size_t>(kRows) * 48);
    const double centre = 4000.0 + 150.0 * index;
    for (int i = 0; i < kRows; ++i) {
        const double x = i * 0.01;
        const double od = 0.05 + 0.8 * std::exp(-((x - centre) / 300.0) * ((x - centre) / 300.0));
        text += platform::CFormat("%.3f, 2000.000, %.2f, %.6f, ", 2000.0 * std::pow(10.0, -od), x, od);
        text += i % 25000 == 0 ? platform::CFormat("%d, %.3f\r\n", i / 25000 + 1, 0.984) : ", \r\n";
    }
    const std::string path = platform::JoinPath(folder, platform::CFormat("million%d.csv", index + 1));
    platform::AtomicReplace(path, text);
    return path;
}

void BM_CompareFourMillionRowFiles(benchmark::State& state) {
    EnsureQtApp();
    const ScratchBenchFolder scratch("bench_compare_open");
    const std::string& folder = scratch.folder;
    std::vector<std::string> paths;
    for (int k = 0; k < 4; ++k) paths.push_back(WriteFile(folder, k));
    ScopedCurrentFolder in(folder);
    RegisterProgramParts();
    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    // A message box would wait for a user: it is told and closed.
    bool failed = false;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&failed] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "modal window: %s\n", modal->windowTitle().toStdString().c_str());
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(modal)) std::fprintf(stderr, "  %s\n", box->m_text.c_str());
            modal->close();
            failed = true;
        }
    });
    boxes.start(100);
    // The shipped prefs.cfg as the program's first start leaves it (the
    // compare window reads it at its page entry).
    page->Widgets().LoadPrefs();
    page->SavePrefs();
    failed = false;
    page->PageWindow()->resize(1100, 800);
    for (auto _ : state) {
        state.PauseTiming();
        CGraphMultiDataSetsDlg dialog(folder, false, page->Compare());
        dialog.AddPaths(paths);
        for (int k = 0; k < 4; ++k) dialog.m_colors[static_cast<size_t>(k)] = page->Graph().GetPaletteColor(k);
        state.ResumeTiming();
        if (!page->Compare().ShowComparison(dialog) || failed) {
            state.SkipWithError("compare failed");
            break;
        }
        CTarvolinDlg* compare = page->PartnerWindow();
        benchmark::DoNotOptimize(compare->PageWindow()->grab());
        state.PauseTiming();
        if (compare->Graph().GetSeriesCount(3) != kRows) state.SkipWithError("not all rows drawn");
        compare->Compare().CloseCompareWindow();
        page->SetPartnerWindow(nullptr);
        state.ResumeTiming();
    }
    state.counters["rows"] = 4.0 * kRows;
    page.reset();
}

}  // namespace

BENCHMARK(BM_CompareFourMillionRowFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
