/*
 * Keeps sample rows column by column and avoids storing a repeated column twice. For each slot
 * m_source tells whether it was zero in all rows so far, equalled a lower slot in all of them, or
 * has a column of its own; push_back and Append keep this true as rows arrive, and readers follow
 * it to the values. Marks and fraction volumes are kept as (row, value) pairs for rows where they
 * are not zero. The sources have meaning only while m_size is above 0.
 */
#include "data/sample_columns.h"

#include <algorithm>
#include <bit>

namespace {

// Bits rather than ==, so that sharing loses nothing: -0.0 is not taken for 0.0 and keeps its
// sign, while a NaN matches a NaN of the same bits and can still be shared.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Binary search, which needs the pairs in ascending row order; rows are added only at the end, so
// they are. Null means that the row's value is zero.
template <typename T>
const T* FindRow(const std::vector<std::pair<uint32_t, T>>& rows, std::size_t i) {
    auto it = std::lower_bound(rows.begin(), rows.end(), i,
                               [](const std::pair<uint32_t, T>& r, std::size_t row) { return r.first < row; });
    return it != rows.end() && it->first == i ? &it->second : nullptr;
}

}  // namespace

// Swapping with empty vectors gives the memory back, which vector::clear would not do. ClearRows
// keeps the memory and m_capacity for refilling.
void SampleColumns::clear() {
    for (auto& c : m_columns) Column().swap(c);
    m_source.fill(0);
    decltype(m_fraction)().swap(m_fraction);
    std::vector<std::pair<uint32_t, double>>().swap(m_volumes);
    std::vector<std::pair<uint32_t, int32_t>>().swap(m_marks);
    m_size = 0;
    m_capacity = 0;
}

void SampleColumns::ClearRows() {
    for (auto& c : m_columns) c.clear();
    m_source.fill(0);
    m_fraction.clear();
    m_volumes.clear();
    m_marks.clear();
    m_size = 0;
}

void SampleColumns::reserve(std::size_t n) {
    // Remembered because shared and zero slots get no memory here; a column made later is sized
    // from it.
    m_capacity = std::max(m_capacity, n);
    m_fraction.reserve(n);
    for (int s = 0; s < kSlots; ++s)
        if (m_size > 0 && m_source[static_cast<std::size_t>(s)] == kOwn) m_columns[static_cast<std::size_t>(s)].reserve(n);
}

int SampleColumns::Resolve(int slot) const {
    // Sources always name a lower slot, so this ends.
    int s = slot;
    while (m_source[static_cast<std::size_t>(s)] != kOwn) {
        const int8_t from = m_source[static_cast<std::size_t>(s)];
        if (from == kZero) return -1;
        s = from;
    }
    return s;
}

// Writes out the slot's m_size earlier rows before its source changes, since Slot still has to
// read them through the old source. The caller adds the current row. A lower slot may already hold
// that row, so the loop stops at m_size.
void SampleColumns::TakeOwnColumn(int slot) {
    Column values;
    values.reserve(std::max(m_capacity, m_size + 1));
    const SlotReader from = Slot(slot);
    for (std::size_t i = 0; i < m_size; ++i) values.push_back(from[i]);
    m_columns[static_cast<std::size_t>(slot)] = std::move(values);
    m_source[static_cast<std::size_t>(slot)] = kOwn;
}

void SampleColumns::push_back(const DataSetNode& node) {
    const auto& v = node.sample.slot;
    if (m_size == 0) {
        // The first row decides where each slot starts: zero, a lower slot
        // with the same value, or a column of its own.
        for (int s = 0; s < kSlots; ++s) {
            int8_t source = kOwn;
            if (SameBits(v[static_cast<std::size_t>(s)], 0.0)) {
                source = kZero;
            } else {
                // The lowest match wins: a first row of 5, 0, 5 makes slot 0 own, slot 1 zero and
                // slot 2 a follower of slot 0.
                for (int k = 0; k < s; ++k)
                    if (SameBits(v[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(s)])) {
                        source = static_cast<int8_t>(k);
                        break;
                    }
            }
            m_source[static_cast<std::size_t>(s)] = source;
            if (source == kOwn) m_columns[static_cast<std::size_t>(s)].reserve(std::max<std::size_t>(m_capacity, 1));
        }
    }
    // Where the slots stood before this row: a slot that was zero so far may
    // follow another slot that was zero so far and takes the same value now
    // (the first row often has position 0, and its copy too). Taken at the
    // row's first change: no slot has changed before it.
    std::array<int8_t, kSlots> before;
    bool taken = false;
    auto zeroBefore = [&](int k) {
        while (before[static_cast<std::size_t>(k)] != kOwn) {
            if (before[static_cast<std::size_t>(k)] == kZero) return true;
            k = before[static_cast<std::size_t>(k)];
        }
        return false;
    };
    for (int s = 0; s < kSlots; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const int8_t source = m_source[us];
        if (source != kOwn) {
            // Earlier rows already agree with the source, so checking this row is enough to keep
            // sharing.
            const double expected = source == kZero ? 0.0 : v[static_cast<std::size_t>(source)];
            if (SameBits(v[us], expected)) continue;
            if (!taken) before = m_source, taken = true;
            int follow = -1;
            // Following is right only if both slots have the same past, here all zeros. If slots 1
            // and 3 are 0 in the first row and 1.5 in the second, slot 1 takes a column holding 0
            // and 1.5, and slot 3 follows it without one.
            if (zeroBefore(s))
                for (int k = 0; k < s && follow < 0; ++k)
                    if (zeroBefore(k) && SameBits(v[static_cast<std::size_t>(k)], v[us])) follow = k;
            if (follow >= 0) {
                m_source[us] = static_cast<int8_t>(follow);
                continue;
            }
            TakeOwnColumn(s);
        }
        m_columns[us].push_back(v[us]);
    }
    m_fraction.push_back(node.fraction);
    const auto row = static_cast<uint32_t>(m_size);
    if (!SameBits(node.fractionVolume, 0.0)) m_volumes.emplace_back(row, node.fractionVolume);
    if (node.sample.mark != 0) m_marks.emplace_back(row, node.sample.mark);
    ++m_size;
}

