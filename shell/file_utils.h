#pragma once
// Small file, name and text helpers shared by pages and loaders. Path
// helpers accept both '\' and '/' as separators.
#include <cstdint>
#include <string>

#include "shell/detection_modes.h"

class QRect;
class filedata;

// Length in bytes; 0 when the file cannot be read.
uint64_t GetFileLength(const std::string& path);
// Text left of the last separator; empty when there is none.
std::string GetFolderPart(const std::string& path);
// Text right of the last separator; the whole text when there is none.
std::string GetFileNamePart(const std::string& path);
// Text before the first "."; the whole text when there is none.
std::string StripExtension(const std::string& name);

// Byte-wise equality where a null text equals an empty one.
bool TextEquals(const char* a, const char* b);
// destination = source moved inwards by n on all sides; nothing when either is null.
void ShrinkRect(const QRect* source, QRect* destination, int n);

// Plays folder/BonkNoise.wav for kind 1, folder/beep.wav otherwise, to its
// end; returns at once and silently without a file or a sound device.
void PlayAlertSound(const std::string& folder, int kind);

// Key of a rotor-dependent setting: name, rotor maker, rotor model and the
// mode's number, "%s_%02d<sep>%02d<sep>%02d" (for example deadvolume_03_05_02).
// Without newForm, when the section holds no key of that form but one of the
// older form "%s_%02d<sep>%02d", the older is used.
std::string MakeRotorSettingKey(const std::string& name, const std::string& section, char separator, int first,
                                int second, DetectionMode mode, filedata& settings, bool newForm);
