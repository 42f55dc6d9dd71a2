#pragma once
// The one-second beeps that help the user count drops while adjusting the
// air pressure: a worker plays the alert sound once a second, the first one
// second after the start. The worker owns what it uses; a stop waits for it
// at most the given time and then leaves it to end alone.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class AdjustBeeper {
public:
    static constexpr uint32_t kIntervalMs = 1000;
    static constexpr uint32_t kStopWaitMs = 3000;

    AdjustBeeper() = default;
    ~AdjustBeeper() { Stop(kStopWaitMs); }
    AdjustBeeper(const AdjustBeeper&) = delete;
    AdjustBeeper& operator=(const AdjustBeeper&) = delete;

    // Starts beeping with the start folder's beep.wav; nothing when running.
    void Start(const std::string& startDir);
    // Stops and waits at most maxMs; true when the worker has ended.
    bool Stop(uint32_t maxMs);
    bool Running() const;
    // Beeps played so far by the current or last worker.
    int Beeps() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::jthread m_thread;
};
