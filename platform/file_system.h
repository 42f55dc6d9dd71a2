#pragma once
// Files and folders. Paths may use '\' or '/' as separators (stored settings
// come from a system that used '\'); every function here accepts both. A name
// that does not exist with its exact case is looked up case-insensitively.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// '\' -> '/', no other change.
std::string NormalizePath(const std::string& path);

// Joins with '/' (never doubles a separator).
std::string JoinPath(const std::string& a, const std::string& b);

// The path as it exists on disk: each component that is missing with its
// exact case is replaced by a case-insensitive match when one exists.
// Returns the normalized path unchanged when nothing matches.
std::string ResolvePath(const std::string& path);

bool FileExists(const std::string& path);    // a regular file
// Anything at the path: a file, a folder, a device, a link (also one to nothing).
bool PathExists(const std::string& path);
bool FolderExists(const std::string& path);  // a directory
// Size in bytes; 0 when the file cannot be read.
uint64_t FileSize(const std::string& path);

// Creates one folder (true when it exists afterwards). errno-style code in *error.
bool MakeFolder(const std::string& path, int* error = nullptr);
// Creates a folder and its missing parents.
bool MakeFolders(const std::string& path);
bool RemoveFile(const std::string& path);
// Removes a folder and everything inside it.
bool RemoveFolderTree(const std::string& path);
// Copies a file; with overwrite false an existing target is left alone and
// false returned. The copy is written through a temporary and renamed in place.
bool CopyFile(const std::string& from, const std::string& to, bool overwrite);
// Renames (or copies and removes across file systems).
bool MoveFile(const std::string& from, const std::string& to);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};
// Entries of a folder whose names match a wildcard pattern ('*' and '?',
// case-insensitive, like the system the settings come from); "." and ".."
// are never listed. Sorted by name so results do not depend on the file system.
std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern = "*");

// Wildcard match of a name, case-insensitive.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// The process's current folder at start-up. Nothing changes the current
// folder after start-up; code builds full paths from this instead.
std::string CurrentFolder();
bool SetCurrentFolder(const std::string& path);

// Path of the running executable.
std::string ExecutablePath();

}  // namespace platform
