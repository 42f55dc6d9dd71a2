#include "data/rotor_table.h"

#include <cmath>

#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"

namespace {

using text_fields::Number;
using text_fields::Trim;

// Bounds beyond which a number cannot describe a rotor or a fluid path.
constexpr double kMaxDistanceMm = 10000.0;
constexpr double kMaxVolumePerMm = 100.0;
constexpr double kMaxVolume = 1000.0;

struct Token {
    std::string_view text;
    size_t offset;
};

std::vector<Token> Tokens(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) tokens.push_back({line.substr(start, i - start), start});
    }
    return tokens;
}

bool IsVolumeKey(std::string_view name) {
    for (const char* key : kRotorVolumeKeys)
        if (name == key) return true;
    return false;
}

std::string RowProblem(bool volumes, const std::vector<double>& numbers) {
    if (volumes) {
        if (numbers.size() != 1) return "a volume needs exactly one number";
        if (numbers[0] < 0.0 || numbers[0] > kMaxVolume) return "volume out of range";
        return {};
    }
    if (numbers.size() < 2) return "missing numbers (top-of-tube distance and volume per mm needed)";
    if (numbers.size() > 3) return "more than three numbers";
    if (numbers[0] < 0.0 || numbers[0] > kMaxDistanceMm) return "top-of-tube distance out of range";
    if (numbers[1] < 0.0 || numbers[1] > kMaxVolumePerMm) return "volume per mm out of range";
    if (numbers.size() == 3 && std::fabs(numbers[2]) > kMaxDistanceMm) return "start offset out of range";
    return {};
}

}  // namespace

RotorTable RotorTable::Parse(std::string_view text) {
    RotorTable table;
    bool inVolumes = false;
    int lineNumber = 0;
    for (std::string_view raw : text_fields::Lines(text)) {
        ++lineNumber;
        // Rows and block names start at the line start; only trailing blanks are noise.
        std::string_view line = raw;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (Trim(line).empty()) continue;
        auto skip = [&](std::string reason) { table.problems_.push_back({lineNumber, std::move(reason)}); };
        if (line.size() > text_fields::kMaxTableLine) {
            skip("line too long");
            continue;
        }
        if (line.find('[') != std::string_view::npos) {
            skip("unexpected '['");
            continue;
        }
        const std::vector<Token> tokens = Tokens(line);
        if (inVolumes && IsVolumeKey(tokens[0].text) && tokens.size() > 1) {
            // A key of the Volumes block takes exactly one number.
            const std::optional<double> value = tokens.size() == 2 ? Number(tokens[1].text) : std::nullopt;
            if (!value) {
                skip(tokens.size() == 2 ? "text where a number belongs" : "a volume needs exactly one number");
                continue;
            }
            if (std::string reason = RowProblem(true, {*value}); !reason.empty()) {
                skip(reason);
                continue;
            }
            table.entries_.push_back({Kind::Row, std::string(tokens[0].text), {*value, 0.0, 0.0}, lineNumber});
            continue;
        }
        // The numbers are the trailing run of numeric tokens; the name is what precedes them.
        size_t firstNumber = tokens.size();
        while (firstNumber > 0 && Number(tokens[firstNumber - 1].text)) --firstNumber;
        if (firstNumber == tokens.size()) {
            // No trailing numbers: a block name, unless a number is followed by text.
            bool numberThenText = false;
            for (size_t i = 1; i + 1 < tokens.size(); ++i)
                if (Number(tokens[i].text)) numberThenText = true;
            if (numberThenText) {
                skip("text where a number belongs");
                continue;
            }
            Entry block{Kind::Block, std::string(line), {}, lineNumber};
            inVolumes = block.name == kRotorVolumesBlock;
            table.entries_.push_back(std::move(block));
            continue;
        }
        if (firstNumber == 0 || line[0] == ' ' || line[0] == '\t') {
            skip("no name before the numbers");
            continue;
        }
        std::vector<double> numbers;
        for (size_t i = firstNumber; i < tokens.size(); ++i) numbers.push_back(*Number(tokens[i].text));
        if (std::string reason = RowProblem(inVolumes, numbers); !reason.empty()) {
            skip(reason);
            continue;
        }
        Entry row{Kind::Row, std::string(Trim(line.substr(0, tokens[firstNumber].offset))), {}, lineNumber};
        for (size_t i = 0; i < numbers.size() && i < 3; ++i) row.values[i] = numbers[i];
        table.entries_.push_back(std::move(row));
    }
    return table;
}

