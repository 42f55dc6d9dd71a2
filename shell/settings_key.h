#pragma once
// A key of a sectioned settings file: its section header and its name. Each
// settings file names its keys once in a table of these (prefs_file.h,
// user_settings_file.h).
#include <string_view>

struct SettingsKey {
    std::string_view section;
    std::string_view name;
};
