#pragma once
// Termination signals as calls on the GUI thread.
//
// A signal handler may do next to nothing, so the handler only writes the
// signal's number into a pipe (write is async-signal-safe); a socket
// notifier on the pipe's other end hands it to onSignal on the thread that
// built the bridge, between events, where the program may close as it
// always does. One bridge at a time; its destructor restores the handlers
// it found.
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class SignalBridge {
public:
    // Catches each signal of numbers from now on. onSignal gets the signal's
    // number once per delivery (deliveries close together may be merged
    // only by the kernel).
    SignalBridge(const std::vector<int>& numbers, std::function<void(int)> onSignal);
    ~SignalBridge();
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    // False when the pipe or a handler could not be installed (the signals
    // then keep their previous action).
    bool Installed() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
