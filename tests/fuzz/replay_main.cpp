// The fuzz target's own check, run once on each file of its seed corpus: the
// release build compiles every target with this main instead of the
// fuzzer's, so a target that no longer agrees with the code it feeds does
// not build, and one whose check no longer holds aborts.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    // The empty input, which the fuzzer tries first, as it passes it: a
    // pointer that is not null.
    static const uint8_t kEmpty = 0;
    LLVMFuzzerTestOneInput(&kEmpty, 0);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string folder = argv[i];
        if (!platform::FolderExists(folder)) {
            std::fprintf(stderr, "Error, no corpus folder %s\n", folder.c_str());
            return 1;
        }
        for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
            if (entry.isFolder) continue;
            std::string bytes;
            const std::string path = platform::JoinPath(folder, entry.name);
            if (!platform::ReadFileBytes(path, bytes)) {
                std::fprintf(stderr, "Error, cannot read %s\n", path.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
