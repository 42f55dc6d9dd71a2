// Loading a data file of 100,000 and 1,000,000 rows (about 5 and 50 MB) into
// a DataSet, beside a bare loop over the same file that reads it, splits its
// lines, parses each row with the data set's own row scanner and stores it in
// the data set's own sample list: the same parser and storage without the
// layout handling. Targets: at least 600 MB/s for the million rows, and the
// loaded rows' memory ("mem/file") at most 1.2 times the file size. The data
// set parses a large file on one worker per usable processor, so its load is
// timed by the clock; the bare loop is one thread (run under taskset to see
// the load on fewer processors).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "data/data_set.h"
#include "data/row_scanner.h"
#include "data/sample_columns.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace {

// The file of `rows` rows, written once per run.
const std::string& DataFilePath(int kRows) {
    static std::map<int, std::string> paths;
    std::string& path = paths[kRows];
    if (path.empty()) path = [kRows] {
        const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string folder = platform::JoinPath(base, "bench_data_reader_" + std::to_string(::getpid()));
        platform::MakeFolders(folder);
        std::string p = platform::JoinPath(folder, std::to_string(kRows) + ".csv");
        std::string text =
            "Nivora Text Data File: million.csv\r\nSoftware Version: 2.01B\r\nPelko Firmware Version: 1.20\r\n"
            "Date: 2026-03-14\r\nTime: 09:26:53\r\nUser: bench\r\n\r\nExperiment name: load\r\n\r\n"
            "*** FRACTIONATION SETTINGS ***\r\nScan Speed: 0.50 mm/sec\r\nNumber of fractions: 40\r\n"
            "Distance/fraction: 2.00 mm\r\nIntegration time: 10 ms\r\n\r\nData Columns:\r\n"
            "SampleA, SourceA, SampleFluor, Position, AbsA, Fraction Number, Fraction Volume (ml)\r\n";
        text.reserve(static_cast<std::size_t>(kRows) * 52 + 1024);
        for (int i = 0; i < kRows; ++i) {
            const bool mark = i % 25000 == 0;
            text += platform::CFormat("%.3f, %.3f, %.3f, %.2f, %.6f, ", 10000.0 + i % 5000, 20000.0 + i % 777,
                                      300.0 + i % 91, i * 0.01, 0.000001 * (i % 900000));
            text += mark ? platform::CFormat("%d, %.3f\r\n", i / 25000 + 1, 0.984) : ", \r\n";
        }
        platform::AtomicReplace(p, text);
        static const std::string cleanup = folder;
        static const bool registered = [] { return std::atexit([] { platform::RemoveFolderTree(cleanup); }) == 0; }();
        (void)registered;
        return p;
    }();
    return path;
}

void BM_LoadDataSet(benchmark::State& state) {
    const int kRows = static_cast<int>(state.range(0));
    const std::string& path = DataFilePath(kRows);
    double memory = 0.0;
    for (auto _ : state) {
        DataSet ds(path);
        if (!ds.m_loaded || ds.GetSampleCount() != kRows) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(ds.GetAbsAAt(kRows / 2));
        memory = static_cast<double>(ds.GetSampleMemoryBytes());
    }
    const auto fileBytes = static_cast<double>(platform::FileSize(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
    state.counters["mem/file"] = memory / fileBytes;
    state.counters["B/row"] = memory / kRows;
}

// The same file read, split into lines, each row parsed by the row scanner
// and kept in a sample list.
void BM_BareScanAndStoreLoop(benchmark::State& state) {
    const int kRows = static_cast<int>(state.range(0));
    const std::string& path = DataFilePath(kRows);
    for (auto _ : state) {
        // Read as the data set reads it: 1 MB chunks into one buffer, whole
        // lines parsed, the unfinished last one kept for the next chunk.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string buffer;
        bool header = true;
        SampleColumns list;
        list.reserve(static_cast<std::size_t>(kRows));
        DataSetNode node;  // one node for every row, as the reader does
        for (bool more = f != nullptr; more;) {
            const std::size_t old = buffer.size();
            buffer.resize(old + (1u << 20));
            const std::size_t got = std::fread(buffer.data() + old, 1, 1u << 20, f);
            buffer.resize(old + got);
            more = got > 0;
            const char* p = buffer.data();
            const char* end = p + (more ? buffer.rfind('\n') + 1 : buffer.size());
            if (header) {
                const char* rows = std::strstr(p, "Fraction Volume (ml)\r\n");
                if (rows == nullptr) continue;
                p = rows + 22;
                header = false;
            }
            while (p < end) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                const char* lineEnd = nl != nullptr ? nl : end;
                std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                double v[7];
                if (row_scanner::ScanRow(line, 5, v) >= 5) {
                    node.sample[kSlotSampleA] = v[0];
                    node.sample[kSlotSourceA] = v[1];
                    node.sample[kSlotSampleB] = v[2];
                    node.sample[kSlotPosition] = v[3];
                    node.sample[kSlotOdA] = v[4];
                    list.push_back(node);
                }
                p = lineEnd + 1;
            }
            buffer.erase(0, static_cast<std::size_t>(end - buffer.data()));
        }
        if (f != nullptr) std::fclose(f);
        if (list.size() != static_cast<std::size_t>(kRows)) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(list.Value(list.size() / 2, kSlotOdA));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(platform::FileSize(path)));
}

BENCHMARK(BM_BareScanAndStoreLoop)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadDataSet)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
