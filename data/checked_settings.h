#pragma once
// Range-checked reads of settings keys. A key that is missing reads as
// missing; a key whose value is not a number, or lies outside the range the
// program can use, reads as missing too and is noted, so that the user can be
// told once which keys were wrong. No value from a file reaches the program
// unchecked.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings_key.h"

class filedata;

class CheckedSettings {
public:
    explicit CheckedSettings(filedata& file) : file_(file) {}

    bool Has(std::string_view section, std::string_view key);
    // The value when present, a number and within [min, max]; nullopt otherwise.
    std::optional<double> Number(std::string_view section, std::string_view key, double min, double max);
    // The same for a whole number (a fraction is wrong).
    std::optional<int> Int(std::string_view section, std::string_view key, int min, int max);
    // The same by a key of a settings file's table.
    bool Has(const SettingsKey& key) { return Has(key.section, key.name); }
    std::optional<double> Number(const SettingsKey& key, double min, double max) {
        return Number(key.section, key.name, min, max);
    }
    std::optional<int> Int(const SettingsKey& key, int min, int max) { return Int(key.section, key.name, min, max); }

    const std::vector<std::string>& WrongKeys() const { return wrong_; }
    void NoteWrong(std::string_view key);

private:
    filedata& file_;
    std::vector<std::string> wrong_;
};

// A whole text (blanks around it allowed) as one number in the C locale,
// when it is finite and within [min, max]; nullopt otherwise.
std::optional<double> CheckedNumber(std::string_view text, double min, double max);

// "Error, settings in <file> were not usable and their defaults were taken: a, b."
// Empty when there are none.
std::string WrongKeysMessage(const std::string& fileName, const std::vector<std::string>& keys);
