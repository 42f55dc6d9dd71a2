#pragma once
// A snapshot of the X offset, X gain, Y offset and Y gain of up to four data
// sets, keyed by file title. The compare window takes one before it changes
// its set of files and gives each remaining file its values back afterwards.
#include <array>
#include <string>
#include <vector>

class DataSet;

class DataSetAdjustments {
public:
    // One entry per data set that exists and has a file title, in order.
    explicit DataSetAdjustments(const std::array<const DataSet*, 4>& dataSets);

    // The value of the first entry whose name equals `name` exactly; 0, 1.0,
    // 0.0 and 1.0 when none does.
    int GetXOffset(const std::string& name) const;
    double GetXGain(const std::string& name) const;
    double GetYOffset(const std::string& name) const;
    double GetYGain(const std::string& name) const;
    int Count() const { return static_cast<int>(m_names.size()); }

private:
    int Find(const std::string& name) const;

    std::vector<std::string> m_names;
    std::vector<int> m_xOffsets;
    std::vector<double> m_xGains;
    std::vector<double> m_yOffsets;
    std::vector<double> m_yGains;
};
