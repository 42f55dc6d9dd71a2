#pragma once
// The data-file format as one set of tables shared by every writer (recording,
// buffered writers, maintenance) and by the reader: banner, header labels,
// the column-header lines of every layout, their columns and number formats,
// and the fraction cells. A literal that a file carries lives here once.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/export_file_format.h"
#include "shell/detection_modes.h"

// Column-header line of a data file. 0..17 are written by this program
// (base 0..8, +9 for time-based runs); 18..25 are older lines that are only read.
enum class DataFileLayout : int {
    DistanceSingleOd = 0,
    DistanceDualOd = 1,
    DistanceOdChannelA = 2,
    DistanceOdChannelB = 3,
    DistanceOdSingleFluor = 4,
    DistanceSingleFluor = 5,
    DistanceOdDualFluor = 6,
    DistanceDualFluor = 7,
    DistanceDualOdSingleFluor = 8,
    TimeSingleOd = 9,
    TimeDualOd = 10,
    TimeOdChannelA = 11,
    TimeOdChannelB = 12,
    TimeOdSingleFluor = 13,
    TimeSingleFluor = 14,
    TimeOdDualFluor = 15,
    TimeDualFluor = 16,
    TimeDualOdSingleFluor = 17,
    LegacySampleSourceAbs = 18,
    LegacyRawRefAbs = 19,
    LegacyWithPosition = 20,
    LegacyWithTwoPositions = 21,
    LegacyAbsorbanceEvent = 22,
    LegacyAbsorbanceFraction = 23,
    LegacyDualPositionRatio = 24,
    LegacyDualPositionFluor = 25,
};

inline constexpr int kWrittenLayoutCount = 18;
inline constexpr int kLayoutCount = 26;

// Row family of the written layouts; decides how a row is parsed.
enum class LayoutFamily : int {
    None = 0,  // the older layouts
    SingleOd,
    DualOd,
    OdSingleFluor,
    SingleFluor,
    OdDualFluor,
    DualFluor,
    DualOdSingleFluor,
};

// What a value column of a row holds; decides its number format.
enum class ColumnKind : int {
    Time,        // "%.3f"
    Count,       // SAMPLE/SOURCE counts and fluorescence values, "%.3f"
    Position,    // "%.2f" in distance runs; the volume (ml) "%.3f" in time-based runs
    Absorbance,  // O.D. and the A/B ratio, "%.6f"
};

// One value column of a written layout: its kind and the sample slot the reader
// fills from it (the single-OD family reads channel B into the channel-A slots
// and copies them, so layout 3 names slots 0, 1, 9, 6 as layout 2 does).
struct DataColumn {
    ColumnKind kind;
    int slot;
};

inline constexpr std::size_t kMaxValueColumns = 10;

struct DataFileLayoutInfo {
    DataFileLayout layout;
    const char* columnLine;  // exact text of the column-header line
    LayoutFamily family;
    bool timeBased;
    bool channelBOnly;
    int valueColumnCount;  // value columns before the two fraction fields (written layouts)
    std::array<DataColumn, kMaxValueColumns> columns;
};

// Layout 0..25 in numeric order.
const DataFileLayoutInfo& LayoutInfo(DataFileLayout layout);
const char* ColumnLine(DataFileLayout layout);

// The written layout for a detection mode (0..7) and axis; -1 for a mode
// without one. In dual UV OD the unused channel picks layout 2 or 3; channel
// A's mark wins when both are set.
int LayoutForMode(DetectionMode detectionMode, bool timeBased, bool channelAUnused, bool channelBUnused);

// One test of the reader's recognition list: a line that begins with `prefix`
// (case-sensitive) is the layout or hands the file to the export document.
struct RecognisedLine {
    const char* prefix;
    int layout;               // a DataFileLayout value, or -1 for a banner
    int exportFormat;         // an ExportFileFormat value for a banner, else -1
    std::size_t maxLength;    // the line must be shorter than this; 0 = no limit
};

// The recognition order of the reader; first match wins.
const std::array<RecognisedLine, 30>& RecognitionOrder();
// Index into RecognitionOrder() of the first entry that `line` begins with, or -1.
int RecogniseLine(std::string_view line);

// ---- Header block ----
// A header line: the label a reader looks for at the start of a line, and the
// printf format the writer uses. Labels end where the value starts.
struct HeaderLine {
    const char* label;
    const char* format;
};

