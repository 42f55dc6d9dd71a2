/*
 * Cuts one cell out of a line and leaves the position ready for the next call: from 0, "7,8" gives
 * 7 and position 2, then 8 and position 4, past the end.
 */
#include "data/next_csv_value.h"

#include "data/checked_settings.h"
#include "data/export_file_format.h"

double NextCsvValue(std::string_view line, std::size_t& position) {
    if (position >= line.size()) {
        position = line.size() + 1;
        return export_format::kMissingValue;
    }
    std::size_t comma = line.find(',', position);
    std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    std::string_view cell = line.substr(position, end - position);
    position = end + 1;
    using export_format::kMaxExportValue;
    return CheckedNumber(cell, -kMaxExportValue, kMaxExportValue).value_or(export_format::kMissingValue);
}
