/*
 * Creates a pseudo-terminal pair and moves bytes through its master end. Open fills in both
 * descriptors and the slave path, and undoes everything through Close when a step fails. Reads and
 * writes go through master_ alone and fail while it is -1; slave_ is configured once and then just
 * held. Open leaves the master non-blocking, so waiting is left to Write and WaitReadable.
 */
#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"
#include "platform/tty_util.h"

namespace platform {

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Open() {
    Close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return false;
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        // The slave is not open yet at this point; Close skips a descriptor that is -1, so it can
        // undo a half-built pair.
        Close();
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0 || !ConfigureRawTty(slave_, 230400)) {
        Close();
        return false;
    }
    termios t{};
    if (::tcgetattr(master_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PseudoTerminal::Close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
    slavePath_.clear();
}

bool PseudoTerminal::Read(uint8_t* buffer, size_t count, size_t& got) {
    got = 0;
    if (master_ < 0) return false;
    const long n = ReadSome(master_, buffer, count);
    if (n < 0) return false;
    got = static_cast<size_t>(n);
    return true;
}

bool PseudoTerminal::Write(const uint8_t* data, size_t count, uint32_t timeoutMs) {
    if (master_ < 0) return false;
    size_t done = 0;
    const uint32_t start = TimeMs();
    while (done < count) {
        const long n = ::platform::WriteSome(master_, data + done, count - done);
        if (n < 0) return false;
        done += static_cast<size_t>(n);
        if (done == count) break;
        // Unsigned subtraction stays right when the millisecond count wraps: start 0xFFFFFFF0 and
        // now 0x10 give 32.
        const uint32_t elapsed = TimeMs() - start;
        // The limit covers the whole call, not each wait: with 1000 ms allowed and 300 gone, the
        // next wait gets 700. After a time-out the bytes already sent stay sent.
        if (elapsed >= timeoutMs || WaitFd(master_, true, timeoutMs - elapsed) != WaitResult::Ready) return false;
    }
    return true;
}

bool PseudoTerminal::WriteSome(const uint8_t* data, size_t count, size_t& written) {
    written = 0;
    if (master_ < 0) return false;
    const long n = ::platform::WriteSome(master_, data, count);
    if (n < 0) return false;
    written = static_cast<size_t>(n);
    return true;
}

bool WaitReadable(const int* fds, size_t count, uint32_t timeoutMs) {
    std::vector<pollfd> p;
    for (size_t i = 0; i < count; ++i) p.push_back({fds[i], POLLIN, 0});
    const int r = ::poll(p.data(), p.size(), static_cast<int>(timeoutMs));
    // A time-out and an interrupting signal count as success too, so true does not promise that
    // data is there.
    return r >= 0 || errno == EINTR;
}

}  // namespace platform
