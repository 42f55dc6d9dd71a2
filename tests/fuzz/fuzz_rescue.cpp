// Rescue Lost Data (and Save Graph Data As's post-processing) on an arbitrary
// temp file, in a scratch folder: the saved file is the banner and the temp
// file's whole lines after its first, never a line cut short, and it reads
// back without a crash.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/data_file_maintenance.h"
#include "data/data_file_writer.h"
#include "data/data_set.h"
#include "platform/text_file.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    if (size == 0) return 0;
    const bool postProcess = (data[0] & 1) != 0;
    const bool finalFraction = (data[0] & 2) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string folder = FuzzScratchFolder("rescue");
    const std::string temp = folder + "/tempFile1.csv";
    const std::string saved = folder + "/rescued.csv";
    platform::RemoveFile(saved);
    if (!platform::AtomicReplace(temp, bytes)) return 0;

    MaintenanceUi ui;
    ui.show = [](const std::string&, const std::string&, unsigned) {};
    ui.askSavePath = [&](const std::string&, const std::string&) { return std::optional<std::string>(saved); };
    std::string savedPath;
    const bool ok = SaveTempFileAsDataFile(temp, folder, "Choose new filename for lost data", true, savedPath,
                                           finalFraction, postProcess, RotorVolumeConstants{0.5, 0.25, 0.01}, ui);
    if (platform::FileExists(temp)) std::abort();  // the temp file is deleted once copied
    std::string out;
    if (!platform::ReadTextFile(saved, out)) {
        if (ok) std::abort();
        return 0;
    }
    if (out.empty() || out.back() != '\n') std::abort();
    if (!postProcess) {
        // Banner, then the whole lines after the first, as they stand.
        const std::string text = platform::FromDiskText(bytes);
        const size_t first = text.find('\n');
        const std::string whole =
            first == std::string::npos ? std::string() : text.substr(first + 1, text.rfind('\n') - first);
        if (out != BannerLine(saved) + whole) std::abort();
    }
    DataSet ds(saved);
    if (ds.m_loaded && ds.GetNodeCount() <= 0 && ds.GetExportFile() == nullptr) std::abort();
    return 0;
}
