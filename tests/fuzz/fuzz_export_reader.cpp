// Feeds arbitrary bytes to the four export-file readers (the first byte picks
// the reader) and builds every data set of the document: never a crash, and
// a document that read renders again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "data/data_set.h"
#include "data/export_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr int kFormats[] = {0, 2, 5, 6};
    const int format = kFormats[data[0] % 4];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // An unwritable path: the document never touches the disk here.
    ExportFile doc(format, "/nonexistent/fuzz_export.csv", text);
    if (doc.GetDataSetCount() < 0 || doc.GetDataSetCount() > 4) std::abort();
    for (int i = 1; i < 4; ++i) {
        DataSet ds(&doc, i);
        ds.GetSampleCount();
        if (ds.GetNodeCount() > 0) ds.FindNodeAtPosition(1.0);
        ExportCollectionParameters p;
        doc.GetCollectionParameters(i, p);
    }
    doc.Render();
    doc.RemoveDataSet(0);
    doc.Render();
    return 0;
}
