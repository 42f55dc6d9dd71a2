// Decoding speed of the device protocols, in bytes per second. The link
// carries 23,040 bytes per second at 230400 baud; decoding must stay at
// least 1,000 times faster so it never limits acquisition.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "instrument/controller_packet.h"
#include "instrument/detector_protocol.h"

using namespace instrument;

namespace {

// A detector stream of 18-byte frames with a few noise bytes between some.
std::vector<uint8_t> DetectorStream() {
    std::vector<uint8_t> s;
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        uint32_t v[6];
        for (auto& x : v) x = random() & 0xFFFFF;
        uint8_t f[18];
        BuildDetectorFrame(18, v, i % 2 ? kPhaseMarker : 0, f);
        s.insert(s.end(), f, f + 18);
        if (i % 50 == 0) s.push_back(static_cast<uint8_t>(random()));
    }
    return s;
}

// A controller stream: CMD0 and CMD2 packets with noise, as the ring holds it.
std::vector<uint8_t> ControllerStream() {
    std::vector<uint8_t> s;
    std::mt19937 random(11);
    for (int i = 0; i < 1000; ++i) {
        Cmd3ProbePacket p;
        p.probeA = static_cast<int32_t>(random() % 2000000);
        p.iPistonPos = static_cast<int16_t>(i);
        const Cmd3Bytes b = EncodeCmd3(p);
        s.insert(s.end(), b.begin(), b.end());
        if (i % 10 == 0)
            for (int k = 0; k < 7; ++k) s.push_back(static_cast<uint8_t>(random()));
    }
    return s;
}

// The driver's way: each byte appended, the window of the last L bytes tested.
void BM_DecodeDetectorFrames(benchmark::State& state) {
    const auto stream = DetectorStream();
    for (auto _ : state) {
        size_t frames = 0;
        DetectorReading r;
        for (size_t end = 18; end <= stream.size(); ++end)
            if (DecodeDetectorFrame(stream.data() + end - 18, 18, r)) ++frames;
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DecodeDetectorFrames);

// Scanning a receive buffer for CMD3 packets, resuming after each one found.
void BM_ScanControllerBuffer(benchmark::State& state) {
    const auto stream = ControllerStream();
    for (auto _ : state) {
        size_t packets = 0, at = 0, start = 0;
        Cmd3ProbePacket p;
        while (FindCmd3Packet(stream.data() + at, stream.size() - at, start, p)) {
            at += start + kCmd3Size;
            ++packets;
        }
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ScanControllerBuffer);

// The worst case of a CMD0 search: garbage where no start holds a packet.
void BM_ScanControllerGarbage(benchmark::State& state) {
    std::vector<uint8_t> noise(4096);
    std::mt19937 random(3);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    for (auto _ : state) {
        size_t start = 0;
        Cmd0SettingsPacket p;
        benchmark::DoNotOptimize(FindCmd0Packet(noise.data(), noise.size(), start, p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * noise.size()));
}
BENCHMARK(BM_ScanControllerGarbage);

}  // namespace

BENCHMARK_MAIN();