void SampleColumns::Append(const SampleColumns& other) {
    if (other.m_size == 0) return;
    // Each side's slot sources hold for all of its rows, so when they agree
    // (or this side is empty) the columns can be joined whole; otherwise
    // row by row, which settles the sources anew.
    if (m_size > 0 && m_source != other.m_source) {
        reserve(m_size + other.m_size);
        for (std::size_t i = 0; i < other.m_size; ++i) push_back(other[i]);
        return;
    }
    // An empty side has no rows to contradict the other's sources, so it takes them over.
    if (m_size == 0) m_source = other.m_source;
    const std::size_t total = m_size + other.m_size;
    m_capacity = std::max(m_capacity, total);
    for (int s = 0; s < kSlots; ++s) {
        if (m_source[static_cast<std::size_t>(s)] != kOwn) continue;
        Column& to = m_columns[static_cast<std::size_t>(s)];
        const Column& from = other.m_columns[static_cast<std::size_t>(s)];
        to.reserve(std::max(to.capacity(), m_capacity));
        to.insert(to.end(), from.begin(), from.end());
    }
    m_fraction.reserve(std::max(m_fraction.capacity(), m_capacity));
    m_fraction.insert(m_fraction.end(), other.m_fraction.begin(), other.m_fraction.end());
    // The other side's row numbers start at 0: after 100 rows here, its row 3 becomes 103. This
    // also keeps the pairs in ascending order for FindRow.
    const auto offset = static_cast<uint32_t>(m_size);
    for (const auto& [row, volume] : other.m_volumes) m_volumes.emplace_back(row + offset, volume);
    for (const auto& [row, mark] : other.m_marks) m_marks.emplace_back(row + offset, mark);
    m_size = total;
}

// The reader points into the column's storage, so take a new one after rows are added or cleared.
// A slot out of range, an empty table or a zero slot gives a reader without a column.
SampleColumns::SlotReader SampleColumns::Slot(int slot) const {
    SlotReader r;
    if (slot < 0 || slot >= kSlots || m_size == 0) return r;
    const int s = Resolve(slot);
    if (s >= 0) r.m_values = m_columns[static_cast<std::size_t>(s)].data();
    return r;
}

// Resolves each slot once, which spares a pass over many rows the lookup that operator[] repeats
// for every row.
SampleColumns::Reader SampleColumns::Read() const {
    Reader r;
    for (int s = 0; s < kSlots; ++s) r.m_slots[static_cast<std::size_t>(s)] = Slot(s);
    return r;
}

double SampleColumns::Value(std::size_t i, int slot) const {
    if (slot == kSlotMark) {
        const int32_t* mark = FindRow(m_marks, i);
        return mark != nullptr ? static_cast<double>(*mark) : 0.0;
    }
    return Slot(slot)[i];
}

// Rebuilds the whole row; i must be below m_size, as m_fraction is indexed unchecked.
DataSetNode SampleColumns::operator[](std::size_t i) const {
    DataSetNode node;
    for (int s = 0; s < kSlots; ++s) node.sample.slot[static_cast<std::size_t>(s)] = Slot(s)[i];
    if (const int32_t* mark = FindRow(m_marks, i)) node.sample.mark = *mark;
    node.fraction = m_fraction[i];
    if (const double* volume = FindRow(m_volumes, i)) node.fractionVolume = *volume;
    return node;
}

// Counts capacity, not rows, so memory reserved but not yet filled is included.
std::size_t SampleColumns::MemoryBytes() const {
    std::size_t bytes = m_fraction.capacity() * sizeof(int32_t) +
                        m_volumes.capacity() * sizeof(m_volumes[0]) + m_marks.capacity() * sizeof(m_marks[0]);
    for (const auto& c : m_columns) bytes += c.capacity() * sizeof(double);
    return bytes;
}
