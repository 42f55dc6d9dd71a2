/*
 * Turns one set of tables into both the writer and the parameter reader of the export files. Each
 * form has a list of items, where an item ties a label to a field of the data sets and says how to
 * format it, when to write it and whether to read it back. RenderExport walks that list to write
 * the header and parameters, then WriteRows adds the sample columns; ReadExportRows walks the same
 * list and finds each row by its label. Conditions and some labels depend on the document's
 * detection mode and time-based flag, so these and the data set count must be set before reading.
 * Sample rows are written here but not parsed here.
 */
#include "data/export_layout.h"

#include <algorithm>
#include <cmath>

#include "data/row_scanner.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/time_texts.h"

using export_format::IsMissing;
using platform::CFormat;
using row_scanner::Scan;
namespace L = export_label;
namespace W = export_when;

namespace {

// These limits become a cell's maxChars, which cuts the text when a row is read. Writing does not
// apply them.
constexpr std::size_t kShortText = 63;
constexpr std::size_t kFilterText = 15;

// ---- Cells ----

constexpr ExportCell IntOf(int ExportFileSet::*field) {
    // The member pointer names the field without an object, so one constant table entry serves
    // every data set, for writing and for reading.
    ExportCell c;
    c.kind = ExportCellKind::Int;
    c.intField = field;
    return c;
}
// The format also fixes the precision that survives a rewrite: with "%.2f" a value of 1.239 is
// written as 1.24 and read back as 1.24.
constexpr ExportCell DoubleOf(const char* format, double ExportFileSet::*field) {
    ExportCell c;
    c.kind = ExportCellKind::Double;
    c.format = format;
    c.doubleField = field;
    return c;
}
// Written like a double, but read as text from which a number is then scanned. That allows a
// format with words in it: 4.0 goes out as "4.0 deg C" and comes back as 4.0.
constexpr ExportCell DoubleInTextOf(const char* format, double ExportFileSet::*field, std::size_t maxChars) {
    ExportCell c = DoubleOf(format, field);
    c.kind = ExportCellKind::DoubleInText;
    c.maxChars = maxChars;
    return c;
}
// maxChars counts chars after trimming, and 255 is the limit where a row names no other.
constexpr ExportCell TextOf(std::string ExportFileSet::*field, std::size_t maxChars = 255) {
    ExportCell c;
    c.kind = ExportCellKind::Text;
    c.textField = field;
    c.maxChars = maxChars;
    return c;
}
// Differs from TextOf in writing only: an empty text adds no cell at all instead of an empty one.
constexpr ExportCell TextDropEmptyOf(std::string ExportFileSet::*field) {
    ExportCell c = TextOf(field);
    c.kind = ExportCellKind::TextDropEmpty;
    return c;
}
// An absent value is written as an empty cell. Reading the row makes the value present, even when
// the cell is empty.
constexpr ExportCell OptionalTextOf(std::optional<std::string> ExportFileSet::*field) {
    ExportCell c;
    c.kind = ExportCellKind::OptionalText;
    c.optionalField = field;
    c.maxChars = kShortText;
    return c;
}
// Two numbers share one cell with a slash between them, so the values 485 and 20 are written as
// "485/20".
constexpr ExportCell PairOf(double (ExportFileSet::*field)[2]) {
    ExportCell c;
    c.kind = ExportCellKind::FilterPair;
    c.pairField = field;
    c.maxChars = kFilterText;
    return c;
}
// Names two sources for one number: the LED timing block when the data set has one, otherwise the
// plain int field.
constexpr ExportCell TimingOf(uint32_t LedTimingSettings::*timing, int ExportFileSet::*plain) {
    ExportCell c;
    c.kind = ExportCellKind::Timing;
    c.timingField = timing;
    c.intField = plain;
    return c;
}
// For cells whose kind alone tells WriteCell and ReadItem what to use, such as the row count, the
// mode name or the start type. No member pointer is set, so these kinds must not go through one.
constexpr ExportCell Kind(ExportCellKind kind, std::size_t maxChars = 255) {
    ExportCell c;
    c.kind = kind;
    c.maxChars = maxChars;
    return c;
}

// ---- Items ----

constexpr ExportItem Row(ExportLabel label, ExportCell cell, ExportRead read = ExportRead::No,
                         unsigned when = W::kAlways) {
    // A row is written only unless `read` says otherwise, and `when` defaults to no condition.
    ExportItem i;
    i.kind = ExportItemKind::Row;
    i.label = label;
    i.cell = cell;
    i.read = read;
    i.when = when;
    return i;
}
// Fixed text such as a section title or, with "", a blank line. ReadExportRows skips these items,
// so titles are not checked when a file is opened.
constexpr ExportItem Line(const char* text, unsigned when = W::kAlways) {
    ExportItem i;
    i.kind = ExportItemKind::Line;
    i.line = text;
    i.when = when;
    return i;
}
// Reading then looks for the label without its unit, so a file that words the unit differently
// still matches. Writing keeps the unit.
constexpr ExportItem KeyOnly(ExportItem i) {
    i.matchKeyOnly = true;
    return i;
}
// Marks a row whose label key is a format taking an LED number. The 1 or 2 given here is the
// position among the fluorescence channels, not the printed number; see FluorescenceLed.
constexpr ExportItem Led(int led, ExportItem i) {
    i.led = led;
    return i;
}
// Gives a second label to look for when reading, tried before the current one. Only the kinds read
// through ReadNumberRow consult it, and writing uses the current label.
constexpr ExportItem Older(const char* older, ExportItem i) {
    i.olderLabel = older;
    return i;
}

// How ReadExportRows treats each: No is skipped, Required fails the read when the row is absent,
// Optional is looked for whatever the item's condition says, and WhenWritten is looked for only if
// that condition holds. A missing Optional or WhenWritten row leaves the fields as they were.
constexpr ExportRead kNo = ExportRead::No;
constexpr ExportRead kRequired = ExportRead::Required;
constexpr ExportRead kOptional = ExportRead::Optional;
constexpr ExportRead kWhenWritten = ExportRead::WhenWritten;

// The axis rows every form ends its parameters with; the document forms put
// a blank line after each gain.
#define AXIS_ROWS_WITH_BLANKS                                                       \
    Row(L::kYOffset, DoubleOf("%.2E", &ExportFileSet::yOffset), kOptional),        \
        Row(L::kXGain, DoubleOf("%.3f", &ExportFileSet::xGain), kOptional), Line(""), \
        Row(L::kYGain, DoubleOf("%.2f", &ExportFileSet::yGain), kOptional), Line("")

// The order here is the order in the written file; reading goes by label and does not depend on
// it. The sample count is required because WriteRows uses it to decide which cells of a data set
// are filled. The start distance is written but not read back.
constexpr ExportItem kSulvenarItems[] = {
    KeyOnly(Row(L::kPistonSpeed, DoubleOf("%.2f", &ExportFileSet::pistonSpeed), kRequired)),
    KeyOnly(Row(L::kDistancePerFraction, DoubleOf("%.2f", &ExportFileSet::distancePerFraction), kRequired)),
    Row(L::kNumberOfFractions, IntOf(&ExportFileSet::numberOfFractions), kRequired),
    Row(L::kTypeOfStart, Kind(ExportCellKind::StartSulvenar), kRequired),
    Row(L::kSamplesPerSecond, DoubleOf("%.0f", &ExportFileSet::samplesPerSecond), kRequired),
    KeyOnly(Row(L::kTotalDistance, DoubleOf("%.2f", &ExportFileSet::scanDistance), kRequired)),
    Row(L::kStartDistance, DoubleOf("%.2f", &ExportFileSet::startDistance)),
    Row(L::kTotalNumberSamples, Kind(ExportCellKind::RowCount), kRequired),
    Row(L::kRunDate, TextOf(&ExportFileSet::runDate), kRequired),
    AXIS_ROWS_WITH_BLANKS,
};

// Written with the rows its own reader requires, so a rewritten document opens again.
constexpr ExportItem kTarvolinItems[] = {
    Row(L::kPc, IntOf(&ExportFileSet::sensitivity), kRequired),
    Row(L::kSampleInterval, IntOf(&ExportFileSet::sampleInterval), kRequired),
    Row(L::kLed1OnTimeColon, IntOf(&ExportFileSet::led1OnTime), kRequired),
    Row(L::kLed2OnTimeColon, IntOf(&ExportFileSet::led2OnTime), kOptional),
    Row(L::kDutyCycle, TextOf(&ExportFileSet::dutyCycle), kRequired),
    Row(L::kSamplesPerMm, DoubleOf("%.2f", &ExportFileSet::samplesPerMm), kRequired),
    Row(L::kScanSpeed, DoubleOf("%.2f", &ExportFileSet::scanSpeed), kRequired),
    Row(L::kChannelAWavelength, DoubleOf("%.0f", &ExportFileSet::wavelengthA), kOptional),
    Row(L::kChannelBWavelength, DoubleOf("%.0f", &ExportFileSet::wavelengthB), kOptional, W::kNotSingleOd),
    Row(L::kWavelengthMode, Kind(ExportCellKind::ModeName)),
    Row(L::kDistancePerFraction, DoubleOf("%.2f", &ExportFileSet::distancePerFraction)),
    Row(L::kNumberOfFractions, IntOf(&ExportFileSet::numberOfFractions)),
    Older(L::kScanDistanceOld, Row(L::kTotalDistance, DoubleOf("%.2f", &ExportFileSet::scanDistance), kRequired)),
    Row(L::kStartDistance, DoubleOf("%.2f", &ExportFileSet::startDistance), kOptional),
    Row(L::kTotalNumberSamples, Kind(ExportCellKind::RowCount)),
    Row(L::kRunDate, TextDropEmptyOf(&ExportFileSet::runDate)),
    Row(L::kTypeOfStart, Kind(ExportCellKind::StartPlain)),
    Line(L::kFluorescenceSettingsTarvolin, W::kTarvolinFluor),
    Row(L::kExcitationA, DoubleOf("%.1f", &ExportFileSet::excitationA), kOptional, W::kTarvolinFluor),
    Row(L::kExcitationB, DoubleOf("%.1f", &ExportFileSet::excitationB), kOptional, W::kTarvolinFluor),
    AXIS_ROWS_WITH_BLANKS,
};

// With the rows its own reader requires ("pC", "A:B Duty Cycle").
constexpr ExportItem kMorvestaItems[] = {
    Row(L::kPc, IntOf(&ExportFileSet::sensitivity), kRequired),
    Row(L::kSampleInterval, IntOf(&ExportFileSet::sampleInterval), kRequired),
    Row(L::kDutyCycle, TextOf(&ExportFileSet::dutyCycle), kRequired),
    Row(L::kLed1OnTime, IntOf(&ExportFileSet::led1OnTime)),
    Row(L::kLed2OnTime, IntOf(&ExportFileSet::led2OnTime)),
    Row(L::kTotalNumberSamples, Kind(ExportCellKind::RowCount)),
    AXIS_ROWS_WITH_BLANKS,
};

// Rows read as WhenWritten depend on the detection mode and the time-based flag already held by
// the document, so both must be known before this table is read. The two excitation rows share one
// label and differ only by the LED number put into it, which keeps the prefix search from taking
// one for the other.
constexpr ExportItem kNivoraItems[] = {
    Row(L::kSensitivity, TimingOf(&LedTimingSettings::sensitivity, &ExportFileSet::sensitivity), kRequired),
    Row(L::kSampleInterval, TimingOf(&LedTimingSettings::period, &ExportFileSet::sampleInterval), kRequired),
    Row(L::kLed1OnTime, TimingOf(&LedTimingSettings::led1OnTime, &ExportFileSet::led1OnTime), kRequired),
    Row(L::kLed2OnTime, TimingOf(&LedTimingSettings::led2OnTime, &ExportFileSet::led2OnTime), kOptional, W::kChannelB),
    Row(L::kSamplesPerMm, DoubleOf("%.2f", &ExportFileSet::samplesPerMm), kRequired),
    Row(L::kScanSpeed, DoubleOf("%.2f", &ExportFileSet::scanSpeed), kOptional),
    Row(L::kChannelAWavelength, DoubleOf("%.0f", &ExportFileSet::wavelengthA), kRequired),
    Row(L::kChannelBWavelength, DoubleOf("%.0f", &ExportFileSet::wavelengthB), kOptional, W::kChannelB),
    Row(L::kWavelengthMode, Kind(ExportCellKind::ModeName)),
    Row(L::kDistancePerFraction, DoubleOf("%.2f", &ExportFileSet::distancePerFraction), kRequired),
    Row(L::kNumberOfFractions, IntOf(&ExportFileSet::numberOfFractions), kRequired),
    Row(L::kTotalDistance, DoubleOf("%.2f", &ExportFileSet::scanDistance), kRequired),
    Row(L::kStartDistance, DoubleOf("%.2f", &ExportFileSet::startDistance), kOptional),
    Row(L::kTotalNumberSamples, Kind(ExportCellKind::RowCount)),
    Row(L::kRunDate, TextOf(&ExportFileSet::runDate), kOptional),
    // Each run's start in either wording, so that a rewrite keeps it.
    Row(L::kTypeOfStart, Kind(ExportCellKind::StartDocument), kOptional),
    AXIS_ROWS_WITH_BLANKS,
    Line(L::kFplcSection, W::kTimeBased),
    Row(L::kColumnSize, OptionalTextOf(&ExportFileSet::columnSize), kWhenWritten, W::kTimeBased),
    Row(L::kRunTemperature, DoubleInTextOf("%.1f deg C", &ExportFileSet::runTemperature, kShortText), kWhenWritten,
        W::kTimeBased),
    Row(L::kColumnMatrix, OptionalTextOf(&ExportFileSet::columnMatrix), kWhenWritten, W::kTimeBased),
    Row(L::kSampleVolume, DoubleOf("%.2f", &ExportFileSet::sampleVolume), kWhenWritten, W::kTimeBased),
    Row(L::kEluant, OptionalTextOf(&ExportFileSet::eluant), kWhenWritten, W::kTimeBased),
    Line("", W::kTimeBased),
    Line(L::kFractionationSection, W::kTimeBased),
    Row(L::kTubingLength, DoubleOf("%.2f", &ExportFileSet::tubingLength), kWhenWritten, W::kTimeBased),
    Row(L::kTotalDeadVolume, DoubleOf("%.3f", &ExportFileSet::totalDeadVolume), kWhenWritten, W::kTimeBased),
    Row(L::kRunTime, Kind(ExportCellKind::RunTimeHm, kShortText), kWhenWritten, W::kTimeBased),
    Row(L::kFlowRate, DoubleOf("%.2f", &ExportFileSet::flowRate), kWhenWritten, W::kTimeBased),
    Row(L::kVolumePerFraction, DoubleOf("%.2f", &ExportFileSet::volumePerFraction), kWhenWritten, W::kTimeBased),
    Line("", W::kTimeBased),
    Line(L::kFluorescenceSettings, W::kFluorescence),
    Led(1, Row(L::kExcitationLed, DoubleInTextOf("%.0f", &ExportFileSet::excitationA, kFilterText), kWhenWritten,
               W::kFluorescence)),
    Row(L::kExFilterA, PairOf(&ExportFileSet::exFilterA), kWhenWritten, W::kFluorescence),
    Row(L::kEmFilterA, PairOf(&ExportFileSet::emFilterA), kWhenWritten, W::kFluorescence),
    Led(2, Row(L::kExcitationLed, DoubleInTextOf("%.0f", &ExportFileSet::excitationB, kFilterText), kWhenWritten,
               W::kTwoFluorescence)),
    Row(L::kExFilterB, PairOf(&ExportFileSet::exFilterB), kWhenWritten, W::kTwoFluorescence),
    Row(L::kEmFilterB, PairOf(&ExportFileSet::emFilterB), kWhenWritten, W::kTwoFluorescence),
    Line(""),
};

// Built from data sets: the dyes from each data set's own entries, the
// time-based header texts as the data files hold them.
constexpr ExportItem kNivoraFromDataSetsItems[] = {
    Row(L::kSensitivity, TimingOf(&LedTimingSettings::sensitivity, &ExportFileSet::sensitivity)),
    Row(L::kSampleInterval, TimingOf(&LedTimingSettings::period, &ExportFileSet::sampleInterval)),
    Row(L::kLed1OnTime, TimingOf(&LedTimingSettings::led1OnTime, &ExportFileSet::led1OnTime)),
    Row(L::kSamplesPerMm, DoubleOf("%.2f", &ExportFileSet::samplesPerMm)),
    Row(L::kScanSpeed, DoubleOf("%.2f", &ExportFileSet::scanSpeed)),
    Row(L::kChannelAWavelength, DoubleOf("%.0f", &ExportFileSet::wavelengthA)),
    Row(L::kChannelBWavelength, DoubleOf("%.0f", &ExportFileSet::wavelengthB), kNo, W::kChannelB),
    Row(L::kWavelengthMode, Kind(ExportCellKind::ModeName)),
    Row(L::kDistancePerFraction, DoubleOf("%.2f", &ExportFileSet::distancePerFraction)),
    Row(L::kNumberOfFractions, IntOf(&ExportFileSet::numberOfFractions)),
    Row(L::kTotalDistance, DoubleOf("%.2f", &ExportFileSet::scanDistance)),
    Row(L::kStartDistance, DoubleOf("%.2f", &ExportFileSet::startDistance)),
    Row(L::kTotalNumberSamples, Kind(ExportCellKind::RowCount)),
    Row(L::kRunDate, TextOf(&ExportFileSet::runDate)),
    Row(L::kTypeOfStart, Kind(ExportCellKind::StartPlain)),
    Row(L::kYOffset, DoubleOf("%.2E", &ExportFileSet::yOffset)),
    Row(L::kXGain, DoubleOf("%.3f", &ExportFileSet::xGain)),
    Row(L::kYGain, DoubleOf("%.2f", &ExportFileSet::yGain)),
    Line(L::kFluorescenceSettings, W::kDyeA),
    Led(1, Row(L::kChannelAFluor, TextOf(&ExportFileSet::fluorNameA), kNo, W::kDyeA | W::kFluorOnly)),
    Led(1, Row(L::kChannelBFluor, TextOf(&ExportFileSet::fluorNameA), kNo, W::kDyeA | W::kNotFluorOnly)),
    Led(1, Row(L::kExcitationLed, DoubleOf("%.0f", &ExportFileSet::excitationA), kNo, W::kDyeA)),
    Row(L::kExFilterA, PairOf(&ExportFileSet::exFilterA), kNo, W::kDyeA),
    Row(L::kEmFilterA, PairOf(&ExportFileSet::emFilterA), kNo, W::kDyeA),
    Led(2, Row(L::kChannelBFluor, TextOf(&ExportFileSet::fluorNameB), kNo, W::kDyeB)),
    Led(2, Row(L::kExcitationLed, DoubleOf("%.0f", &ExportFileSet::excitationB), kNo, W::kDyeB)),
    Row(L::kExFilterB, PairOf(&ExportFileSet::exFilterB), kNo, W::kDyeB),
    Row(L::kEmFilterB, PairOf(&ExportFileSet::emFilterB), kNo, W::kDyeB),
    Line(""),
    Line(L::kFplcSection, W::kTimeBased),
    Row(L::kColumnSize, OptionalTextOf(&ExportFileSet::columnSize), kNo, W::kTimeBased),
    Row(L::kRunTemperature, TextOf(&ExportFileSet::runTemperatureText), kNo, W::kTimeBased),
    Row(L::kColumnMatrix, OptionalTextOf(&ExportFileSet::columnMatrix), kNo, W::kTimeBased),
    Row(L::kSampleVolume, DoubleOf("%.2f", &ExportFileSet::sampleVolume), kNo, W::kTimeBased),
    Row(L::kEluant, OptionalTextOf(&ExportFileSet::eluant), kNo, W::kTimeBased),
    Line("", W::kTimeBased),
    Line(L::kFractionationSection, W::kTimeBased),
    Row(L::kTubingLength, DoubleOf("%.2f", &ExportFileSet::tubingLength), kNo, W::kTimeBased),
    Row(L::kTotalDeadVolume, DoubleOf("%.3f", &ExportFileSet::totalDeadVolume), kNo, W::kTimeBased),
    Row(L::kRunTime, TextOf(&ExportFileSet::runTimeText), kNo, W::kTimeBased),
    Row(L::kFlowRate, DoubleOf("%.2f", &ExportFileSet::flowRate), kNo, W::kTimeBased),
    Row(L::kVolumePerFraction, DoubleOf("%.2f", &ExportFileSet::volumePerFraction), kNo, W::kTimeBased),
    Row(L::kStartMode, TextOf(&ExportFileSet::startModeText), kNo, W::kTimeBased),
    Line("", W::kTimeBased),
};

#undef AXIS_ROWS_WITH_BLANKS

// Each entry is a block of columns, one per data set, and the table order is the order of the
// blocks in the file. Changing it moves the columns, so whatever reads the sample rows has to
// agree with it.
constexpr ExportGroup kNivoraGroups[] = {
    {"_AbsorbanceA", &NivoraRow::absA, "%.6f", W::kNotFluorOnly},
    {"_Fluorescence1", &NivoraRow::fluor1, "%.0f", W::kFluorescence},
    {"_AbsorbanceB", &NivoraRow::absB, "%.6f", W::kDualOd},
    {"_Fluorescence2", &NivoraRow::fluor2, "%.0f", W::kTwoFluorescence},
};
// Here both absorbance blocks come before the fluorescence blocks, and the first fluorescence
// block hangs on the mode being neither single nor dual UV.
constexpr ExportGroup kNivoraFromDataSetsGroups[] = {
    {"_AbsorbanceA", &NivoraRow::absA, "%.6f", W::kNotFluorOnly},
    {"_AbsorbanceB", &NivoraRow::absB, "%.6f", W::kDualOd},
    {"_Fluorescence1", &NivoraRow::fluor1, "%.0f", W::kSecondIsFluor},
    {"_Fluorescence2", &NivoraRow::fluor2, "%.0f", W::kTwoFluorescence},
};

// The last value of each entry is missingAsBlank: documents leave a cell empty for a missing
// value, while the form built from data sets goes by the row's blank flag alone. The groups are
// empty for the forms whose columns WriteRows builds itself. FormInfo falls back to the first
// entry, so the order matters there.
const ExportFormInfo kForms[] = {
    {ExportForm::Sulvenar, export_format::kSulvenarBanner, "Sulvenar Files Exported: ", kSulvenarItems, {}, true},
    {ExportForm::Tarvolin, export_format::kTarvolinBanner, "Tarvolin Files Exported: ", kTarvolinItems, {}, true},
    {ExportForm::Morvesta, export_format::kMorvestaBanner, "Morvesta Files Exported: ", kMorvestaItems, {}, true},
    {ExportForm::Nivora, export_format::kNivoraBanner, "Nivora Files Exported: ", kNivoraItems, kNivoraGroups, true},
    {ExportForm::NivoraFromDataSets, export_format::kNivoraBanner, "Nivora Files Exported: ", kNivoraFromDataSetsItems,
     kNivoraFromDataSetsGroups, false},
};

// The two wordings differ for types 1 and 2 only. A type outside 0 to 2 gives an empty text, which
// WriteCell uses to leave out the cell in the document wordings.
const char* TypeOfStartText(int type, bool documentTexts) {
    switch (type) {
        case 0: return "No delay";
        case 1: return documentTexts ? "Event mark delay" : "At slow-down distance";
        case 2: return documentTexts ? "OD Sensing Start" : "OD-sensing start";
        default: return "";
    }
}

// A row: the label with its separator, each cell with its separator, and the
// last separator cut.
std::string JoinRow(std::string_view label, const std::vector<std::string>& cells) {
    // The label must already end with its separator, because the cut at the end removes two
    // characters whatever they are. "X, " with cells "1" and "2" gives "X, 1, 2"; with no cells it
    // gives "X", which has no comma and so counts as an absent row in RowCells. An empty cell
    // still keeps its place between separators.
    std::string out(label);
    for (const std::string& c : cells) {
        out += c;
        out += ", ";
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out + "\n";
}

// Sulvenar documents bound a data set's cells by its declared sample count;
// the other forms write every value that is present, so a rewrite keeps the
// values that stand after a gap.
std::string ValueCell(const char* format, double v, bool present) {
    // Missing means within 0.1 of -10000, so -9999.95 gives an empty cell and -9999.8 is written
    // as a number.
    return present && !IsMissing(v) ? CFormat(format, v) : std::string();
}

// In a fluorescence-only mode the channels are numbered 1 and 2. In the other modes number 1 is
// left to absorbance, so the first fluorescence channel prints as 2 and the second as 3.
int FluorescenceLed(const ExportItem& item, DetectionMode detectionMode) {
    const int first = ModeIsFluorescenceOnly(detectionMode) ? 1 : 2;
    return item.led == 2 ? first + 1 : first;
}

// With an LED number the key is used as a format string; without one it is copied as it stands, so
// a percent sign in it stays literal.
std::string Key(const ExportItem& item, DetectionMode detectionMode) {
    return item.led != 0 ? CFormat(item.label.key, FluorescenceLed(item, detectionMode)) : std::string(item.label.key);
}

// Appends the cells of one row item; false when the cell is left out.
bool WriteCell(const ExportItem& item, const ExportContent& doc, const ExportFileSet& s, std::string& out) {
    // `out` may be set even when the result is false; the caller adds the cell only on true.
    const ExportCell& c = item.cell;
    switch (c.kind) {
        case ExportCellKind::Int: out = CFormat("%d", s.*c.intField); return true;
        case ExportCellKind::RowCount: out = CFormat("%d", s.rowCount); return true;
        case ExportCellKind::Double:
        case ExportCellKind::DoubleInText: out = CFormat(c.format, s.*c.doubleField); return true;
        case ExportCellKind::Text: out = s.*c.textField; return true;
        case ExportCellKind::TextDropEmpty: out = s.*c.textField; return !out.empty();
        case ExportCellKind::OptionalText: out = (s.*c.optionalField).value_or(""); return true;
        case ExportCellKind::FilterPair: out = CFormat("%.0f/%.0f", (s.*c.pairField)[0], (s.*c.pairField)[1]); return true;
        // The timing block wins over the plain field. ReadItem stores the row into the timing
        // block too, so a document that has one gets back the value it wrote.
        case ExportCellKind::Timing:
            out = CFormat("%d", s.timing ? static_cast<int>(s.timing.get()->*c.timingField) : s.*c.intField);
            return true;
        case ExportCellKind::ModeName:
            // A data set may carry a mode of its own; without one it shows the document's mode.
            out = GetDetectionModeShortName(s.ownMode.value_or(doc.detectionMode));
            return true;
        case ExportCellKind::StartDocument:
        case ExportCellKind::StartSulvenar: out = TypeOfStartText(s.typeOfStart, true); return !out.empty();
        case ExportCellKind::StartPlain: out = TypeOfStartText(s.typeOfStart, false); return true;
        case ExportCellKind::RunTimeHm:
            // The field holds minutes and the formatter is given 60 times that, so 90 minutes is
            // passed as 5400.
            out = FormatHoursMinutes(row_scanner::ToInt(60.0 * s.runTimeMinutes));
            return true;
    }
    return false;
}

// A data set without a name gives an empty entry rather than none, so that positions in the list
// keep matching the data set numbers.
std::vector<std::string> Names(const ExportContent& doc) {
    std::vector<std::string> names;
    for (int k = 0; k < doc.count; ++k) names.push_back(doc.sets[static_cast<std::size_t>(k)].name.value_or(""));
    return names;
}

// Puts the same suffix on every name, which gives the headings of one block of columns.
std::vector<std::string> Heads(const std::vector<std::string>& names, const char* suffix) {
    std::vector<std::string> heads;
    for (const std::string& n : names) heads.push_back(n + suffix);
    return heads;
}

// "Data Columns:", the column headings and the sample rows of each form.
void WriteRows(const ExportFormInfo& info, const ExportContent& doc, const std::vector<std::string>& names,
               std::string& out) {
    const std::size_t count = static_cast<std::size_t>(doc.count);
    // Used by the Sulvenar and Nivora forms. Tarvolin and Morvesta head their first column with
    // labels of their own.
    const std::string xHeads = doc.timeBased ? std::string(L::kTimeVolumeColumns) + ", " : std::string(L::kDistanceColumn) + ", ";
    out += std::string(L::kDataColumns) + "\n";
    switch (info.form) {
        case ExportForm::Sulvenar:
            out += JoinRow(xHeads, Heads(names, "_Absorbance"));
            for (std::size_t r = 0; r < doc.sulvenarRows.size(); ++r) {
                const SulvenarRow& row = doc.sulvenarRows[r];
                std::vector<std::string> cells;
                // With a declared count of 100, rows 0 to 99 can show a value and row 100 gets an
                // empty cell. Shorter data sets thus stay aligned with longer ones.
                for (std::size_t k = 0; k < count; ++k)
                    cells.push_back(ValueCell("%.6f", row.values[k], static_cast<int>(r) < doc.sets[k].rowCount));
                out += JoinRow(CFormat("%.2f", row.distance) + ", ", cells);
            }
            return;
        case ExportForm::Tarvolin: {
            const DetectionMode m = doc.detectionMode;
            std::vector<std::string> heads = Heads(names, "_AbsorbanceA");
            // Every mode but single UV has a second half: its own distance column, then one column
            // per data set. The same test guards the headings and the cells below, and the two
            // must stay in step or the cells no longer stand under their headings.
            if (!IsMode(m, DetectionMode::kSingleUv)) {
                heads.push_back(L::kDistanceBColumn);
                const char* second = IsMode(m, DetectionMode::kDualUv) ? "_AbsorbanceB" : "_Fluorescence";
                for (const std::string& h : Heads(names, second)) heads.push_back(h);
            }
            out += JoinRow(std::string(L::kDistanceAColumn) + ", ", heads);
            for (const TarvolinRow& row : doc.tarvolinRows) {
                std::vector<std::string> cells;
                for (std::size_t k = 0; k < count; ++k) cells.push_back(ValueCell("%.6f", row.valuesA[k], true));
                if (!IsMode(m, DetectionMode::kSingleUv)) {
                    cells.push_back(CFormat("%.2f", row.distanceB));
                    for (std::size_t k = 0; k < count; ++k) cells.push_back(ValueCell("%.6f", row.valuesB[k], true));
                }
                out += JoinRow(CFormat("%.2f", row.distanceA) + ", ", cells);
            }
            return;
        }
        case ExportForm::Morvesta:
            out += JoinRow(std::string(L::kSampleNumberColumn) + ", ", Heads(names, "_Fluorescence"));
            for (const MorvestaRow& row : doc.morvestaRows) {
                std::vector<std::string> cells;
                for (std::size_t k = 0; k < count; ++k) cells.push_back(ValueCell("%.6f", row.values[k], true));
                out += JoinRow(CFormat("%d", row.sampleNumber) + ", ", cells);
            }
            return;
        case ExportForm::Nivora:
        case ExportForm::NivoraFromDataSets: {
            // The groups are chosen once, before the headings, so the headings and all rows use
            // the same columns in the same order.
            std::vector<const ExportGroup*> groups;
            for (const ExportGroup& g : info.groups)
                if (ExportConditionHolds(g.when, doc)) groups.push_back(&g);
            std::vector<std::string> heads;
            // All data sets of one group come before the next group: two data sets with absorbance
            // and fluorescence give A1, A2, F1, F2. The row loop below nests the same way.
            for (const ExportGroup* g : groups)
                for (const std::string& h : Heads(names, g->suffix)) heads.push_back(h);
            out += JoinRow(xHeads, heads);
            for (const NivoraRow& row : doc.nivoraRows) {
                std::vector<std::string> cells;
                for (const ExportGroup* g : groups)
                    for (std::size_t k = 0; k < count; ++k) {
                        const double v = (row.*g->values)[k];
                        // The blank flag belongs to the data set's whole row and empties its cell
                        // in each group. A value near kMissingValue is emptied only where
                        // missingAsBlank is set; otherwise it is printed as a number.
                        cells.push_back(info.missingAsBlank ? ValueCell(g->format, v, !row.blank[k])
                                        : row.blank[k]     ? std::string()
                                                           : CFormat(g->format, v));
                    }
                // A time-based row starts with two cells, time and volume, matching the two-column
                // heading in xHeads; other rows start with one.
                const std::string first =
                    doc.timeBased ? CFormat("%.3f, %.3f, ", row.time, row.volume) : CFormat("%.2f, ", row.x);
                out += JoinRow(first, cells);
            }
            return;
        }
    }
}

// ---- Reading ----

// "%lf" then "%lf,%lf", ... for one to four data sets.
std::string RowPattern(int count, bool ints) {
    // A count outside 1 to 3 is read with four cells. A count of 2 gives "%lf,%lf".
    int n = count >= 1 && count <= 3 ? count : 4;
    std::string p;
    for (int k = 0; k < n; ++k) {
        if (k > 0) p += ",";
        p += ints ? "%d" : "%lf";
    }
    return p;
}

// The cells after the label of the first line that starts with it; nullopt
// when no line does or that line has no comma.
std::optional<std::string_view> RowCells(const std::vector<std::string_view>& lines, std::string_view label) {
    // The label is matched as a prefix and the first match decides: if that line has no comma the
    // search ends without trying later lines. A label that begins another label can therefore pick
    // up the other's row if that comes earlier. The returned view points into the caller's text
    // and must not outlive it.
    for (std::string_view line : lines) {
        if (!line.starts_with(label)) continue;
        std::size_t c = line.find(',');
        if (c == std::string_view::npos) return std::nullopt;
        return line.substr(c + 1);
    }
    return std::nullopt;
}

bool ReadNumberRow(const std::vector<std::string_view>& lines, int count, std::string_view label, bool ints,
                   std::array<double, 4>& out) {
    // True means that the row exists, not that its cells were readable. Values that Scan did not
    // deliver stay 0: with two data sets, "5" gives 5 and 0.
    out = {0, 0, 0, 0};
    std::optional<std::string_view> rest = RowCells(lines, label);
    if (!rest) return false;
    double v[4] = {0, 0, 0, 0};
    int got = Scan(*rest, RowPattern(count, ints), v, 4);
    for (int k = 0; k < got && k < 4; ++k) out[static_cast<std::size_t>(k)] = v[k];
    return true;
}

// Visits every slot, not just the first doc.count ones, so a row that was read also resets the
// unused slots to 0 or to empty text. The callers index arrays of four with k, so there must be no
// more than four slots.
template <typename F>
void ForEachSet(ExportContent& doc, F&& f) {
    for (std::size_t k = 0; k < doc.sets.size(); ++k) f(doc.sets[k], k);
}

// One item's row into `doc`; false when the file has no such row.
bool ReadItem(const ExportItem& item, const std::vector<std::string_view>& lines, ExportContent& doc) {
    // Handles the numeric kinds first, each returning from its own case; the kinds that fall
    // through to the text read below are stored by the second switch. Nothing in `doc` changes
    // when the row is absent.
    const ExportCell& c = item.cell;
    std::string match = ItemMatch(item, doc.detectionMode);
    // Tries the older label first, so if a file holds both rows, the older one supplies the
    // numbers.
    auto numbers = [&](bool ints, std::array<double, 4>& v) {
        if (item.olderLabel != nullptr && ReadNumberRow(lines, doc.count, item.olderLabel, ints, v)) return true;
        return ReadNumberRow(lines, doc.count, match, ints, v);
    };
    std::array<double, 4> v{};
    std::array<std::string, 4> t;
    switch (c.kind) {
        case ExportCellKind::Int:
            if (!numbers(true, v)) return false;
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) { s.*c.intField = static_cast<int>(v[k]); });
            return true;
        case ExportCellKind::RowCount:
            if (!numbers(true, v)) return false;
            // A negative count becomes 0, since the count is later used as a limit on row numbers.
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) { s.rowCount = std::max(0, static_cast<int>(v[k])); });
            return true;
        case ExportCellKind::Double:
            if (!numbers(false, v)) return false;
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) { s.*c.doubleField = v[k]; });
            return true;
        case ExportCellKind::Timing: {
            if (!numbers(false, v)) return false;
            // Converting a double outside the range of uint32_t is undefined, so the range is
            // checked first. Zero, negative, NaN and anything from 4.0e9 up all give 0.
            auto toU = [](double d) { return d > 0.0 && d < 4.0e9 ? static_cast<uint32_t>(d) : 0u; };
            // Only data sets in use that have a timing block take the value, so the block must be
            // created before the rows are read.
            for (std::size_t k = 0; k < static_cast<std::size_t>(doc.count); ++k)
                if (doc.sets[k].timing) doc.sets[k].timing.get()->*c.timingField = toU(v[k]);
            return true;
        }
        default: break;
    }
    // The array starts empty, so slots past doc.count hold empty texts in the cases below.
    if (!ReadExportTextRow(lines, doc.count, match, t, c.maxChars)) return false;
    switch (c.kind) {
        case ExportCellKind::DoubleInText:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) {
                double d = 0;
                // A cell without a number keeps the field's earlier value instead of setting it to
                // 0.
                if (Scan(t[k], "%lf", &d, 1) == 1) s.*c.doubleField = d;
            });
            break;
        case ExportCellKind::Text:
        case ExportCellKind::TextDropEmpty:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) { s.*c.textField = t[k]; });
            break;
        case ExportCellKind::OptionalText:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) { s.*c.optionalField = t[k]; });
            break;
        case ExportCellKind::FilterPair:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) {
                double p[2] = {0, 0};
                // The halves are stored separately: "485" alone sets the first number and leaves
                // the second as it was.
                const int got = Scan(t[k], "%lf/%lf", p, 2);
                if (got >= 1) (s.*c.pairField)[0] = p[0];
                if (got >= 2) (s.*c.pairField)[1] = p[1];
            });
            break;
        case ExportCellKind::StartDocument:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) {
                // Accepts both wordings. An unknown or empty text matches none of the three types,
                // and the start type stays unchanged.
                for (int type = 0; type <= 2; ++type)
                    if (t[k] == TypeOfStartText(type, false) || t[k] == TypeOfStartText(type, true)) s.typeOfStart = type;
            });
            break;
        case ExportCellKind::StartSulvenar:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) {
                // Unlike the case above, a text that is not one of the two delay wordings sets the
                // type to 0, no delay.
                s.typeOfStart = t[k] == TypeOfStartText(1, true) ? 1 : t[k] == TypeOfStartText(2, true) ? 2 : 0;
            });
            break;
        case ExportCellKind::RunTimeHm:
            ForEachSet(doc, [&](ExportFileSet& s, std::size_t k) {
                // The two numbers are checked for form and size before the text goes to
                // ParseHoursMinutes. A cell that is not two numbers with a colon, or has one of a
                // million or more, gives -1 minutes.
                double hm[2] = {0, 0};
                const bool fits =
                    Scan(t[k], "%d:%d", hm, 2) == 2 && std::fabs(hm[0]) < 1.0e6 && std::fabs(hm[1]) < 1.0e6;
                s.runTimeMinutes = fits ? ParseHoursMinutes(t[k]) : -1;
            });
            break;
        default: break;
    }
    return true;
}

}  // namespace

