#pragma once
// The live run's samples in increasing position, as the graph draws them by
// position: a sample that advances becomes the new tail; one at the same
// position merges into the tail; one whose position went back only leaves
// its mark there.
//
// Guarded by its own mutex, which callers take with a time-out (100 ms per
// sample, 500 ms to clear) through the locking members; members marked
// "locked" expect the caller to hold Mutex().
//
// Bounded: past kMaxSamples the oldest samples are dropped from the list
// (the recording keeps every row; the list only feeds the display).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "data/sample_record.h"

class RunSampleList {
public:
    static constexpr size_t kMaxSamples = 500000;
    static constexpr uint32_t kLockWaitMs = 100;
    static constexpr uint32_t kClearWaitMs = 500;

    enum class Insert { kAppended, kMerged, kWentBack };

    std::timed_mutex& Mutex() { return m_mutex; }

    // ---- locked
    Insert InsertRunSample(const SampleRecord& s);
    // The tail, or null for an empty list.
    const SampleRecord* Last() const;
    // From the head: the first sample at or beyond x (by slot 9, and by
    // slot 10 too unless byPositionOnly); the last sample when x lies
    // beyond; null for an empty list.
    const SampleRecord* FindAt(double x, bool byPositionOnly) const;

    // ---- taking the lock themselves
    // Empties the list; with keepLast the tail survives with positions 0.
    // False (nothing changed) when the lock stayed busy for 500 ms.
    bool Clear(bool keepLast);
    // The newest n samples, oldest first; false when the lock stayed busy.
    bool CopyNewest(int n, std::vector<SampleRecord>& out);
    std::optional<SampleRecord> CopyLast();
    std::optional<SampleRecord> CopyAt(double x, bool byPositionOnly);
    std::vector<SampleRecord> CopyAll();
    // The whole list, waiting at most waitMs; false (out empty) when busy.
    bool CopyAll(std::vector<SampleRecord>& out, uint32_t waitMs);

    // Readable from any thread without the lock.
    size_t Size() const { return m_size.load(); }
    uint64_t DroppedOldest() const { return m_droppedOldest.load(); }

private:
    mutable std::timed_mutex m_mutex;
    std::deque<SampleRecord> m_samples;
    std::atomic<size_t> m_size{0};
    std::atomic<uint64_t> m_droppedOldest{0};
};
