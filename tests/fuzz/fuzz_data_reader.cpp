// Feeds arbitrary bytes to the data-file reader and header reader as a data
// file: never a crash, a hang or a leak, and a loaded set answers its
// queries within its own sample list.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/data_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A plain write to a memory folder: the reader only knows paths.
    static const std::string path = [] {
        std::string p = "/dev/shm/fuzz_data_reader_" + std::to_string(getpid()) + ".csv";
        static std::string remove = p;
        std::atexit([] { std::remove(remove.c_str()); });
        return p;
    }();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    DataSet ds(path, 1.5);
    if (ds.m_loaded) {
        if (ds.GetNodeCount() <= 0) std::abort();
        double lo = 0, hi = 0, peak = 0;
        ds.GetPositionRange(lo, hi);
        ds.GetYRange(lo, hi, -1e9, 1e9, true, true, true, true, true, true, true, true, false, false, false, false,
                     false, false);
        int peakIndex = ds.FindPeakInRange(-1e9, 1e9, peak, false, true, false);
        if (peakIndex < 0 || peakIndex >= ds.GetNodeCount()) std::abort();
        ds.GetFractionAt(3.0, true);
        ds.GetFractionAt(3.0, false);
        ds.FormatSampleTime(ds.GetNodeCount() + 2);
        ds.GetHeaderText("User:");
        ds.ReadHeaderValue("Scan Speed:");
    }
    return 0;
}
