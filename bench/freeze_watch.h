#pragma once
// The longest stretch the GUI thread did not answer while no wait cursor
// was up: a freeze the user is not told of.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/wait_cursor.h"

// Watches the GUI thread from a thread of its own: a ping posted every 10 ms
// that is not answered is a stall; the longest stretch of a stall without a
// wait cursor up is kept.
class FreezeWatch {
public:
    FreezeWatch() : m_thread([this] { Watch(); }) {}
    ~FreezeWatch() {
        m_stop = true;
        m_thread.join();
    }
    void Reset() { m_longestMs = 0.0; }
    double LongestUncoveredMs() const { return m_longestMs.load(); }
    // An iteration is over: its longest stall is kept with those before.
    void EndIteration() { m_worstMs = std::max(m_worstMs, LongestUncoveredMs()); }
    // The longest stall of the iterations ended (the stall_ms counter).
    double WorstIterationMs() const { return m_worstMs; }

private:
    void Watch() {
        using Clock = std::chrono::steady_clock;
        while (!m_stop) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            Clock::time_point since = Clock::now();
            QMetaObject::invokeMethod(qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const Clock::time_point now = Clock::now();
                if (platform::WaitCursor::IsShown()) {
                    since = now;
                    continue;
                }
                const double ms = std::chrono::duration<double, std::milli>(now - since).count();
                if (ms > m_longestMs.load()) m_longestMs = ms;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longestMs{0.0};
    double m_worstMs = 0.0;  // the benchmark's thread only
    std::thread m_thread;
};
