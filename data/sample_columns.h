#pragma once
// The samples of a data set, stored by column. A loaded file of a million
// rows would take 136 bytes a row as DataSetNode values; here a slot that is
// zero in every row, or equal to another slot in every row (channel B's
// copies in single UV files, the second position), takes no memory at all,
// and the rare fraction volumes and marks are kept apart. Values are stored
// bit for bit, so a row reads back exactly as it was appended.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/data_set_node.h"
#include "platform/large_allocator.h"

class SampleColumns {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear();
    // No rows, but the memory kept for a list filled again.
    void ClearRows();
    // Room for n rows in every column that holds values.
    void reserve(std::size_t n);
    void push_back(const DataSetNode& node);
    // The rows of other after these, as push_back of each would leave them.
    void Append(const SampleColumns& other);

    DataSetNode operator[](std::size_t i) const;
    DataSetNode front() const { return (*this)[0]; }
    DataSetNode back() const { return (*this)[m_size - 1]; }
    // One slot of row i (slot 11 gives the mark).
    double Value(std::size_t i, int slot) const;
    int Fraction(std::size_t i) const { return m_fraction[i]; }

    // A slot's values as one array for loops over many rows; the reader
    // gives 0 for a slot that holds none.
    class SlotReader {
    public:
        double operator[](std::size_t i) const { return m_values != nullptr ? m_values[i] : 0.0; }

    private:
        friend class SampleColumns;
        const double* m_values = nullptr;
    };
    SlotReader Slot(int slot) const;

    // Every slot resolved once, for loops that read several slots a row:
    // Row(i)[slot] as SampleRecord's slots read (slot 11 reads 0).
    class Reader {
    public:
        struct RowView {
            const Reader* reader;
            std::size_t index;
            double operator[](int slot) const { return reader->m_slots[static_cast<std::size_t>(slot)][index]; }
        };
        RowView Row(std::size_t i) const { return RowView{this, i}; }

    private:
        friend class SampleColumns;
        std::array<SlotReader, kSampleSlotCount> m_slots;
    };
    Reader Read() const;

    // Heap bytes held for the rows.
    std::size_t MemoryBytes() const;

    class const_iterator {
    public:
        using value_type = DataSetNode;
        using difference_type = std::ptrdiff_t;
        DataSetNode operator*() const { return (*m_rows)[m_index]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        friend class SampleColumns;
        const SampleColumns* m_rows = nullptr;
        std::size_t m_index = 0;
    };
    const_iterator begin() const { return Iterator(0); }
    const_iterator end() const { return Iterator(m_size); }

private:
    // Where a slot's values are: its own column, or the same as a lower slot,
    // or zero.
    static constexpr int8_t kOwn = 127;
    static constexpr int8_t kZero = -1;
    static constexpr int kSlots = kSampleSlotCount;

    const_iterator Iterator(std::size_t i) const {
        const_iterator it;
        it.m_rows = this;
        it.m_index = i;
        return it;
    }
    int Resolve(int slot) const;
    void TakeOwnColumn(int slot);

    using Column = std::vector<double, platform::LargeAllocator<double>>;
    std::array<Column, kSlots> m_columns;
    std::array<int8_t, kSlots> m_source{};
    std::vector<int32_t, platform::LargeAllocator<int32_t>> m_fraction;
    // Rows with a fraction volume or a mark, in row order.
    std::vector<std::pair<uint32_t, double>> m_volumes;
    std::vector<std::pair<uint32_t, int32_t>> m_marks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
