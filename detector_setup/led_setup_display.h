#pragma once
// What the LED Setup page for the detector shows beside the live counts:
// the reading texts by detection mode, the LED column labels, the hints of
// the counts to aim for, and which count is at saturation. Plain functions.
#include <optional>
#include <string>
#include <vector>

#include "data/run_header.h"
#include "instrument/detector_channels.h"
#include "shell/detection_modes.h"

class FluorLEDSettings;

namespace led_setup {

// The detector's full scale: counts from here up to twice it are saturated.
inline constexpr double kSaturationCount = 1044125.0;
bool IsSaturatedCount(double count);

// One reading cell: its text (none: the cell keeps what it shows) and the
// whole count kept for the saturation colour.
struct ReadingCell {
    std::optional<std::string> text;
    double count = 0;
};

// The cells of the reading grid: channel A SAMPLE and SOURCE (LED1
// column), channel B SAMPLE and SOURCE (LED2 column), the LED3 column.
struct ReadingCells {
    ReadingCell sampleA, sampleB, sourceA, sourceB, led3First, led3Second;
};

// The cells for a mapped reading; the fluorescence entries less the
// session's photodiode zeros.
ReadingCells MakeReadingCells(const instrument::DetectorChannels& channels, DetectionMode detectionMode, bool newFirmware,
                              const RunHeader& header, double fluorZero1, double fluorZero2);

// Column labels and what is shown. A label of none leaves the label as it is.
struct LedColumnLabels {
    std::optional<std::string> led1, led2, led3;
    bool led2Shown = true;   // label 1630 and reading 1632
    bool sampleBShown = true;
    bool sourceAShown = true;
    bool sourceBShown = true;
};
LedColumnLabels MakeLedLabels(DetectionMode detectionMode, const RunHeader& header, const FluorLEDSettings* fluorLeds);

// The hints beside the readings (empty: none) and the CALIBRATE button's text.
struct ReadingHints {
    std::string sampleA, sourceA, sampleB, sourceB;
    bool calibrateReadsZero = false;
};
ReadingHints MakeReadingHints(DetectionMode detectionMode, const std::optional<RunHeader>& header);

// The fill-with-water prompt of the fluorescence-only modes.
std::string FillPromptText(DetectionMode detectionMode, bool newFirmware);

// The tool tip of a control of the page (by control id; the on-time
// slider's value box shares the slider's); empty for other ids.
std::string ToolTipText(int controlId, DetectionMode detectionMode);
// The ids that have one.
const std::vector<int>& ToolTipIds();

}  // namespace led_setup
