/*
 * Takes an exclusive, non-blocking flock on a named file and keeps the descriptor open for as long
 * as the lock is wanted. A non-negative m_fd means the lock is held. The file itself stays on disk
 * after Release, so its presence says nothing about a running instance.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace platform {

SingleInstance::~SingleInstance() { Release(); }

void SingleInstance::Release() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

SingleInstance::Result SingleInstance::Acquire(const std::string& name, const std::string& folder) {
    // A second open of the same file would conflict with this object's own lock. The earlier lock
    // is gone even if the new attempt fails.
    Release();
    std::string dir = folder.empty() ? RuntimeFolder() : folder;
    std::string path = JoinPath(dir, name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::kFailed;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read errno before close can overwrite it.
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::kAlreadyHeld : Result::kFailed;
    }
    m_fd = fd;
    return Result::kFirst;
}

std::string RuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg && FolderExists(xdg) && ::access(xdg, W_OK) == 0) return xdg;
    std::string dir = "/tmp/tarvolin-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace platform
