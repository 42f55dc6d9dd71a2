// Loading a 1,000,000-row data file (about 50 MB) into a DataSet, beside a
// bare loop over the same file that only reads it, splits its lines and
// parses their numbers with std::from_chars. Target: the full load within
// 1.5 times the bare loop and at least 200 MB/s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/data_set.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace {

constexpr int kRows = 1'000'000;

const std::string& DataFilePath() {
    static const std::string path = [] {
        const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string folder = platform::JoinPath(base, "bench_data_reader_" + std::to_string(::getpid()));
        platform::MakeFolders(folder);
        std::string p = platform::JoinPath(folder, "million.csv");
        std::string text =
            "Nivora Text Data File: million.csv\r\nSoftware Version: 2.01B\r\nPelko Firmware Version: 1.20\r\n"
            "Date: 2026-03-14\r\nTime: 09:26:53\r\nUser: bench\r\n\r\nExperiment name: load\r\n\r\n"
            "*** FRACTIONATION SETTINGS ***\r\nScan Speed: 0.50 mm/sec\r\nNumber of fractions: 40\r\n"
            "Distance/fraction: 2.00 mm\r\nIntegration time: 10 ms\r\n\r\nData Columns:\r\n"
            "SampleA, SourceA, SampleFluor, Position, AbsA, Fraction Number, Fraction Volume (ml)\r\n";
        text.reserve(52'000'000);
        for (int i = 0; i < kRows; ++i) {
            const bool mark = i % 25000 == 0;
            text += platform::CFormat("%.3f, %.3f, %.3f, %.2f, %.6f, ", 10000.0 + i % 5000, 20000.0 + i % 777,
                                      300.0 + i % 91, i * 0.01, 0.000001 * (i % 900000));
            text += mark ? platform::CFormat("%d, %.3f\r\n", i / 25000 + 1, 0.984) : ", \r\n";
        }
        platform::AtomicReplace(p, text);
        static const std::string cleanup = folder;
        std::atexit([] { platform::RemoveFolderTree(cleanup); });
        return p;
    }();
    return path;
}

void BM_LoadDataSet(benchmark::State& state) {
    const std::string& path = DataFilePath();
    for (auto _ : state) {
        DataSet ds(path);
        if (!ds.m_loaded || ds.GetSampleCount() != kRows) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(ds.GetAbsAAt(kRows / 2));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(platform::FileSize(path)));
}

// The same file read, split into lines and every number parsed, nothing kept
// but a checksum.
void BM_BareFromCharsLoop(benchmark::State& state) {
    const std::string& path = DataFilePath();
    for (auto _ : state) {
        // Read as the data set reads it: one presized read.
        std::string bytes(static_cast<std::size_t>(platform::FileSize(path)), '\0');
        std::FILE* f = std::fopen(path.c_str(), "rb");
        bytes.resize(f != nullptr ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
        if (f != nullptr) std::fclose(f);
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        const char* rows = std::strstr(p, "Fraction Volume (ml)\r\n");
        p = rows != nullptr ? rows + 22 : end;
        double sum = 0.0;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* lineEnd = nl != nullptr ? nl : end;
            while (p < lineEnd) {
                while (p < lineEnd && (*p == ' ' || *p == ',' || *p == '\r')) ++p;
                double v = 0.0;
                auto [next, ec] = std::from_chars(p, lineEnd, v);
                if (ec != std::errc()) break;
                sum += v;
                p = next;
            }
            p = lineEnd + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(platform::FileSize(path)));
}

BENCHMARK(BM_BareFromCharsLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
