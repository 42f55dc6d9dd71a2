/*
 * Turns temp files into saved data files and rewrites saved files of two older layouts.
 * SaveGraphDataFromTempFile copies a running recording and hands the copy to
 * SaveTempFileAsDataFile, which asks for a name, writes the text under a new banner and can call
 * PostProcessSavedDataFile. That one looks at the layout and passes the file to
 * RemoveDuplicateSamples or MergeFractionEvents, or leaves it alone. Both of these read the whole
 * text, carry the header lines over, rebuild the rows and hand the result to Replace. Messages go
 * through MaintenanceUi, whose callbacks may be unset.
 */
#include "data/data_file_maintenance.h"

#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/data_set.h"
#include "data/recording.h"
#include "data/row_scanner.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/file_utils.h"
#include "shell/line_problem.h"
#include "shell/name_check.h"
#include "shell/temp_data_files.h"

namespace {

using platform::CFormat;

constexpr unsigned kIconError = 16;
constexpr unsigned kIconInformation = 64;

// Without a show callback the message is dropped, and the caller has only the function's return
// value to go by.
void Error(const MaintenanceUi& ui, const std::string& text) {
    if (ui.show) ui.show("Error", text, kIconError);
}

// Takes text with '\n' line ends, as the functions here build it. Bytes copied straight from a
// temp file skip this step and go to AtomicReplace as they are.
bool Replace(const std::string& path, const std::string& memoryText) {
    return platform::AtomicReplace(path, platform::ToDiskText(memoryText));
}

// One parsed row of the four-field layout. The code is -1 for no mark, 0 for an R or 0 cell, above
// 0 for a fraction number, or one of the kFraction constants for the other marks.
struct EventRow {
    double distance;
    double absorbance;
    int code;
    double volume;
};

// The fraction field's code; a number beyond int is no fraction number: no
// mark (nullopt, for its line to be told).
std::optional<int> FractionCode(std::string_view field) {
    // Letters are looked for anywhere in the field before it is read as a number, so " R" gives 0
    // and " 3" gives 3. A field that CParseInt cannot read gives -1, the code for no mark.
    if (field.find('R') != std::string_view::npos) return 0;
    if (field.find('A') != std::string_view::npos) return kFractionAppended;
    if (field.find('M') != std::string_view::npos) return kFractionEventMark;
    if (text_fields::WholeNumberBeyondInt(field)) return std::nullopt;
    return platform::CParseInt(field).value_or(-1);
}

// One box naming the rows whose fraction cell held no fraction number.
void TellUnmarked(const MaintenanceUi& ui, const std::string& path, const std::vector<LineProblem>& unmarked) {
    if (unmarked.empty()) return;
    Error(ui, LineProblemsText(CFormat("Error, file %s has fraction cells that hold no fraction number:", path.c_str()),
                               unmarked));
}

double FieldNumber(std::string_view field, double missing) {
    const std::optional<double> v = text_fields::LeadingNumber(text_fields::Trim(field));
    return v ? *v : missing;
}

}  // namespace

void RemoveDuplicateSamples(const std::string& path, const MaintenanceUi& ui) {
    std::string text;
    if (!platform::ReadTextFile(path, text)) {
        Error(ui, CFormat("Error, unable to remove duplicate samples from file: %s", path.c_str()));
        return;
    }
    const char* columnLine = ColumnLine(DataFileLayout::LegacyDualPositionRatio);
    const std::vector<std::string_view> lines = text_fields::Lines(text);
    std::string out;
    size_t i = 0;
    bool found = false;
    // The test of found comes after ++i, so when the loop ends on the column line, i already
    // stands on the first data row.
    for (; i < lines.size() && !found; ++i) {
        out.append(lines[i]).push_back('\n');
        found = lines[i].find(columnLine) != std::string_view::npos;
    }
    if (!found) {
        Error(ui, CFormat("Invalid data header found in file: %s", path.c_str()));
        return;
    }
    double previousA = 0.0, previousB = 0.0;
    for (; i < lines.size(); ++i) {
        // The four counts are whole numbers within int: a row with another
        // count is dropped with the rows it cannot be compared with.
        double read[10];
        if (row_scanner::Scan(lines[i], "%d, %d, %d, %d, %lf, %lf, %lf, %lf, %lf, %lf", read, 10) != 10) continue;
        int c[4];
        for (int k = 0; k < 4; ++k) c[k] = static_cast<int>(read[k]);
        const double* v = read + 4;
        // Both positions must rise above those of the last kept row, not of the last row read.
        // After a kept row at 1.00/1.00, a row at 1.02/1.00 is dropped because B stood still, and
        // the next row is again compared with 1.00/1.00.
        if (!(v[0] > previousA && v[2] > previousB)) continue;
        // The row is formatted anew rather than copied, so its decimals become uniform. The ninth
        // field is written from position B (v[2]), not from what was read there.
        out += CFormat("%d, %d, %d, %d, %.2f, %.6f, %.2f, %.6f, %.2f, %.6f\n", c[0], c[1], c[2], c[3], v[0], v[1], v[2],
                       v[3], v[2], v[5]);
        previousA = v[0];
        previousB = v[2];
    }
    if (!Replace(path, out))
        Error(ui, CFormat("Error, unable to remove duplicate samples from file: %s", path.c_str()));
}