namespace header {
inline constexpr HeaderLine kBanner{"Nivora Text Data File:", "Nivora Text Data File: %s"};
inline constexpr HeaderLine kSoftwareVersion{"Software Version:", "Software Version: %s"};
inline constexpr HeaderLine kPelkoFirmware{"Pelko Firmware Version:", "Pelko Firmware Version: %.2f"};
inline constexpr HeaderLine kFractionatorFirmware{"Fractionator Firmware Version ", "Fractionator Firmware Version %s"};
inline constexpr HeaderLine kDate{"Date:", "Date: %d-%02d-%02d"};
inline constexpr HeaderLine kTime{"Time:", "Time: %02d:%02d:%02d"};
inline constexpr HeaderLine kUser{"User:", "User: %s"};
inline constexpr HeaderLine kExperimentName{"Experiment name:", "Experiment name: %s"};

inline constexpr const char* kCentrifugeSection = "*** CENTRIFUGE SETTINGS ***";
inline constexpr HeaderLine kRotorManufacturer{"Rotor Manufacturer:", "Rotor Manufacturer: %s"};
inline constexpr HeaderLine kRotorModel{"Rotor Model:", "Rotor Model: %s"};
inline constexpr HeaderLine kSpeed{"Speed:", "Speed: %s rpm"};
inline constexpr HeaderLine kGradient{"Gradient:", "Gradient: %s %.1f%% to %.1f%% %s"};
inline constexpr HeaderLine kCentrifugeTime{"Time:", "Time: %s"};
inline constexpr HeaderLine kW2t{"w2t:", "w2t: %s x 10^%d"};
inline constexpr HeaderLine kNumberOfTubes{"Number of Tubes:", "Number of Tubes: %d"};
inline constexpr HeaderLine kSampleVolume{"Sample Volume:", "Sample Volume: %s ml"};
inline constexpr HeaderLine kTemperature{"Temperature:", "Temperature: %.1f deg C"};
// The gradient unit by its index, as the MODE page lists them.
inline constexpr const char* kGradientUnits[] = {"w/v", "w/w", "v/v"};
inline constexpr const char* GradientUnitText(int index) {
    return index >= 0 && index <= 2 ? kGradientUnits[index] : kGradientUnits[0];
}

inline constexpr const char* kStandaloneSection = "*** FPLC / LC ***";
inline constexpr const char* kStandaloneSectionMarker = "*** FPLC / LC";
inline constexpr HeaderLine kColumnSize{"Column size:", "Column size: %.1f x %.1f"};
inline constexpr HeaderLine kRunTemperature{"Run temperature:", "Run temperature: %.1f deg C"};
inline constexpr HeaderLine kColumnMatrix{"Column matrix:", "Column matrix: %s"};
inline constexpr HeaderLine kStandaloneSampleVolume{"Sample volume:", "Sample volume: %.2f ml"};
inline constexpr HeaderLine kEluant{"Eluant:", "Eluant: %s (if gradient) to %s"};
inline constexpr const char* kEluantGradientMarker = "(if gradient)";

inline constexpr const char* kFractionationSection = "*** FRACTIONATION SETTINGS ***";
inline constexpr HeaderLine kVolumePerMm{"Volume displaced/mm:", "Volume displaced/mm: %.3f ml/mm"};
inline constexpr const char* kVolumePerMmOld = "Volume per mm:";  // older files
inline constexpr HeaderLine kTubingLength{"Tubing length:", "Tubing length: %.0f mm"};
inline constexpr HeaderLine kTotalDeadVolume{"Total Dead Volume (= last fraction):",
                                             "Total Dead Volume (= last fraction): %.3f ml"};
inline constexpr HeaderLine kRunTime{"Run Time:", "Run Time: %s"};
inline constexpr HeaderLine kFlowRate{"Flow Rate:", "Flow Rate: %.2f ml/min"};
inline constexpr HeaderLine kTimeVolumePerFraction{"Volume/fraction:", "Volume/fraction: %.2f ml"};
inline constexpr HeaderLine kStartMode{"Start mode:", "Start mode: %s"};
inline constexpr HeaderLine kScanSpeed{"Scan Speed:", "Scan Speed: %.2f mm/sec"};
inline constexpr HeaderLine kTotalDistance{"Total Distance:", "Total Distance: %.1f mm"};
inline constexpr HeaderLine kSlowDownDistance{"Upper Limit to Slow-down Distance:",
                                              "Upper Limit to Slow-down Distance: %.2f mm"};
inline constexpr HeaderLine kFailSafeDistance{"Fail-safe Distance (M):", "Fail-safe Distance (M): %.0f mm"};
inline constexpr HeaderLine kNumberOfFractions{"Number of fractions:", "Number of fractions: %d"};
inline constexpr HeaderLine kDistancePerFraction{"Distance/fraction:", "Distance/fraction: %.2f mm"};
inline constexpr HeaderLine kStartDistance{"Start Distance:", "Start Distance: %.2f mm"};
inline constexpr HeaderLine kVolumePerFraction{"Volume/fraction:", "Volume/fraction: %.3f ml"};
inline constexpr HeaderLine kDataSamplesPerMm{"Data Samples/mm:", "Data Samples/mm: %.2f"};
inline constexpr const char* kSamplesPerMmOld = "Samples/mm:";  // older files
inline constexpr const char* kAufs = "(AUFS):";
inline constexpr const char* kSampleInterval = "Sample Interval:";  // older files
inline constexpr const char* kScanDistance = "Scan Distance:";      // older files
inline constexpr const char* kCalibration = "Calibration:";         // older files

// Start-mode texts, by the run header's start_recording_when.
inline constexpr const char* kStartMeniscus = "Meniscus sensing";
inline constexpr const char* kStartSlowDownRinse = "Slow-down distance with rinse";
inline constexpr const char* kStartSlowDown = "Slow-down distance";
inline constexpr const char* kStartOk = "OK start";

inline constexpr const char* kScanningSection = "*** SCANNING SETTINGS ***";
inline constexpr HeaderLine kScanningMode{"Scanning mode:", "Scanning mode: %s"};

inline constexpr HeaderLine kChannelAWavelength{"Channel A (LED1) Wavelength:", "Channel A (LED1) Wavelength: %.0f nm"};
inline constexpr HeaderLine kChannelBWavelength{"Channel B (LED2) Wavelength:", "Channel B (LED2) Wavelength: %.0f nm"};
inline constexpr const char* kChannelAWavelengthNa = "Channel A (LED1) Wavelength: N.A.";
inline constexpr const char* kChannelBWavelengthNa = "Channel B (LED2) Wavelength: N.A.";
inline constexpr const char* kChannelAWavelengthOld = "Channel A Wavelength:";  // older files
inline constexpr const char* kChannelBWavelengthOld = "Channel B Wavelength:";  // older files
inline constexpr HeaderLine kChannelAFluor{"Channel A (LED1) Fluor:", "Channel A (LED1) Fluor: %s"};
inline constexpr HeaderLine kChannelBLed2Fluor{"Channel B (LED2) Fluor:", "Channel B (LED2) Fluor: %s"};
inline constexpr HeaderLine kChannelBLed3Fluor{"Channel B (LED3) Fluor:", "Channel B (LED3) Fluor: %s"};
inline constexpr HeaderLine kChannelCLed3Fluor{"Channel C (LED3) FLuor:", "Channel C (LED3) FLuor: %s"};
inline constexpr HeaderLine kExcitationLed1{"Excitation (LED1) Wavelength:", "Excitation (LED1) Wavelength: %.0f nm"};
inline constexpr HeaderLine kExcitationLed2{"Excitation (LED2) Wavelength:", "Excitation (LED2) Wavelength: %.0f nm"};
inline constexpr HeaderLine kExcitationLed3{"Excitation (LED3) Wavelength:", "Excitation (LED3) Wavelength: %.0f nm"};
inline constexpr HeaderLine kExcitationFilterA{"Excitation filter A:", "Excitation filter A: %.0f/%.0f nm"};
inline constexpr HeaderLine kEmissionFilterA{"Emission filter A:", "Emission filter A: %.0f/%.0f nm"};
inline constexpr HeaderLine kExcitationFilterB{"Excitation filter B:", "Excitation filter B: %.0f/%.0f nm"};
inline constexpr HeaderLine kEmissionFilterB{"Emission filter B:", "Emission filter B: %.0f/%.0f nm"};
inline constexpr const char* kFilterPairScan = "%lf/%lf nm";

inline constexpr HeaderLine kSensitivity{"Sensitivity:", "Sensitivity: %d"};
inline constexpr HeaderLine kIntegrationTime{"Integration time:", "Integration time: %d ms"};
inline constexpr HeaderLine kAveraging{"Averaging:", "Averaging: %d samples"};
// LED on-time lines carry the LED's wavelength: label made with LedOnTimeLabel.
inline constexpr const char* kLedOnTimeFormat = "LED%d (%d nm) On Time: %d ms";
inline constexpr const char* kLedOnTimeLabelFormat = "LED%d (%d nm) On Time:";
inline constexpr const char* kPdOnTimeLabelFormat = "PD%d (%d nm) On Time:";  // older files
inline constexpr const char* kLedOnTimeOldLabelFormat = "LED%d On Time:";       // older files, no wavelength

inline constexpr HeaderLine kSampleAZero{"Sample A Zero:", "Sample A Zero: %.0f"};
inline constexpr HeaderLine kSourceAZero{"Source A Zero:", "Source A Zero: %.1f"};
inline constexpr HeaderLine kSampleBZero{"Sample B Zero:", "Sample B Zero: %.1f"};
inline constexpr HeaderLine kSourceBZero{"Source B Zero:", "Source B Zero: %.1f"};
inline constexpr const char* kFluorZero1 = "Fluorescence Zero_1:";
inline constexpr const char* kFluorZero2 = "Fluorescence Zero_2:";

inline constexpr const char* kDataColumns = "Data Columns:";

// Labels of the two older distance-absorbance layouts.
inline constexpr const char* kLegacyLengthOfTubing = "Length of Tubing:";
inline constexpr const char* kLegacyDeadVolume = "Dead Volume:";
inline constexpr const char* kLegacyDistance = "Distance:";
inline constexpr const char* kLegacyEventMarkTriggered = "Event Mark-triggered";
inline constexpr const char* kLegacyDelay = "Delay:";
inline constexpr const char* kLegacyAufs = "Absorbance Units Full Scale (AUFS):";
}  // namespace header

