#pragma once
// Banners and kinds of export files; the export writer and readers share them.

// The kind of an export file; the values are stored codes.
enum class ExportFileFormat : int { Morvesta = 0, Sulvenar = 2, Tarvolin = 5, Nivora = 6 };

namespace export_format {
inline constexpr const char* kNivoraBanner = "Nivora Export File";
inline constexpr const char* kTarvolinBanner = "Tarvolin Export File";
inline constexpr const char* kMorvestaBanner = "Morvesta Export File";
inline constexpr const char* kSulvenarBanner = "Sulvenar Export File";

// A sample value within this distance of kMissingValue counts as missing.
inline constexpr double kMissingValue = -10000.0;
inline constexpr double kMissingTolerance = 0.1;
inline bool IsMissing(double v) { return v > kMissingValue - kMissingTolerance && v < kMissingValue + kMissingTolerance; }
// The largest magnitude a value read from an export file's rows may have
// (distances, times, volumes, O.D. and fluorescence values are far below it).
inline constexpr double kMaxExportValue = 1.0e9;
}  // namespace export_format
