/*
 * Takes samples into a short queue and merges them into the list later, so a long copy of the list
 * does not hold up the reader. Offer answers at once from a remembered tail position; the methods
 * that lock the list drain the queue first, through Apply. m_mutex guards the list, m_queueMutex
 * the queue and the remembered tail. Clear takes both, m_mutex first, so code holding m_queueMutex
 * must not wait for m_mutex.
 */
#include "graphpage/run/run_sample_list.h"

#include <algorithm>
#include <chrono>

#include "platform/try_lock_for.h"

namespace {

using Lock = std::unique_lock<std::timed_mutex>;

bool Take(Lock& lock, uint32_t ms) { return platform::TryLockForMs(lock, ms); }

// The first mark stays: a tail marked 0 takes a 2, and a later 3 is ignored.
void TakeMark(SampleRecord& tail, const SampleRecord& s) {
    if (s.mark > 0 && tail.mark == 0) tail.mark = s.mark;
}

}  // namespace

RunSampleList::Insert RunSampleList::Classify(const SampleRecord& s) {
    const double position = s[kSlotPosition], position2 = s[kSlotPosition2];
    // One rising position is enough: after a tail at (5.0, 5.0), (5.1, 4.9) is appended, (5.0,
    // 4.9) went back and (5.0, 5.0) is merged.
    if (!m_hasTail || position > m_tailPosition || position2 > m_tailPosition2) {
        m_hasTail = true;
        m_tailPosition = position;
        m_tailPosition2 = position2;
        // Counts queued samples too; at the cap Apply drops an old one for each new one.
        if (m_size.load() < kMaxSamples) ++m_size;
        return Insert::kAppended;
    }
    if (m_tailPosition > position || m_tailPosition2 > position2) return Insert::kWentBack;
    return Insert::kMerged;
}

std::optional<RunSampleList::Insert> RunSampleList::Offer(const SampleRecord& s) {
    Insert result;
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Refused before Classify, so a sample that is not kept moves neither the tail nor the
        // count.
        if (m_queue.size() >= kMaxQueued) return std::nullopt;
        result = Classify(s);
        m_queue.push_back(s);
        queued = m_queue.size();
    }
    if (queued >= kSelfDrainQueued) {
        // Nobody read the list for a while: the reader moves the queue in
        // itself, never waiting for the lock.
        Lock lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock()) TakeQueued();
    }
    return result;
}

void RunSampleList::TakeQueued() {
    std::vector<SampleRecord> taken;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty()) return;
        // Only the swap needs the queue's lock; the caller's m_mutex keeps two drains in order.
        taken.swap(m_queue);
    }
    for (const SampleRecord& s : taken) Apply(s);
}

// Takes no list lock, so the caller must hold m_mutex. Older queued samples go in first, or this
// one would overtake them.
RunSampleList::Insert RunSampleList::InsertRunSample(const SampleRecord& s) {
    TakeQueued();
    Insert result;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        result = Classify(s);
    }
    Apply(s);
    return result;
}

void RunSampleList::Apply(const SampleRecord& s) {
    // Must stay the same test as in Classify, or Offer's answers and m_size no longer match the
    // list.
    if (m_samples.empty() || s[kSlotPosition] > m_samples.back()[kSlotPosition] ||
        s[kSlotPosition2] > m_samples.back()[kSlotPosition2]) {
        m_samples.push_back(s);
        if (m_samples.size() > kMaxSamples) {
            m_samples.pop_front();
            ++m_frontSequence;
            ++m_droppedOldest;
        }
        return;
    }
    SampleRecord& tail = m_samples.back();
    if (tail[kSlotPosition] > s[kSlotPosition] || tail[kSlotPosition2] > s[kSlotPosition2]) {
        TakeMark(tail, s);
        return;
    }
    // Same position: the tail keeps the larger readings.
    for (int slot : {kSlotOdA, kSlotOdB, kSlotSampleA, kSlotSourceA, kSlotSampleB, kSlotSourceB})
        tail[slot] = std::max(tail[slot], s[slot]);
    TakeMark(tail, s);
    // The two maxima may come from different samples: A 0.5, B 0.2 merged with A 0.4, B 0.25 gives
    // 0.5 / 0.25 = 2.0.
    tail[kSlotRatio] = tail[kSlotOdB] == 0.0 ? RatioNotANumber() : tail[kSlotOdA] / tail[kSlotOdB];
}

