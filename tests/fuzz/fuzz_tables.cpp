// Fuzzes the rotor table and the fluorescence LED table as files in a
// scratch start folder. Any bytes must load without a crash, a hang or a
// sanitizer report; the rotor table's load writes at most its default tubing
// length and prefs.cfg's maxdist, keeps the bytes the engine does not read,
// writes nothing when loaded again and looks up only usable numbers; a saved
// LED table reads back as the table that was saved.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/fluor_led_settings.h"
#include "data/rotor_table.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Usable(const std::array<double, 3>& row) {
    for (double v : row)
        if (!std::isfinite(v)) __builtin_trap();
    if (row[0] < 0.0 || row[1] < 0.0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    filedata::ForgetToldDamage();  // each input as at a program start
    const std::string folder = FuzzScratchFolder("tables");
    platform::MakeFolders(platform::JoinPath(folder, "Text Files"));
    const std::string rotors = platform::JoinPath(folder, "Text Files/rotors.txt");
    const std::string prefs = platform::JoinPath(folder, "prefs.cfg");
    // prefs.cfg takes the input's last line, so maxdist is fuzzed too.
    const size_t lastLine = input.rfind('\n');
    const std::string prefsText = "[scan]\r\n" + (lastLine == std::string::npos ? input : input.substr(lastLine + 1));
    if (!platform::AppendToFile(rotors, input) || !platform::AppendToFile(prefs, prefsText)) return 0;
    const bool refused = !filedata(rotors).ReadError().empty();

    std::unique_ptr<RotorTable> table;
    RotorVolumes volumes{};
    double maxDist = 0.0;
    const RotorLoadResult result = LoadRotorVolumes(folder, table, volumes, maxDist);
    const std::string once = FuzzFileBytes(rotors);
    if (refused && once != input) __builtin_trap();
    if (KeptBytes(once) != KeptBytes(input)) __builtin_trap();
    if (result.loaded) {
        if (!(maxDist > 0.0 && maxDist <= kMaxPistonTravelMm)) __builtin_trap();
        for (double v : volumes)
            if (!std::isfinite(v) || v < 0.0) __builtin_trap();
        Usable(table->Row("Beckman", "SW41Ti"));
        Usable(table->Row(input.substr(0, input.find_first_of("\r\n")), input.substr(0, 8)));
        (void)table->HasRow("Beckman", "SW 28");
        // Loaded again, the defaults written are found: nothing changes.
        const std::string prefsOnce = FuzzFileBytes(prefs);
        LoadRotorVolumes(folder, table, volumes, maxDist);
        if (FuzzFileBytes(rotors) != once || FuzzFileBytes(prefs) != prefsOnce) __builtin_trap();
    }
    const RotorTable parsed = RotorTable::Parse(input);
    (void)parsed.Problems();

    // The LED table: what Save writes reads back as the table that was saved.
    const std::string led = FluorLEDSettings::TablePath(folder);
    if (!platform::AppendToFile(led, input)) return 0;
    FluorLEDSettings table1(folder);
    if (!table1.IsValid()) return 0;
    if (!table1.Save()) __builtin_trap();
    const FluorLEDSettings table2(folder);
    if (table2.Serialize() != table1.Serialize()) __builtin_trap();
    return 0;
}
