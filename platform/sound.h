#pragma once
// Alert sounds: plays a WAV file to its end and returns afterwards. Without
// a file, a sound device or a running application object the call returns
// at once and silently. Never waits longer than the sound (plus a margin,
// at most kMaxSoundMs in all).
#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kMaxSoundMs = 10000;

// True when the sound was played to its end.
bool PlaySoundFile(const std::string& path);

// Length of a PCM WAV file in ms; 0 when the file is no readable WAV.
uint32_t WavDurationMs(const std::string& path);

}  // namespace platform