// The reference points to a static table entry and stays valid for the whole run. A form without
// an entry would get the Sulvenar one.
const ExportFormInfo& FormInfo(ExportForm form) {
    for (const ExportFormInfo& info : kForms)
        if (info.form == form) return info;
    return kForms[0];
}

// The enum has int as its underlying type, so the cast is defined for every code, and an unknown
// one such as 1 ends in nullopt. NivoraFromDataSets has no stored code and is not returned here.
std::optional<ExportForm> FormOfFileFormat(int exportFileFormat) {
    switch (static_cast<ExportFileFormat>(exportFileFormat)) {
        case ExportFileFormat::Sulvenar: return ExportForm::Sulvenar;
        case ExportFileFormat::Tarvolin: return ExportForm::Tarvolin;
        case ExportFileFormat::Morvesta: return ExportForm::Morvesta;
        case ExportFileFormat::Nivora: return ExportForm::Nivora;
    }
    return std::nullopt;
}

// The bits combine as "and": kDyeA with kFluorOnly needs a dye in the first channel and a
// fluorescence-only mode. A mask with none of the listed bits always holds.
bool ExportConditionHolds(unsigned when, const ExportContent& doc) {
    const DetectionMode m = doc.detectionMode;
    // One data set with a dye is enough to write the row, and the others then get cells from their
    // own fields. Only the first doc.count data sets are looked at.
    auto anyDye = [&](std::size_t channel) {
        for (int k = 0; k < doc.count; ++k)
            if (doc.sets[static_cast<std::size_t>(k)].fluorEntry[channel]) return true;
        return false;
    };
    const std::pair<unsigned, bool> tests[] = {
        {W::kChannelB, !ModeUsesOneLed(m)},
        {W::kNotSingleOd, !IsMode(m, DetectionMode::kSingleUv)},
        {W::kTarvolinFluor, IsAnyMode(m, {DetectionMode::kUvSingleFluorescence, DetectionMode::kUvDualFluorescence})},
        {W::kTimeBased, doc.timeBased},
        {W::kFluorescence, ModeHasFluorescence(m)},
        {W::kTwoFluorescence, ModeHasTwoFluorescenceChannels(m)},
        {W::kFluorOnly, ModeIsFluorescenceOnly(m)},
        {W::kNotFluorOnly, !ModeIsFluorescenceOnly(m)},
        {W::kDualOd, IsMode(m, DetectionMode::kDualUv)},
        {W::kSecondIsFluor, !IsAnyMode(m, {DetectionMode::kSingleUv, DetectionMode::kDualUv})},
        {W::kDyeA, (when & W::kDyeA) != 0 && anyDye(0)},
        {W::kDyeB, (when & W::kDyeB) != 0 && anyDye(1)},
    };
    // A new condition bit needs an entry in the list above; a bit without one is ignored here and
    // so counts as met.
    for (const auto& [bit, holds] : tests)
        if ((when & bit) != 0 && !holds) return false;
    return true;
}

