// The save's duplicate-row removal on arbitrary text, in a scratch folder:
// it keeps a subsequence of the lines, ending with a line end; a second pass
// changes nothing; and the file it leaves reads back without a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "data/recording.h"
#include "platform/text_file.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {


// Whole lines (LF-ended), without the CRs at their ends: the removal keeps
// a line's text, not the carriage returns before its line end.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t lf; (lf = text.find('\n')) != std::string_view::npos; text.remove_prefix(lf + 1)) {
        std::string_view line = text.substr(0, lf);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    // Memory text, as the save hands it over.
    const std::string text = platform::FromDiskText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::optional<std::string> once = Recording::RemoveDuplicateRows(text);
    if (!once) return 0;
    if (!once->empty() && once->back() != '\n') std::abort();
    // A subsequence of the input's whole lines.
    const std::vector<std::string_view> in = SplitLines(text);
    const std::vector<std::string_view> out = SplitLines(*once);
    size_t j = 0;
    for (std::string_view line : out) {
        while (j < in.size() && in[j] != line) ++j;
        if (j == in.size()) std::abort();
        ++j;
    }
    const std::optional<std::string> twice = Recording::RemoveDuplicateRows(*once);
    if (!twice || SplitLines(*twice) != out) std::abort();

    const std::string path = FuzzScratchFolder("duplicate_rows") + "/run.csv";
    if (!platform::AtomicReplace(path, platform::ToDiskText(*once))) return 0;
    DataSet ds(path);
    if (ds.m_loaded && ds.GetNodeCount() <= 0 && ds.GetExportFile() == nullptr) std::abort();
    return 0;
}
