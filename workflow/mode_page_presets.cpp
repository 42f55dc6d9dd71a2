/*
 * Keeps a numbered list of file paths in one settings section, a separate list for each maker and
 * model pair. Entries are numbered from 1 while callers pass 0-based indexes, and a count key says
 * how far the list goes, so adding or removing writes both. Loading is not read-only: it drops
 * entries whose file fails the caller's test and stores the shortened list at once.
 */
#include "workflow/mode_page_presets.h"

#include <algorithm>
#include <utility>

#include "platform/c_locale.h"
#include "shell/filedata.h"

namespace {
const char* const kSection = "[preset_runs]";
}

std::string PresetListKeys::Count() const { return platform::CFormat("number_%02d-%02d", maker, model); }
std::string PresetListKeys::Selection() const { return platform::CFormat("current_run_%02d-%02d", maker, model); }
std::string PresetListKeys::Entry(int number) const {
    return platform::CFormat("file%03d_%02d-%02d", number, maker, model);
}

PresetList LoadPresetList(filedata& file, const PresetListKeys& keys, bool withSelection,
                          std::array<bool, kMaxShownPresets>& reported,
                          const std::function<bool(const std::string&)>& fileUsable) {
    PresetList list;
    list.count = file.GetInt(kSection, keys.Count());
    list.selection = withSelection ? file.GetInt(kSection, keys.Selection()) : -1;
    // The header has no step because after a removal the next entry sits in slot i and must be
    // tested there. A counted entry without a key is passed over and still counts.
    for (int i = 0; i < list.count;) {
        std::optional<std::string> path = file.GetString(kSection, keys.Entry(i + 1));
        if (!path) {
            ++i;
            continue;
        }
        if (fileUsable(*path)) {
            if (i < kMaxShownPresets) list.shown.push_back(*path);
            ++i;
            continue;
        }
        // Reported once per radio and page; an entry past the fifth each time.
        if (i >= kMaxShownPresets || !std::exchange(reported[static_cast<size_t>(i)], true))
            list.missing.push_back(*path);
        // With three entries and the second one unusable, file002 is deleted, file003 is copied to
        // file002 and the count becomes 2. Deleting first matters for the last entry, which has no
        // successor to overwrite it.
        file.DeleteKey(kSection, keys.Entry(i + 1));
        for (int j = i + 1; j < list.count; ++j)
            if (std::optional<std::string> later = file.GetString(kSection, keys.Entry(j + 1)))
                file.SetString(kSection, keys.Entry(j), *later);
        list.count = std::max(0, list.count - 1);
        file.SetInt(kSection, keys.Count(), list.count);
    }
    if (list.selection >= static_cast<int>(list.shown.size())) list.selection = -1;
    return list;
}

int RemovePresetEntry(filedata& file, const PresetListKeys& keys, int index) {
    const int count = file.GetInt(kSection, keys.Count());
    if (count <= 0 || index < 0) return count;
    for (int f = index + 1; f < count; ++f)
        if (std::optional<std::string> later = file.GetString(kSection, keys.Entry(f + 1)))
            file.SetString(kSection, keys.Entry(f), *later);
    const int now = std::max(0, count - 1);
    file.SetInt(kSection, keys.Count(), now);
    // Taking index 1 out of three leaves two, so 1 stays selected and now means the former third
    // entry. Taking out index 2 fails 2 < 2 and selects 0.
    file.SetInt(kSection, keys.Selection(), index < now ? index : 0);
    return now;
}

bool AddPresetEntry(filedata& file, const PresetListKeys& keys, const std::string& path) {
    // A negative stored count is taken as an empty list, so the new path becomes entry 1.
    const int count = std::max(0, file.GetInt(kSection, keys.Count()));
    if (count >= kMaxShownPresets) return false;
    file.SetString(kSection, keys.Entry(count + 1), path);
    file.SetInt(kSection, keys.Count(), count + 1);
    return true;
}

void SelectPresetEntry(filedata& file, const PresetListKeys& keys, int index) {
    if (index >= 0 && index < file.GetInt(kSection, keys.Count())) file.SetInt(kSection, keys.Selection(), index);
}