// The full label as written: the key, with its LED number where the item has one, followed by the
// unit.
std::string ItemLabel(const ExportItem& item, DetectionMode detectionMode) { return Key(item, detectionMode) + item.label.unit; }

// The text ReadItem looks for. It is built from the same key as the written label, so a change to
// a label changes the reader with it, and files written earlier then need an older label to be
// found.
std::string ItemMatch(const ExportItem& item, DetectionMode detectionMode) {
    return item.matchKeyOnly ? Key(item, detectionMode) : ItemLabel(item, detectionMode);
}

// The layout is fixed: banner, names, sample offsets, parameters, sample rows. No data sets give
// an empty text, while a document without sample rows still gets its headings.
std::string RenderExport(ExportForm form, const ExportContent& doc) {
    if (doc.count <= 0) return std::string();
    const ExportFormInfo& info = FormInfo(form);
    const std::vector<std::string> names = Names(doc);
    std::string out = std::string(info.banner) + "\n";
    out += JoinRow(info.namesLabel, names);
    out += std::string(L::kSampleOffsets) + "\n";
    for (int k = 0; k < doc.count; ++k)
        out += CFormat(L::kSampleOffsetFormat, names[static_cast<std::size_t>(k)].c_str(),
                       doc.sets[static_cast<std::size_t>(k)].sampleOffset) +
               "\n";
    out += "\n" + std::string(L::kParametersFollow) + "\n\n";
    // The empty first cell puts each name above its data set's column of parameter values.
    out += JoinRow(", ", names);
    for (const ExportItem& item : info.items) {
        if (!ExportConditionHolds(item.when, doc)) continue;
        if (item.kind == ExportItemKind::Line) {
            out += std::string(item.line) + "\n";
            continue;
        }
        std::vector<std::string> cells;
        // A cell left out by WriteCell is not replaced by an empty one. If every data set leaves
        // it out, the row is the bare label.
        for (int k = 0; k < doc.count; ++k) {
            std::string cell;
            if (WriteCell(item, doc, doc.sets[static_cast<std::size_t>(k)], cell)) cells.push_back(std::move(cell));
        }
        out += JoinRow(ItemLabel(item, doc.detectionMode) + ", ", cells);
    }
    WriteRows(info, doc, names, out);
    return out;
}

