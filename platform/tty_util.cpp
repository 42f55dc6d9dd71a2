/*
 * Opens, configures and drives terminal descriptors that never block in read or write; waiting
 * happens only in poll, under a time limit. A descriptor comes from OpenTtyExclusive, is set raw
 * by ConfigureRawTty and may then get another frame format from SetTtyDataCharacteristics; that
 * order matters, because raw mode puts back 8 data bits without parity. WriteWithin combines
 * WriteSome and WaitFd to push out a whole buffer. The functions keep no state of their own
 * between calls.
 */
#include "platform/tty_util.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"

namespace platform {

namespace {

speed_t SpeedConstant(int baud, bool& ok) {
    ok = true;
    switch (baud) {
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 500000: return B500000;
        case 576000: return B576000;
        case 921600: return B921600;
        case 1000000: return B1000000;
        case 2000000: return B2000000;
        case 3000000: return B3000000;
        default: ok = false; return B9600;
    }
}

}  // namespace

int OpenTtyExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // LOCK_NB makes a port that is already locked fail at once instead of waiting for its holder.
    // Closing the descriptor on failure also drops a lock just taken.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseTty(int fd) {
    if (fd >= 0) ::close(fd);  // closing releases the lock
}

bool ConfigureRawTty(int fd, int baud) {
    termios t{};
    // Starting from the current settings keeps whatever is not changed below, including the speed
    // when baud is 0.
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;  // with O_NONBLOCK an empty read is EAGAIN and 0 means hang-up
    t.c_cc[VTIME] = 0;
    if (baud > 0) {
        bool ok = false;
        const speed_t s = SpeedConstant(baud, ok);
        // Leaves before tcsetattr, so an unknown speed changes nothing on the port.
        if (!ok) return false;
        ::cfsetispeed(&t, s);
        ::cfsetospeed(&t, s);
    }
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// stopBits 0 means one stop bit and 2 means two; parity 0 is none, 1 odd and 2 even. Any other
// value returns false before tcsetattr, leaving the port as it was. For example, 7, 0, 2 gives 7
// data bits, even parity and one stop bit.
bool SetTtyDataCharacteristics(int fd, int wordLength, int stopBits, int parity) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    // CSIZE is a mask of several bits, so the old size must be cleared before a new one is or-ed
    // in.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
    if (wordLength == 8) t.c_cflag |= CS8;
    else if (wordLength == 7) t.c_cflag |= CS7;
    else return false;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    else if (stopBits != 0) return false;
    if (parity == 1) t.c_cflag |= PARENB | PARODD;
    else if (parity == 2) t.c_cflag |= PARENB;
    else if (parity != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

WaitResult WaitFd(int fd, bool forWrite, uint32_t timeoutMs) {
    const uint32_t start = TimeMs();
    for (;;) {
        // Unsigned subtraction stays right when the 32-bit count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. Measuring from the start also keeps repeated EINTR from stretching the wait.
        const uint32_t elapsed = TimeMs() - start;
        const int left = elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
        pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Error;
        }
        if (r == 0) return WaitResult::TimedOut;
        // Tested before POLLHUP, since both can be set at once: input still buffered after a
        // hang-up is reported as Ready and can be read first.
        if (p.revents & (forWrite ? POLLOUT : POLLIN)) return WaitResult::Ready;
        if (p.revents & POLLHUP) return WaitResult::HungUp;
        return WaitResult::Error;
    }
}

bool IsTtyHungUp(int fd) {
    if (fd < 0) return true;
    // An ioctl, not a poll: polling a tty first waits for the input it has
    // received to pass its line discipline, on a kernel worker that a busy
    // machine leaves waiting for tens of milliseconds (the GUI thread asks
    // this every half second). A hung-up tty, or a bad descriptor, fails
    // every ioctl.
    int waiting = 0;
    int r;
    do {
        r = ::ioctl(fd, FIONREAD, &waiting);
    } while (r < 0 && errno == EINTR);
    return r < 0;
}

long ReadSome(int fd, void* buffer, size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, count);
        if (n > 0) return n;
        if (n == 0) return count == 0 ? 0 : -1;  // end of file: the other side is gone
        if (errno == EINTR) continue;
        // An empty line is no error; the caller gets 0 and may wait with WaitFd.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

long WriteSome(int fd, const void* buffer, size_t count) {
    for (;;) {
        const ssize_t n = ::write(fd, buffer, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

// The time limit covers the whole buffer, not each piece: with 100 ms allowed and 30 ms gone, the
// next wait gets at most 70. The first write is tried even with a time-out of 0. Since true can
// come with a short count, callers must compare written with count; after a false, written still
// tells how much was accepted.
bool WriteWithin(int fd, const void* buffer, size_t count, uint32_t timeoutMs, size_t& written) {
    written = 0;
    if (fd < 0) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    const uint32_t start = TimeMs();
    while (written < count) {
        const long n = WriteSome(fd, in + written, count - written);
        if (n < 0) return false;
        written += static_cast<size_t>(n);
        if (written == count) break;
        const uint32_t elapsed = TimeMs() - start;
        if (elapsed >= timeoutMs) break;
        const WaitResult w = WaitFd(fd, true, timeoutMs - elapsed);
        if (w == WaitResult::TimedOut) break;
        if (w != WaitResult::Ready) return false;
    }
    return true;
}

}  // namespace platform
