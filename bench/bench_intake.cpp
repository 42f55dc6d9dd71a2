// The live intake: what one sample costs the reader thread (the batch and
// the run list), and how long a detector frame takes from leaving the
// simulator to its sample in the run sample list, through the real pseudo-
// terminal, driver, session and detector reader thread.
// Reported: ns per sample; latency median and 99th percentile in ms (the
// frame's own transfer time at 230400 baud is included).
// SampleRecord's member named "slots" must come before any Qt header.
#include "tests/graphpage/reader_test_page.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>

#include "data/calibration_constants.h"
#include "instrument/acquisition_session.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/serial_ports_file.h"
#include "tools/station_sim/station_sim.h"

namespace {

// Position-axis intake: every sample advances and enters the run list.
void BM_IntakeCostPerSample(benchmark::State& state) {
    ReaderTestPage page;
    SampleRecord s;
    s[kSlotSampleA] = 395600;
    s[kSlotSourceA] = 295600;
    s[kSlotOdA] = 0.12;
    s[kSlotOdB] = 0.06;
    double x = 0.0;
    for (auto _ : state) {
        x += 0.01;
        s[kSlotPosition] = s[kSlotPosition2] = x;
        page.intake->AppendSample(s);
        // The GUI thread's hand-over is not the reader's cost: done untimed.
        if (page.intake->BatchSize() >= 1000) {
            state.PauseTiming();
            page.intake->TakeBatch();
            state.ResumeTiming();
        }
        // Keep the list at a steady size, as a run of 30,000 samples would.
        if (page.intake->RecordedCount() >= 30000) {
            state.PauseTiming();
            page.intake->ClearRunSampleList();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IntakeCostPerSample);

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// A reading every 40 ms (a frame pair at a 20 ms period); frames are timed
// as they leave the simulator, readings as they reach the run list.
void BM_FrameToRunListLatency(benchmark::State& state) {
    const std::string folder = platform::JoinPath(platform::CurrentFolder(), "bench_intake_tmp");
    platform::RemoveFolderTree(folder);
    platform::MakeFolders(platform::JoinPath(folder, "sys"));
    platform::SetSysfsRootForTest(platform::JoinPath(folder, "sys"));
    platform::SetSerialConfigFolder(folder);
    station_sim::SimOptions options;
    options.folder = folder;
    auto sim = std::make_unique<station_sim::StationSim>(options);
    if (!sim->Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    std::vector<double> latencies;
    {
        ReaderTestPage page;
        page.folder = folder;
        auto session = page.intake->BuildSession(folder, sim->Port(station_sim::SimDevice::Controller).comNumber,
                                                 57600, true, nullptr, false, 2,
                                                 sim->Port(station_sim::SimDevice::Detector).comNumber);
        instrument::PelkoDevice* detector = session->GetDetector();
        if (!detector || !detector->IsOpen() || !page.intake->StartDeviceReaderThread()) {
            state.SkipWithError("detector did not start");
            return;
        }
        // After the warm-up has started streaming: a 20 ms period, no averaging.
        const uint32_t waitStart = platform::TimeMs();
        while (page.display->SampleCount() == 0 && platform::TimeMs() - waitStart < 15000) platform::SleepMs(10);
        page.intake->SetReadersPaused(true);
        platform::SleepMs(150);
        const bool fast = detector->SendSettings(20, 4, 4, 4, 1, 7) && detector->StartStreaming();
        page.intake->SetReadersPaused(false);
        if (!fast) {
            state.SkipWithError("detector settings not taken");
            return;
        }
        platform::SleepMs(500);
        for (auto _ : state) {
            std::deque<uint32_t> sent;  // times frames left the simulator, in microseconds
            uint64_t frames = sim->Detector().framesSent;
            int samples = page.display->SampleCount();
            const auto start = std::chrono::steady_clock::now();
            auto us = [&] {
                return uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
            };
            while (us() < 5'000'000) {
                const uint64_t f = sim->Detector().framesSent;
                for (; frames < f; ++frames) sent.push_back(us());
                const int n = page.display->SampleCount();
                // A reading is made of a frame pair: it is timed from the
                // last frame that left before it arrived.
                for (; samples < n; ++samples) {
                    if (sent.empty()) continue;  // no frame timed since the last reading
                    latencies.push_back((us() - sent.back()) / 1000.0);
                    sent.clear();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        page.intake->StopReaderThreads(5000);
    }
    sim->Stop();
    state.counters["samples"] = double(latencies.size());
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    platform::SetSysfsRootForTest("/sys");
}
BENCHMARK(BM_FrameToRunListLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The test page makes the one QApplication itself.
BENCHMARK_MAIN();
