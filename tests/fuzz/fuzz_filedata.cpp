// Feeds arbitrary bytes to the settings-file engine as a file, then runs a
// few reads and writes chosen by the input's last bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"

namespace {
const char* const kSections[] = {"[prefs]", "[a]", "[scan]", "[", ""};
const char* const kKeys[] = {"comport", "k", "comport2", "list", ""};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Memory-backed folder where there is one: write-backs sync the file.
    static const std::string path = std::string(platform::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp") +
                                    "/fuzz_filedata_" + std::to_string(::getpid()) + ".cfg";
    size_t opsCount = size < 8 ? size : 8;
    std::string body(reinterpret_cast<const char*>(data), size - opsCount);
    const uint8_t* ops = data + size - opsCount;
    platform::RemoveFile(path);
    if (!platform::AppendToFile(path, body)) return 0;
    filedata f(path);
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
    int key = f.FindKey("[prefs]", "comport");
    if (key >= 0 && static_cast<size_t>(key) > f.Text().size()) __builtin_trap();
    return 0;
}
