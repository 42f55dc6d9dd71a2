/*
 * Copies the adjustments of each titled data set into parallel vectors that share one index, so a
 * getter finds the index by title and reads its own vector, without going back to the data sets.
 */
#include "graph/data_set_adjustments.h"

#include "data/data_set.h"

DataSetAdjustments::DataSetAdjustments(const std::array<const DataSet*, 4>& dataSets) {
    for (const DataSet* set : dataSets) {
        if (!set) continue;
        std::string title = set->GetFileTitle();
        if (title.empty()) continue;
        // Both skips come before this first push: all five vectors must grow together, or an index
        // from Find would pair a title with another set's values.
        m_names.push_back(std::move(title));
        // Whole samples, truncated toward zero.
        m_xOffsets.push_back(static_cast<int>(set->GetXOffset()));
        m_xGains.push_back(set->GetXGain());
        m_yOffsets.push_back(set->GetYOffset());
        m_yGains.push_back(set->GetYGain());
    }
}

int DataSetAdjustments::Find(const std::string& name) const {
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) return static_cast<int>(i);
    return -1;
}

int DataSetAdjustments::GetXOffset(const std::string& name) const {
    const int i = Find(name);
    // The sign is tested before the cast, since -1 as size_t would index far past the end.
    return i < 0 ? 0 : m_xOffsets[static_cast<size_t>(i)];
}

double DataSetAdjustments::GetXGain(const std::string& name) const {
    const int i = Find(name);
    return i < 0 ? 1.0 : m_xGains[static_cast<size_t>(i)];
}

double DataSetAdjustments::GetYOffset(const std::string& name) const {
    const int i = Find(name);
    return i < 0 ? 0.0 : m_yOffsets[static_cast<size_t>(i)];
}

double DataSetAdjustments::GetYGain(const std::string& name) const {
    const int i = Find(name);
    return i < 0 ? 1.0 : m_yGains[static_cast<size_t>(i)];
}
