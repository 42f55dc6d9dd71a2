#pragma once
// The FPLC/LC description of a time-based run (detector behind a column,
// without the fractionator).
#include <optional>
#include <string>
#include <string_view>

class filedata;
struct RunHeader;

class StandaloneSettings {
public:
    // Beyond these no column, run or sample is: a reader takes such a
    // number as missing, and the FPLC/LC panel refuses it.
    static constexpr double kMaxColumnSize = 10000.0;    // cm
    static constexpr double kMinTemperature = -100.0;    // deg C
    static constexpr double kMaxTemperature = 200.0;     // deg C
    static constexpr double kMaxSampleVolume = 100000.0; // ml

    StandaloneSettings() = default;
    // Note the argument order: the matrix comes before the sample volume.
    StandaloneSettings(double width, double length, double temperature, std::string matrix,
                       double sampleVolume, std::string eluant1, std::string eluant2);

    void CopyFrom(const StandaloneSettings& other) { *this = other; }
    bool operator==(const StandaloneSettings&) const = default;
    // True when any number differs (exactly) or any text differs (case-sensitive).
    bool Differs(const StandaloneSettings& other) const;
    // Replaces the run header's sample volume text by "%.2f" of the sample
    // volume; false without a run header.
    bool CopySampleVolumeTo(RunHeader* header) const;

    // The seven keys of [standalone_settings] with the suffix "_%02d" of the
    // index. Nothing without a file (or a file that could not be read).
    static std::optional<StandaloneSettings> LoadIndexed(filedata* file, int index);
    bool SaveIndexed(filedata* file, int index) const;
    // The seven keys with a given suffix ("" for the plain keys of a preset
    // file): numbers 0 when missing or unusable (not finite, out of range), a
    // temperature of 0 becomes 4, texts empty when missing.
    static std::optional<StandaloneSettings> ReadKeys(filedata* file, std::string_view suffix);
    // Appends the section as a preset-run file holds it.
    void WriteSection(std::string& out) const;

    double column_size_width = 0.0;
    double column_size_length = 0.0;
    double temp = 0.0;           // deg C
    double sample_volume = 0.0;  // ml
    std::string column_matrix;   // empty when not given, never absent
    std::string eluant1;
    std::string eluant2;
};