const SampleRecord* RunSampleList::Last() const { return m_samples.empty() ? nullptr : &m_samples.back(); }

const SampleRecord* RunSampleList::FindAt(double x, bool byPositionOnly) const {
    if (m_samples.empty()) return nullptr;
    return &m_samples[FindIndexAt(x, byPositionOnly)];
}

// Walks to the first sample that reaches x, or to the last one: with both positions at 0, 1 and 2,
// x = 1.5 gives index 2. An empty list gives 0, so FindAt checks for that first.
size_t RunSampleList::FindIndexAt(double x, bool byPositionOnly) const {
    size_t i = 0;
    while (i + 1 < m_samples.size() && x > m_samples[i][kSlotPosition] &&
           (byPositionOnly || x > m_samples[i][kSlotPosition2]))
        ++i;
    return i;
}

std::optional<size_t> RunSampleList::IndexOf(const RunSampleRef& ref) const {
    if (!ref.valid || ref.generation != m_generation || ref.sequence < m_frontSequence) return std::nullopt;
    // Sequences count on while old samples drop off: after 3 drops, sequence 10 stands at index 7.
    const uint64_t i = ref.sequence - m_frontSequence;
    if (i >= m_samples.size()) return std::nullopt;
    return static_cast<size_t>(i);
}

bool RunSampleList::Clear(bool keepLast) {
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, kClearWaitMs)) return false;
    // Held throughout: a sample offered meanwhile goes into the new contents.
    std::lock_guard<std::mutex> queue(m_queueMutex);
    // Apply directly, as TakeQueued would lock m_queueMutex a second time.
    for (const SampleRecord& s : m_queue) Apply(s);  // the newest may be the one kept
    m_queue.clear();
    // Every ref into the old contents now names nothing.
    ++m_generation;
    m_frontSequence = 0;
    if (keepLast && !m_samples.empty()) {
        SampleRecord last = m_samples.back();
        last[kSlotPosition] = 0.0;
        last[kSlotPosition2] = 0.0;
        m_samples.clear();
        m_samples.push_back(last);
    } else {
        m_samples.clear();
    }
    m_hasTail = !m_samples.empty();
    m_tailPosition = m_tailPosition2 = 0.0;
    m_size = m_samples.size();
    return true;
}

bool RunSampleList::CopyNewest(int n, std::vector<SampleRecord>& out) {
    out.clear();
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, kLockWaitMs)) return false;
    TakeQueued();
    // A negative n becomes 0 before the cast, which would make it a huge count.
    const size_t count = std::min(m_samples.size(), static_cast<size_t>(std::max(n, 0)));
    out.assign(m_samples.end() - static_cast<std::ptrdiff_t>(count), m_samples.end());
    return true;
}

std::optional<SampleRecord> RunSampleList::CopyLast() {
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, kLockWaitMs)) return std::nullopt;
    TakeQueued();
    if (const SampleRecord* last = Last()) return *last;
    return std::nullopt;
}

// Overwrites a mark the tail already has, unlike TakeMark.
bool RunSampleList::MarkLast(int32_t mark) {
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, kLockWaitMs)) return false;
    TakeQueued();
    if (m_samples.empty()) return false;
    m_samples.back().mark = mark;
    return true;
}

std::optional<SampleRecord> RunSampleList::CopyAt(double x, bool byPositionOnly) {
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, kLockWaitMs)) return std::nullopt;
    TakeQueued();
    if (const SampleRecord* found = FindAt(x, byPositionOnly)) return *found;
    return std::nullopt;
}

bool RunSampleList::CopyAll(std::vector<SampleRecord>& out, uint32_t waitMs) {
    out.clear();
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, waitMs)) return false;
    TakeQueued();
    out.assign(m_samples.begin(), m_samples.end());
    return true;
}

// An empty result can also mean that the lock was not had in time.
std::vector<SampleRecord> RunSampleList::CopyAll() {
    Lock lock(m_mutex, std::defer_lock);
    if (!Take(lock, kClearWaitMs)) return {};
    TakeQueued();
    return {m_samples.begin(), m_samples.end()};
}
