#pragma once
// Single-instance test.
//
// The first instance holds an exclusive flock on a lock file in the user's
// runtime folder. The kernel drops the lock when the process ends, however
// it ends, so a crashed instance never leaves a stale lock behind. The lock
// file descriptor is close-on-exec: a restarted program takes it afresh.
#include <string>

namespace platform {

class SingleInstance {
public:
    enum class Result {
        kFirst,        // this process holds the lock
        kAlreadyHeld,  // another process (or another SingleInstance) holds it
        kFailed,       // the lock file could not be opened or locked
    };

    SingleInstance() = default;
    ~SingleInstance();  // releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries to take the lock named `name` (a file name) in `folder`; an empty
    // folder means RuntimeFolder(). Never waits.
    Result Acquire(const std::string& name, const std::string& folder = {});
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};

// $XDG_RUNTIME_DIR when it is set and usable, else /tmp/tarvolin-<uid>
// (created with mode 0700).
std::string RuntimeFolder();

}  // namespace platform
