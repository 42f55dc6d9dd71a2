/*
 * Keeps texts and their shown flags in two parallel deques under one mutex; each insert and
 * removal changes both, so an index means the same entry in either. Taking a text only sets its
 * flag.
 */
#include "graphpage/error_queue.h"

#include <algorithm>

bool ErrorQueue::Queue(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto same = std::find(m_texts.begin(), m_texts.end(), text);
    if (same != m_texts.end()) {
        const auto index = same - m_texts.begin();
        if (!m_shown[static_cast<size_t>(index)]) return false;
        // A shown text moves to the back as unshown: A, B becomes B, A when A fails again.
        m_texts.erase(same);
        m_shown.erase(m_shown.begin() + index);
    }
    m_texts.push_back(text);
    m_shown.push_back(false);
    while (m_texts.size() > kMaxQueuedErrors) {
        m_texts.pop_front();
        m_shown.pop_front();
    }
    return true;
}

std::optional<std::string> ErrorQueue::TakeNewest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = m_texts.size(); i-- > 0;) {
        if (!m_shown[i]) {
            m_shown[i] = true;
            return m_texts[i];
        }
    }
    return std::nullopt;
}

std::vector<std::string> ErrorQueue::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_texts.begin(), m_texts.end()};
}
