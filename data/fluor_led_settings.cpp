/*
 * Loads the two dye lists from a tab-separated text table, keeps them in memory and writes them
 * back. Both the folder constructor and Parse end in ReadText, which walks the lines, switches
 * lists at the tag lines and hands each row to ParseRow. Problems do not stop the load: they
 * collect in messages_, and valid_ is settled only after the last line. Save turns the lists back
 * into text through Serialize, unless the constructor has set refused_.
 */
#include "data/fluor_led_settings.h"

#include <cctype>
#include <cmath>

#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"

namespace {

using text_fields::Trim;

constexpr double kMaxNm = FluorLEDSettings::kMaxNm;

bool Contains(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

struct Filter {
    double centre = 0.0;
    double width = 0.0;
    // Tells a column without numbers from one that holds 0/0, so ParseRow knows whether to replace
    // the emission centre it took from column 2.
    bool hasNumbers = false;
    std::optional<char> suffix;
};

// "centre/width" optionally followed by one letter; no "/" after the first
// character means no numbers. Returns an error text or "".
std::string ParseFilter(std::string_view column, Filter& filter) {
    column = Trim(column);
    if (column.empty()) return {};
    // The search starts at the second character, so "/30" counts as having no numbers and is no
    // error. "530/30m" splits at index 3 into "530" and "30m".
    const size_t slash = column.find('/', 1);
    if (slash != std::string_view::npos) {
        const auto centre = text_fields::LeadingNumber(column.substr(0, slash));
        const auto width = text_fields::LeadingNumber(column.substr(slash + 1));
        if (!centre || !width) return "a filter is not centre/width";
        if (*centre < 0.0 || *centre > kMaxNm || *width < 0.0 || *width > kMaxNm) return "filter out of range";
        filter.centre = *centre;
        filter.width = *width;
        filter.hasNumbers = true;
    }
    // Whatever non-digit ends the column becomes the suffix, also when no numbers were found:
    // "530/30m" gives 'm', and "LP" gives 'P' with hasNumbers still false.
    const char last = column.back();
    if (!std::isdigit(static_cast<unsigned char>(last))) filter.suffix = last;
    return {};
}

// Parses one row; returns an error text or "" (the row is taken). Columns 1
// to 3 read as "%lf" would: a column that is no number reads as 0; so does
// an implausible one. Each such column is added to `odd`.
std::string ParseRow(std::string_view line, FluorLEDEntry& entry, std::vector<std::string>& odd) {
    if (line.size() > text_fields::kMaxTableLine) return "line too long";
    std::vector<std::string_view> columns;
    size_t start = 0;
    // Five tabs close columns 0 to 4; the rest of the line is column 5, further tabs included.
    for (int tab = 0; tab < 5; ++tab) {
        const size_t next = line.find('\t', start);
        if (next == std::string_view::npos) return "fewer than six tab-separated columns";
        columns.push_back(line.substr(start, next - start));
        start = next + 1;
    }
    columns.push_back(line.substr(start));
    entry.name = std::string(Trim(columns[0]));
    double numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto value = text_fields::LeadingNumber(Trim(columns[static_cast<size_t>(i) + 1]));
        if (!value)
            odd.push_back(platform::CFormat("column %d is not a number", i + 1));
        else if (*value < 0.0 || *value > kMaxNm)
            odd.push_back(platform::CFormat("column %d is out of range", i + 1));
        else
            numbers[i] = *value;
    }
    entry.firstNumber = numbers[0];
    entry.secondNumber = numbers[1];
    // Provisional centre, replaced below only when column 5 has numbers of its own. With 535 in
    // column 2 and "LP" in column 5 the centre stays 535 and the width 0.
    entry.emFilterCentre = numbers[1];
    entry.excitationWavelength = numbers[2];
    Filter ex, em;
    // On an error the entry is already partly filled, so the caller must discard it, as ReadText
    // does.
    if (std::string error = ParseFilter(columns[4], ex); !error.empty()) return error;
    if (std::string error = ParseFilter(columns[5], em); !error.empty()) return error;
    entry.exFilterCentre = ex.centre;
    entry.exFilterWidth = ex.width;
    entry.exFilterSuffix = ex.suffix;
    if (em.hasNumbers) entry.emFilterCentre = em.centre;
    entry.emFilterWidth = em.width;
    entry.emFilterSuffix = em.suffix;
    return {};
}

// "%d" of a number as the table stores it: truncated toward zero.
int Whole(double value) {
    // Needed ahead of the clamp: fmin ignores a NaN argument, so NaN would otherwise come out as
    // 1000000000. The clamp itself keeps the cast within int.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::fmax(-1e9, std::fmin(1e9, std::trunc(value))));
}

std::string SuffixText(const std::optional<char>& suffix) { return suffix ? std::string(1, *suffix) : std::string(); }

// Writes the column order ParseRow expects. Fractions are lost, so 494.5 is saved as 494. An
// emission centre taken from column 2 is written into column 5 as well: 535 with "LP" becomes
// "535/0P", which reads back to the same centre, width and suffix.
void AppendRows(std::string& out, const std::vector<FluorLEDEntry>& list) {
    for (const FluorLEDEntry& e : list)
        out += platform::CFormat("%s\t%d\t%d\t%d\t%d/%d%s\t%d/%d%s\n", e.name.c_str(), Whole(e.firstNumber),
                                 Whole(e.secondNumber), Whole(e.excitationWavelength), Whole(e.exFilterCentre),
                                 Whole(e.exFilterWidth), SuffixText(e.exFilterSuffix).c_str(),
                                 Whole(e.emFilterCentre), Whole(e.emFilterWidth),
                                 SuffixText(e.emFilterSuffix).c_str());
}

}  // namespace

