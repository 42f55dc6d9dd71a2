#pragma once
// Range-checked reads of settings keys. A key that is missing reads as
// missing; a key whose value is not a number, or lies outside the range the
// program can use, reads as missing too: its line is noted on the file
// (filedata::NoteUnusable), which tells the user the file, the line and why,
// and holds the file (nothing is written into it until the line is mended).
// No value from a file reaches the program unchecked.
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

    // The keys read as missing because their values were not usable.
    const std::vector<std::string>& WrongKeys() const { return wrong_; }
    // A present value the caller cannot use for its own reason ("is not a
    // routine"; the text follows the line's text): noted as a number out of
    // range is.
    void NoteWrong(std::string_view section, std::string_view key, const std::string& why);
    void NoteWrong(const SettingsKey& key, const std::string& why) { NoteWrong(key.section, key.name, why); }

private:
    filedata& file_;
    std::vector<std::string> wrong_;
};

// A whole text (blanks around it allowed) as one number in the C locale,
// when it is finite and within [min, max]; nullopt otherwise.
std::optional<double> CheckedNumber(std::string_view text, double min, double max);
