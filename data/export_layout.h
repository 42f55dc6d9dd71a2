#pragma once
// The export file as one table that its reader (ExportFile) and its writer
// (RenderExport, used by the document's rewrite and by File | Export Data
// Sets) both walk: every parameter row's label, the set field it holds, its
// cell format, when it is written and how it is read, in the order of each
// form. A label a file carries is spelled here once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/export_content.h"
#include "data/export_file_format.h"
#include "shell/detection_modes.h"

// The forms an export file is written in; NivoraFromDataSets is the Nivora
// file File | Export Data Sets builds from data sets and their own data files.
enum class ExportForm { Sulvenar, Tarvolin, Morvesta, Nivora, NivoraFromDataSets };

// A row label: the writer writes key, unit and ", "; the reader looks for a
// line that starts with key + unit (with key alone where the item says so).
// A key may hold one "%d", the LED number of the item.
struct ExportLabel {
    const char* key;
    const char* unit = "";
};

namespace export_label {
inline constexpr ExportLabel kPc{"pC"};
inline constexpr ExportLabel kSensitivity{"Sensitivity"};
inline constexpr ExportLabel kSampleInterval{"Sample Interval", " (ms)"};
inline constexpr ExportLabel kLed1OnTimeColon{"LED1 On Time:"};
inline constexpr ExportLabel kLed2OnTimeColon{"LED2 On Time:"};
inline constexpr ExportLabel kLed1OnTime{"LED1 On Time", " (ms)"};
inline constexpr ExportLabel kLed2OnTime{"LED2 On Time", " (ms)"};
inline constexpr ExportLabel kDutyCycle{"A:B Duty Cycle"};
inline constexpr ExportLabel kSamplesPerMm{"Samples/mm"};
inline constexpr ExportLabel kScanSpeed{"Scan Speed", " (mm/sec)"};
inline constexpr ExportLabel kPistonSpeed{"Piston Speed", " (mm/sec)"};
inline constexpr ExportLabel kChannelAWavelength{"ChanA_Wavelength"};
inline constexpr ExportLabel kChannelBWavelength{"ChanB_Wavelength"};
inline constexpr ExportLabel kWavelengthMode{"Wavelength Mode"};
inline constexpr ExportLabel kDistancePerFraction{"Distance per Fraction", " (mm)"};
inline constexpr ExportLabel kNumberOfFractions{"Number of Fractions"};
inline constexpr ExportLabel kTotalDistance{"Total Distance", " (mm)"};
inline constexpr const char* kScanDistanceOld = "Scan Distance (mm)";  // older Tarvolin files
inline constexpr ExportLabel kStartDistance{"Start Distance", " (mm)"};
inline constexpr ExportLabel kSamplesPerSecond{"Samples per Second"};
inline constexpr ExportLabel kTotalNumberSamples{"Total Number Samples"};
inline constexpr ExportLabel kRunDate{"Run Date"};
inline constexpr ExportLabel kTypeOfStart{"Type of Start"};
inline constexpr ExportLabel kYOffset{"Y-axis Offset", " (OD)"};
inline constexpr ExportLabel kXGain{"X-axis Gain"};
inline constexpr ExportLabel kYGain{"Y-axis Gain"};
inline constexpr ExportLabel kExcitationA{"Excitation Wavelength A"};
inline constexpr ExportLabel kExcitationB{"Excitation Wavelength B"};
inline constexpr ExportLabel kExcitationLed{"Excitation (LED%d) Wavelength", " (nm)"};
inline constexpr ExportLabel kExFilterA{"Excitation filter A", " (nm/nm)"};
inline constexpr ExportLabel kEmFilterA{"Emission filter A", " (nm/nm)"};
inline constexpr ExportLabel kExFilterB{"Excitation filter B", " (nm/nm)"};
inline constexpr ExportLabel kEmFilterB{"Emission filter B", " (nm/nm)"};
inline constexpr ExportLabel kChannelAFluor{"Channel A (LED%d) Fluor"};
inline constexpr ExportLabel kChannelBFluor{"Channel B (LED%d) Fluor"};
inline constexpr ExportLabel kColumnSize{"Column size"};
inline constexpr ExportLabel kRunTemperature{"Run temperature"};
inline constexpr ExportLabel kColumnMatrix{"Column matrix"};
inline constexpr ExportLabel kSampleVolume{"Sample volume", " (ml)"};
inline constexpr ExportLabel kEluant{"Eluant"};
inline constexpr ExportLabel kTubingLength{"Tubing length", " (mm)"};
inline constexpr ExportLabel kTotalDeadVolume{"Total Dead Volume", " (= last fraction ml)"};
inline constexpr ExportLabel kRunTime{"Run Time"};
inline constexpr ExportLabel kFlowRate{"Flow Rate", " (ml/min)"};
inline constexpr ExportLabel kVolumePerFraction{"Volume/fraction", " (ml)"};
inline constexpr ExportLabel kStartMode{"Start mode"};

// Lines of the skeleton and the section headings.
inline constexpr const char* kSampleOffsets = "Sample Offsets:";
inline constexpr const char* kSampleOffsetFormat = "%s: %d samples";
inline constexpr const char* kParametersFollow = "Data collection parameters for each of the exported files follows:";
inline constexpr const char* kFluorescenceSettings = "Fluorescence Settings:";
inline constexpr const char* kFluorescenceSettingsTarvolin = "Fluorescence Settings";
inline constexpr const char* kFplcSection = "*** FPLC / LC ***";
inline constexpr const char* kFractionationSection = "*** FRACTIONATION SETTINGS ***";
inline constexpr const char* kDataColumns = "Data Columns:";
// Column headings; the reader finds the rows after them.
inline constexpr const char* kDistanceColumn = "Distance(mm)";
inline constexpr const char* kTimeVolumeColumns = "Time(sec), Volume(ml)";
inline constexpr const char* kTimeColumn = "Time(sec)";
inline constexpr const char* kDistanceAColumn = "Distance A(mm)";
inline constexpr const char* kDistanceBColumn = "Distance B(mm)";
inline constexpr const char* kSampleNumberColumn = "Sample Number";
}  // namespace export_label

