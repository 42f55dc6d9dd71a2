#pragma once
// Whole-file reads and writes. Text mode follows the stored files' convention:
// on disk lines end with CR LF, in memory with LF.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Reads the whole file's bytes, or its first maxBytes when it is longer
// (*cut, when given, then tells so). False when it cannot be opened or read,
// or is not a regular file (a device, a pipe, a folder).
bool ReadFileBytes(const std::string& path, std::string& out, size_t maxBytes = SIZE_MAX, bool* cut = nullptr);

// Text-mode read: every CR LF becomes LF, a lone CR stays, a byte 0x1A ends the text.
bool ReadTextFile(const std::string& path, std::string& out);

// Turns memory text into disk text (each LF becomes CR LF) and back.
std::string ToDiskText(std::string_view memoryText);
std::string FromDiskText(std::string_view diskText);

// Replaces (or creates) a file with exactly these bytes: writes a uniquely
// named temporary beside the target, flushes and fsyncs it, renames it over
// the target and syncs the folder. A failure at any step leaves the old file
// untouched and removes the temporary. On failure *error gets a short reason.
// A file replaced keeps its permission bits; a file whose bits deny the
// process writing (read-only) is refused and left as it is. A link is
// followed: the file it names is replaced and the link stays. Anything that
// is not a regular file (a device, a folder, a link to nothing) is refused
// and never replaced.
bool AtomicReplace(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Appends bytes to a file (creating it when missing); with sync true the data
// reach the disk before it returns. A failed append leaves the file at its
// old length: nothing of the bytes stays behind.
bool AppendToFile(const std::string& path, std::string_view bytes, bool sync = false);

// Test hook: makes AtomicReplace fail after writing this many bytes of the
// temporary (simulates a full disk); a negative value turns it off.
void SetAtomicReplaceFailureForTest(long long afterBytes);

}  // namespace platform
