// A long run with its fraction marks as a user meets it: the program on an
// X server, connected to the simulated station and walked to its GRAPH page,
// opens a long file with File | Open Data File and shows it whole, its marks
// and their numbers drawn; then the user clicks in the graph and presses the
// arrow keys. The file is a recorded single-UV run (the fixture
// recorded_single_uv_run.csv) repeated to the row count, 20k, 100k or 1M
// rows, its marks numbered on (one every 2 mm; 1M rows carry 40,000).
//
// Run it on an X server, as the user sees the page (offscreen painting is
// not what the user gets, so without one it skips):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/rel/bench/bench_long_run_marks
// or with DISPLAY naming a running X server.
//
// Each action is timed from the user's input until the page is still: the
// end of the last paint of the page's windows that the action brought on,
// with no paint for kStillMs after it nor after the action's own call
// returned (a long action whose result is not yet painted is not still).
// BM_OpenMarkedRun: from the file dialog's OK. first_paint_ms: until the
// graph first shows the file. Target: under 1 s until still.
// BM_MarkerClickOnMarkedRun: a click in the graph of the whole file, which
// moves the main marker there. Target: under 100 ms.
// BM_ArrowKeyOnMarkedRun: the Left or Right arrow key, sent where the
// window system sends it (the focused control), which steps the main marker.
// Target: under 100 ms.
// BM_ChangeXWindowOfMarkedRun: a width typed into the window-size edit and
// Enter. Target: under 100 ms.
//
// Counters: marks and labels, the fraction marks and the numbers the last
// paint drew; worst_ms, the slowest iteration (the time column is the
// mean); first_paint_ms and first_paint_worst_ms, the mean and the slowest
// open until the graph first shows the file; stall_ms, the longest time the
// GUI thread did not answer while no wait cursor was up (it should stay
// under 200 ms).
//
// Without an X server it measures nothing and says so, ending without
// failure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/connected_graph_page.h"
#include "bench/freeze_watch.h"
#include "graph/graph.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/run/live_intake.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"

namespace {

constexpr const char* kBench = "bench_long_run_marks";
// No paint for this long after the last one: the page is still.
constexpr uint32_t kStillMs = 500;
// An action whose page is not still by then counts as this long.
constexpr uint32_t kLongestWaitMs = 20000;

bool g_failed = false;

void Fail(benchmark::State& state, const std::string& why) {
    g_failed = true;
    std::fprintf(stderr, "%s: %s\n", kBench, why.c_str());
    state.SkipWithError(why.c_str());
}

// The long file of a row count, one file per count.
std::string LongRunName(int rows) { return "long_run_" + std::to_string(rows) + ".csv"; }

// The recorded run's rows repeated to `rows` rows after its header block,
// each repeat carrying on from the last position (a row apart) and the
// marks numbered on; the first repeat's mark 0 stays the only 0.
std::string WriteLongRun(const std::string& folder, int rows, int& marks) {
    std::string fixture;
    platform::ReadFileBytes(std::string(RESOURCES_DIR) + "/../tests/fixtures/data/recorded_single_uv_run.csv",
                            fixture);
    const size_t columns = fixture.find("\r\n", fixture.find("Data Columns:") + 15) + 2;
    std::string text = fixture.substr(0, columns);
    struct Row {
        std::string before, after;  // the columns before the position, the absorbance after it
        double position = 0.0;
        bool mark = false, zero = false;
        std::string volume;
    };
    std::vector<Row> run;
    for (size_t at = columns; at < fixture.size();) {
        const size_t end = fixture.find("\r\n", at);
        const std::string line = fixture.substr(at, end - at);
        at = end == std::string::npos ? fixture.size() : end + 2;
        std::vector<std::string> cells;
        for (size_t from = 0;;) {
            const size_t comma = line.find(", ", from);
            cells.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 2;
        }
        if (cells.size() != 6) continue;
        Row r;
        r.before = cells[0] + ", " + cells[1] + ", ";
        r.position = std::atof(cells[2].c_str());
        r.after = ", " + cells[3] + ", ";
        r.mark = !cells[4].empty();
        r.zero = cells[4] == "0";
        r.volume = cells[5];
        run.push_back(r);
    }
    const double span = run.back().position + 0.1;
    text.reserve(text.size() + static_cast<size_t>(rows) * 56);
    marks = 0;
    for (int i = 0, repeat = 0; i < rows; ++repeat) {
        for (size_t k = 0; k < run.size() && i < rows; ++k, ++i) {
            const Row& r = run[k];
            text += r.before;
            text += platform::CFormat("%.2f", r.position + repeat * span);
            text += r.after;
            if (r.mark && !(r.zero && repeat > 0)) {
                text += platform::CFormat("%d, ", marks++) + r.volume + "\r\n";
            } else {
                text += ", \r\n";
            }
        }
    }
    const std::string path = platform::JoinPath(folder, LongRunName(rows));
    platform::AtomicReplace(path, text);
    return path;
}

// The paints of the page's windows: when the last one ended, and when the
// graph first showed a file of a given row count. The graph's paint is
// timed to its end (it is most of a paint); the page's other windows by
// their start.
class PaintClock : public QObject {
public:
    explicit PaintClock(CTarvolinDlg& page) : m_page(page) { qApp->installEventFilter(this); }
    ~PaintClock() override { qApp->removeEventFilter(this); }

