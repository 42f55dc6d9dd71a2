// Rescue Lost Data (and Save Graph Data As's post-processing) on an arbitrary
// temp file, in a scratch folder: the saved file is the banner and, in their
// order, whole lines of the temp file after its first, never a line cut
// short (a CR before a line end belongs to the line end, not to the line).
// As a save does, rescue leaves out rows (those whose position does not
// advance, those before the first boundary) and writes a mark where a save
// puts it, so a kept row may differ from its temp-file line in its two
// fraction cells only. The file reads back without a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_file_maintenance.h"
#include "data/data_file_writer.h"
#include "data/data_set.h"
#include "data/text_fields.h"
#include "platform/text_file.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

// Lines ended by their LF, split as the program reads them: a CR just before
// the LF is part of the line end, which the rescue may write without it.
std::vector<std::string_view> WholeLines(std::string_view text) {
    return text_fields::Lines(text.substr(0, text.rfind('\n') + 1));
}

// The rescued line is the temp-file line, or that line with other fraction
// cells: the same text up to the comma before the rescued line's last two cells.
bool SameValues(std::string_view rescued, std::string_view temp) {
    if (rescued == temp) return true;
    const size_t last = rescued.rfind(',');
    if (last == std::string_view::npos || last == 0) return false;
    const size_t cells = rescued.rfind(',', last - 1);
    return cells != std::string_view::npos && cells < temp.size() && temp[cells] == ',' &&
           temp.substr(0, cells) == rescued.substr(0, cells);
}

}  // namespace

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
        const std::string banner = BannerLine(saved);
        if (out.compare(0, banner.size(), banner) != 0) std::abort();
        const std::string text = platform::FromDiskText(bytes);
        const size_t first = text.find('\n');
        const std::vector<std::string_view> lines =
            WholeLines(first == std::string::npos ? std::string_view() : std::string_view(text).substr(first + 1));
        size_t t = 0;
        for (std::string_view line : WholeLines(std::string_view(out).substr(banner.size()))) {
            while (t < lines.size() && !SameValues(line, lines[t])) ++t;
            if (t == lines.size()) std::abort();  // a line the temp file does not hold, or out of order
            ++t;
        }
    }
    DataSet ds(saved);
    if (ds.m_loaded && ds.GetNodeCount() <= 0 && ds.GetExportFile() == nullptr) std::abort();
    return 0;
}
