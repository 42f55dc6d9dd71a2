#include "data/checked_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/c_locale.h"
#include "shell/filedata.h"

bool CheckedSettings::Has(std::string_view section, std::string_view key) {
    return file_.GetString(section, key).has_value();
}

void CheckedSettings::NoteWrong(std::string_view key) {
    if (std::find(wrong_.begin(), wrong_.end(), key) == wrong_.end()) wrong_.emplace_back(key);
}

std::optional<double> CheckedNumber(std::string_view text, double min, double max) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty() || text.size() > 512) return std::nullopt;
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double value = platform::CStrtod(begin, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end == begin || (end && *end != '\0') || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> CheckedSettings::Number(std::string_view section, std::string_view key, double min,
                                              double max) {
    std::optional<std::string> text = file_.GetString(section, key);
    if (!text) return std::nullopt;
    const std::optional<double> value = CheckedNumber(*text, min, max);
    if (!value) NoteWrong(key);
    return value;
}

std::optional<int> CheckedSettings::Int(std::string_view section, std::string_view key, int min, int max) {
    std::optional<double> value = Number(section, key, min, max);
    if (!value) return std::nullopt;
    if (*value != std::floor(*value)) {
        NoteWrong(key);
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::string WrongKeysMessage(const std::string& fileName, const std::vector<std::string>& keys) {
    if (keys.empty()) return {};
    std::string list;
    for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
    return platform::CFormat("Error, settings in %s were not usable and their defaults were taken: %s.",
                             fileName.c_str(), list.c_str());
}
