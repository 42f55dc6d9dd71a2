/*
 * Turns samples held in memory into a data file, with one shared Save behind twelve thin entry
 * points. Each entry point passes a Writer, the pair of detection family and axis, and RowFields
 * turns that pair into the ordered list of fields for a row. Save builds the header block and then
 * the rows as one text in memory, each row ending in two fraction fields. The disk is touched
 * once, at the end, by an atomic replace, and the user is told the outcome.
 */
#include "data/buffered_writers.h"

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/recording.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace {

using platform::CFormat;

constexpr int P = -1;  // the position (or volume) field

// One output field: where its value comes from, and the kind that picks its number format.
struct Field {
    int column;  // index into BufferedData::columns, or P
    ColumnKind kind;
};

enum class Family { SingleUv, DualUv, UvFluor, UvDualFluor, DualFluor, Fluor };

struct Writer {
    Family family;
    bool timeBased;
};

Field C(int column) { return {column, ColumnKind::Count}; }
Field A(int column) { return {column, ColumnKind::Absorbance}; }
// Time is column 0, so this field belongs in time-based layouts only; elsewhere column 0 holds
// counts.
Field T() { return {0, ColumnKind::Time}; }
Field Pos() { return {P, ColumnKind::Position}; }

// The fields of a row before the fraction fields; `rowsFrom` names the column
// whose length gives the number of rows.
std::vector<Field> RowFields(const Writer& w, bool chanAUnused, bool chanBUnused, int& rowsFrom) {
    // With UvFluor, for example, the counts are columns 0 to 2 and the absorbance 3 by distance,
    // but 1 to 3 and 4 by time.
    const int t = w.timeBased ? 1 : 0;  // columns shift by the time column
    std::vector<Field> f;
    if (w.timeBased) f.push_back(T());
    switch (w.family) {
        case Family::SingleUv: f.insert(f.end(), {C(t), C(t + 1), Pos(), A(t + 2)}); break;
        case Family::DualUv:
            // The seven dual UV columns are present even when a channel is unused, so the fields
            // skip over the unused ones. By distance, with channel A unused, columns 2, 3 and 5
            // are written and column 5 sets the row count. Channel A is tested first, so if both
            // are marked unused, channel B's columns are written.
            if (chanAUnused)
                f.insert(f.end(), {C(t + 2), C(t + 3), Pos(), A(t + 5)}), rowsFrom = t + 5;
            else if (chanBUnused)
                f.insert(f.end(), {C(t), C(t + 1), Pos(), A(t + 4)}), rowsFrom = t + 4;
            else
                f.insert(f.end(), {C(t), C(t + 1), C(t + 2), C(t + 3), Pos(), A(t + 4), A(t + 5), A(t + 6)}),
                    rowsFrom = t + 4;
            return f;
        case Family::UvFluor: f.insert(f.end(), {C(t), C(t + 1), C(t + 2), Pos(), A(t + 3)}); break;
        case Family::UvDualFluor: f.insert(f.end(), {C(t), C(t + 1), C(t + 2), C(t + 3), Pos(), A(t + 4)}); break;
        case Family::DualFluor: f.insert(f.end(), {C(t), C(t + 1), Pos()}); break;
        case Family::Fluor: f.insert(f.end(), {C(t), Pos()}); break;
    }
    // For the other families the first column sets the row count: time in time-based layouts, else
    // the first count column.
    rowsFrom = 0;
    return f;
}

// A column shorter than the row count is filled up with zeros.
double At(const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; }

bool Save(RecordingHost& host, BufferedData data, const Writer& w) {
    // The header block needs the run header, so without one the save ends here with no message and
    // no file.
    if (data.runHeader == nullptr) return false;
    RunHeader& header = *data.runHeader;
    const double dead = host.GetDeadVolumeDistance();
    std::vector<int> codes = data.codes;
    // Marks are merged by distance only: the dead volume passed is a distance, while in time-based
    // layouts the positions are volumes. Those layouts use the codes as given.
    if (!w.timeBased && !data.positions.empty())
        codes = Recording::MergeMarks(codes, data.positions, dead, host.RecoverDeadVolume());

    std::string text = WriteHeaderBlock(DataFileName(data.path), header, host.GetHeaderContext());

    const bool dualUv = w.family == Family::DualUv;
    const bool chanAUnused = dualUv && header.dontuse_dual_chanA;
    const bool chanBUnused = dualUv && header.dontuse_dual_chanB;
    const bool oneChannel = chanAUnused || chanBUnused;
    int rowsFrom = 0;
    const std::vector<Field> fields = RowFields(w, chanAUnused, chanBUnused, rowsFrom);
    // If the chosen column is missing there are no rows, and the file holds the header block
    // alone.
    const size_t rows = static_cast<size_t>(rowsFrom) < data.columns.size() ? data.columns[static_cast<size_t>(rowsFrom)].size() : 0;

    for (size_t i = 0; i < rows; ++i) {
        // A row past the end of the codes gets -1, which stands for no fraction mark.
        const int code = i < codes.size() ? codes[i] : -1;
        const bool hasPosition = i < data.positions.size();
        // Rows of the dual UV OD distance writer whose counts carry no decimals.
        bool wholeCounts = false;
        if (dualUv && !w.timeBased) {
            // With a position, code -3 drops the decimals in any case, -2 only when one channel is
            // written and -4 only when both are. A count of 1234.6 in a -4 row with both channels
            // becomes 1235; with one channel it keeps the normal count format.
            if (hasPosition)
                wholeCounts = (code == -2 && oneChannel) || code == -3 || (code == -4 && !oneChannel);
            else
                wholeCounts = code < 1 && chanBUnused && !chanAUnused;
        }
        // The fluorescence writer by time: two decimals of volume unless the code is -2, -3 or -4.
        const bool shortVolume = w.family == Family::Fluor && w.timeBased && !(code == -2 || code == -3 || code == -4);
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) text += kFieldSeparator;
            const Field& field = fields[f];
            // Checked before the column is cast to size_t, where -1 would become a huge index.
            if (field.column == P) {
                // The separator is already written, so the field stays empty and the later fields
                // keep their places.
                if (!hasPosition) continue;
                text += CFormat(shortVolume ? "%.2f" : ValueFormat(ColumnKind::Position, w.timeBased), data.positions[i]);
                continue;
            }
            const double value = static_cast<size_t>(field.column) < data.columns.size()
                                     ? At(data.columns[static_cast<size_t>(field.column)], i)
                                     : 0.0;
            if (wholeCounts && field.kind == ColumnKind::Count)
                text += CFormat("%.0f", value);
            else
                AppendValueField(text, field.kind, value, w.timeBased);
        }
        const std::optional<double> volume = host.GetFractionVolume(code);
        // Tested before the volume, so a row without a position gets no fraction volume, and codes
        // below 1 leave both fraction fields empty.
        if (!hasPosition) {
            // Only a fraction number is written, with an empty volume field.
            text += code >= 1 ? CFormat(", %d, ", code) : std::string(", , ");
        } else if (volume) {
            AppendFractionFields(text, FractionCellStyle::Buffered, code, *volume);
        } else {
            // No fraction tracker to size the fraction: the code with an empty volume.
            const std::string label = code >= 1   ? std::to_string(code)
                                      : code == -2 ? "0"
                                      : code == -3 ? kFractionAppendedText
                                      : code == -4 ? kFractionEventMarkText
                                                   : "";
            text += kFieldSeparator + label + kFieldSeparator;
        }
        text += '\n';
    }

    if (!platform::AtomicReplace(data.path, platform::ToDiskText(text))) {
        host.ShowMessage("Error", CFormat("Error, unable to open file: %s", data.path.c_str()), kMessageIconError);
        return false;
    }
    host.ShowMessage("Success", CFormat("Buffered data file: %s saved successfully.", data.path.c_str()),
                     kMessageIconInformation);
    return true;
}

}  // namespace

