/*
 * Answers two questions for data files: which column-header line, columns and labels a run gets,
 * and which known line a text starts with. One constant table of layouts supplies the header text
 * for both sides, and the recognition list borrows its prefixes from it, so a changed header line
 * changes writing and recognition together. A writer goes from mode to layout number, then to the
 * layout's columns, then appends the value fields and the two fraction fields of each row. The
 * tables never change once built, so the pointers and references handed out stay valid while the
 * program runs.
 */
#include "data/data_file_format.h"

#include "platform/c_locale.h"
#include "shell/detection_modes.h"

namespace {

using K = ColumnKind;
using F = LayoutFamily;
using L = DataFileLayout;

constexpr DataColumn C(int slot) { return {K::Count, slot}; }
constexpr DataColumn P() { return {K::Position, 9}; }
// Kind Position is reused on purpose: together with the time-based flag it makes ValueFormat
// choose three decimals instead of two. Slot 13 keeps the volume apart from a real position in
// slot 9.
constexpr DataColumn V() { return {K::Position, 13}; }  // volume takes the position's place
constexpr DataColumn A(int slot) { return {K::Absorbance, slot}; }
constexpr DataColumn T() { return {K::Time, 12}; }

// Rows must stand in the numeric order of DataFileLayout, since LayoutInfo indexes by position and
// does not compare the layout field. The count leaves out the two fraction fields: layout 0 names
// six columns but counts 4. Unused array places are zero-filled and look like a Time column for
// slot 0, so loops over the columns must stop at valueColumnCount.
const std::array<DataFileLayoutInfo, kLayoutCount> kLayouts = {{
    {L::DistanceSingleOd,
     "Sample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)",
     F::SingleOd, false, false, 4, {C(0), C(1), P(), A(6)}},
    {L::DistanceDualOd,
     "SampleA, SourceA, SampleB, SourceB, Position, AbsA, AbsB, ratioA/B, Fraction Number, Fraction Volume (ml)",
     F::DualOd, false, false, 8, {C(0), C(1), C(2), C(3), P(), A(6), A(7), A(8)}},
    {L::DistanceOdChannelA,
     "SampleA, SourceA, Position, AbsA, Fraction Number, Fraction Volume (ml)",
     F::SingleOd, false, false, 4, {C(0), C(1), P(), A(6)}},
    {L::DistanceOdChannelB,
     "SampleB, SourceB, Position, AbsB, Fraction Number, Fraction Volume (ml)",
     F::SingleOd, false, true, 4, {C(0), C(1), P(), A(6)}},
    {L::DistanceOdSingleFluor,
     "SampleA, SourceA, SampleFluor, Position, AbsA, Fraction Number, Fraction Volume (ml)",
     F::OdSingleFluor, false, false, 5, {C(0), C(1), C(2), P(), A(6)}},
    {L::DistanceSingleFluor,
     "SampleFluor, Position, Fraction Number, Fraction Volume (ml)",
     F::SingleFluor, false, false, 2, {C(2), P()}},
    {L::DistanceOdDualFluor,
     "SampleA, SourceA, SampleFluorA, SampleFluorB, Position, AbsA, Fraction Number, Fraction Volume (ml)",
     F::OdDualFluor, false, false, 6, {C(0), C(1), C(2), C(3), P(), A(6)}},
    {L::DistanceDualFluor,
     "SampleFluorA, SampleFluorB, Position, Fraction Number, Fraction Volume (ml)",
     F::DualFluor, false, false, 3, {C(2), C(3), P()}},
    {L::DistanceDualOdSingleFluor,
     "SampleA, SourceA, SampleB, SourceB, SampleFluor, Position, AbsA, AbsB, ratioA/B, Fraction Number, Fraction Volume (ml)",
     F::DualOdSingleFluor, false, false, 9, {C(0), C(1), C(2), C(3), C(4), P(), A(6), A(7), A(8)}},
    {L::TimeSingleOd,
     "Time (sec), Sample, Source, Volume (ml), Absorbance, Fraction Number, Fraction Volume (ml)",
     F::SingleOd, true, false, 5, {T(), C(0), C(1), V(), A(6)}},
    {L::TimeDualOd,
     "Time (sec), SampleA, SourceA, SampleB, SourceB, Volume (ml), AbsA, AbsB, ratioA/B, Fraction Number, Fraction Volume (ml)",
     F::DualOd, true, false, 9, {T(), C(0), C(1), C(2), C(3), V(), A(6), A(7), A(8)}},
    {L::TimeOdChannelA,
     "Time (sec), SampleA, SourceA, Volume (ml), AbsA, Fraction Number, Fraction Volume (ml)",
     F::SingleOd, true, false, 5, {T(), C(0), C(1), V(), A(6)}},
    {L::TimeOdChannelB,
     "Time (sec), SampleB, SourceB, Volume (ml), AbsB, Fraction Number, Fraction Volume (ml)",
     F::SingleOd, true, true, 5, {T(), C(0), C(1), V(), A(6)}},
    {L::TimeOdSingleFluor,
     "Time (sec), SampleA, SourceA, SampleFluor, Volume (ml), AbsA, Fraction Number, Fraction Volume (ml)",
     F::OdSingleFluor, true, false, 6, {T(), C(0), C(1), C(2), V(), A(6)}},
    {L::TimeSingleFluor,
     "Time (sec), SampleFluor, Volume (ml), Fraction Number, Fraction Volume (ml)",
     F::SingleFluor, true, false, 3, {T(), C(2), V()}},
    // The line names two fluorescence columns that its rows do not carry.
    {L::TimeOdDualFluor,
     "Time (sec), SampleA, SourceA, SampleFluorA, SampleFluorB, Volume (ml), AbsA, FluorescenceA,  FluorescenceB, Fraction Number, Fraction Volume (ml)",
     F::OdDualFluor, true, false, 7, {T(), C(0), C(1), C(2), C(3), V(), A(6)}},
    {L::TimeDualFluor,
     "Time (sec), SampleFluorA, SampleFluorB, Volume (ml), Fraction Number, Fraction Volume (ml)",
     F::DualFluor, true, false, 4, {T(), C(2), C(3), V()}},
    {L::TimeDualOdSingleFluor,
     "Time (sec), SampleA, SourceA, SampleB, SourceB, SampleFluor, Volume (ml), AbsA, AbsB, ratioA/B, Fraction Number, Fraction Volume (ml)",
     F::DualOdSingleFluor, true, false, 10, {T(), C(0), C(1), C(2), C(3), C(4), V(), A(6), A(7), A(8)}},
    {L::LegacySampleSourceAbs, "sampleA, sourceA, absA, sampleB, sourceB, absB", F::None, false, false, 0, {}},
    {L::LegacyRawRefAbs, "rawA, refA, absA, rawB, refB, absB", F::None, false, false, 0, {}},
    {L::LegacyWithPosition, "sampleA, sourceA, absA, sampleB, sourceB, absB, pos(mm)", F::None, false, false, 0, {}},
    {L::LegacyWithTwoPositions, "sampleA, sourceA, absA, posA(mm), sampleB, sourceB, absB, posB(mm)", F::None,
     false, false, 0, {}},
    {L::LegacyAbsorbanceEvent, "Distance(mm), Absorbance, Event", F::None, false, false, 0, {}},
    {L::LegacyAbsorbanceFraction, "Distance(mm), Absorbance, Fraction Number, Fraction Volume(ml)", F::None, false,
     false, 0, {}},
    {L::LegacyDualPositionRatio,
     "SampleA, SourceA, SampleB, SourceB, PositionA, AbsA, PositionB, AbsB, PositionB, ratioA/B", F::None, false,
     false, 0, {}},
    {L::LegacyDualPositionFluor, "SampleA, SourceA, SampleB, SourceB, PositionA, AbsA, PositionB, Fluorescence",
     F::None, false, false, 0, {}},
}};

// The null prefix is a mark that RecognitionOrder replaces with the layout's own column line;
// until then the entry can't be matched.
constexpr RecognisedLine Lay(L layout, std::size_t maxLength = 0) {
    return {nullptr, static_cast<int>(layout), -1, maxLength};
}
// Banners bring their own text, so RecognitionOrder leaves their prefix as it is. The -1 in the
// layout field tells callers that the match is an export format.
constexpr RecognisedLine Banner(const char* text, ExportFileFormat format) {
    return {text, -1, static_cast<int>(format), 0};
}

// The older short lines come first and only match short lines, so a longer
// line that starts with the same names can be layout 20.
std::array<RecognisedLine, 30> BuildRecognitionOrder() {
    // Holds all 26 layouts and 4 banners. The size has to follow the list: a removed entry without
    // a smaller size leaves a zeroed one at the end, which would quietly become a second test for
    // layout 0.
    std::array<RecognisedLine, 30> order = {{
        Lay(L::LegacySampleSourceAbs, 51),
        Lay(L::LegacyRawRefAbs, 51),
        Lay(L::LegacyWithPosition),
        Lay(L::LegacyWithTwoPositions),
        Lay(L::LegacyAbsorbanceEvent),
        Banner(export_format::kTarvolinBanner, ExportFileFormat::Tarvolin),
        Banner(export_format::kSulvenarBanner, ExportFileFormat::Sulvenar),
        Banner(export_format::kMorvestaBanner, ExportFileFormat::Morvesta),
        Banner(export_format::kNivoraBanner, ExportFileFormat::Nivora),
        Lay(L::DistanceSingleOd),
        Lay(L::DistanceDualOd),
        Lay(L::DistanceOdSingleFluor),
        Lay(L::LegacyDualPositionFluor),
        Lay(L::LegacyDualPositionRatio),
        Lay(L::DistanceOdDualFluor),
        Lay(L::DistanceSingleFluor),
        Lay(L::LegacyAbsorbanceFraction),
        Lay(L::DistanceOdChannelA),
        Lay(L::DistanceOdChannelB),
        Lay(L::TimeSingleOd),
        Lay(L::TimeDualOd),
        Lay(L::TimeOdSingleFluor),
        Lay(L::TimeOdDualFluor),
        Lay(L::TimeSingleFluor),
        Lay(L::TimeOdChannelA),
        Lay(L::TimeOdChannelB),
        Lay(L::DistanceDualFluor),
        Lay(L::TimeDualFluor),
        Lay(L::DistanceDualOdSingleFluor),
        Lay(L::TimeDualOdSingleFluor),
    }};
    return order;
}

}  // namespace

