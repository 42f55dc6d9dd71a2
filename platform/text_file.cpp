#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/file_system.h"

namespace platform {

namespace {
std::atomic<long long> g_failAfterBytes{-1};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The write bit of the class (owner, group, others) the process falls in.
bool ModeAllowsWriting(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Whether `size` more bytes fit the file: under the file-size limit and in
// the free space (plus the slack of its last block). Refusing up front keeps
// a reader, or a rescue after a kill, from ever seeing a half-written row.
bool AppendFits(int fd, const struct stat& st, size_t size) {
    if (!S_ISREG(st.st_mode)) return true;
    const auto end = static_cast<unsigned long long>(st.st_size) + size;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    struct statvfs fs {};
    // sysfs, procfs and the like count no blocks: nothing to measure there.
    if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0) return true;
    const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const unsigned long long allocated = static_cast<unsigned long long>(st.st_blocks) * 512;
    const unsigned long long slack = allocated > static_cast<unsigned long long>(st.st_size) ? allocated - st.st_size : 0;
    if (blocks * fs.f_frsize + slack < size) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
}  // namespace

bool ReadFileBytes(const std::string& path, std::string& out, size_t maxBytes, bool* cut) {
    out.clear();
    if (cut) *cut = false;
    int fd = ::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A device or a pipe is no file to read whole: /dev/zero never ends.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        if (out.size() >= maxBytes) {
            char probe;
            ssize_t more;
            do more = ::read(fd, &probe, 1);
            while (more < 0 && errno == EINTR);
            if (cut) *cut = more > 0;
            break;
        }
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

std::string FromDiskText(std::string_view disk) {
    std::string out;
    out.reserve(disk.size());
    for (size_t i = 0; i < disk.size(); ++i) {
        char c = disk[i];
        if (c == 0x1A) break;
        if (c == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
        out.push_back(c);
    }
    return out;
}

std::string ToDiskText(std::string_view memory) {
    std::string out;
    out.reserve(memory.size() + memory.size() / 16);
    for (char c : memory) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool ReadTextFile(const std::string& path, std::string& out) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        out.clear();
        return false;
    }
    out = FromDiskText(bytes);
    return true;
}

bool AtomicReplace(const std::string& path, std::string_view bytes, std::string* error) {
    auto fail = [&](const char* what, int code) {
        if (error) *error = std::string(what) + (code ? std::string(": ") + std::strerror(code) : std::string());
        return false;
    };
    std::string target = ResolvePath(path);
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Renaming over the link would put a file in its place: the file it
        // names is the one to replace.
        char* named = ::realpath(target.c_str(), nullptr);
        if (!named) return fail("the file is a link to nothing", 0);
        target = named;
        std::free(named);
    }
    const std::string folder = Folder(target);
    // A file that exists keeps its mode; one its mode bars us from writing is
    // left alone (renaming over it would otherwise make it writable). The
    // mode bits decide, not access(): a superuser may write anything.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return fail("it is not a regular file", 0);
    if (exists && !ModeAllowsWriting(old)) return fail("the file is read-only", 0);
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    std::string temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                       std::to_string(rd() & 0xFFFF);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot create temporary file", errno);
    if (exists) (void)::fchmod(fd, old.st_mode & 07777);
    long long limit = g_failAfterBytes.load();
    bool ok;
    if (limit >= 0 && static_cast<unsigned long long>(limit) < bytes.size()) {
        WriteAll(fd, bytes.data(), static_cast<size_t>(limit));
        errno = ENOSPC;
        ok = false;
    } else {
        ok = WriteAll(fd, bytes.data(), bytes.size());
    }
    int code = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail("cannot write file", code);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        code = errno;
        ::unlink(temp.c_str());
        return fail("cannot replace file", code);
    }
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes, bool sync) {
    int fd = ::open(ResolvePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    if (sized && !AppendFits(fd, before, bytes.size())) {
        ::close(fd);
        return false;
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (ok && sync) ok = ::fsync(fd) == 0;
    // A write cut short all the same (another writer took the space) leaves
    // part of the text behind; cut it off so the next append does not continue a torn line.
    // Shortening a file needs no space.
    if (!ok && sized && ::ftruncate(fd, before.st_size) == 0 && sync) ::fsync(fd);
    if (::close(fd) != 0) ok = false;
    return ok;
}

void SetAtomicReplaceFailureForTest(long long afterBytes) { g_failAfterBytes = afterBytes; }

}  // namespace platform
