/*
 * Carries signal numbers from an asynchronous handler to an ordinary callback through a
 * non-blocking pipe. ForwardSignal writes one byte, the event loop sees the read end become
 * readable, and the notifier runs State::Drain, which calls onSignal. g_writeFd is what the
 * handler shares with the bridge, and it also marks that a bridge is active. It is published
 * before the handlers go in and withdrawn after the old ones are back.
 */
#include "platform/signal_bridge.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The pipe's write end for the handler; -1 while no bridge exists.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

extern "C" void ForwardSignal(int number) {
    // The handler can interrupt code that is about to check errno, and write may change it.
    const int saved = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe drops the byte: enough deliveries are already waiting.
        [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct SignalBridge::State {
    int fds[2] = {-1, -1};
    std::function<void(int)> onSignal;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<std::pair<int, struct sigaction>> previous;
    bool installed = false;
    bool delivering = false;

    void Drain() {
        unsigned char bytes[64];
        for (;;) {
            const ssize_t got = read(fds[0], bytes, sizeof bytes);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                return;  // empty (EAGAIN) or closed
            }
            // A signal that arrives while onSignal runs (it may pump events)
            // is merged into the call in progress.
            if (delivering) continue;
            delivering = true;
            for (ssize_t i = 0; i < got; ++i) onSignal(bytes[i]);
            delivering = false;
        }
    }
};

SignalBridge::SignalBridge(const std::vector<int>& numbers, std::function<void(int)> onSignal)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.onSignal = std::move(onSignal);
    // This bridge then stays inert: Installed() is false and the destructor has no handler to
    // restore.
    if (g_writeFd.load() >= 0) return;  // another bridge holds the handlers
    if (pipe2(s.fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        s.fds[0] = s.fds[1] = -1;
        return;
    }
    s.notifier = std::make_unique<QSocketNotifier>(s.fds[0], QSocketNotifier::Read);
    QObject::connect(s.notifier.get(), &QSocketNotifier::activated, [state = m_state.get()] { state->Drain(); });
    g_writeFd.store(s.fds[1]);
    s.installed = true;
    for (int number : numbers) {
        struct sigaction action {};
        action.sa_handler = ForwardSignal;
        sigemptyset(&action.sa_mask);
        // Lets system calls that support it resume after the handler instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        struct sigaction old {};
        if (sigaction(number, &action, &old) != 0) {
            // A number the system refuses, such as SIGKILL, makes Installed() false, but the loop
            // still goes on to the remaining ones.
            s.installed = false;
            continue;
        }
        s.previous.emplace_back(number, old);
    }
}

SignalBridge::~SignalBridge() {
    State& s = *m_state;
    // Newest first matters when a number was listed twice: the second entry recorded ForwardSignal
    // as the old action, and the first holds the real one.
    for (auto it = s.previous.rbegin(); it != s.previous.rend(); ++it) sigaction(it->first, &it->second, nullptr);
    if (s.fds[1] >= 0 && g_writeFd.load() == s.fds[1]) g_writeFd.store(-1);
    // The notifier must go before the descriptor it watches is closed.
    s.notifier.reset();
    for (int fd : s.fds)
        if (fd >= 0) close(fd);
}

bool SignalBridge::Installed() const { return m_state->installed; }

}  // namespace platform
