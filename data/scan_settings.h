#pragma once
// The scan and display settings of a preset run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct CalSolution;
struct RunHeader;

struct ScanSettings {
    int solutionIndex = 1;  // stored as index + 1 (soln_index)
    // The preset's calibration standard. Held read-only and shared between
    // copies, so a copy never frees another copy's solution.
    std::shared_ptr<const CalSolution> solution;
    // The run header of the same preset; never owned.
    const RunHeader* runHeader = nullptr;
    int num_to_avg = 1;
    double scan_speed = 0.0;          // mm/s
    double samples_per_mm = 0.0;
    double sample_interval = 60.0;    // ms
    double scan_distance = 0.0;       // mm
    double maxvol_per_fraction = 0.0; // ml
    // Not set by construction: whoever hands the settings to the preset
    // updater fills them first.
    std::optional<double> flowRate;       // ml/min
    std::optional<int> runTimeMinutes;
    bool auto_y_axis = true;
    bool auto_yy_axis = true;
    double ymin = 0.0;
    double ymax = 0.0;
    double yy_min = 0.0;
    double yy_max = 0.0;
    uint8_t atod_gain = 0;  // 0..7
    std::optional<std::string> overlay;  // data file shown as overlay
    bool autosend_eventmarks = true;
};
