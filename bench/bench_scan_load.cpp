// The program's load during a scan: the real GRAPH page (offscreen, as the
// program composes it) records a simulated scan at the detector's full frame
// rate. Reported per second, for the scan and (idle_*) for the GRAPH page
// idling before it with the station connected and the detector streaming:
// the program's CPU time in percent of one core (the simulator's own thread
// and the bench's sampler excluded) and the GUI thread's share, and the
// longest time the GUI thread's event loop did not run (with the CPU time
// the GUI thread used in it: work, not waiting, when near the stall), and
// how often the GUI thread woke (gui_wakeups_per_s: its context switches
// less the heartbeat's own ticks; with SCAN_BENCH_HEARTBEAT=0 exactly its
// context switches).
// The program is started the way a user starts it (START, USER, then NEXT
// from MODE through LED Setup, ZERO, SCAN SETUP and PRE-RUN, pressing only
// the buttons it enables), the scan by F1, its end by STOP SCAN. A run that
// cannot do its work exits with a failure (at a deadline when it stops inside
// a page), so a short run in the test suite catches a bench that no longer
// measures anything.
// SCAN_BENCH_SECONDS sets the scan length (default 60), SCAN_BENCH_IDLE_SECONDS
// the idle one (default 30); SCAN_BENCH_THREADS=1 lists the CPU time of every
// thread and what the GUI thread was doing while it stalled: its kernel
// state and wait channel, sampled, and its stack at the first few stalls
// (library and offset: addr2line -Cfpe LIBRARY OFFSET names the line);
// SCAN_BENCH_HEARTBEAT=0 leaves out the GUI heartbeat that finds stalls.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/composition_root.h"
#include "bench/connected_graph_page.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_code.h"
#include "pages/page_registry.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/gui_stall_probe.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "platform/thread_cpu.h"
#include "shell/filedata.h"
#include "shell/prefs_file.h"
#include "pages/page_switcher.h"
#include "tests/support/current_folder.h"
#include "tests/support/first_pages_user.h"
#include "tests/support/qt_app.h"
#include "tests/support/scan_user.h"
#include "tests/support/ui_events.h"
#include "tools/station_sim/station_sim.h"

