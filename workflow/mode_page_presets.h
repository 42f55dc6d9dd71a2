#pragma once
// The MODE page's preset-run list: up to five preset-run files per user and
// rotor, kept in [preset_runs] of the user's settings file as
//   number_MM-RR        how many entries
//   current_run_MM-RR   the selected entry, 0-based
//   fileNNN_MM-RR       the path of entry NNN, from 1
// Entries past the count are left-overs and are ignored.
#include <array>
#include <functional>
#include <string>
#include <vector>

class filedata;

inline constexpr int kMaxShownPresets = 5;

struct PresetListKeys {
    int maker = 0;
    int model = 0;
    std::string Count() const;
    std::string Selection() const;
    std::string Entry(int number) const;  // number from 1
};

struct PresetList {
    // The paths shown as radios 1..5 (at most five).
    std::vector<std::string> shown;
    int count = 0;
    // The selected entry, -1 when none.
    int selection = -1;
    // The files that were missing (each once per page) to be reported.
    std::vector<std::string> missing;
};

// Reads the list; an entry whose file is missing or empty is taken out
// (the later entries move down, the count drops) and, the first time for
// its radio, named in `missing`. reported holds the once-only flags of the
// five radios. withSelection: the stored selection is kept, else -1.
PresetList LoadPresetList(filedata& file, const PresetListKeys& keys, bool withSelection,
                          std::array<bool, kMaxShownPresets>& reported,
                          const std::function<bool(const std::string&)>& fileUsable);
// Takes entry index (0-based) out: the later entries move down, the count
// drops; the selection becomes index when it is still an entry, else 0.
// Returns the new count (nothing happens with a count of 0).
int RemovePresetEntry(filedata& file, const PresetListKeys& keys, int index);
// Appends a path; false when five entries exist already.
bool AddPresetEntry(filedata& file, const PresetListKeys& keys, const std::string& path);
void SelectPresetEntry(filedata& file, const PresetListKeys& keys, int index);