// How a row's cells are written and read.
enum class ExportCellKind {
    Int,              // "%d" of intField
    RowCount,         // "%d" of rowCount; read as at least 0
    Double,           // format of doubleField; read as numbers of the row
    DoubleInText,     // format of doubleField; read from each cell's text (a unit may follow)
    Text,             // textField as it stands
    TextDropEmpty,    // textField; empty cells left out of the row
    OptionalText,     // optionalField, empty when unset
    FilterPair,       // "%.0f/%.0f" of pairField
    Timing,           // timingField of the set's timing record, else intField
    ModeName,         // the short name of the set's detection mode
    StartDocument,    // "No delay", "Event mark delay", "OD Sensing Start"; unknown left out; reads either wording
    StartSulvenar,    // as StartDocument; reads only its own wording
    StartPlain,       // "No delay", "At slow-down distance", "OD-sensing start"; unknown as an empty cell
    RunTimeHm,        // runTimeMinutes as hours:minutes
};

struct ExportCell {
    ExportCellKind kind = ExportCellKind::Int;
    const char* format = nullptr;
    int ExportFileSet::*intField = nullptr;
    double ExportFileSet::*doubleField = nullptr;
    std::string ExportFileSet::*textField = nullptr;
    std::optional<std::string> ExportFileSet::*optionalField = nullptr;
    double (ExportFileSet::*pairField)[2] = nullptr;
    uint32_t LedTimingSettings::*timingField = nullptr;
    std::size_t maxChars = 255;  // longest text cell the reader keeps
};

// Conditions on the document an item is written under; all set bits must hold.
namespace export_when {
inline constexpr unsigned kAlways = 0;
inline constexpr unsigned kChannelB = 1u << 0;         // mode not 0, 1 or 6
inline constexpr unsigned kNotSingleOd = 1u << 1;      // mode not 0
inline constexpr unsigned kTarvolinFluor = 1u << 2;    // mode 3 or 4
inline constexpr unsigned kTimeBased = 1u << 3;
inline constexpr unsigned kFluorescence = 1u << 4;     // a mode with fluorescence
inline constexpr unsigned kTwoFluorescence = 1u << 5;  // mode 4 or 5
inline constexpr unsigned kFluorOnly = 1u << 6;        // mode 1, 5 or 6
inline constexpr unsigned kNotFluorOnly = 1u << 7;
inline constexpr unsigned kDualOd = 1u << 8;           // mode 2
inline constexpr unsigned kSecondIsFluor = 1u << 9;    // mode neither 0 nor 2
inline constexpr unsigned kDyeA = 1u << 10;            // a data set has a dye on the first channel
inline constexpr unsigned kDyeB = 1u << 11;            // a data set has a dye on the second channel
}  // namespace export_when

enum class ExportRead {
    No,           // written only
    Required,     // the file is refused without it
    Optional,     // read when present, whatever the condition
    WhenWritten,  // read when present and the condition holds
};

enum class ExportItemKind { Row, Line };

struct ExportItem {
    ExportItemKind kind = ExportItemKind::Row;
    ExportLabel label{""};
    ExportCell cell{};
    unsigned when = export_when::kAlways;
    ExportRead read = ExportRead::No;
    bool matchKeyOnly = false;        // the reader matches the key without its unit
    int led = 0;                      // 1: the first fluorescence LED, 2: the second; fills the key's %d
    const char* olderLabel = nullptr; // tried by the reader before the label
    const char* line = nullptr;       // Line: the text, without line end
};

// A column group of the Nivora rows: one column per data set.
struct ExportGroup {
    const char* suffix;
    std::array<double, 4> NivoraRow::*values;
    const char* format;
    unsigned when;
};

struct ExportFormInfo {
    ExportForm form;
    const char* banner;
    const char* namesLabel;  // "<form> Files Exported: "
    std::span<const ExportItem> items;
    std::span<const ExportGroup> groups;  // Nivora forms
    bool missingAsBlank;                  // a value that counts as missing is written as an empty cell
};

const ExportFormInfo& FormInfo(ExportForm form);
std::optional<ExportForm> FormOfFileFormat(int exportFileFormat);
// Whether the document satisfies an item's condition bits.
bool ExportConditionHolds(unsigned when, const ExportContent& doc);
// The label of an item as written and as matched by the reader.
std::string ItemLabel(const ExportItem& item, DetectionMode detectionMode);
std::string ItemMatch(const ExportItem& item, DetectionMode detectionMode);

// The whole text of the document in `form` (memory line ends); empty without
// data sets.
std::string RenderExport(ExportForm form, const ExportContent& doc);

// Reads the parameter rows of `form` from the file's lines into `doc` (whose
// count, mode and time base are already known). False when a required row is
// missing.
bool ReadExportRows(ExportForm form, const std::vector<std::string_view>& lines, ExportContent& doc);
// One labelled row's cells as text (trimmed, at most maxChars each), for
// data sets 0..count-1; false when no line starts with the label.
bool ReadExportTextRow(const std::vector<std::string_view>& lines, int count, std::string_view label,
                       std::array<std::string, 4>& out, std::size_t maxChars);