// "LED%d (%d nm) On Time:" (or the older "PD" form) for LED `led` at `nm`.
std::string LedOnTimeLabel(int led, int nm, bool olderPdForm = false);
// "LED%d On Time:" of older files, which name no wavelength.
std::string LedOnTimeLabelWithoutWavelength(int led);

// "Scanning mode:" text of a detection mode; empty outside 0..7.
const char* ScanningModeText(DetectionMode detectionMode);

// The lines that name one fluorescence channel of a run (its dye, its LED's
// wavelength, its two filters), by mode and channel (0, 1). A row with an
// LED is for a channel that LED excites (0: any); rows that are not written
// hold the labels of older files, which the reader takes a value from when
// the written labels give none.
struct FluorChannelLines {
    DetectionMode mode;
    int channel;
    int led;
    bool written;
    HeaderLine fluor;
    HeaderLine excitation;
    HeaderLine exFilter;
    HeaderLine emFilter;
};
// Every row, in the order the reader tries them.
const std::vector<FluorChannelLines>& FluorChannelTable();
// The rows of one channel of a mode, in that order.
std::vector<const FluorChannelLines*> FluorLinesOf(DetectionMode detectionMode, int channel);
// The row the writer uses for a channel that `led` excites; null when the
// mode has no such channel.
const FluorChannelLines* WrittenFluorLines(DetectionMode detectionMode, int channel, int led);

