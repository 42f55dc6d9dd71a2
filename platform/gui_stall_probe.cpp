/*
 * Measures event-loop stalls from the gaps between ticks of a repeating timer. Start clears the
 * results and restarts the clock, each Tick compares itself with the one before, and the getters
 * read what has built up. The results are plain fields shared with Tick, so they belong on the
 * probe's thread; the last tick's time is atomic for readers elsewhere.
 */
#include "platform/gui_stall_probe.h"

#include <time.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

namespace {

int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

struct GuiStallProbe::Impl {
    QTimer timer;
    QElapsedTimer clock;
    int64_t lastNs = -1;
    std::atomic<int64_t> lastTickNs{0};  // for other threads
    int64_t lastCpuNs = 0;
    int64_t longestUs = 0;
    int64_t longestCpuUs = 0;
    std::vector<int64_t> lateness;  // per tick, microseconds

    void Tick() {
        const int64_t now = clock.nsecsElapsed();
        const int64_t cpu = ThreadCpuNs();
        // The first tick after Start only sets the baseline, so five ticks leave four entries.
        if (lastNs >= 0) {
            // Ticks 35 ms apart are 35000 - 10000 = 25000 us late; an early tick counts as 0.
            const int64_t late = std::max<int64_t>(0, (now - lastNs) / 1000 - kPeriodMs * 1000);
            if (late > longestUs) {
                longestUs = late;
                // CPU time covers the whole gap, period included, and stays paired with the
                // longest stall.
                longestCpuUs = (cpu - lastCpuNs) / 1000;
            }
            lateness.push_back(late);
        }
        lastNs = now;
        lastTickNs = now;
        lastCpuNs = cpu;
    }
};

GuiStallProbe::GuiStallProbe() : m_impl(std::make_unique<Impl>()) {
    m_impl->timer.setTimerType(Qt::PreciseTimer);
    m_impl->timer.setInterval(kPeriodMs);
    QObject::connect(&m_impl->timer, &QTimer::timeout, [impl = m_impl.get()] { impl->Tick(); });
}

GuiStallProbe::~GuiStallProbe() = default;

void GuiStallProbe::Start() {
    m_impl->lastNs = -1;
    m_impl->longestUs = 0;
    m_impl->longestCpuUs = 0;
    m_impl->lateness.clear();
    m_impl->clock.start();
    // Zero is the clock's start, so until the first tick SinceLastTickUs counts from Start.
    m_impl->lastTickNs = 0;
    m_impl->timer.start();
}

void GuiStallProbe::Stop() { m_impl->timer.stop(); }

int64_t GuiStallProbe::LongestStallUs() const { return m_impl->longestUs; }

int64_t GuiStallProbe::LongestStallCpuUs() const { return m_impl->longestCpuUs; }

int64_t GuiStallProbe::SinceLastTickUs() const {
    return (m_impl->clock.nsecsElapsed() - m_impl->lastTickNs.load()) / 1000;
}

int64_t GuiStallProbe::Ticks() const { return static_cast<int64_t>(m_impl->lateness.size()); }

int64_t GuiStallProbe::LateTicks(int64_t lateUs) const {
    return std::count_if(m_impl->lateness.begin(), m_impl->lateness.end(), [&](int64_t l) { return l > lateUs; });
}

}  // namespace platform