namespace {

using station_sim::SimDevice;

bool g_failed = false;

void Fail(benchmark::State& state, const std::string& why) {
    g_failed = true;
    std::fprintf(stderr, "bench_scan_load: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
}

std::map<int, int64_t> CpuByThread() {
    std::map<int, int64_t> byTid;
    for (const platform::ThreadCpu& t : platform::ThreadCpuTimes()) byTid[t.tid] = t.cpuUs;
    return byTid;
}

// CPU time of the calling thread.
int64_t ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::set<int> ThreadIds() {
    std::set<int> ids;
    for (const platform::ThreadCpu& t : platform::ThreadCpuTimes()) ids.insert(t.tid);
    return ids;
}

// Voluntary and forced context switches of one thread so far.
long long ContextSwitches(int tid) {
    std::string status;
    platform::ReadFileBytes("/proc/self/task/" + std::to_string(tid) + "/status", status);
    long long total = 0;
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
        const size_t at = status.find(key);
        if (at != std::string::npos) total += std::atoll(status.c_str() + at + std::strlen(key));
    }
    return total;
}

// The sample readers' context switches so far: a reader's wake-ups, which
// cost more than its work.
long long ReaderSwitches() {
    long long total = 0;
    for (const platform::ThreadCpu& t : platform::ThreadCpuTimes())
        if (t.name == "device reader" || t.name == "detector reader") total += ContextSwitches(t.tid);
    return total;
}

// The GUI thread's stack, taken by a signal while it stalls.
constexpr int kMaxStallStacks = 6;
constexpr int kStackDepth = 40;
void* g_stacks[kMaxStallStacks][kStackDepth];
int g_stackDepths[kMaxStallStacks];
std::atomic<int> g_stackCount{0};

void TakeStack(int) {
    const int i = g_stackCount.load();
    if (i >= kMaxStallStacks) return;
    g_stackDepths[i] = backtrace(g_stacks[i], kStackDepth);
    g_stackCount = i + 1;
}

void PrintStacks() {
    for (int i = 0; i < g_stackCount; ++i) {
        std::fprintf(stderr, "GUI stack at stall %d:\n", i + 1);
        for (int f = 0; f < g_stackDepths[i]; ++f) {
            Dl_info info{};
            if (dladdr(g_stacks[i][f], &info) && info.dli_fname)
                std::fprintf(stderr, "  %s +0x%zx %s\n", info.dli_fname,
                             static_cast<size_t>(static_cast<char*>(g_stacks[i][f]) - static_cast<char*>(info.dli_fbase)),
                             info.dli_sname ? info.dli_sname : "");
        }
    }
    g_stackCount = 0;
}

struct Figures {
    int64_t wallUs = 1;
    int64_t cpuUs = 0, guiUs = 0, simUs = 0;
    int64_t stallUs = 0, stallCpuUs = 0, lateTicks = 0;
    long long guiSwitches = 0;
    long long heartbeatTicks = 0;  // the stall probe's own wake-ups
    long long readerSwitches = 0;  // the device and detector readers'
    int recorded = 0;
    uint64_t frames = 0;
};

// Runs the event loop for seconds and measures what the program used in
// that time; watch, when given, is set up to run every 250 ms meanwhile.
Figures Measure(CTarvolinDlg& page, station_sim::StationSim& sim, const std::set<int>& simThreads, int seconds,
                bool listThreads, const char* what, const std::function<void(QTimer&)>& watchSetUp) {
    Figures f;
    platform::GuiStallProbe probe;
    std::map<std::string, int> stallStates;  // GUI thread state while stalled, sampled every 2 ms
    const int guiTid = platform::CurrentThreadId();
    const pthread_t guiThread = pthread_self();
    if (listThreads) {
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder before a signal needs it
        std::signal(SIGURG, TakeStack);
    }
    const int recordedBefore = page.Intake().RecordedCount();
    const uint64_t framesBefore = sim.Detector().framesSent;
    const std::map<int, int64_t> start = CpuByThread();
    const long long switchesBefore = ContextSwitches(guiTid);
    const long long readerSwitchesBefore = ReaderSwitches();
    const int64_t processBefore = platform::ProcessCpuUs();
    const uint32_t wallBefore = platform::TimeMs();
    // The heartbeat wakes the GUI thread 100 times a second: without it
    // (SCAN_BENCH_HEARTBEAT=0) the CPU figures show what it costs.
    const char* heartbeat = std::getenv("SCAN_BENCH_HEARTBEAT");
    const bool beating = !heartbeat || std::atoi(heartbeat) != 0;
    if (beating) probe.Start();
    std::atomic<bool> sampling{listThreads && beating};
    std::atomic<int64_t> samplerUs{0};
    std::thread sampler([&] {
        const std::string base = "/proc/self/task/" + std::to_string(guiTid) + "/";
        const int64_t cpuAtStart = ThreadCpuUs();
        bool stackTaken = false;
        while (sampling) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (probe.SinceLastTickUs() < 20000 + platform::GuiStallProbe::kPeriodMs * 1000) {
                stackTaken = false;
                continue;
            }
            std::string stat, wchan;
            platform::ReadFileBytes(base + "stat", stat);
            platform::ReadFileBytes(base + "wchan", wchan);
            const size_t close = stat.rfind(')');
            const char stateChar = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
            ++stallStates[std::string(1, stateChar) + " " + wchan];
            if (!stackTaken && probe.SinceLastTickUs() > 30000) {
                stackTaken = true;
                pthread_kill(guiThread, SIGURG);
            }
        }
        samplerUs = ThreadCpuUs() - cpuAtStart;
    });
    QTimer watch;
    if (watchSetUp) {
        watchSetUp(watch);
        watch.start(250);
    }
    platform::PumpEvents(static_cast<uint32_t>(seconds) * 1000);
    watch.stop();
    sampling = false;
    sampler.join();
    probe.Stop();
    if (listThreads) std::signal(SIGURG, SIG_DFL);
    f.wallUs = std::max<int64_t>(1, static_cast<int64_t>(platform::TimeMs() - wallBefore) * 1000);
    const int64_t process = platform::ProcessCpuUs() - processBefore;
    std::map<int, int64_t> end = CpuByThread();
    f.guiSwitches = ContextSwitches(guiTid) - switchesBefore;
    f.heartbeatTicks = beating ? probe.Ticks() : 0;
    f.readerSwitches = ReaderSwitches() - readerSwitchesBefore;
    for (int tid : simThreads) f.simUs += end[tid] - (start.count(tid) ? start.at(tid) : end[tid]);
    f.guiUs = end[guiTid] - start.at(guiTid);
    f.cpuUs = process - f.simUs - samplerUs;
    f.stallUs = probe.LongestStallUs();
    f.stallCpuUs = probe.LongestStallCpuUs();
    f.lateTicks = probe.LateTicks(20000);
    f.recorded = page.Intake().RecordedCount() - recordedBefore;
    f.frames = sim.Detector().framesSent - framesBefore;
    if (listThreads) {
        const double perSecond = 100.0 / static_cast<double>(f.wallUs);
        std::map<int, std::string> names;
        for (const platform::ThreadCpu& t : platform::ThreadCpuTimes()) names[t.tid] = t.name;
        std::fprintf(stderr, "%s: %.2f %% of a core in all, the GUI thread woke %.1f times a second\n", what,
                     static_cast<double>(f.cpuUs) * perSecond,
                     static_cast<double>(std::max(0LL, f.guiSwitches - f.heartbeatTicks)) * perSecond * 10000.0);
        for (const auto& [tid, us] : end) {
            const int64_t used = us - (start.count(tid) ? start.at(tid) : 0);
            if (used > 0)
                std::fprintf(stderr, "  thread %d %s%s%s: %.2f %% of a core\n", tid, names[tid].c_str(),
                             tid == guiTid ? " (GUI)" : "", simThreads.count(tid) ? " (simulator)" : "",
                             static_cast<double>(used) * perSecond);
        }
        for (const auto& [state, count] : stallStates)
            std::fprintf(stderr, "  GUI stalled in %s: %d ms\n", state.c_str(), 2 * count);
        PrintStacks();
    }
    return f;
}