bool MergeFractionEvents(const std::string& path, double dead, const Em1Settings& run, bool finalFraction,
                         const RotorVolumeConstants& volumes, const MaintenanceUi& ui) {
    // No dead volume means no shift, so the file is not even opened; finalFraction has no effect
    // in this case either.
    if (dead <= 0.0) return true;
    std::string text;
    if (!platform::ReadTextFile(path, text)) {
        Error(ui, CFormat("Error, unable to open file: %s", path.c_str()));
        return false;
    }
    const std::vector<std::string_view> lines = text_fields::Lines(text);
    std::string out;
    size_t i = 0;
    // The break skips ++i, so i stays on the data-columns line. If that line is not found, i ends
    // at lines.size(), and the one check below covers both this case and a missing column-header
    // line.
    for (; i < lines.size(); ++i) {
        out.append(lines[i]).push_back('\n');
        if (lines[i].find(header::kDataColumns) != std::string_view::npos) break;
    }
    if (i + 1 >= lines.size()) {
        Error(ui, CFormat("Error, unable to find header in file: %s", path.c_str()));
        return false;
    }
    out.append(lines[i + 1]).push_back('\n');  // the column-header line
    std::vector<EventRow> rows;
    std::vector<LineProblem> unmarked;
    for (i += 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        size_t commas[3];
        size_t found = 0;
        // Only the first three commas are located; whatever follows the third belongs to the
        // volume cell, of which the leading number is read.
        for (size_t p = 0; p < line.size() && found < 3; ++p)
            if (line[p] == ',') commas[found++] = p;
        if (found < 3) {
            out.append(line).push_back('\n');  // kept as it stands, before the rewritten rows
            continue;
        }
        const std::string_view field = line.substr(commas[1] + 1, commas[2] - commas[1] - 1);
        const std::optional<int> code = FractionCode(field);
        // Line numbers are told counting from 1. The row itself is still stored, with code -1, so
        // its distance and absorbance are kept.
        if (!code)
            unmarked.push_back({static_cast<int>(i) + 1,
                                CFormat("the fraction number %s is out of range; the row was saved without a mark",
                                        std::string(text_fields::Trim(field)).c_str())});
        rows.push_back({FieldNumber(line.substr(0, commas[0]), -100.0),
                        FieldNumber(line.substr(commas[0] + 1, commas[1] - commas[0] - 1), 0.0), code.value_or(-1),
                        FieldNumber(line.substr(commas[2] + 1), 0.0)});
    }

    // Marks move between rows while the rows stay in file order. The exception is an A row, which
    // has no absorbance of its own to keep: its own distance is shifted instead.
    for (size_t v = 0; v < rows.size(); ++v) {
        EventRow& row = rows[v];
        if (row.code == kFractionAppended) {
            row.distance -= dead;
            continue;
        }
        if (row.code == -1) continue;
        // Row m is the last earlier row at or before the target, and the nearer of m and m+1 is
        // tried first. With rows at 0, 1, 2 and 3, a mark at 3 and a dead distance of 1.2, the
        // target is 1.8 and m is row 1; row 2 is nearer (0.2 against 0.8), so the mark goes there.
        const double target = row.distance - dead;
        size_t m = 0;
        for (size_t k = 0; k < v; ++k)
            if (rows[k].distance <= target) m = k;
        // A row that already carries a mark is never overwritten. The row being moved still holds
        // its own code here, so it does not count as free either.
        auto free = [&](size_t k) { return k < rows.size() && rows[k].code == -1; };
        std::optional<size_t> to;
        // With no row after m the gap counts as infinite, so m is preferred and rows[m + 1] is not
        // read.
        const double next = m + 1 < rows.size() ? std::fabs(rows[m + 1].distance - target) : HUGE_VAL;
        if (std::fabs(rows[m].distance - target) < next)
            to = free(m) ? std::optional(m) : free(m + 1) ? std::optional(m + 1) : std::nullopt;
        else
            to = free(m + 1) ? std::optional(m + 1) : free(m + 2) ? std::optional(m + 2) : std::nullopt;
        const int code = row.code;
        const double volume = row.volume;
        if (to) rows[*to].code = code, rows[*to].volume = volume;
        row.code = -1;  // a mark without a free row is lost
        row.volume = 0.0;
    }
    // This must run after the marks have moved: only then can a row that shared its distance with
    // the row before it have become a plain repeat.
    if (rows.size() >= 2) {
        const EventRow& a = rows[rows.size() - 2];
        const EventRow& b = rows.back();
        if (a.code == -1 && b.code == -1 && a.distance == b.distance) rows.pop_back();
    }
    std::optional<EventRow> final;
    // The new fraction follows the last number in row order, so marks 1, 2, 3 give 4 and a file
    // without numbers gives 1. At INT_MAX the number stays there, since adding one would overflow.
    // For the volume, constants 0.05, 0.10 and 0.0005 with 500 mm of tubing give 0.15 + 0.25 =
    // 0.40 ml.
    if (finalFraction && !rows.empty()) {
        int lastNumber = 0;
        for (const EventRow& r : rows)
            if (r.code > 0) lastNumber = r.code;
        final = EventRow{rows.back().distance, 0.0, lastNumber < INT_MAX ? lastNumber + 1 : INT_MAX,
                         volumes[0] + volumes[1] + run.length_of_tubing * volumes[2]};
    }
    for (const EventRow& r : rows) {
        // Leaves out rows whose distance could not be read (-100) and A rows shifted below the
        // start: one at 1.00 with a dead distance of 1.20 would lie at -0.20.
        if (r.distance < 0.0) continue;
        // Each form keeps three commas, even with empty cells, because the parser above takes a
        // row with fewer commas for a line to copy unchanged.
        if (r.code >= 0)
            out += CFormat("%.2f, %.6f, %d, %.3f\n", r.distance, r.absorbance, r.code, r.volume);
        else if (r.code == kFractionFirstStart)
            out += CFormat("%.2f, %.6f, 0, %.3f\n", r.distance, r.absorbance, r.volume);
        else if (r.code == kFractionAppended)
            out += CFormat("%.2f, , A, %.3f\n", r.distance, r.volume);
        else if (r.code == kFractionEventMark)
            out += CFormat("%.2f, , M, %.3f\n", r.distance, r.volume);
        else
            out += CFormat("%.2f, %.6f, , \n", r.distance, r.absorbance);
    }
    if (final) out += CFormat("%.2f, , %d, %.3f\n", final->distance, final->code, final->volume);
    if (!Replace(path, out)) {
        Error(ui, CFormat("Error, unable to open file: %s", path.c_str()));
        return false;
    }
    // Told only after the file has been replaced, because the text says that the rows were saved.
    TellUnmarked(ui, path, unmarked);
    return true;
}