// A number outside 0..25 yields layout 0, not an error. The -1 of LayoutForMode must therefore be
// tested before it is cast and passed here, or the run would be treated as single OD.
const DataFileLayoutInfo& LayoutInfo(DataFileLayout layout) {
    int i = static_cast<int>(layout);
    if (i < 0 || i >= kLayoutCount) i = 0;
    return kLayouts[static_cast<std::size_t>(i)];
}

const char* ColumnLine(DataFileLayout layout) { return LayoutInfo(layout).columnLine; }

// Picks the distance layout first and then shifts it. Example: dual UV, time-based, channel B
// unused gives base 2, plus 9 is 11, TimeOdChannelA. The unused marks have no effect in other
// modes.
int LayoutForMode(DetectionMode mode, bool timeBased, bool channelAUnused, bool channelBUnused) {
    int base = -1;
    // Must come before the shift at the end: a base of -1 plus 9 would be 8, a valid but wrong
    // layout. For the same reason a newly known mode needs its own case below.
    if (!IsKnownMode(mode)) return -1;
    using L = DataFileLayout;
    switch (mode) {
        case DetectionMode::kSingleUv: base = int(L::DistanceSingleOd); break;
        case DetectionMode::kDualUv:
            // The mark names the channel that is missing, so an unused A selects the layout of
            // channel B.
            base = int(channelAUnused   ? L::DistanceOdChannelB
                       : channelBUnused ? L::DistanceOdChannelA
                                        : L::DistanceDualOd);
            break;
        case DetectionMode::kUvSingleFluorescence: base = int(L::DistanceOdSingleFluor); break;
        // FRET has no layout of its own and shares the single-fluorescence one, so the column line
        // alone can't tell the two modes apart.
        case DetectionMode::kSingleFluorescence:
        case DetectionMode::kFret: base = int(L::DistanceSingleFluor); break;
        case DetectionMode::kUvDualFluorescence: base = int(L::DistanceOdDualFluor); break;
        case DetectionMode::kDualFluorescence: base = int(L::DistanceDualFluor); break;
        case DetectionMode::kDualUvSingleFluorescence: base = int(L::DistanceDualOdSingleFluor); break;
    }
    // The time-based layouts follow the distance ones in the same order.
    return base + (timeBased ? int(L::TimeSingleOd) : 0);
}

