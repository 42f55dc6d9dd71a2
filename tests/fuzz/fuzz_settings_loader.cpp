// Runs the program and user settings loaders and savers on fuzzed files:
// prefs.cfg, the user's settings.txt and dual_uv.cfg are the input's three
// parts (split at lines "=====" ). Checks that no file refused as not text
// is written, that every write keeps a file's UTF-8 mark and its bytes from
// a 0x1A on, that dual_uv.cfg is never written, that loading twice writes
// nothing the second time, and that every value loaded is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/settings_loader.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "shell/filedata.h"
#include "tests/data/settings_loader_host.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

struct File {
    std::string path;
    std::string original;
    bool refused = false;
};

void Check(const File& f, bool mayWrite) {
    const std::string now = FuzzFileBytes(f.path);
    if ((f.refused || !mayWrite) && now != f.original) __builtin_trap();
    if (KeptBytes(now) != KeptBytes(f.original)) __builtin_trap();
}

void Finite(double v) {
    if (!std::isfinite(v)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    static const bool noSleeps = [] {
        platform::SetSleepsSkippedForTest(true);
        return true;
    }();
    (void)noSleeps;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    filedata::ForgetToldDamage();  // each input as at a program start
    std::string_view parts[3];
    std::string_view rest = input;
    for (int i = 0; i < 2; ++i) {
        const size_t cut = rest.find("=====\n");
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 6);
    }
    parts[2] = rest;

    const std::string folder = FuzzScratchFolder("settings_loader");
    File files[3] = {{platform::JoinPath(folder, "prefs.cfg"), std::string(parts[0])},
                     {platform::JoinPath(folder, "Users/lab1/settings.txt"), std::string(parts[1])},
                     {platform::JoinPath(folder, "dual_uv.cfg"), std::string(parts[2])}};
    platform::MakeFolders(platform::JoinPath(folder, "Users/lab1"));
    for (File& f : files) {
        if (!platform::AppendToFile(f.path, f.original)) return 0;
        f.refused = !filedata(f.path).ReadError().empty();
    }

    TestSettingsHost host(folder);
    host.InstallNewRunHeader()->userName = "lab1";
    host.session = true;
    host.controller = true;
    host.timeBased = !input.empty() && (input.back() & 1);
    SettingsLoader loader(host);
    PrefsState state;
    auto loadAll = [&] {
        loader.LoadPrefs(state);
        loader.LoadUserSettings();
        loader.LoadUserCalibration("lab1");
        if (loader.GetInactivityTimeout() <= 0) __builtin_trap();
    };
    loadAll();
    Check(files[0], true);
    Check(files[1], true);
    Check(files[2], false);
    for (double v : {state.meniscusLoss, state.windowSizeMm, state.yMin, state.yMax, state.yyMin, state.yyMax,
                     host.eventMarker.speed, host.eventMarker.samples_per_sec, host.eventMarker.deadvolume,
                     host.eventMarker.fraction_distance, host.eventMarker.start_dist,
                     host.eventMarker.total_distance, host.eventMarker.length_of_tubing})
        Finite(v);
    if (host.calibration)
        for (int i = 0; i < CalibrationConstants::kCount; ++i) Finite((*host.calibration)[i]);

    // Loading again finds every default written the first time.
    const std::string once[2] = {FuzzFileBytes(files[0].path), FuzzFileBytes(files[1].path)};
    loadAll();
    if (FuzzFileBytes(files[0].path) != once[0] || FuzzFileBytes(files[1].path) != once[1]) __builtin_trap();

    state.windowMmText = "12.5";
    state.windowSamplesText = "0:10";
    loader.SavePrefs(state);
    loader.SaveLastDataFolder(platform::JoinPath(folder, "data/run.csv"), state);
    loader.SaveSampleRange(1234);
    loader.SetCoreUser("lab1", true, state);
    loader.SaveMaxTubeDistance(98.5, state);
    Check(files[0], true);
    Check(files[1], true);
    Check(files[2], false);
    return 0;
}