std::unique_ptr<RotorTable> RotorTable::Load(const std::string& path) {
    std::string text;
    if (!platform::ReadTextFile(platform::ResolvePath(path), text) || Trim(text).empty()) return nullptr;
    return std::make_unique<RotorTable>(Parse(text));
}

const RotorTable::Entry* RotorTable::FindRow(std::string_view manufacturer, std::string_view model) const {
    size_t i = 0;
    while (i < entries_.size() && !(entries_[i].kind == Kind::Block && entries_[i].name == manufacturer)) ++i;
    for (++i; i < entries_.size(); ++i)
        if (entries_[i].kind == Kind::Row && entries_[i].name == model) return &entries_[i];
    return nullptr;
}

std::array<double, 3> RotorTable::Row(std::string_view manufacturer, std::string_view model) const {
    const Entry* row = FindRow(manufacturer, model);
    return row ? row->values : std::array<double, 3>{};
}

bool RotorTable::HasRow(std::string_view manufacturer, std::string_view model) const {
    return FindRow(manufacturer, model) != nullptr;
}

double RotorTable::Volume(std::string_view key) const { return Row(kRotorVolumesBlock, key)[0]; }

std::string RotorTable::ProblemMessage(const std::string& path) const {
    if (problems_.empty()) return {};
    std::string message = platform::CFormat("Error, file %s has lines that are not valid; they were skipped:",
                                            path.c_str());
    constexpr size_t kListed = 10;
    for (size_t i = 0; i < problems_.size() && i < kListed; ++i)
        message += platform::CFormat("\nline %d: %s", problems_[i].line, problems_[i].reason.c_str());
    if (problems_.size() > kListed)
        message += platform::CFormat("\nand %zu more.", problems_.size() - kListed);
    return message;
}

RotorLoadResult LoadRotorVolumes(const std::string& startFolder, std::unique_ptr<RotorTable>& table,
                                 RotorVolumes& volumes, double& maxDist) {
    RotorLoadResult result;
    const std::string prefsPath = platform::ResolvePath(platform::JoinPath(startFolder, "prefs.cfg"));
    const std::string rotorsPath = platform::ResolvePath(platform::JoinPath(startFolder, "Text Files/rotors.txt"));
    std::unique_ptr<RotorTable> loaded = RotorTable::Load(rotorsPath);
    if (!loaded) {
        result.errors.push_back(platform::CFormat("Error, file: %s could not be opened.", rotorsPath.c_str()));
        return result;
    }
    if (platform::FileSize(prefsPath) == 0) {
        result.errors.push_back(platform::CFormat("Error, file: %s could not be opened.", prefsPath.c_str()));
        return result;
    }
    if (std::string problems = loaded->ProblemMessage(rotorsPath); !problems.empty())
        result.errors.push_back(std::move(problems));

    for (size_t i = 0; i < kRotorVolumeKeys.size(); ++i) volumes[i] = loaded->Volume(kRotorVolumeKeys[i]);
    if (volumes[3] <= 0.0) {
        volumes[3] = kDefaultTubingLength;
        filedata rotors(rotorsPath);
        rotors.SetDouble(kRotorVolumesBlock, kRotorVolumeKeys[3], kDefaultTubingLength);
    }
    table = std::move(loaded);

    filedata prefs(prefsPath);
    maxDist = prefs.GetDouble("[scan]", "maxdist");
    if (maxDist <= 0.0) {
        maxDist = kDefaultMaxDist;
        prefs.SetDouble("[scan]", "maxdist", kDefaultMaxDist);
    }
    result.loaded = true;
    return result;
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
    filedata prefs(platform::JoinPath(folder, "prefs.cfg"));
    return prefs.GetDouble("[scan]", "maxdist");
}
