#pragma once
// One measured sample as the session delivers it, as the GRAPH page keeps it
// and as a data set holds it after reading a stored file.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

// Slot indexes of a SampleRecord.
enum SampleSlot : int {
    kSlotSampleA = 0,    // SAMPLE count A (ZA-1: averaged reading)
    kSlotSourceA = 1,    // SOURCE count A
    kSlotSampleB = 2,    // SAMPLE count B, or fluorescence 1 minus its zero (ZA-1: trigger input)
    kSlotSourceB = 3,    // SOURCE count B, or fluorescence 2 minus its zero
    kSlotFluor = 4,      // fluorescence of mode 7 minus zero 1; scaled fluorescence 1
    kSlotFluor2 = 5,     // scaled fluorescence 2; 0 in live samples
    kSlotOdA = 6,        // O.D. A (ZA-1: scaled reading)
    kSlotOdB = 7,        // O.D. B
    kSlotRatio = 8,      // O.D. A / O.D. B; RatioNotANumber() when O.D. B is exactly 0
    kSlotPosition = 9,   // position (mm); channel A's position for settings-packet samples
    kSlotPosition2 = 10, // channel B's position (mm); equal to slot 9 otherwise
    kSlotMark = 11,      // held in SampleRecord::mark, never in slot[11]
    kSlotTime = 12,      // time (s) of a time-based stored row; 0 live
    kSlotVolume = 13,    // volume (ml) of a time-based stored row; 0 live
    kSampleSlotCount = 14,
};

// The ratio slot's marker for a zero divisor: the bit pattern
// 0x7FFFFFFFFFFFFFFF (a quiet NaN). Stored files rely on it, so it is kept.
inline double RatioNotANumber() { return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFFull}); }

struct SampleRecord {
    // Slot 11 of this array is never used: the mark lives in `mark`. (Not
    // named "slots": Qt defines that word as a macro.)
    std::array<double, kSampleSlotCount> slot{};
    // Slot 11: 1 = a fraction boundary or event mark falls on this sample,
    // 0 = none. Compared as an integer (> 0 means marked).
    int32_t mark = 0;

    bool IsMarked() const { return mark > 0; }

    // Slot i as a double (slot 11 gives the mark); 0 for an index out of range.
    double Value(int i) const {
        if (i == kSlotMark) return static_cast<double>(mark);
        if (i < 0 || i >= kSampleSlotCount) return 0.0;
        return slot[static_cast<size_t>(i)];
    }
    double& operator[](int i) { return slot[static_cast<size_t>(i)]; }
    double operator[](int i) const { return slot[static_cast<size_t>(i)]; }
};