// Built on the first call and then shared; the static's initialisation runs once even with several
// threads.
const std::array<RecognisedLine, 30>& RecognitionOrder() {
    static const std::array<RecognisedLine, 30> order = [] {
        std::array<RecognisedLine, 30> o = BuildRecognitionOrder();
        // Only layout entries arrive with a null prefix. After this loop every prefix is set,
        // which RecogniseLine relies on when it makes a string_view of it.
        for (auto& entry : o)
            if (entry.prefix == nullptr) entry.prefix = ColumnLine(static_cast<DataFileLayout>(entry.layout));
        return o;
    }();
    return order;
}

// Gives the place in the list, not a layout number, because a match can also be a banner; the
// caller looks up the entry to see which of the two it is.
int RecogniseLine(std::string_view line) {
    const auto& order = RecognitionOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const RecognisedLine& e = order[i];
        // The limit is exclusive: with 51, a line of 50 characters is tested and one of 51 is
        // skipped. The plain layout 18 line has 46 characters and matches; the layout 20 line
        // begins with the same 46 but has 55, so it passes on to its own entry.
        if (e.maxLength != 0 && line.size() >= e.maxLength) continue;
        // Text after the prefix is accepted, but a space or other character before it prevents the
        // match.
        if (line.starts_with(std::string_view(e.prefix))) return static_cast<int>(i);
    }
    return -1;
}