// The file dialogs' filter for data files.
inline constexpr const char* kDataFileDialogFilter = "CSV Text Files (*.csv)|*.csv|All Files (*.*)|*.*||";

// ---- Rows ----
inline constexpr const char* kFieldSeparator = ", ";

// Appends one value field (without separator) in the format of its column kind.
void AppendValueField(std::string& row, ColumnKind kind, double value, bool timeBased);
const char* ValueFormat(ColumnKind kind, bool timeBased);

// Fraction codes a row can carry.
inline constexpr int kFractionNone = -1;
inline constexpr int kFractionFirstStart = -2;  // start of the first fraction
inline constexpr int kFractionAppended = -3;    // "A": the dead volume as last fraction
inline constexpr int kFractionEventMark = -4;   // "M": mark that is no boundary
inline constexpr const char* kFractionAppendedText = "A";
inline constexpr const char* kFractionEventMarkText = "M";
inline constexpr const char* kFractionVolumeFormat = "%.3f";

// Which writer's fraction-cell rules apply (the recording and the buffered
// writers treat codes 0 and -2 differently).
enum class FractionCellStyle { Recording, Buffered };

// Appends the two fraction fields, each preceded by ", ": the code text and
// the volume, or two empty fields. `lastWithRecoveredDeadVolume` marks the
// last record of a recording that appends the dead volume ("A").
void AppendFractionFields(std::string& row, FractionCellStyle style, int code, double volume,
                          bool lastWithRecoveredDeadVolume = false);
