#pragma once
// Reads comma-separated cells one at a time.
#include <cstddef>
#include <string_view>

// The cell at `position` up to the next comma, read as a number in the C
// locale; the position moves past that comma. A cell that is empty, not a
// number, not finite or beyond export_format::kMaxExportValue, or a position
// past the end of the line, gives the missing-value marker -10000.0.
double NextCsvValue(std::string_view line, std::size_t& position);
