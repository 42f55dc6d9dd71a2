#pragma once
// Writing data files: the header block and the rows of a recording. The
// literals and number formats come from data/data_file_format.h; what the
// header needs of the session, the detector and the GRAPH page is handed in as
// plain values so that the writer never reaches a driver or a window.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/em1_settings.h"
#include "data/fluor_led_entry.h"
#include "data/run_header.h"
#include "data/standalone_settings.h"
#include "data/temp_file_record.h"
#include "platform/clock.h"
#include "shell/detection_modes.h"

class RotorTable;

// The detector's settings as the header prints them.
struct HeaderDetectorInfo {
    double firmwareVersion = 0.0;
    int sensitivity = 0;         // the detector's setting 0..7 (printed as 7 minus it)
    int integrationTimeMs = 0;
    int averaging = 0;
    int led1OnTimeMs = 0;
    int led2OnTimeMs = 0;
    int led3OnTimeMs = 0;
};

// Everything the header block reads besides the run header.
struct HeaderBlockContext {
    std::string softwareVersion = "2.01B";
    DetectionMode detectionMode = DetectionMode::kSingleUv;
    bool timeBased = false;
    // The event marker's run parameters; without them no header is written.
    std::optional<Em1Settings> runParameters;
    double totalDeadVolume = 0.0;  // of the run parameters' tubing length (ml)
    // The detector's lines are left out without a detector.
    std::optional<HeaderDetectorInfo> detector;
    // The controller driver's firmware text; absent when the session has no
    // controller driver (then no "Fractionator Firmware Version" line).
    std::optional<std::string> controllerFirmware;
    double slowDownDistance = 0.0;  // mm, upper limit to slow-down
    double failSafeDistance = 0.0;  // mm
    const RotorTable* rotorTable = nullptr;
    // Selected rows of the fluorescence LED table's lists 1 and 2 (the dyes
    // of LED2 and LED3); the run header's LEDs say which channel each names
    // (LedsOfRun). Lines of a missing row are left out.
    std::optional<FluorLEDEntry> fluor1;
    std::optional<FluorLEDEntry> fluor2;
    // A time-based run's column (the "*** FPLC / LC ***" lines); a copy,
    // as the page may replace its own while a recording writes the header.
    std::optional<StandaloneSettings> standalone;
    // The GRAPH page has a session (zero lines), and its calibration's zeros:
    // sample A, source A, sample B, source B (absent: zeros are written).
    bool hasSession = false;
    std::optional<std::array<double, 4>> zeros;
    // Local time of writing; the clock's now when absent.
    std::optional<platform::LocalTime> now;
};

// The banner and header block, ending with "Data Columns:" and the
// column-header line (memory text, LF line ends). Empty without run
// parameters. In distance runs the run header's volume_per_mm is set from
// the rotor table, as the run's fraction volumes use it from then on.
std::string WriteHeaderBlock(const std::string& fileName, RunHeader& header, const HeaderBlockContext& context);

// The name of a file without its folder, as the banner line names it.
std::string DataFileName(const std::string& path);
// The banner line ("Nivora Text Data File: " and the file's name, with LF).
std::string BannerLine(const std::string& path);

// The column-header layout (0..17) of a run.
int RunLayout(DetectionMode detectionMode, bool timeBased, const RunHeader& header);

// Appends the data-file rows of a recording (memory text). flowRate (ml/min)
// gives the time column of time-based layouts. With recoverDeadVolume the last
// record is written with "A" for a numbered fraction.
// With dropRepeats (distance layouts) a row is left out as the saved file's
// duplicate removal would leave it out: its position as written does not
// advance (PositionAdvances) and its fraction cells are not a
// number and a volume; or its position is not a number.
void AppendRecordingRows(std::string& out, std::span<const TempFileRecord> rows, int layout, double flowRate,
                         bool recoverDeadVolume, bool dropRepeats = false);

// The duplicate removal's test of a row's position as written against the
// last kept one: it lies past it, or it is the zero a meniscus start re-bases
// to after higher positions (a run of rows at 0 keeps only its first).
inline bool PositionAdvances(double position, double last) {
    return position > last || (position == 0.0 && last > 0.0);
}

// The duplicate removal's test of a row's two fraction fields (the text
// between the commas after the value columns): a whole number and a volume.
bool WholeFractionCells(std::string_view number, std::string_view volume);
