// One settings pass over a large file: open a 2,000-key settings file, read
// 100 keys, change 10 and write it back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"

namespace {

std::string MakeSettingsText() {
    std::string text;
    for (int section = 0; section < 20; ++section) {
        text += platform::CFormat("[section_%02d]\r\n", section);
        for (int key = 0; key < 100; ++key)
            text += platform::CFormat("key_%02d_%03d %d.%06d\r\n", section, key, key * 7, key);
    }
    return text;
}

void BM_FileDataPass(benchmark::State& state) {
    // Arg 0: a disk folder (the write-back's fsync counts); arg 1: a memory
    // file system, which shows the engine's own cost.
    const char* base = state.range(0) == 1 && platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string folder = platform::JoinPath(base, "bench_filedata_" + std::to_string(::getpid()));
    platform::MakeFolders(folder);
    std::string path = platform::JoinPath(folder, "settings.txt");
    platform::AtomicReplace(path, MakeSettingsText());
    double sum = 0;
    for (auto _ : state) {
        filedata f(path);
        for (int i = 0; i < 100; ++i) {
            int section = (i * 7) % 20;
            int key = (i * 37) % 100;
            sum += f.GetDouble(platform::CFormat("[section_%02d]", section), platform::CFormat("key_%02d_%03d", section, key));
        }
        for (int i = 0; i < 10; ++i) {
            int section = (i * 3) % 20;
            f.SetDouble(platform::CFormat("[section_%02d]", section), platform::CFormat("key_%02d_%03d", section, 50 + i),
                        i * 0.5);
        }
        benchmark::DoNotOptimize(f.Save());
    }
    benchmark::DoNotOptimize(sum);
    platform::RemoveFolderTree(folder);
}
BENCHMARK(BM_FileDataPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a settings file that is one 50 MB line: refused at once, as often
// as the program opens prefs.cfg while it starts.
void BM_FileDataRefusesLongLine(benchmark::State& state) {
    std::string folder = platform::JoinPath("/tmp", "bench_filedata_long_" + std::to_string(::getpid()));
    platform::MakeFolders(folder);
    std::string path = platform::JoinPath(folder, "prefs.cfg");
    platform::AtomicReplace(path, "[prefs]\r\nx " + std::string(50u << 20, '7') + "\r\n");
    for (auto _ : state) {
        filedata f(path);
        benchmark::DoNotOptimize(f.GetDouble("[scan]", "maxdist"));
    }
    platform::RemoveFolderTree(folder);
}
BENCHMARK(BM_FileDataRefusesLongLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