void Report(benchmark::State& state, const std::string& prefix, const Figures& f) {
    const double wall = static_cast<double>(f.wallUs);
    state.counters[prefix + "cpu_pct"] = static_cast<double>(f.cpuUs) * 100.0 / wall;
    state.counters[prefix + "gui_cpu_pct"] = static_cast<double>(f.guiUs) * 100.0 / wall;
    state.counters[prefix + "sim_cpu_pct"] = static_cast<double>(f.simUs) * 100.0 / wall;
    state.counters[prefix + "gui_stall_ms"] = static_cast<double>(f.stallUs) / 1000.0;
    state.counters[prefix + "stall_cpu_ms"] = static_cast<double>(f.stallCpuUs) / 1000.0;
    state.counters[prefix + "stalls_over_20ms"] = static_cast<double>(f.lateTicks);
    state.counters[prefix + "gui_switches_per_s"] = static_cast<double>(f.guiSwitches) * 1e6 / wall;
    state.counters[prefix + "gui_wakeups_per_s"] =
        static_cast<double>(std::max(0LL, f.guiSwitches - f.heartbeatTicks)) * 1e6 / wall;
    state.counters[prefix + "reader_switches_per_s"] = static_cast<double>(f.readerSwitches) * 1e6 / wall;
    state.counters[prefix + "samples_per_s"] = f.recorded * 1e6 / wall;
    state.counters[prefix + "frames_per_s"] = static_cast<double>(f.frames) * 1e6 / wall;
}

void SendF1(QWidget* window) {
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window, &f1);
}

