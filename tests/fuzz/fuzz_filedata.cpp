// Feeds arbitrary bytes to the settings-file engine as a file, runs a few
// reads and writes chosen by the input's last bytes, and checks the
// write-back: a refused, held or unchanged file keeps every byte, a changed one
// keeps its UTF-8 mark and its bytes from a 0x1A on, and reads back, whole,
// as the text the object held with its last line ended.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {
const char* const kSections[] = {"[prefs]", "[a]", "[scan]", "[", ""};
const char* const kKeys[] = {"comport", "k", "comport2", "list", ""};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    const std::string path = platform::JoinPath(FuzzScratchFolder("filedata"), "f.cfg");
    size_t opsCount = size < 8 ? size : 8;
    const std::string body(reinterpret_cast<const char*>(data), size - opsCount);
    const uint8_t* ops = data + size - opsCount;
    if (!platform::AppendToFile(path, body)) return 0;
    std::string text;
    bool refused = false, changed = false;
    {
        filedata f(path);
        // A refused file, or one with a line the program cannot use, is never written back.
        refused = !f.ReadError().empty() || f.IsHeld();
        double values[4];
        for (size_t i = 0; i < opsCount; ++i) {
            const char* section = kSections[(ops[i] >> 3) % 5];
            const char* key = kKeys[(ops[i] >> 5) % 5];
            switch (ops[i] & 7) {
                case 0: f.GetInt(section, key); break;
                case 1: f.GetDouble(section, key); break;
                case 2: f.GetString(section, key); break;
                case 3: f.GetDoubleArray(section, key, 4, values); break;
                case 4: f.SetString(section, key, body.substr(0, 16)); break;
                case 5: f.SetDouble(section, key, 0.1 * ops[i]); break;
                case 6: f.DeleteKey(section, key); break;
                case 7: {
                    const double two[2] = {1.0, -2.5};
                    f.SetDoubleArray(section, key, 2, two);
                    break;
                }
            }
        }
        int at = f.FindKey("[prefs]", "comport");
        if (at >= 0 && static_cast<size_t>(at) > f.Text().size()) __builtin_trap();
        // A whole number beyond int that GetInt met holds the file as well.
        refused = refused || f.IsHeld();
        changed = f.IsChanged() && f.IsOpen();
        text = f.Text();
    }
    const std::string after = FuzzFileBytes(path);
    if (refused || !changed) {
        if (after != body) __builtin_trap();
        return 0;
    }
    if (KeptBytes(after) != KeptBytes(body)) __builtin_trap();
    // Written, the last line has its line end as every other.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    if (text.empty()) text = "\n";
    filedata again(path);
    if (!again.ReadError().empty() || again.Text() != text) __builtin_trap();
    return 0;
}
