#pragma once
// What the data-marker readouts and the eight value statics of the GRAPH
// page say: the lines of one readout by detection mode and trace switches,
// the line of one compared data set, and the statics' texts for one sample.
// Plain functions over the facts handed in; GUI thread.
#include <array>
#include <optional>
#include <string>

#include "data/sample_record.h"
#include "graph/graph_series.h"
#include "graphpage/plot/live_display_host.h"
#include "shell/detection_modes.h"

class DataBundle;
class DataSet;

struct ReadoutLineFacts {
    std::array<bool, kTraceCount> shown{};  // trace switches, TraceSwitch order
    DetectionMode mode = DetectionMode::kSingleUv;
    bool dualFluorescence = false;
    bool overlayOffsetsPanel = false;  // the overlay's X-offset panel is open
    bool overlayTracesPanel = false;   // the CURRENT/OVERLAY panel is open
    // The graph's series colours (kNoSeriesColor: none). Without an overlay
    // slot k takes series colour k; the CURRENT / OVERLAY lines name theirs.
    std::array<GraphColor, 10> seriesColors = MakeNoColors();
    bool overlayShown = false;
    // An overlay over a file of another detection mode: the CURRENT/OVERLAY
    // panel's rows 0..2, each named (empty: the row is off) and read from
    // each file's own slot of it (-1: that file holds no such column).
    bool acrossModes = false;
    struct Row {
        std::string name;
        int currentSlot = -1;
        int overlaySlot = -1;
    };
    std::array<Row, 3> rows{};

    static std::array<GraphColor, 10> MakeNoColors() {
        std::array<GraphColor, 10> c;
        c.fill(kNoSeriesColor);
        return c;
    }
};

// Fills one readout from the sample at its marker and the overlay's sample
// there (either may be null). Without both the readout is emptied.
void FillReadoutLines(DataBundle& readout, const SampleRecord* current, const SampleRecord* overlay,
                      const ReadoutLineFacts& facts);

// The line of compared data set `name` (its own detection mode m) for
// sample s: name, value (with the set's Y offset) and whether it holds raw
// counts. Nothing when no rule applies.
struct CompareReadoutLine {
    std::string name;
    double value = 0.0;
    bool raw = false;
};
std::optional<CompareReadoutLine> MakeCompareReadoutLine(const std::string& setName, DetectionMode setMode,
                                                         bool setHasFluorescence,
                                                         const std::array<bool, kTraceCount>& shown,
                                                         const SampleRecord& s, double yOffset);