    void Start(int rowsShown) {
        m_rowsShown = rowsShown;
        m_clock.start();
        m_lastPaintMs = -1.0;
        m_firstShownMs = -1.0;
        m_actedMs = -1.0;
    }
    // The action's call has returned. A long action pumps no paint of its
    // result: only the paints after this end it, so the page is still no
    // sooner than kStillMs after it.
    void Acted() { m_actedMs = m_clock.nsecsElapsed() / 1e6; }
    double LastPaintMs() const { return std::max(m_lastPaintMs, m_actedMs); }
    double FirstShownMs() const { return m_firstShownMs; }
    bool Still() const { return m_actedMs >= 0.0 && m_clock.nsecsElapsed() / 1e6 - LastPaintMs() > kStillMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_inGraphPaint || !m_clock.isValid()) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* pageWindow = m_page.PageWindow();
        if (!widget || !pageWindow || widget->window() != pageWindow) return false;
        CGraph& graph = m_page.Graph();
        if (widget != &graph) {
            m_lastPaintMs = std::max(m_lastPaintMs, m_clock.nsecsElapsed() / 1e6);
            return false;
        }
        // The graph's paint delivered here, to take its end.
        m_inGraphPaint = true;
        QCoreApplication::sendEvent(watched, event);
        m_inGraphPaint = false;
        const double now = m_clock.nsecsElapsed() / 1e6;
        m_lastPaintMs = now;
        if (m_firstShownMs < 0.0 && m_rowsShown > 0 && graph.GetSeriesCount(CGraph::kMarksSeries) == m_rowsShown)
            m_firstShownMs = now;
        return true;
    }

private:
    CTarvolinDlg& m_page;
    QElapsedTimer m_clock;
    int m_rowsShown = 0;
    double m_lastPaintMs = -1.0;
    double m_firstShownMs = -1.0;
    double m_actedMs = -1.0;
    bool m_inGraphPaint = false;
};

// The station, the program's page walked to GRAPH, and the long files by
// row count; one for the whole benchmark program.
struct Station {
    std::string folder;
    std::unique_ptr<ScopedCurrentFolder> in;
    std::unique_ptr<station_sim::StationSim> sim;
    std::unique_ptr<CTarvolinDlg> page;
    std::map<int, int> marks;  // by row count, the files written

    ~Station() {
        page.reset();
        platform::PumpEvents(15000, [] { return LiveIntake::LiveThreadCount() == 0; });
        instrument::SetVekWarningHandler({});
        sim.reset();
        in.reset();
        platform::SetSysfsRootForTest("/sys");
        platform::RemoveFolderTree(folder);
    }
};
std::unique_ptr<Station> g_station;

Station* TheStation(benchmark::State& state) {
    if (g_station) return g_station->page ? g_station.get() : nullptr;
    g_station = std::make_unique<Station>();
    Station& s = *g_station;
    const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : BENCH_OUTPUT_DIR;
    s.folder = platform::JoinPath(base, std::string(kBench) + "_" + std::to_string(::getpid()));
    platform::RemoveFolderTree(s.folder);
    PrepareStationFolder(s.folder);
    s.in = std::make_unique<ScopedCurrentFolder>(s.folder);
    station_sim::SimOptions options;
    options.folder = s.folder;
    s.sim = std::make_unique<station_sim::StationSim>(options);
    std::string why;
    if (!s.sim->Start(&why)) {
        Fail(state, why);
        return nullptr;
    }
    s.page = MakeGraphPage();
    if (!WalkToGraphPage(kBench, *s.page, *s.sim, why)) {
        Fail(state, why);
        s.page.reset();
        return nullptr;
    }
    // The piston home and the page idle, as the walk left it.
    platform::PumpEvents(20000, [&] { return !s.page->Scan().IsBusy() && s.sim->Controller().pistonSpeed == 0; });
    return &s;
}

