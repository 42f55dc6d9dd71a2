#pragma once
// The rows of a recording's temp file of the single-absorbance layout
// (count, count, position, O.D., fraction, volume), as tests read them back.
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_file.h"

struct TempRow {
    double position = 0.0;
    bool marked = false;
};

inline std::vector<TempRow> TempRows(const std::string& path) {
    std::string text;
    std::vector<TempRow> rows;
    if (!platform::ReadTextFile(path, text)) return rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) fields.push_back(cell);
        if (fields.size() < 5) continue;
        TempRow row;
        row.position = std::stod(fields[2]);
        row.marked = fields[4].find_first_of("0123456789R") != std::string::npos;
        rows.push_back(row);
    }
    return rows;
}