// The samples arrive by value and are moved on, so Save takes over the vectors without another
// copy.
bool SaveBufferedSingleUv(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::SingleUv, false}); }
bool SaveBufferedSingleUvByTime(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::SingleUv, true}); }
// The one writer that can reach the whole-count rule in Save.
bool SaveBufferedDualUv(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::DualUv, false}); }
bool SaveBufferedDualUvByTime(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::DualUv, true}); }
bool SaveBufferedUvFluor(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::UvFluor, false}); }
bool SaveBufferedUvFluorByTime(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::UvFluor, true}); }
bool SaveBufferedUvDualFluor(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::UvDualFluor, false}); }
bool SaveBufferedUvDualFluorByTime(RecordingHost& h, BufferedData d) {
    return Save(h, std::move(d), {Family::UvDualFluor, true});
}
bool SaveBufferedDualFluor(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::DualFluor, false}); }
bool SaveBufferedDualFluorByTime(RecordingHost& h, BufferedData d) {
    return Save(h, std::move(d), {Family::DualFluor, true});
}
bool SaveBufferedFluor(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::Fluor, false}); }
// The one writer that can use the two-decimal volume format in Save.
bool SaveBufferedFluorByTime(RecordingHost& h, BufferedData d) { return Save(h, std::move(d), {Family::Fluor, true}); }
