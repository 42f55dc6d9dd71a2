#pragma once
// The fraction look-ups of one data set's rows, sorted once: a paint or a
// printout asks for the number of every mark it draws, and a scan of all
// rows for each (marks x rows) took minutes on a long run. Built from the
// rows as they stand; the data set builds a new one when its rows change.
#include <cstddef>
#include <vector>

class SampleColumns;

class FractionIndex {
public:
    // slot8Marks: slot 8 (> 0.5) marks a fraction as well (the layouts
    // whose slot 8 is no A/B ratio).
    FractionIndex(const SampleColumns& rows, bool slot8Marks);
    // Rows that are only positions (row i at positions[i]), no marks.
    explicit FractionIndex(const std::vector<double>& positions);

    // The row whose position lies nearest to x, a tie going to the later or
    // the earlier row, and its distance; -1 for none (no rows, x no number).
    long NearestByPosition(double x, bool laterWins, double& distance) const;
    // The row whose index lies nearest to x (a tie goes to the earlier row).
    std::size_t NearestByIndex(double x) const;
    // Rows before `row` that mark a fraction.
    long MarksBefore(std::size_t row) const;
    // Every row has a position and none lies below the one before it.
    bool PositionsAscending() const { return m_order.empty() && m_positions.size() == m_rows; }

private:
    template <typename Position>
    void SortPositions(Position position);

    std::size_t m_rows = 0;
    // Positions in ascending order (ties by row); m_order maps them to their
    // rows, empty when the rows are in position order already.
    std::vector<double> m_positions;
    std::vector<std::size_t> m_order;
    std::vector<std::size_t> m_marked;  // rows that mark a fraction, ascending

    std::size_t RowAt(std::size_t k) const { return m_order.empty() ? k : m_order[k]; }
};
