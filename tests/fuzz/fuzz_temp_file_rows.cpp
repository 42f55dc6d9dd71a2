// Writes rows of arbitrary values and marks through the recording's temp
// file and reads the file back as Rescue Lost Data would: every row with a
// usable position comes back once, with its own mark; a row without one is
// skipped and counted; no value turns into a mark.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/data_set.h"
#include "data/run_header.h"
#include "data/temp_file.h"
#include "shell/detection_modes.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

int ExpectedFraction(int mark) {
    if (mark >= 0) return mark;  // a number, or "R" (0)
    return mark == -4 ? -4 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    FuzzedDataProvider in(data, size);
    const DetectionMode mode = static_cast<DetectionMode>(
        in.ConsumeIntegralInRange<int>(detection_mode_limits::kFirst, detection_mode_limits::kLast));
    RunHeader header;
    header.dontuse_dual_chanA = in.ConsumeBool();
    header.dontuse_dual_chanB = in.ConsumeBool();
    const TempFileColumns columns = TempFileColumnsFor(mode, header.dontuse_dual_chanA, header.dontuse_dual_chanB);
    const int layout = RunLayout(mode, false, header);

    std::vector<TempFileRecord> rows;
    while (in.remaining_bytes() > 0 && rows.size() < 2000) {
        TempFileRecord r;
        for (int i = 0; i < columns.count; ++i) {
            // Mostly plain numbers, sometimes any bit pattern (NaN, infinities, huge).
            r.values[static_cast<size_t>(i)] = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>()
                                                                : in.ConsumeIntegralInRange<int>(-100000, 100000) / 8.0;
        }
        r.position = r.values[static_cast<size_t>(columns.positionIndex)];
        r.mark = in.ConsumeBool() ? -1 : in.ConsumeIntegral<int32_t>();
        r.fractionVolume = in.ConsumeFloatingPoint<double>();
        rows.push_back(r);
    }

    const std::string path = FuzzScratchFolder("temp_file_rows") + "/t.csv";
    platform::RemoveFile(path);
    {
        CTempFile file(0.0, mode, header.dontuse_dual_chanA, header.dontuse_dual_chanB);
        if (!file.Create(path)) return 0;
        file.WriteText(std::string("Data Columns:\n") + ColumnLine(static_cast<DataFileLayout>(layout)) + "\n");
        for (const TempFileRecord& r : rows) file.AddRecord(r, mode);
        if (!file.Flush()) std::abort();
    }

    DataSet ds(path);
    std::vector<const TempFileRecord*> placed;
    for (const TempFileRecord& r : rows)
        if (std::isfinite(r.position)) placed.push_back(&r);
    if (!ds.m_loaded) {
        if (!placed.empty() && !ds.HasNoPositions()) std::abort();
        return 0;
    }
    if (ds.HasNoPositions()) return 0;  // no row told the positions apart: read by sample number
    if (static_cast<size_t>(ds.GetNodeCount()) != placed.size()) std::abort();
    if (static_cast<size_t>(ds.GetNodeCount() + ds.GetSkippedRowCount()) != rows.size()) std::abort();
    for (size_t i = 0; i < placed.size(); ++i) {
        const NodeRef node = ds.GetNodeAt(static_cast<int>(i));
        if (node->fraction != ExpectedFraction(placed[i]->mark)) std::abort();
        if (!std::isfinite(node->fractionVolume)) std::abort();
    }
    return 0;
}
