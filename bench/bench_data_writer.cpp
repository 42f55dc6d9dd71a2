// Writing a 1,000,000-row data file from memory (the recording's rows in the
// data-file row formats, written through the atomic replace), beside a plain
// fprintf loop writing the same rows in the same run. Target: the writer no
// slower than 1.2 times the plain loop. Both report rows per second.
//
// The whole save of a recording (Recording::SaveDataFile: marks shifted,
// rows aligned, duplicates dropped, header and rows written through the
// atomic replace with its fsync, temp file removed) beside a plain loop that
// formats the same rows with to_chars, writes them and fsyncs. Target: the
// save within 1.5 times the plain loop.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/recording.h"

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/temp_file_record.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/data/writer_fake_host.h"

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

// One recorded row: position every 0.01 mm, every tenth position recorded
// twice (a stalled piston), a fraction every 1000 rows.
SampleRecord RecordedSample(int i) {
    SampleRecord s;
    const double position = (i - i / 10) * 0.01;
    s[kSlotPosition] = s[kSlotPosition2] = position;
    s[kSlotSampleA] = 10000.0 + i % 5000;
    s[kSlotSourceA] = 20000.0 + i % 777;
    s[kSlotOdA] = 0.000001 * (i % 900000);
    return s;
}

void BM_RecordingSave(benchmark::State& state) {
    const std::string folder = OutputPath("");
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FakeRecordingHost host;
        host.mode = DetectionMode::kSingleUv;
        host.context.rotorTable = &rotors;
        host.run.speed = 0.5;
        host.header.userName = "bench";
        host.header.experimentName = "save";
        host.header.start_recording_when = 0;
        for (int f = 1; f <= kRows / 1000; ++f) host.boundariesAtSample.push_back({f * 1000, f, 0.131});
        auto recording = std::make_unique<Recording>(host);
        const std::string temp = platform::JoinPath(folder, "tempFile" + std::to_string(++run) + ".csv");
        if (!recording->StartRecording(temp, &host.header)) {
            state.SkipWithError("start failed");
            break;
        }
        for (int i = 0; i < kRows; ++i) recording->WriteSampleToTempFile(RecordedSample(i));
        state.ResumeTiming();
        if (!recording->SaveDataFile(platform::JoinPath(folder, "saved.csv"))) state.SkipWithError("save failed");
        state.PauseTiming();
        recording.reset();
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                  benchmark::Counter::kIsRate);
    platform::RemoveFolderTree(folder);
}

// The same rows as the save writes them (four values with their decimals,
// the fraction cells), formatted with to_chars into one buffer, written with
// one fwrite and fsynced.
void BM_PlainToCharsWriteFsync(benchmark::State& state) {
    const std::string path = OutputPath("plain_fsync.csv");
    for (auto _ : state) {
        std::string text;
        text.reserve(static_cast<size_t>(kRows) * 48);
        char buffer[64];
        auto add = [&](double v, int decimals) {
            text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals).ptr);
        };
        for (int i = 0; i < kRows; ++i) {
            const SampleRecord s = RecordedSample(i);
            add(s[kSlotSampleA], 3), text += ", ";
            add(s[kSlotSourceA], 3), text += ", ";
            add(s[kSlotPosition], 2), text += ", ";
            add(s[kSlotOdA], 6);
            if (i % 1000 == 0)
                text += ", " + std::to_string(i / 1000) + ", 0.131\r\n";
            else
                text += ", , \r\n";
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
            std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
            state.SkipWithError("write failed");
        if (file != nullptr) std::fclose(file);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                  benchmark::Counter::kIsRate);
    platform::RemoveFolderTree(path.substr(0, path.find_last_of('/')));
}

}  // namespace

BENCHMARK(BM_RecordingSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainToCharsWriteFsync)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DataFileWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainFprintfLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
