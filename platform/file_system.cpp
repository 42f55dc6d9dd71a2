/*
 * Puts POSIX file calls behind paths that may hold backslashes or the wrong letter case. Lookups
 * first pass through ResolvePath, which finds the name as it stands on disk; making folders and
 * naming the target of a move start from the path with only its separators changed. A copy reads
 * the whole source into memory and hands it to AtomicReplace, and a move across file systems falls
 * back on that copy. Failures are reported through return values.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/text_file.h"

namespace platform {

std::string NormalizePath(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    std::string left = NormalizePath(a);
    std::string right = NormalizePath(b);
    if (left.empty()) return right;
    if (right.empty()) return left;
    while (!left.empty() && left.back() == '/' && left.size() > 1) left.pop_back();
    // Leading separators of the second path are dropped, so an absolute one lands below the first:
    // "/sys/" and "/bus" give "/sys/bus".
    size_t start = 0;
    while (start < right.size() && right[start] == '/') ++start;
    // The root already ends in a separator; the general case would give "//bus".
    if (left == "/") return left + right.substr(start);
    return left + "/" + right.substr(start);
}

// stat follows links, so a link to nothing counts as missing here.
static bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Rebuilds the path from the left, one component at a time, and scans a folder only for a
// component that stat cannot find. With "/data/log.txt" on disk, "/Data/LOG.txt" first has "Data"
// matched to "data", and "LOG.txt" is then looked up inside "/data".
std::string ResolvePath(const std::string& path) {
    std::string norm = NormalizePath(path);
    if (norm.empty() || Exists(norm)) return norm;
    std::string built = norm[0] == '/' ? "/" : "";
    size_t pos = norm[0] == '/' ? 1 : 0;
    while (pos <= norm.size()) {
        size_t next = norm.find('/', pos);
        if (next == std::string::npos) next = norm.size();
        std::string part = norm.substr(pos, next - pos);
        pos = next + 1;
        // Doubled or trailing separators yield empty parts, which add nothing to the result.
        if (part.empty()) continue;
        std::string candidate = built.empty() ? part : (built == "/" ? "/" + part : built + "/" + part);
        if (!Exists(candidate) && part != "." && part != "..") {
            DIR* dir = ::opendir(built.empty() ? "." : built.c_str());
            if (!dir) return norm;
            std::string match;
            while (dirent* e = ::readdir(dir)) {
                if (::strcasecmp(e->d_name, part.c_str()) == 0) {
                    // The first match wins, so among names that differ only in case the order of
                    // readdir decides.
                    match = e->d_name;
                    break;
                }
            }
            ::closedir(dir);
            // One component without a match gives back the whole normalized path, without the
            // replacements made so far.
            if (match.empty()) return norm;
            candidate = built.empty() ? match : (built == "/" ? "/" + match : built + "/" + match);
        }
        built = candidate;
    }
    return built;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(ResolvePath(path).c_str(), &st) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t FileSize(const std::string& path) {
    struct stat st;
    if (::stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool MakeFolder(const std::string& path, int* error) {
    std::string p = NormalizePath(path);
    if (::mkdir(p.c_str(), 0777) == 0 || FolderExists(p)) {
        if (error) *error = 0;
        return true;
    }
    if (error) *error = errno;
    return false;
}

bool MakeFolders(const std::string& path) {
    std::string p = NormalizePath(path);
    if (p.empty()) return false;
    // Starting at 1 keeps the leading "/" of an absolute path from yielding an empty prefix;
    // "a/b/c" tries "a", "a/b" and "a/b/c" in turn, parents first.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string prefix = p.substr(0, i);
            // EEXIST is let through because the folder may appear between the test and mkdir. If a
            // file holds the name instead, the final FolderExists reports the failure.
            if (!FolderExists(prefix) && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    return FolderExists(p);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(ResolvePath(path).c_str()) == 0;
}

bool RemoveFolderTree(const std::string& path) {
    std::string p = ResolvePath(path);
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return false;
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string child = p + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links: a link to a folder is unlinked like a file, and the tree it
        // points to stays.
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The call stands before "&& ok" so that an earlier failure does not skip it; whatever
            // can be removed still goes, and the result stays false.
            ok = RemoveFolderTree(child) && ok;
        } else {
            ok = ::unlink(child.c_str()) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ::rmdir(p.c_str()) == 0 && ok;
}

bool CopyFile(const std::string& from, const std::string& to, bool overwrite) {
    std::string target = ResolvePath(to);
    if (!overwrite && Exists(target)) return false;
    std::string bytes;
    if (!ReadFileBytes(from, bytes)) return false;
    return AtomicReplace(target, bytes);
}

bool MoveFile(const std::string& from, const std::string& to) {
    std::string source = ResolvePath(from);
    // The target is not resolved: renaming "A.txt" to "a.txt" would otherwise resolve to the
    // source's own name and change nothing.
    std::string target = NormalizePath(to);
    if (::rename(source.c_str(), target.c_str()) == 0) return true;
    // EXDEV means the two paths lie on different file systems, the one failure a copy can get
    // round. The source is removed only after the copy has succeeded.
    if (errno != EXDEV) return false;
    return CopyFile(source, target, true) && RemoveFile(source);
}

// Remembers only the latest star; on a mismatch it goes back there and lets the star take one more
// character. For "*ab" on "aab" the star first takes nothing, 'b' fails against the second 'a',
// then the star takes one 'a' and "ab" fits the rest.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // "*.*" also matches names without a dot, as users of these folders expect.
    if (p < pattern.size() && pattern.substr(p) == ".*" && p > 0 && pattern[p - 1] == '*') return true;
    return p == pattern.size();
}

std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern) {
    std::vector<FolderEntry> entries;
    std::string p = ResolvePath(folder.empty() ? "." : folder);
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return entries;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!WildcardMatch(pattern, e->d_name)) continue;
        FolderEntry entry;
        entry.name = e->d_name;
        struct stat st;
        // stat follows links here, so a link to a folder is listed as a folder.
        entry.isFolder = ::stat((p + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
    return buffer;
}

bool SetCurrentFolder(const std::string& path) {
    return ::chdir(ResolvePath(path).c_str()) == 0;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is kept for it.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = '\0';
    return buffer;
}

}  // namespace platform