void BM_SimulatedScanLoad(benchmark::State& state) {
    EnsureQtApp();
    const char* secondsText = std::getenv("SCAN_BENCH_SECONDS");
    const int seconds = secondsText && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : 60;
    const char* idleText = std::getenv("SCAN_BENCH_IDLE_SECONDS");
    const int idleSeconds = idleText && std::atoi(idleText) > 0 ? std::atoi(idleText) : 30;
    const bool listThreads = std::getenv("SCAN_BENCH_THREADS") != nullptr;

    const std::string folder = platform::JoinPath(BENCH_OUTPUT_DIR, "scan_load");
    platform::RemoveFolderTree(folder);
    PrepareStationFolder(folder);
    // 45 fractions of 2 mm at 1 mm/s: the run outlasts the measurement. The
    // piston's travel leaves room for them below the tube's top (the
    // shipped travel would stop the run at its 58 mm, before a minute).
    {
        filedata prefs(platform::JoinPath(folder, "prefs.cfg"));
        prefs.SetDouble(prefs_keys::kMaxDist, 150.0);
    }
    const std::string settings = platform::JoinPath(folder, "Users/Demo/settings.txt");
    std::string text;
    platform::ReadFileBytes(settings, text);
    const size_t number = text.find("number_00_00_00 20");
    if (number == std::string::npos) {
        Fail(state, "the demo user's settings changed");
        return;
    }
    text.replace(number, 18, "number_00_00_00 45");
    platform::AtomicReplace(settings, text);
    ScopedCurrentFolder inFolder(folder);

    // The simulator's thread is the one its start adds.
    station_sim::SimOptions options;
    options.folder = folder;
    const std::set<int> before = ThreadIds();
    auto sim = std::make_unique<station_sim::StationSim>(options);
    std::string error;
    if (!sim->Start(&error)) {
        Fail(state, error);
        return;
    }
    std::set<int> simThreads;
    for (int tid : ThreadIds())
        if (!before.count(tid)) simThreads.insert(tid);
    std::vector<station_sim::Peak> peaks;
    for (int i = 2; i < 4 * seconds; ++i) peaks.push_back({2.0 * i, 0.5, 200000.0});
    sim->SetChannelPeaks(0, peaks);
    sim->SetLowerLimit(100000);  // a scan longer than the measurement
    sim->SetPistonPosition(300);

    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    std::string why;
    if (!WalkToGraphPage("bench_scan_load", *page, *sim, why)) {
        Fail(state, why);
        return;
    }
    // From here on: the idle page, the scan's start, its length, and the end of the run.
    Deadline bound("bench_scan_load", (static_cast<uint32_t>(seconds + idleSeconds) + 120) * 1000, [&] {
        return std::string("scan started ") + (page->Scan().IsScanStarted() ? "yes" : "no") + ", recorded " +
               std::to_string(page->Intake().RecordedCount());
    });
    // The piston home, as the page that was left asked: then the page idles
    // with the station connected and the detector streaming.
    platform::PumpEvents(20000, [&] { return !page->Scan().IsBusy() && sim->Controller().pistonSpeed == 0; });
    const Figures idle = Measure(*page, *sim, simThreads, idleSeconds, listThreads, "idle", {});
    {
        // START SCAN.
        ScanUser user(folder, "scan.csv");
        SendF1(page->Window());
        if (!page->Scan().IsScanStarted() ||
            !platform::PumpEvents(20000, [&] { return page->Intake().RecordedCount() > 5; })) {
            std::string boxes;
            for (const std::string& box : user.boxes) boxes += box + "; ";
            Fail(state, "the scan did not start (boxes: " + boxes + OnScreenWindows() + ")");
            return;
        }
    }

    bool endedEarly = false;
    Figures scan;
    for (auto _ : state) scan = Measure(*page, *sim, simThreads, seconds, listThreads, "scanning", [&](QTimer& watch) {
        // A run that ends early asks whether to save: that ends the measurement.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (!endedEarly) {
                    const auto c = sim->Controller();
                    std::fprintf(stderr, "run ended early: piston %d, scanning %d\n", c.pistonPos, c.scanning);
                }
                endedEarly = true;
                dialog->done(0);
            }
        });
    });
    if (endedEarly || !page->Scan().IsScanStarted()) Fail(state, "the run ended before the measurement did");
    Report(state, "", scan);
    Report(state, "idle_", idle);

    {
        // STOP SCAN (F1 never stops a recording run), then the file saved.
        ScanUser user(folder, "scan.csv");
        auto* stop = page->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
        if (stop && stop->isEnabled() && stop->isVisible()) ui_events::Click(stop, stop->rect().center());
        if (!platform::PumpEvents(30000, [&] { return user.saveDialogs == 1 && !QApplication::activeModalWidget(); }))
            std::fprintf(stderr, "bench_scan_load: the run did not end with its save dialog; %s\n", OnScreenWindows().c_str());
    }
    page.reset();
    platform::PumpEvents(15000, [] { return LiveIntake::LiveThreadCount() == 0; });
    instrument::SetVekWarningHandler({});
    sim.reset();
    platform::SetSysfsRootForTest("/sys");
}

}  // namespace

BENCHMARK(BM_SimulatedScanLoad)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