// Both formats take the LED number and then the wavelength, so one call serves either. LED 1 at
// 260 nm gives "LED1 (260 nm) On Time:". Since the wavelength is part of the label, a search with
// a different one will not find the line.
std::string LedOnTimeLabel(int led, int nm, bool olderPdForm) {
    return platform::CFormat(olderPdForm ? header::kPdOnTimeLabelFormat : header::kLedOnTimeLabelFormat, led, nm);
}

std::string LedOnTimeLabelWithoutWavelength(int led) {
    return platform::CFormat(header::kLedOnTimeOldLabelFormat, led);
}

// The texts must stay in the order of StoredMode's numbers, which index them. An unknown mode
// gives an empty string, not null, so the result can go straight into a %s format.
const char* ScanningModeText(DetectionMode mode) {
    static constexpr const char* kTexts[] = {
        "SINGLE UV OD",
        "SINGLE FLUORESCENCE SCAN",
        "DUAL UV OD",
        "UV OD WITH SINGLE FLUORESCENCE SCAN",
        "UV OD WITH DUAL FLUORESCENCE SCAN",
        "DUAL FLUORESCENCE SCAN",
        "DUAL FLUORESCENCE - FRET (experimental)",
        "DUAL OD WITH SINGLE FLUORESCENCE SCAN",
    };
    return IsKnownMode(mode) ? kTexts[StoredMode(mode)] : "";
}

const std::vector<FluorChannelLines>& FluorChannelTable() {
    using M = DetectionMode;
    namespace h = header;
    constexpr bool kWritten = true, kOlder = false;
    // Row order matters twice. In dual fluorescence the older label of channel 0 is also the
    // written label of channel 1, so the written row has to be tried first or channel 0 would take
    // channel 1's dye. In UV with single fluorescence the LED 3 row must precede the row for any
    // LED, which would otherwise always win.
    static const std::vector<FluorChannelLines> table = {
        // Fluorescence-only runs name their channels A and B.
        {M::kSingleFluorescence, 0, 0, kWritten, h::kChannelAFluor, h::kExcitationLed1, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kSingleFluorescence, 0, 0, kOlder, h::kChannelBLed2Fluor, h::kExcitationLed1, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kFret, 0, 0, kWritten, h::kChannelAFluor, h::kExcitationLed1, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kFret, 0, 0, kOlder, h::kChannelBLed2Fluor, h::kExcitationLed1, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kDualFluorescence, 0, 0, kWritten, h::kChannelAFluor, h::kExcitationLed1, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kDualFluorescence, 0, 0, kOlder, h::kChannelBLed2Fluor, h::kExcitationLed1, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kDualFluorescence, 1, 0, kWritten, h::kChannelBLed2Fluor, h::kExcitationLed2, h::kExcitationFilterB, h::kEmissionFilterB},
        // Beside UV the channel is named by the LED that excites it.
        {M::kUvSingleFluorescence, 0, 3, kWritten, h::kChannelBLed3Fluor, h::kExcitationLed3, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kUvSingleFluorescence, 0, 0, kWritten, h::kChannelBLed2Fluor, h::kExcitationLed2, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kUvDualFluorescence, 0, 0, kWritten, h::kChannelBLed2Fluor, h::kExcitationLed2, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kUvDualFluorescence, 1, 0, kWritten, h::kChannelBLed3Fluor, h::kExcitationLed3, h::kExcitationFilterB, h::kEmissionFilterB},
        {M::kDualUvSingleFluorescence, 0, 0, kWritten, h::kChannelCLed3Fluor, h::kExcitationLed3, h::kExcitationFilterA, h::kEmissionFilterA},
        {M::kDualUvSingleFluorescence, 0, 0, kOlder, h::kChannelBLed2Fluor, h::kExcitationLed2, h::kExcitationFilterA, h::kEmissionFilterA},
    };
    return table;
}

