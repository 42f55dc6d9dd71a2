// Writing a 1,000,000-row data file from memory (the recording's rows in the
// data-file row formats, written through the atomic replace), beside a plain
// fprintf loop writing the same rows in the same run. Target: the writer no
// slower than 1.2 times the plain loop. Both report rows per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/temp_file_record.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kLayout = 0;  // single UV OD by distance

const std::vector<TempFileRecord>& Rows() {
    static const std::vector<TempFileRecord> rows = [] {
        std::vector<TempFileRecord> v(kRows);
        for (int i = 0; i < kRows; ++i) {
            TempFileRecord& r = v[static_cast<size_t>(i)];
            r.position = i * 0.01;
            r.values[0] = 10000.0 + i % 5000;
            r.values[1] = 20000.0 + i % 777;
            r.values[2] = r.position;
            r.values[3] = 0.000001 * (i % 900000);
            if (i % 1000 == 0) r.mark = i / 1000 + 1, r.fractionVolume = 0.984, r.marked = true;
        }
        return v;
    }();
    return rows;
}

std::string OutputPath(const char* name) {
    const char* base = platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string folder = platform::JoinPath(base, "bench_data_writer_" + std::to_string(::getpid()));
    platform::MakeFolders(folder);
    return platform::JoinPath(folder, name);
}

void BM_DataFileWriter(benchmark::State& state) {
    const auto& rows = Rows();
    const std::string path = OutputPath("writer.csv");
    for (auto _ : state) {
        std::string text;
        text.reserve(static_cast<size_t>(kRows) * 48);
        text += "Data Columns:\n";
        text += ColumnLine(DataFileLayout::DistanceSingleOd);
        text += '\n';
        AppendRecordingRows(text, rows, kLayout, 0.0, false);
        if (!platform::AtomicReplace(path, platform::ToDiskText(text))) state.SkipWithError("write failed");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                  benchmark::Counter::kIsRate);
    platform::RemoveFolderTree(path.substr(0, path.find_last_of('/')));
}

void BM_PlainFprintfLoop(benchmark::State& state) {
    const auto& rows = Rows();
    const std::string path = OutputPath("plain.csv");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        std::fprintf(file, "Data Columns:\r\n%s\r\n", ColumnLine(DataFileLayout::DistanceSingleOd));
        for (const TempFileRecord& r : rows) {
            if (r.mark >= 1)
                std::fprintf(file, "%.3f, %.3f, %.2f, %.6f, %d, %.3f\r\n", r.values[0], r.values[1], r.values[2],
                             r.values[3], r.mark, r.fractionVolume);
            else
                std::fprintf(file, "%.3f, %.3f, %.2f, %.6f, , \r\n", r.values[0], r.values[1], r.values[2],
                             r.values[3]);
        }
        std::fclose(file);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                  benchmark::Counter::kIsRate);
    platform::RemoveFolderTree(path.substr(0, path.find_last_of('/')));
}

}  // namespace

BENCHMARK(BM_DataFileWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainFprintfLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