bool PostProcessSavedDataFile(const std::string& path, bool finalFraction, const RotorVolumeConstants& volumes,
                              const MaintenanceUi& ui) {
    double dead = 0.0;
    Em1Settings run;
    {
        // The DataSet lives only in this block. What the merge needs, the distance and a copy of
        // the settings, is taken out before it is destroyed.
        DataSet data(path);
        if (!data.m_loaded) {
            Error(ui, CFormat("Error, unable to open file: %s", path.c_str()));
            return false;
        }
        if (!data.IsAbsorbanceEventFile() && !data.IsRecorderLayout()) {
            RemoveDuplicateSamples(path, ui);
            return true;
        }
        // A current recorder layout carries more than four fields per row and
        // had its marks moved while recording: it is left as it is rather than
        // cut into distance-absorbance rows.
        if (!data.IsAbsorbanceEventFile()) return true;
        dead = data.GetDeadVolumeDistance();
        // Without settings in the file, run keeps its default values, which then give the tubing
        // length for a final fraction.
        if (const Em1Settings* settings = data.GetEm1Settings()) run = *settings;
    }
    return MergeFractionEvents(path, dead, run, finalFraction, volumes, ui);
}

bool SaveTempFileAsDataFile(const std::string& tempPath, const std::string& initialFolder, const std::string& title,
                            bool rescued, std::string& savedPath, bool finalFraction, bool postProcess,
                            const RotorVolumeConstants& volumes, const MaintenanceUi& ui) {
    std::string text;
    if (!platform::ReadTextFile(tempPath, text)) {
        Error(ui, CFormat("Error, unable to open temporary file: %s", tempPath.c_str()));
        return false;
    }
    // The marks where a save of the run would have put them.
    std::vector<LineProblem> unmarked;
    text = Recording::PlaceTempFileMarks(text, &unmarked);
    // A missing dialog callback counts as a cancelled dialog: the function returns false without a
    // message and the temp file stays.
    const std::optional<std::string> chosen = ui.askSavePath ? ui.askSavePath(initialFolder, title) : std::nullopt;
    if (!chosen) return false;
    // The file name was typed in the save dialog.
    if (!CheckTypedName(GetFileNamePart(*chosen))) {
        Error(ui, CFormat("Error, unable to create file: %s", chosen->c_str()));
        return false;
    }
    // The first line of the temp file is replaced, so that the banner carries the chosen file
    // name. A text without any line end yields the banner alone.
    std::string out = BannerLine(*chosen);
    const size_t firstLineEnd = text.find('\n');
    if (firstLineEnd != std::string::npos) {
        // Whole lines only: a last line without its line end is a row whose
        // write was cut short (full disk, crash); its numbers are not a sample.
        const size_t wholeEnd = text.rfind('\n') + 1;
        // For "B\nrow1\nrow2\nro", firstLineEnd is 1 and wholeEnd is 12, so 10 characters are
        // copied: the two whole rows without the cut "ro".
        out.append(text, firstLineEnd + 1, wholeEnd - firstLineEnd - 1);
    }
    if (!Replace(*chosen, out)) {
        Error(ui, CFormat("Error, unable to create file: %s", chosen->c_str()));
        return false;
    }
    // The temp file may go only now that the chosen file is in place; every earlier return leaves
    // it for another try.
    platform::RemoveFile(tempPath);
    if (postProcess && !PostProcessSavedDataFile(*chosen, finalFraction, volumes, ui)) return false;
    if (ui.show) {
        ui.show("Success",
                rescued ? CFormat("%s successfully rescued and saved to: %s", tempPath.c_str(), chosen->c_str())
                        : CFormat("File: %s saved successfully.", chosen->c_str()),
                kIconInformation);
    }
    TellUnmarked(ui, tempPath, unmarked);
    // Set only on full success, so a caller must not use savedPath after a false return.
    savedPath = *chosen;
    return true;
}

bool SaveGraphDataFromTempFile(Recording* recording, const std::string& initialFolder, const std::string& startFolder,
                               std::string& savedPath, const RotorVolumeConstants& volumes, const MaintenanceUi& ui) {
    if (recording == nullptr) {
        Error(ui, "Error, file data does not exist.");
        return false;
    }
    std::string bytes;
    if (!recording->CopyTempFile(bytes)) {
        Error(ui, "Error, cannot get file data.");
        return false;
    }
    // SaveTempFileAsDataFile deletes the file it is given, so it must get a copy and not the file
    // the recording is still writing to. If the dialog is cancelled the copy stays, and the next
    // call replaces it.
    const std::string copy = platform::JoinPath(GetTempFolder(startFolder), "temp_temp_data.csv");
    if (!platform::AtomicReplace(copy, bytes)) {
        Error(ui, "Error, unable to open new temporary file.");
        return false;
    }
    return SaveTempFileAsDataFile(copy, initialFolder, "Save Graph Data As", false, savedPath, false, true, volumes, ui);
}
