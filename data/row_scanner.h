#pragma once
// A small scanf for the numeric rows of data and export files: the pattern
// language is "%lf", "%d", "%%", white space (matches any run of blanks, also none)
// and literal characters, with the C library's counting rules (the result is
// the number of values taken before the first mismatch; -1 when the text ends
// before the first value). Numbers are read in the C locale with fast_float,
// far faster than sscanf on million-row files, with std::from_chars' results.
#include <string>
#include <string_view>

namespace row_scanner {

// Values of "%lf" and "%d" are stored in order into out (at most maxOut);
// "%d" values are whole numbers.
int Scan(std::string_view text, std::string_view pattern, double* out, int maxOut);

// The data rows' own pattern without interpreting it: `values` times "%lf,"
// followed by "%d,%lf" -- the same count Scan gives for that pattern. When
// exactly `values` values are read, valuesEnd (when given) gets the offset
// just past the last of them.
int ScanRow(std::string_view text, int values, double* out, std::size_t* valuesEnd = nullptr);

// One "%lf" at the start of text (after white space); false when none.
bool ReadDouble(std::string_view text, double& value);

// Truncated toward zero like a cast; 0 for NaN or a value outside int (a
// cast would be undefined there).
int ToInt(double value);

// ASCII lower case (rows and labels are plain ASCII).
std::string Lower(std::string_view text);
inline bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

}  // namespace row_scanner