std::string FluorLEDSettings::TablePath(const std::string& startFolder) {
    return platform::ResolvePath(platform::JoinPath(startFolder, "Text Files/fluor_led_settings.txt"));
}

FluorLEDSettings::FluorLEDSettings(const std::string& startFolder) : folder_(startFolder) {
    path_ = TablePath(startFolder);
    // Read as the settings files are: a file that is not 8-bit text is
    // refused, and Save will not replace it.
    const filedata file(path_);
    if (!file.ReadError().empty()) {
        messages_.push_back(file.ReadError());
        refused_ = true;
        return;
    }
    // Unlike the branch above, this one leaves refused_ false, so a later Save still tries to
    // write path_.
    if (!file.IsOpen()) {
        messages_.push_back(platform::CFormat("Error, unable to open file: %s", path_.c_str()));
        return;
    }
    ReadText(file.Text(), path_);
}

FluorLEDSettings FluorLEDSettings::Parse(std::string_view text, const std::string& path) {
    FluorLEDSettings table;
    // The path is kept beyond the messages: Save on a parsed table writes there when it is not
    // empty.
    table.path_ = path;
    table.ReadText(text, path);
    return table;
}

void FluorLEDSettings::ReadText(std::string_view text, const std::string& path) {
    bool seen1 = false, seen2 = false, reportedFull1 = false, reportedFull2 = false;
    int current = 0;
    std::vector<std::string> noted;  // skipped rows and odd columns, in line order
    int lineNumber = 0;
    for (std::string_view raw : text_fields::Lines(text)) {
        ++lineNumber;
        const std::string_view line = Trim(raw);
        if (line.empty()) continue;
        bool tag = false;
        // Once both tags are seen, a dye whose name contains one is an ordinary row. Until then a
        // repeated tag replaces its header and switches lists. If FLUOR2 comes first, the rows
        // under it are skipped and the later FLUOR1 ends the tag search, so list 2 stays empty and
        // the table is invalid.
        if (!(seen1 && seen2)) {
            if (Contains(line, "FLUOR1")) {
                header1_ = std::string(line);
                seen1 = tag = true;
                current = 1;
            } else if (Contains(line, "FLUOR2")) {
                header2_ = std::string(line);
                seen2 = tag = true;
                current = 2;
            }
        }
        // A tag line is never a row, "Em Filter" or not: Save writes it as the
        // header, and a row read from it would come back once more each save.
        if (!seen1 || tag || Contains(line, "Em Filter")) continue;
        std::vector<FluorLEDEntry>& list = current == 2 ? list2_ : list1_;
        // Checked before parsing, so rows beyond the limit are not examined for errors, and each
        // list reports its overflow once.
        if (static_cast<int>(list.size()) >= kMaxRows) {
            bool& reported = current == 2 ? reportedFull2 : reportedFull1;
            if (!reported)
                messages_.push_back(current == 2 ? "Error, too many fluor2 items." : "Error, too many fluor1 items.");
            reported = true;
            continue;
        }
        FluorLEDEntry entry;
        std::vector<std::string> odd;
        if (std::string reason = ParseRow(line, entry, odd); !reason.empty()) {
            noted.push_back(platform::CFormat("Error, line number %d of file %s is not valid (%s); it was skipped.",
                                                lineNumber, path.c_str(), reason.c_str()));
            continue;
        }
        if (!odd.empty()) {
            std::string what;
            for (const std::string& o : odd) what += (what.empty() ? "" : ", ") + o;
            noted.push_back(platform::CFormat("Error, line number %d of file %s: %s; read as 0.", lineNumber,
                                                path.c_str(), what.c_str()));
        }
        list.push_back(std::move(entry));
    }
    if (!noted.empty()) {
        // All row problems share one message: 12 of them give ten lines and "and 2 more."
        constexpr size_t kListed = 10;
        std::string message;
        for (size_t i = 0; i < noted.size() && i < kListed; ++i) message += (i ? "\n" : "") + noted[i];
        if (noted.size() > kListed) message += platform::CFormat("\nand %zu more.", noted.size() - kListed);
        messages_.push_back(std::move(message));
    }
    // Rows already read stay in their lists even when the table is invalid.
    valid_ = !list1_.empty() && !list2_.empty();
    if (!valid_) messages_.push_back(platform::CFormat("Error, file %s is invalid.", path.c_str()));
}

// Only the tag lines survive as headings; separate "Em Filter" lines and text before FLUOR1 are
// not kept. ReadText skips the blank line between the lists.
std::string FluorLEDSettings::Serialize() const {
    std::string out = header1_ + "\n";
    AppendRows(out, list1_);
    out += "\n" + header2_ + "\n";
    AppendRows(out, list2_);
    return out;
}

bool FluorLEDSettings::Save() {
    // Reached with an empty path by a default-constructed table, or by one parsed with an empty
    // path.
    if (path_.empty()) path_ = TablePath(folder_);
    if (refused_) {
        messages_.push_back(platform::CFormat("Error, unable to open file: %s", path_.c_str()));
        return false;
    }
    std::string error;
    if (!platform::AtomicReplace(path_, platform::ToDiskText(Serialize()), &error)) {
        messages_.push_back(platform::CFormat("Error, unable to open file: %s", path_.c_str()));
        return false;
    }
    return true;
}
