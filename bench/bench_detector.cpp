// Detector frames from the simulator to averaged readings, end to end over a
// pseudo-terminal, at the fastest frame rate the detector offers (a 1 ms
// frame interval, near the 1280 frames/s that 230400 baud carries).
// Reported: samples per second, the driver's CPU per sample and its share of
// one core (CPU time of the reading thread over wall time), and the time a
// reading spends in the driver after its second frame was decoded.
// Also the frame scanner alone, fed a stream of long frames with a little
// noise in pieces of several sizes: bytes per second through it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "instrument/detector_frame_scanner.h"
#include "instrument/pelko_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "tools/station_sim/station_sim.h"

namespace {

struct Bench {
    std::unique_ptr<station_sim::StationSim> sim;
    std::unique_ptr<instrument::PelkoDevice> device;

    bool Open(const std::string& version) {
        const std::string folder = platform::JoinPath(platform::CurrentFolder(), "bench_detector_tmp");
        platform::RemoveFolderTree(folder);
        platform::MakeFolders(platform::JoinPath(folder, "sys"));
        platform::SetSysfsRootForTest(platform::JoinPath(folder, "sys"));
        platform::SetSerialConfigFolder(folder);
        station_sim::SimOptions options;
        options.folder = folder;
        options.detectorVersion = version;
        sim = std::make_unique<station_sim::StationSim>(options);
        if (!sim->Start()) return false;
        device = std::make_unique<instrument::PelkoDevice>(6, nullptr);
        // Cycle 0 and period 2: one frame pair per reading, frames as fast as
        // the simulated line sends them.
        return device->IsOpen() && device->SetSamplePeriod(0, 2) && device->StartStreaming();
    }
    ~Bench() {
        device.reset();
        if (sim) sim->Stop();
    }
};

void BM_DetectorFramesToAveragedReadings(benchmark::State& state, const char* version) {
    Bench bench;
    if (!bench.Open(version)) {
        state.SkipWithError("simulator or detector did not start");
        return;
    }
    bench.device->SetAveraging(static_cast<int>(state.range(0)));
    instrument::DetectorReading reading;
    bench.device->ReadAveragedSample(reading);  // fills the window first
    int64_t samples = 0;
    double latencyMs = 0;
    for (auto _ : state) {
        if (!bench.device->ReadAveragedSample(reading)) {
            state.SkipWithError("a reading failed");
            break;
        }
        // The newest pair's time is its frames' decode time; what remains is
        // the averaging and hand-over.
        latencyMs += static_cast<double>(platform::TimeMs() - reading.timeMs);
        ++samples;
        benchmark::DoNotOptimize(reading);
    }
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
    state.counters["dropped_bytes"] = static_cast<double>(bench.device->DroppedBytes());
    if (samples > 0) state.counters["ms_after_decode"] = latencyMs / samples;
}

BENCHMARK_CAPTURE(BM_DetectorFramesToAveragedReadings, long_frames, "Tamsel 0.63")
    ->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_DetectorFramesToAveragedReadings, short_frames, "Tamsel 0.01")
    ->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 1000 18-byte frames, every tenth followed by 5 bytes of noise.
std::vector<uint8_t> ScannerStream() {
    std::vector<uint8_t> stream;
    for (int n = 0; n < 1000; ++n) {
        const uint32_t values[6] = {uint32_t(n), 2u * n, 3u * n, 4u * n, 5u * n, 6u * n};
        uint8_t frame[instrument::kMaxFrameLength];
        instrument::BuildDetectorFrame(18, values, n % 2 ? instrument::kPhaseMarker : 0, frame);
        stream.insert(stream.end(), frame, frame + 18);
        if (n % 10 == 9) stream.insert(stream.end(), {0x11, 0x22, 0x33, 0x44, 0x55});
    }
    return stream;
}

void BM_DetectorFrameScanner(benchmark::State& state) {
    const std::vector<uint8_t> stream = ScannerStream();
    const size_t piece = static_cast<size_t>(state.range(0));
    instrument::DetectorFrameScanner scanner(18);
    instrument::DetectorReading reading;
    int64_t readings = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size();) {
            at += scanner.Feed(stream.data() + at, std::min(piece, stream.size() - at));
            while (scanner.Next(reading)) ++readings;
        }
        benchmark::DoNotOptimize(reading);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.counters["readings_per_s"] = benchmark::Counter(static_cast<double>(readings), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DetectorFrameScanner)->Arg(1)->Arg(18)->Arg(36)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
