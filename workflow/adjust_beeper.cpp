/*
 * Plays the alert sound to a steady beat on a worker thread until told to stop. Start gives the
 * object and the worker one shared State; Stop asks the worker to end and waits for it to clear
 * running; Running and Beeps read that same State. The worker's own reference keeps the State
 * alive when Stop gives up waiting and detaches it.
 */
#include "workflow/adjust_beeper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "shell/file_utils.h"

struct AdjustBeeper::State {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::condition_variable ended;
    bool running = true;  // under mutex
    std::atomic<int> beeps{0};
};

void AdjustBeeper::Start(const std::string& startDir) {
    if (Running()) return;
    if (m_thread.joinable()) m_thread.join();  // an ended worker
    auto state = std::make_shared<State>();
    m_state = state;
    m_thread = std::jthread([state, startDir](std::stop_token stop) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIntervalMs);
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!stop.stop_requested()) {
            // The predicate stays false, so a stray wake-up ends nothing: the wait lasts until the
            // deadline or a stop.
            if (!state->wake.wait_until(lock, stop, deadline, [] { return false; }) && stop.stop_requested()) break;
            if (std::chrono::steady_clock::now() < deadline) continue;
            lock.unlock();
            PlayAlertSound(startDir, 0);
            ++state->beeps;
            lock.lock();
            // Counted from the last deadline, not from now, so the sound's length does not shift
            // the beat: with 300 ms sounds the beeps still start at 1000, 2000 and 3000 ms.
            deadline += std::chrono::milliseconds(kIntervalMs);
        }
        state->running = false;
        state->ended.notify_all();
    });
}

bool AdjustBeeper::Stop(uint32_t maxMs) {
    if (!m_state) return true;
    m_thread.request_stop();
    bool done;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // The lock is free while the worker sleeps; a sound in progress ends first.
        done = m_state->ended.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return !m_state->running; });
    }
    if (m_thread.joinable()) {
        if (done)
            m_thread.join();
        else
            m_thread.detach();  // it owns its state
    }
    return done;
}

bool AdjustBeeper::Running() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

int AdjustBeeper::Beeps() const { return m_state ? m_state->beeps.load() : 0; }
