#pragma once
// The workers' error texts waiting for the GUI thread to show them. Any
// thread may queue; the GUI thread takes the newest text not shown yet.
// Distinct texts only: a failure repeated before it was shown is shown once,
// the same failure after it was shown is news again. At most kMaxQueuedErrors
// texts are kept, the oldest going first.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ErrorQueue {
public:
    static constexpr size_t kMaxQueuedErrors = 32;

    // False when the text waits unshown already (nothing new to show).
    bool Queue(const std::string& text);
    // The newest text not shown yet, now marked shown.
    std::optional<std::string> TakeNewest();
    // The kept texts, oldest first.
    std::vector<std::string> Texts() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_texts;  // distinct texts, oldest first
    std::deque<bool> m_shown;
};
