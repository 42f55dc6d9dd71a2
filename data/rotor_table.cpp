#include "data/rotor_table.h"

#include <algorithm>
#include <cmath>

#include "data/checked_settings.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/filedata.h"
#include "shell/prefs_file.h"

namespace {

using text_fields::Number;
using text_fields::Trim;

// Bounds beyond which a number cannot describe a rotor or a fluid path.
constexpr double kMaxDistanceMm = 10000.0;
constexpr double kMaxVolumePerMm = 100.0;
constexpr double kMaxVolume = 1000.0;

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool IsVolumeKey(std::string_view name) {
    for (const char* key : kRotorVolumeKeys)
        if (name == key) return true;
    return false;
}

// Why a row's numbers (as many as were read, up to three) are unusable; "" when usable.
std::string RowProblem(const double* v, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return "a number that is not finite";
    if (count > 0 && (v[0] < 0.0 || v[0] > kMaxDistanceMm)) return "top-of-tube distance out of range";
    if (count > 1 && (v[1] < 0.0 || v[1] > kMaxVolumePerMm)) return "volume per mm out of range";
    if (count > 2 && std::fabs(v[2]) > kMaxDistanceMm) return "start offset out of range";
    return {};
}

bool VolumeUsable(double v) { return std::isfinite(v) && v >= 0.0 && v <= kMaxVolume; }

std::string_view LineAt(std::string_view text, size_t from) {
    const size_t end = text.find_first_of("\r\n", from);
    return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

size_t LineStart(std::string_view text, size_t at) {
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') --at;
    return at;
}

}  // namespace

RotorTable RotorTable::Parse(std::string_view text) {
    RotorTable table;
    table.text_ = std::string(text);
    table.NoteProblems();
    return table;
}

// Notes lines that will not read as they look. Which words of a row are its
// name is only known at lookup (a name may end in a number), so a row's
// numbers are taken to be its last three numeric words.
void RotorTable::NoteProblems() {
    bool inVolumes = false;
    int lineNumber = 0;
    for (std::string_view raw : text_fields::Lines(text_)) {
        ++lineNumber;
        const std::string_view line = Trim(raw);
        if (line.empty()) continue;
        auto note = [&](std::string reason) { problems_.push_back({lineNumber, std::move(reason)}); };
        if (line.find('[') != std::string_view::npos) {
            note("'[' hides the rows after it in its block");
            continue;
        }
        const std::vector<std::string_view> words = Words(line);
        size_t firstNumber = words.size();
        while (firstNumber > 1 && Number(words[firstNumber - 1])) --firstNumber;
        const size_t count = words.size() - firstNumber;
        if (inVolumes && IsVolumeKey(words[0])) {
            // As the lookup reads it: the number the second word begins with.
            std::optional<double> value = words.size() > 1 ? text_fields::LeadingNumber(words[1]) : std::nullopt;
            if (!value)
                note("text where a number belongs; the volume reads as 0");
            else if (words.size() > 2)
                note("a volume takes one number; the first is read");
            else if (!VolumeUsable(*value))
                note("volume out of range; it reads as 0");
            continue;
        }
        if (count == 0) {
            // A block name, unless a number is followed by text.
            bool numberThenText = false;
            for (size_t i = 1; i + 1 < words.size(); ++i)
                if (Number(words[i])) numberThenText = true;
            if (numberThenText)
                note("text where a number belongs; the numbers before it are read");
            else
                inVolumes = line == kRotorVolumesBlock;
            continue;
        }
        if (count == 1) {
            note("missing numbers (top-of-tube distance and volume per mm needed)");
            continue;
        }
        if (count > 3) note("more than three numbers; a lookup reads the three after the model's name");
        const size_t taken = std::min<size_t>(count, 3);
        double values[3];
        for (size_t i = 0; i < taken; ++i) values[i] = *Number(words[words.size() - taken + i]);
        if (std::string reason = RowProblem(values, static_cast<int>(taken)); !reason.empty())
            note(reason + "; the row reads as absent");
    }
}

std::unique_ptr<RotorTable> RotorTable::Load(const std::string& path, std::string* error) {
    // Read as the settings engine reads it; the table never writes it. The
    // lines it cannot use are the file's: told with its damage, and they
    // hold the file as damage does.
    filedata file(path);
    if (!file.ReadError().empty()) {
        if (error) *error = file.ReadError();
        return nullptr;
    }
    if (!file.IsOpen() || Trim(file.Text()).empty()) return nullptr;
    auto table = std::make_unique<RotorTable>(Parse(file.Text()));
    for (const Problem& problem : table->Problems()) file.NoteLineProblem(problem.line, problem.reason);
    return table;
}

std::optional<size_t> RotorTable::KeyAt(std::string_view block, std::string_view key) const {
    if (block.empty() || key.empty()) return std::nullopt;
    const std::optional<size_t> blockEnd = filedata_text::FindSection(text_, block);
    if (!blockEnd) return std::nullopt;
    return filedata_text::FindKey(text_, *blockEnd, key);
}

int RotorTable::Read(std::string_view block, std::string_view key, int count, double* out) const {
    const std::optional<size_t> at = KeyAt(block, key);
    if (!at) return -1;
    // Only the row's own line: the engine would take a number starting the
    // next line (a model named "70Ti") for a missing start offset.
    return filedata_text::ReadNumbers(LineAt(text_, *at), count, out);
}

std::array<double, 3> RotorTable::Row(std::string_view manufacturer, std::string_view model) const {
    std::array<double, 3> row{};
    const int read = Read(manufacturer, model, 3, row.data());
    if (read <= 0 || !RowProblem(row.data(), read).empty()) return {};
    return row;
}

bool RotorTable::HasRow(std::string_view manufacturer, std::string_view model) const {
    const std::optional<size_t> at = KeyAt(manufacturer, model);
    if (!at) return false;
    // The model must be the row's whole name: what follows it is the line's
    // last numbers (three at most), so "SW 28" of "SW 28 Ti 9.5 0.12" and
    // "RW 40 12.0" of "RW 40 12.0 0.06 3.5" are no rows.
    const std::vector<std::string_view> rest = Words(LineAt(text_, *at));
    const size_t start = LineStart(text_, *at);
    const std::vector<std::string_view> line = Words(LineAt(text_, start));
    size_t numbers = 0;
    while (numbers + 1 < line.size() && Number(line[line.size() - 1 - numbers])) ++numbers;
    if (rest.empty() || rest.size() != std::min<size_t>(numbers, 3)) return false;
    double row[3];
    const int read = Read(manufacturer, model, 3, row);
    return RowProblem(row, read).empty();
}

std::optional<double> RotorTable::StoredVolume(std::string_view key) const {
    double value = 0.0;
    if (Read(kRotorVolumesBlock, key, 1, &value) != 1) return std::nullopt;
    return value;
}

double RotorTable::Volume(std::string_view key) const {
    const std::optional<double> value = StoredVolume(key);
    return value && VolumeUsable(*value) ? *value : 0.0;
}

std::string NoRotorTableText(const std::string& why) {
    return "Error, the scan cannot start without the rotor table. " + why;
}

RotorLoadResult LoadRotorVolumes(const std::string& startFolder, std::unique_ptr<RotorTable>& table,
                                 RotorVolumes& volumes, double& maxDist) {
    RotorLoadResult result;
    const std::string prefsPath = platform::ResolvePath(PrefsFile::PathIn(startFolder));
    const std::string rotorsPath = platform::ResolvePath(platform::JoinPath(startFolder, "Text Files/rotors.txt"));
    std::string refused;
    std::unique_ptr<RotorTable> loaded = RotorTable::Load(rotorsPath, &refused);
    if (!loaded) {
        result.errors.push_back(!refused.empty() ? refused
                                                 : platform::CFormat("Error, file: %s could not be opened.",
                                                                     rotorsPath.c_str()));
        return result;
    }
    if (!platform::PathExists(prefsPath)) {
        result.errors.push_back(platform::CFormat("Error, file: %s could not be opened.", prefsPath.c_str()));
        return result;
    }
    PrefsFile prefs(startFolder);
    if (!prefs.ReadError().empty()) {
        result.errors.push_back(prefs.ReadError());
        return result;
    }

    for (size_t i = 0; i < kRotorVolumeKeys.size(); ++i) volumes[i] = loaded->Volume(kRotorVolumeKeys[i]);
    // A missing or 0 length is replaced and written back; one the table
    // cannot use (a negative one, told with the table's lines) is replaced
    // in memory only: the file is held until the user mends the line.
    const std::optional<double> tubing = loaded->StoredVolume(kRotorVolumeKeys[3]);
    if (!tubing || *tubing == 0.0) {
        filedata rotors(rotorsPath);
        rotors.SetDouble(kRotorVolumesBlock, kRotorVolumeKeys[3], kDefaultTubingLength);
    }
    if (volumes[3] <= 0.0) volumes[3] = kDefaultTubingLength;
    table = std::move(loaded);

    // The same rule for maxdist, the piston's travel: 0 or missing takes the
    // default, written back; a negative one is a line the program cannot use.
    CheckedSettings checked(prefs);
    const std::optional<double> stored = checked.Number(prefs_keys::kMaxDist, 0.0, kMaxPistonTravelMm);
    maxDist = stored && *stored > 0.0 ? *stored : kDefaultMaxDist;
    if (!checked.Has(prefs_keys::kMaxDist) || (stored && *stored == 0.0))
        prefs.SetDouble(prefs_keys::kMaxDist, kDefaultMaxDist);
    result.loaded = true;
    return result;
}

std::string RotorTablePath(const std::string& startFolder) {
    return platform::ResolvePath(platform::JoinPath(startFolder, "Text Files/rotors.txt"));
}

std::string MissingRotorRowText(const RotorTable* table, const std::string& startFolder,
                                std::string_view manufacturer, std::string_view model) {
    const std::string path = RotorTablePath(startFolder);
    if (Trim(manufacturer).empty() || Trim(model).empty())
        return platform::CFormat("Error, no rotor is chosen: the rotor table %s gives no numbers without one. "
                                 "Choose the rotor on the USER page.",
                                 path.c_str());
    if (table && table->HasRow(manufacturer, model)) return {};
    const std::string rotor = std::string(manufacturer) + " " + std::string(model);
    return platform::CFormat("Error, rotor %s has no row in the rotor table %s: its top-of-tube distance and "
                             "volume per mm are unknown. Choose another rotor on the USER page, or add the rotor's "
                             "row to that file.",
                             rotor.c_str(), path.c_str());
}

void GetRotorTubeDistances(const RotorTable* table, double result[3], const std::string& folder,
                           std::string_view model, std::string_view manufacturer) {
    const std::array<double, 3> row = table ? table->Row(manufacturer, model) : std::array<double, 3>{};
    result[0] = row[0];
    result[1] = ReadMaxDist(folder) - row[0];
    result[2] = row[1];
}

double GetRotorThirdValue(const RotorTable* table, std::string_view model, std::string_view manufacturer) {
    return table ? table->Row(manufacturer, model)[2] : 0.0;
}

double GetRotorTopOfTubeDistance(const RotorTable* table, std::string_view manufacturer, std::string_view model) {
    return table ? table->Row(manufacturer, model)[0] : 0.0;
}

double GetRotorVolumePerMm(const RotorTable* table, std::string_view model, std::string_view manufacturer) {
    return table ? table->Row(manufacturer, model)[1] : 0.0;
}

double ReadMaxDist(const std::string& folder) {
    PrefsFile prefs(folder);
    CheckedSettings checked(prefs);
    return checked.Number(prefs_keys::kMaxDist, 0.0, kMaxPistonTravelMm).value_or(0.0);
}