bool ReadExportTextRow(const std::vector<std::string_view>& lines, int count, std::string_view label,
                       std::array<std::string, 4>& out, std::size_t maxChars) {
    // The result tells whether the row exists. Data sets in use that have no cell get an empty
    // text, and entries from `count` on are not touched.
    std::optional<std::string_view> rest = RowCells(lines, label);
    if (!rest) return false;
    std::size_t pos = 0;
    for (int k = 0; k < count && k < 4; ++k) {
        std::string_view cell;
        if (pos <= rest->size()) {
            std::size_t c = rest->find(',', pos);
            std::size_t end = c == std::string_view::npos ? rest->size() : c;
            cell = rest->substr(pos, end - pos);
            // After the last cell the position is set one past the end, so the check above fails
            // and the remaining data sets get empty texts. For "a, b" and three data sets the
            // result is "a", "b" and "".
            pos = c == std::string_view::npos ? rest->size() + 1 : c + 1;
        }
        // Trimming comes before cutting, so surrounding blanks do not use up the allowed length.
        out[static_cast<std::size_t>(k)] = std::string(text_fields::Trim(cell).substr(0, maxChars));
    }
    return true;
}

// The caller must have set doc.count, the detection mode and the time-based flag, since labels,
// cell counts and conditions come from them. A missing required row stops at once, and the fields
// read before it keep their new values, so `doc` is only complete when the result is true.
bool ReadExportRows(ExportForm form, const std::vector<std::string_view>& lines, ExportContent& doc) {
    for (const ExportItem& item : FormInfo(form).items) {
        if (item.kind != ExportItemKind::Row || item.read == ExportRead::No) continue;
        if (item.read == ExportRead::WhenWritten && !ExportConditionHolds(item.when, doc)) continue;
        if (!ReadItem(item, lines, doc) && item.read == ExportRead::Required) return false;
    }
    return true;
}
