/*
 * Answers nearest-row and mark-count queries by binary search over arrays prepared in the
 * constructors. SortPositions fills m_positions in ascending order and fills m_order only if rows
 * had to be moved or left out; RowAt turns a place in that order back into a row. The queries
 * change nothing, so the arrays must keep the order the constructors gave them.
 */
#include "data/fraction_index.h"

#include <algorithm>
#include <cmath>

#include "data/sample_columns.h"
#include "data/sample_record.h"

template <typename Position>
void FractionIndex::SortPositions(Position position) {
    bool ordered = true;
    // NaN is tested on its own because every comparison with it is false and would pass as
    // ordered.
    for (std::size_t i = 0; i < m_rows && ordered; ++i)
        if (std::isnan(position(i)) || (i > 0 && position(i) < position(i - 1))) ordered = false;
    if (ordered) {
        m_positions.resize(m_rows);
        for (std::size_t i = 0; i < m_rows; ++i) m_positions[i] = position(i);
        return;
    }
    // A row without a position is never the nearest one.
    m_order.reserve(m_rows);
    for (std::size_t i = 0; i < m_rows; ++i)
        if (!std::isnan(position(i))) m_order.push_back(i);
    // Stability keeps equal positions in row order, which NearestByPosition relies on to take the
    // first or last row of a run. Positions 5, NaN, 2 give m_order {2, 0} and m_positions {2, 5}.
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](std::size_t a, std::size_t b) { return position(a) < position(b); });
    m_positions.resize(m_order.size());
    for (std::size_t k = 0; k < m_order.size(); ++k) m_positions[k] = position(m_order[k]);
}

FractionIndex::FractionIndex(const SampleColumns& rows, bool slot8Marks) : m_rows(rows.size()) {
    const SampleColumns::SlotReader position = rows.Slot(kSlotPosition);
    const SampleColumns::SlotReader ratio = rows.Slot(kSlotRatio);
    // Rows are visited in ascending order, so m_marked is sorted as MarksBefore needs it.
    for (std::size_t i = 0; i < m_rows; ++i)
        if (rows.Fraction(i) >= 0 || (slot8Marks && ratio[i] > 0.5)) m_marked.push_back(i);
    SortPositions([&](std::size_t i) { return position[i]; });
}

FractionIndex::FractionIndex(const std::vector<double>& positions) : m_rows(positions.size()) {
    SortPositions([&](std::size_t i) { return positions[i]; });
}

long FractionIndex::NearestByPosition(double x, bool laterWins, double& distance) const {
    const std::size_t n = m_positions.size();
    // The caller's distance is left unset here, so it may be read only after a result other than
    // -1.
    if (n == 0 || !std::isfinite(x)) return -1;
    const auto begin = m_positions.begin();
    const std::size_t split = std::size_t(std::lower_bound(begin, m_positions.end(), x) - begin);
    // Distances grow away from x on either side; equal ones (a run of one
    // position, or rounding) are all candidates for the tie.
    bool found = false;
    double best = 0.0;
    std::size_t row = 0;
    auto offer = [&](double d, std::size_t r) {
        if (!found || d < best || (d == best && (laterWins ? r > row : r < row))) {
            found = true;
            best = d;
            row = r;
        }
    };
    // Each pass handles one run of equal positions and jumps past it. For positions 1, 3, 3, 5 and
    // x = 4, this side offers row 3 at distance 1 and the other side row 2 or row 1 at the same
    // distance; laterWins then gives row 3, otherwise row 1.
    if (split < n) {
        const double d = std::fabs(m_positions[split] - x);
        for (std::size_t k = split; k < n && std::fabs(m_positions[k] - x) == d;) {
            const std::size_t end = std::size_t(std::upper_bound(begin + long(k), m_positions.end(), m_positions[k]) - begin);
            offer(d, RowAt(laterWins ? end - 1 : k));
            k = end;
        }
    }
    if (split > 0) {
        const double d = std::fabs(m_positions[split - 1] - x);
        for (std::size_t j = split; j > 0 && std::fabs(m_positions[j - 1] - x) == d;) {
            const std::size_t start = std::size_t(std::lower_bound(begin, begin + long(j), m_positions[j - 1]) - begin);
            offer(d, RowAt(laterWins ? j - 1 : start));
            j = start;
        }
    }
    if (!found) return -1;
    distance = best;
    return long(row);
}

std::size_t FractionIndex::NearestByIndex(double x) const {
    // An empty index also yields 0, which is then no existing row.
    if (m_rows == 0 || std::isnan(x) || x <= 0.0) return 0;
    const double last = double(m_rows - 1);
    std::size_t nearest;
    if (x >= last) {
        nearest = m_rows - 1;
    } else {
        const double below = std::floor(x);
        // Strictly nearer is required: 2.7 goes to row 3, while 2.5 is a tie and stays with row 2.
        if (std::fabs(below + 1.0 - x) < std::fabs(below - x)) return std::size_t(below) + 1;
        nearest = std::size_t(below);
    }
    // At or below x distances shrink towards it; the earliest row at the
    // smallest distance wins (far from 0 they may round alike).
    const double d = std::fabs(double(nearest) - x);
    // Row hi always satisfies the distance test, so the loop closes in on the first row that does.
    std::size_t lo = 0, hi = nearest;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (std::fabs(double(mid) - x) <= d)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

long FractionIndex::MarksBefore(std::size_t row) const {
    // The row itself is not counted: with marks at 2, 5 and 9, row 5 gives 1 and row 6 gives 2.
    return long(std::lower_bound(m_marked.begin(), m_marked.end(), row) - m_marked.begin());
}