// The long file of the benchmark's row count in the station's folder.
int LongRunMarks(Station& s, int rows) {
    if (!s.marks.count(rows)) {
        int marks = 0;
        WriteLongRun(s.folder, rows, marks);
        s.marks[rows] = marks;
    }
    return s.marks[rows];
}

// Pumps events until the page is still; the time until then, or the
// longest wait when it never is.
double UntilStill(const PaintClock& paints) {
    platform::PumpEvents(kLongestWaitMs, [&] { return paints.Still(); });
    return paints.Still() ? paints.LastPaintMs() : double(kLongestWaitMs);
}

void MarkCounters(benchmark::State& state, CTarvolinDlg& page, int marks, const FreezeWatch& watch) {
    int drawn = 0, labels = 0;
    for (const CGraph::PaintedMark& m : page.Graph().PaintedMarks()) {
        ++drawn;
        if (!m.text.isEmpty()) ++labels;
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
    state.counters["file_marks"] = marks;
    state.counters["marks"] = drawn;
    state.counters["labels"] = labels;
    state.counters["graph_px"] = page.Graph().width();
    state.counters["stall_ms"] = watch.WorstIterationMs();
}

// The long file opened and shown whole, the page still: false when it is not.
bool OpenLongRun(Station& s, benchmark::State& state, PaintClock& paints, double* firstPaintMs = nullptr) {
    CTarvolinDlg& page = *s.page;
    ModalDriver driver([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->setDirectory(QString::fromStdString(s.folder));
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(LongRunName(static_cast<int>(state.range(0)))));
        paints.Start(static_cast<int>(state.range(0)));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    page.Widgets().OnMenuCommand(ID_FILE_OPEN_DATA_FILE);
    paints.Acted();
    UntilStill(paints);
    if (firstPaintMs) *firstPaintMs = paints.FirstShownMs();
    return page.Run().DataFile(0) != nullptr &&
           page.Graph().GetSeriesCount(CGraph::kMarksSeries) == static_cast<int>(state.range(0));
}

// Close Data File, and the live page back and still.
void CloseLongRun(Station& s, PaintClock& paints) {
    s.page->Viewer().OnCloseDataFile();
    paints.Start(0);
    paints.Acted();
    platform::PumpEvents(10000, [&] { return s.page->Hosts().IsDeviceReaderRunning(); });
    UntilStill(paints);
}

// One user action, timed until the page is still.
template <class Act>
double TimeUntilStill(PaintClock& paints, FreezeWatch& watch, Act act) {
    watch.Reset();
    paints.Start(0);
    act();
    paints.Acted();
    const double ms = UntilStill(paints);
    watch.EndIteration();
    return ms;
}

void BM_OpenMarkedRun(benchmark::State& state) {
    Station* s = TheStation(state);
    if (!s) return;
    const int marks = LongRunMarks(*s, static_cast<int>(state.range(0)));
    PaintClock paints(*s->page);
    FreezeWatch watch;
    double firstPaint = 0.0, worstFirstPaint = 0.0, sumFirstPaint = 0.0, worst = 0.0;
    int opened = 0;
    for (auto _ : state) {
        watch.Reset();
        const bool shown = OpenLongRun(*s, state, paints, &firstPaint);
        watch.EndIteration();
        const double ms = paints.Still() ? paints.LastPaintMs() : double(kLongestWaitMs);
        state.SetIterationTime(ms / 1e3);
        worst = std::max(worst, ms);
        // A file never shown counts as the longest wait.
        if (firstPaint < 0.0) firstPaint = kLongestWaitMs;
        worstFirstPaint = std::max(worstFirstPaint, firstPaint);
        sumFirstPaint += firstPaint;
        ++opened;
        if (!shown) {
            Fail(state, "the file was not shown whole");
            break;
        }
        MarkCounters(state, *s->page, marks, watch);
        CloseLongRun(*s, paints);
    }
    state.counters["first_paint_ms"] = opened > 0 ? sumFirstPaint / opened : 0.0;
    state.counters["first_paint_worst_ms"] = worstFirstPaint;
    state.counters["worst_ms"] = worst;
}

// The marked run of the state's row count opened whole, body timed on it,
// then the counters and the close every step shares.
// The slowest iteration goes to the worst_ms counter.
template <class Body>
void OnMarkedRun(benchmark::State& state, Body body) {
    Station* s = TheStation(state);
    if (!s) return;
    const int marks = LongRunMarks(*s, static_cast<int>(state.range(0)));
    PaintClock paints(*s->page);
    if (!OpenLongRun(*s, state, paints)) {
        Fail(state, "the file was not shown whole");
        return;
    }
    FreezeWatch watch;
    double worst = 0.0;
    body(*s, paints, watch, worst);
    MarkCounters(state, *s->page, marks, watch);
    state.counters["worst_ms"] = worst;
    CloseLongRun(*s, paints);
}

void BM_MarkerClickOnMarkedRun(benchmark::State& state) {
    OnMarkedRun(state, [&](Station& s, PaintClock& paints, FreezeWatch& watch, double& worst) {
        CGraph& graph = s.page->Graph();
        int turn = 0;
        for (auto _ : state) {
            const QPoint at(graph.width() * (turn++ % 2 == 0 ? 1 : 3) / 4, graph.height() / 2);
            const double ms = TimeUntilStill(paints, watch, [&] { ui_events::Click(&graph, at); });
            state.SetIterationTime(ms / 1e3);
            worst = std::max(worst, ms);
        }
    });
}

void BM_ArrowKeyOnMarkedRun(benchmark::State& state) {
    OnMarkedRun(state, [&](Station& s, PaintClock& paints, FreezeWatch& watch, double& worst) {
        // The main marker mid-file first, so that both keys move it.
        CGraph& graph = s.page->Graph();
        {
            FreezeWatch setUp;
            TimeUntilStill(paints, setUp,
                           [&] { ui_events::Click(&graph, QPoint(graph.width() / 2, graph.height() / 2)); });
        }
        int turn = 0;
        for (auto _ : state) {
            const double before = s.page->Markers().GetActiveMarkerX();
            const int key = turn++ % 2 == 0 ? Qt::Key_Left : Qt::Key_Right;
            const double ms = TimeUntilStill(paints, watch, [&] {
                QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : s.page->PageWindow();
                ui_events::KeyDown(to, key);
                ui_events::KeyUp(to, key);
            });
            state.SetIterationTime(ms / 1e3);
            worst = std::max(worst, ms);
            if (s.page->Markers().GetActiveMarkerX() == before) {
                Fail(state, "the arrow key did not step the main marker");
                break;
            }
        }
    });
}

void BM_ChangeXWindowOfMarkedRun(benchmark::State& state) {
    OnMarkedRun(state, [&](Station& s, PaintClock& paints, FreezeWatch& watch, double& worst) {
        auto* edit = s.page->PageWindow()->ControlAs<QLineEdit>(kIdWindowMm);
        const LiveView& v = s.page->View();
        const double whole = v.xMax - v.xMin;
        int turn = 0;
        for (auto _ : state) {
            // Half the run, then a tenth of it: the whole file is not redrawn each time.
            const double width = whole / (turn++ % 2 == 0 ? 2.0 : 10.0);
            if (!edit || !ui_events::TypeInto(edit, QString::fromStdString(platform::CFormat("%.2f", width)))) {
                Fail(state, "the window edit takes no typing");
                break;
            }
            const double ms = TimeUntilStill(paints, watch, [&] { ui_events::KeyDown(edit, Qt::Key_Return); });
            state.SetIterationTime(ms / 1e3);
            worst = std::max(worst, ms);
            if (std::fabs((v.xMax - v.xMin) - width) > 0.01 * width) {
                Fail(state, "the window did not change");
                break;
            }
        }
    });
}

}  // namespace

BENCHMARK(BM_OpenMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MarkerClickOnMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ArrowKeyOnMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ChangeXWindowOfMarkedRun)->Arg(20'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The page as the user sees it: painted for an X server.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr,
                     "%s: skipped, no X server. It measures the page on one; run it under\n"
                     "  xvfb-run -a -s \"-screen 0 1280x1024x24\" %s\n"
                     "or with DISPLAY naming a running X server.\n",
                     kBench, argv[0]);
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Destroyed before the exit handlers: an application left to static
    // destruction crashes in the xcb plugin's clean-up.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_station.reset();
    return g_failed ? 1 : 0;
}
