/*
 * Finds the newest CSV file in the TEMP subfolder by the date and time written in each file's
 * header, not by file system times. The names are listed, each file is opened and its header
 * turned into a time value, and the names are sorted from oldest to newest so that the last one is
 * taken. A file that can't be opened or lacks a readable date or time gets the value 0 but stays
 * in the list.
 */
#include "shell/temp_data_files.h"

#include <algorithm>
#include <fstream>

#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"

using platform::JoinPath;

namespace {
std::vector<std::string> CsvFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder, "*.csv"))
        if (!entry.isFolder) names.push_back(entry.name);
    return names;
}
}  // namespace

std::string GetTempFolder(const std::string& startFolder) { return JoinPath(startFolder, "TEMP"); }

bool TempFolderHasCsvFiles(const std::string& startFolder) { return !CsvFiles(GetTempFolder(startFolder)).empty(); }

std::string GetNewestTempFilePath(const std::string& startFolder) {
    std::string temp = GetTempFolder(startFolder);
    std::vector<std::string> names = SortByDataFileDateTime(temp, CsvFiles(temp));
    if (names.empty()) return {};
    // With equal times the stable sort keeps the listing order, so the file listed last is chosen.
    return JoinPath(temp, names.back());
}

int64_t ReadDataFileDateTime(const std::string& path) {
    if (!platform::FileExists(path)) return 0;  // a device or a pipe never ends
    std::ifstream in(platform::ResolvePath(path), std::ios::binary);
    if (!in) return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool haveDate = false, haveTime = false;
    std::string line;
    // "<label> %d<sep>%d<sep>%d" at the line's start, each number within int.
    auto three = [](std::string_view text, std::string_view label, char sep, int& a, int& b, int& c) {
        if (text.substr(0, label.size()) != label) return false;
        text.remove_prefix(label.size());
        int* out[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                if (text.empty() || text.front() != sep) return false;
                text.remove_prefix(1);
            }
            size_t used = 0;
            const std::optional<int> v = platform::CParseInt(text, &used);
            if (!v) return false;
            *out[k] = *v;
            // Drops the digits just read, so the next pass starts at the separator: "2024-03-05"
            // gives 2024, leaves "-03-05", then gives 3 and 5. Text after the third number is
            // ignored.
            text.remove_prefix(used);
        }
        return true;
    };
    // The header block is at the top; a temp file may hold many rows below it.
    for (int lines = 0; !(haveDate && haveTime) && lines < 1000 && std::getline(in, line); ++lines) {
        if (line.find("Date:") != std::string::npos) {
            // The first readable date wins; a failed parse leaves the flag false, so a later line
            // can still supply it.
            if (!haveDate) haveDate = three(line, "Date:", '-', year, month, day);
        } else if (line.find("Time:") != std::string::npos) {
            if (!haveTime) haveTime = three(line, "Time:", ':', hour, minute, second);
        }
    }
    if (!haveDate || !haveTime) return 0;
    return platform::MakeLocalTime(year, month, day, hour, minute, second);
}

std::vector<std::string> SortByDataFileDateTime(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::pair<int64_t, std::string>> timed;
    // Each file is read once here, so the sort compares stored numbers instead of reopening files
    // at every comparison.
    for (const std::string& name : names) timed.emplace_back(ReadDataFileDateTime(JoinPath(folder, name)), name);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    for (auto& entry : timed) sorted.push_back(std::move(entry.second));
    return sorted;
}
