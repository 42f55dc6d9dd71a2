#pragma once
// Measures how smoothly the GUI thread runs: a short repeating timer on the
// thread that owns the probe records how late each tick comes. The longest
// lateness is the longest time the event loop did not run (a stall the user
// sees as a frozen window). For tests and benchmarks.
#include <cstdint>
#include <memory>

namespace platform {

class GuiStallProbe {
public:
    static constexpr int kPeriodMs = 10;

    // Create and use on the GUI thread; ticks only while an event loop runs.
    GuiStallProbe();
    ~GuiStallProbe();
    GuiStallProbe(const GuiStallProbe&) = delete;
    GuiStallProbe& operator=(const GuiStallProbe&) = delete;

    void Start();  // also forgets what was measured
    void Stop();

    // The longest lateness of a tick beyond its period, in microseconds,
    // and the CPU time the thread used in that gap (near the gap's length:
    // the thread worked; near 0: it waited or was not scheduled).
    int64_t LongestStallUs() const;
    int64_t LongestStallCpuUs() const;
    // Ticks seen since Start; ticks later than lateUs.
    int64_t Ticks() const;
    int64_t LateTicks(int64_t lateUs) const;
    // Time since the last tick; callable from any thread while it runs.
    int64_t SinceLastTickUs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
