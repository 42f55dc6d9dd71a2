#pragma once
// "Save Buffered Data" and "Save Graph Data": samples the GRAPH page holds
// (no recording) written as a data file with the header block, by one of
// twelve writers, one per group of detection modes and axis. The caller picks
// the writer by detection mode and axis; there is none for mode 7.
#include <string>
#include <vector>

#include "data/recording_host.h"

// One writer call's samples.
struct BufferedData {
    // The value columns in the order of the layout's column-header line, the
    // time column first in time-based layouts. The dual UV OD writers take all
    // seven channel columns (SampleA, SourceA, SampleB, SourceB, AbsA, AbsB,
    // ratioA/B; the time-based one the time column first) and choose among
    // them by the run header's unused-channel marks.
    std::vector<std::vector<double>> columns;
    // Fraction codes: n from 1 up, -2 (first fraction starts), -3 (appended
    // last fraction), -4 (event mark), anything else none.
    std::vector<int> codes;
    std::string path;
    // Nothing is written without it; the header block sets its volume_per_mm.
    RunHeader* runHeader = nullptr;
    // Position (distance) or volume (time) per row; may be empty.
    std::vector<double> positions;
};

// Each returns true when the file was written. The file replaces an existing
// one atomically; a file that cannot be written gives "Error, unable to open
// file: %s" and false, success "Buffered data file: %s saved successfully.".
bool SaveBufferedSingleUv(RecordingHost& host, BufferedData data);
bool SaveBufferedSingleUvByTime(RecordingHost& host, BufferedData data);
bool SaveBufferedDualUv(RecordingHost& host, BufferedData data);
bool SaveBufferedDualUvByTime(RecordingHost& host, BufferedData data);
bool SaveBufferedUvFluor(RecordingHost& host, BufferedData data);
bool SaveBufferedUvFluorByTime(RecordingHost& host, BufferedData data);
bool SaveBufferedUvDualFluor(RecordingHost& host, BufferedData data);
bool SaveBufferedUvDualFluorByTime(RecordingHost& host, BufferedData data);
bool SaveBufferedDualFluor(RecordingHost& host, BufferedData data);
bool SaveBufferedDualFluorByTime(RecordingHost& host, BufferedData data);
bool SaveBufferedFluor(RecordingHost& host, BufferedData data);
bool SaveBufferedFluorByTime(RecordingHost& host, BufferedData data);