// The pointers refer to the static table: callers neither own nor free them. The UV-only modes
// have no rows and give an empty list, as does channel 1 of FRET.
std::vector<const FluorChannelLines*> FluorLinesOf(DetectionMode mode, int channel) {
    std::vector<const FluorChannelLines*> rows;
    for (const FluorChannelLines& row : FluorChannelTable())
        if (row.mode == mode && row.channel == channel) rows.push_back(&row);
    return rows;
}

// Takes the first written row whose LED is 0 or equal to the one asked for. For UV with single
// fluorescence, LED 3 gets the "Channel B (LED3)" lines and LED 2 falls through to the "Channel B
// (LED2)" ones.
const FluorChannelLines* WrittenFluorLines(DetectionMode mode, int channel, int led) {
    for (const FluorChannelLines* row : FluorLinesOf(mode, channel))
        if (row->written && (row->led == 0 || row->led == led)) return row;
    return nullptr;
}

// The axis matters only for Position: 12.3456 is written as "12.35" in a distance run and, as a
// volume, as "12.346" in a time-based one.
const char* ValueFormat(ColumnKind kind, bool timeBased) {
    switch (kind) {
        case ColumnKind::Time:
        case ColumnKind::Count: return "%.3f";
        case ColumnKind::Position: return timeBased ? "%.3f" : "%.2f";
        case ColumnKind::Absorbance: return "%.6f";
    }
    // Reached only by a number cast to ColumnKind that names no kind.
    return "%.3f";
}

void AppendValueField(std::string& row, ColumnKind kind, double value, bool timeBased) {
    row += platform::CFormat(ValueFormat(kind, timeBased), value);
}

// Every path adds exactly two separators, so rows keep the same number of fields whether or not
// they carry a fraction. Code 3 with volume 1.25 adds ", 3, 1.250"; a row without a fraction adds
// two empty fields, and its volume is dropped.
void AppendFractionFields(std::string& row, FractionCellStyle style, int code, double volume,
                          bool lastWithRecoveredDeadVolume) {
    auto withVolume = [&](const std::string& text) {
        row += kFieldSeparator;
        row += text;
        row += kFieldSeparator;
        row += platform::CFormat(kFractionVolumeFormat, volume);
    };
    auto empty = [&] {
        row += kFieldSeparator;
        row += kFieldSeparator;
    };
    // Real fraction numbers start at 1. The last-record flag swaps the number for "A" but keeps
    // the volume; the buffered style ignores the flag.
    if (code >= 1) {
        if (style == FractionCellStyle::Recording && lastWithRecoveredDeadVolume)
            withVolume(kFractionAppendedText);
        else
            withVolume(platform::CFormat("%d", code));
        return;
    }
    // Has to stand before the switch: on the last record it also blanks code 0 and the event mark,
    // which would otherwise write "0" and "M".
    if (style == FractionCellStyle::Recording && lastWithRecoveredDeadVolume) return empty();
    switch (code) {
        // The styles mirror each other here: recording writes "0" for code 0 and nothing for -2,
        // buffered the reverse.
        case 0:
            if (style == FractionCellStyle::Recording) return withVolume("0");
            return empty();
        case kFractionFirstStart:
            if (style == FractionCellStyle::Buffered) return withVolume("0");
            return empty();
        // Recording rows get their "A" through the flag above, not through this code, so here the
        // code leaves their fields empty.
        case kFractionAppended:
            if (style == FractionCellStyle::Buffered) return withVolume(kFractionAppendedText);
            return empty();
        // The one code below 1 that both styles write alike.
        case kFractionEventMark: return withVolume(kFractionEventMarkText);
        // Covers kFractionNone and any unlisted negative code.
        default: return empty();
    }
}
