#pragma once
// The live run's samples in increasing position, as the graph draws them by
// position: a sample that advances becomes the new tail; one at the same
// position merges into the tail; one whose position went back only leaves
// its mark there.
//
// A reader thread only queues its sample (Offer): what the sample will do in
// the list is decided then, against the newest sample queued or listed, so
// the reader counts it at once and never waits on the list's lock. Whoever
// reads the list next (the page's refresh once a second, a readout, the
// meniscus search, the run's end) moves the queue in under that lock first,
// so every read sees every sample offered before it.
//
// Guarded by its own mutex, which callers take with a time-out (100 ms per
// read, 500 ms to clear) through the locking members; members marked
// "locked" expect the caller to hold Mutex() and the queue moved in
// (ReadLocked does both).
//
// Bounded: past kMaxSamples the oldest samples are dropped from the list
// (the recording keeps every row; the list only feeds the display).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "data/sample_record.h"
#include "platform/try_lock_for.h"

// A sample of the list named so that it outlives the list's changes: the
// list's generation (every clear starts a new one) and the sample's number
// since that clear. A ref to a sample that was cleared or dropped as the
// oldest names nothing; it never reaches freed memory.
struct RunSampleRef {
    uint64_t generation = 0;
    uint64_t sequence = 0;
    bool valid = false;
};

class RunSampleList {
public:
    static constexpr size_t kMaxSamples = 500000;
    static constexpr uint32_t kLockWaitMs = 100;
    static constexpr uint32_t kClearWaitMs = 500;
    // Queued samples past this are moved in by the reader itself when the
    // lock is free (nobody read the list for a while, e.g. on the time axis).
    static constexpr size_t kSelfDrainQueued = 1000;
    // A full queue refuses the sample: the list stayed busy that long.
    static constexpr size_t kMaxQueued = 100000;

    enum class Insert { kAppended, kMerged, kWentBack };

    std::timed_mutex& Mutex() { return m_mutex; }

    // ---- reader threads
    // Queues the sample and tells what it does in the list; nothing when the
    // queue is full (the sample is dropped, the list unchanged).
    std::optional<Insert> Offer(const SampleRecord& s);

    // ---- locked
    // The queue moved in, then the sample inserted.
    Insert InsertRunSample(const SampleRecord& s);
    // Moves the queued samples into the list in their order.
    void TakeQueued();
    // The tail, or null for an empty list.
    const SampleRecord* Last() const;
    // From the head: the first sample at or beyond x (by slot 9, and by
    // slot 10 too unless byPositionOnly); the last sample when x lies
    // beyond; null for an empty list.
    const SampleRecord* FindAt(double x, bool byPositionOnly) const;
    // The same as an index (0 the head); 0 for an empty list.
    size_t FindIndexAt(double x, bool byPositionOnly) const;
    size_t Count() const { return m_samples.size(); }
    const SampleRecord& At(size_t i) const { return m_samples[i]; }
    RunSampleRef RefAt(size_t i) const { return {m_generation, m_frontSequence + i, true}; }
    // The index a ref names now; nothing when its sample has gone.
    std::optional<size_t> IndexOf(const RunSampleRef& ref) const;

    // Runs read(list) under the lock, taken for at most 100 ms; false (read
    // not run) when it stayed busy.
    template <class Read>
    bool ReadLocked(Read&& read) {
        std::unique_lock<std::timed_mutex> lock(m_mutex, std::defer_lock);
        if (!platform::TryLockForMs(lock, kLockWaitMs)) return false;
        TakeQueued();
        read(static_cast<const RunSampleList&>(*this));
        return true;
    }

    // ---- taking the lock themselves
    // Empties the list; with keepLast the tail survives with positions 0.
    // False (nothing changed) when the lock stayed busy for 500 ms.
    bool Clear(bool keepLast);
    // The newest n samples, oldest first; false when the lock stayed busy.
    bool CopyNewest(int n, std::vector<SampleRecord>& out);
    std::optional<SampleRecord> CopyLast();
    // The tail's mark becomes mark; false when the list is empty or busy.
    bool MarkLast(int32_t mark);
    std::optional<SampleRecord> CopyAt(double x, bool byPositionOnly);
    std::vector<SampleRecord> CopyAll();
    // The whole list, waiting at most waitMs; false (out empty) when busy.
    bool CopyAll(std::vector<SampleRecord>& out, uint32_t waitMs);

    // Readable from any thread without the lock; queued samples counted.
    size_t Size() const { return m_size.load(); }
    uint64_t DroppedOldest() const { return m_droppedOldest.load(); }

private:
    // Decides a new sample's fate against the newest positions and counts
    // it (m_queueMutex held).
    Insert Classify(const SampleRecord& s);
    // The list's own insert (the fate was decided by Classify).
    void Apply(const SampleRecord& s);

    mutable std::timed_mutex m_mutex;
    std::deque<SampleRecord> m_samples;
    uint64_t m_generation = 0;     // under m_mutex
    uint64_t m_frontSequence = 0;  // number of the head sample in this generation
    // The queue: m_queueMutex ranks after m_mutex and is held only to queue,
    // take the queue or reset what follows.
    std::mutex m_queueMutex;
    std::vector<SampleRecord> m_queue;
    // The newest sample's positions, queued or listed (under m_queueMutex).
    bool m_hasTail = false;
    double m_tailPosition = 0.0, m_tailPosition2 = 0.0;
    std::atomic<size_t> m_size{0};
    std::atomic<uint64_t> m_droppedOldest{0};
};
