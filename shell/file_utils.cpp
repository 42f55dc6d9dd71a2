/*
 * Takes paths and names apart, compares texts, plays alert sounds and picks the key under which a
 * rotor setting is stored. The functions share no state, and the key search leaves the settings
 * text unchanged.
 */
#include "shell/file_utils.h"

#include <QRect>

#include <cstring>

#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/sound.h"
#include "shell/filedata.h"

uint64_t GetFileLength(const std::string& path) { return platform::FileSize(path); }

std::string GetFolderPart(const std::string& path) {
    size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string GetFileNamePart(const std::string& path) {
    size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Cuts at the first dot, not the last: "run.01.txt" gives "run". A dot in a folder name would cut
// there, so a path needs GetFileNamePart first.
std::string StripExtension(const std::string& name) { return name.substr(0, name.find('.')); }

bool TextEquals(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

void ShrinkRect(const QRect* source, QRect* destination, int n) {
    if (!source || !destination) return;
    *destination = source->adjusted(n, n, -n, -n);
}

void PlayAlertSound(const std::string& folder, int kind) {
    platform::PlaySoundFile(platform::JoinPath(folder, kind == 1 ? "BonkNoise.wav" : "beep.wav"));
}

std::string MakeRotorSettingKey(const std::string& name, const std::string& section, char separator, int first,
                                int second, DetectionMode mode, filedata& settings, bool newForm) {
    // As a string, a zero separator simply adds nothing to the key.
    const char sep[2] = {separator, '\0'};
    std::string key =
        platform::CFormat("%s_%02d%s%02d%s%02d", name.c_str(), first, sep, second, sep, StoredMode(mode));
    // The older key wins only when it alone exists. If neither is found, the new form is returned,
    // so a value then stored under it starts a key with the mode number.
    if (!newForm && settings.FindKey(section, key) < 0) {
        std::string older = platform::CFormat("%s_%02d%s%02d", name.c_str(), first, sep, second);
        if (settings.FindKey(section, older) >= 0) return older;
    }
    return key;
}
