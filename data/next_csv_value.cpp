#include "data/next_csv_value.h"

#include "data/export_file_format.h"
#include "data/row_scanner.h"

double NextCsvValue(std::string_view line, std::size_t& position) {
    if (position >= line.size()) {
        position = line.size() + 1;
        return export_format::kMissingValue;
    }
    std::size_t comma = line.find(',', position);
    std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    std::string_view cell = line.substr(position, end - position);
    position = end + 1;
    double v = 0.0;
    return row_scanner::ReadDouble(cell, v) ? v : export_format::kMissingValue;
}
