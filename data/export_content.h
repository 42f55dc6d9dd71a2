#pragma once
// The values of one export file, whatever its form: up to four data sets with
// their parameters and one list of sample rows. The export reader fills it,
// the export writer renders it (data/export_layout.h).
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/led_timing_settings.h"
#include "shell/detection_modes.h"

struct ExportFileSet {
    std::optional<std::string> name;
    int sampleOffset = 0;
    double yOffset = 0.0;
    // Gains of 1 unless the file gives others: a file without axis rows must
    // not collapse its data sets.
    double xGain = 1.0;
    double yGain = 1.0;
    int rowCount = 0;
    int sensitivity = 0;
    int sampleInterval = 0;
    int led1OnTime = 0;
    int led2OnTime = 0;
    std::unique_ptr<LedTimingSettings> timing;  // Nivora documents
    std::string dutyCycle;                      // at most 255 characters
    std::string runDate;                        // at most 255 characters
    double samplesPerMm = 0.0;
    double scanSpeed = 0.0;
    double scanDistance = 0.0;
    double startDistance = 0.0;
    double pistonSpeed = 0.0;
    double distancePerFraction = 0.0;
    double samplesPerSecond = 0.0;
    int numberOfFractions = 0;
    int typeOfStart = 0;
    double wavelengthA = 0.0;
    double wavelengthB = 0.0;
    double excitationA = 0.0;
    double excitationB = 0.0;
    double exFilterA[2] = {0.0, 0.0};
    double exFilterB[2] = {0.0, 0.0};
    double emFilterA[2] = {0.0, 0.0};
    double emFilterB[2] = {0.0, 0.0};
    double runTimeMinutes = 0.0;
    double flowRate = 0.0;
    double volumePerFraction = 0.0;
    double tubingLength = 0.0;
    double totalDeadVolume = 0.0;
    double sampleVolume = 0.0;
    double runTemperature = 0.0;
    std::optional<std::string> columnSize;  // at most 63 characters
    std::optional<std::string> columnMatrix;
    std::optional<std::string> eluant;
    // Only in an export built from data sets: each data set's own detection
    // mode (unset: the document's), its dyes, and header texts copied as they stand.
    std::optional<DetectionMode> ownMode;
    std::array<bool, 2> fluorEntry{false, false};
    std::string fluorNameA;
    std::string fluorNameB;
    std::string runTemperatureText;
    std::string runTimeText;
    std::string startModeText;
};

struct SulvenarRow {
    double distance = 0.0;
    std::array<double, 4> values{};
};
struct TarvolinRow {
    double distanceA = 0.0;
    std::array<double, 4> valuesA{};
    double distanceB = 0.0;
    std::array<double, 4> valuesB{};
};
struct MorvestaRow {
    int sampleNumber = 0;
    std::array<double, 4> values{};
};
struct NivoraRow {
    double x = 0.0;  // mm; time x 0.2 in a time-based document
    std::array<double, 4> absA{};
    std::array<double, 4> absB{};
    std::array<double, 4> fluor1{};
    std::array<double, 4> fluor2{};
    double time = 0.0;
    double volume = 0.0;
    // Cells written empty whatever they hold (an export built from data sets
    // writes the values it has as they stand, -10000 too, and leaves empty only
    // the data sets that have not started or have ended).
    std::array<bool, 4> blank{};
};

struct ExportContent {
    int count = 0;  // data sets in use, 0..4
    DetectionMode detectionMode = DetectionMode::kSingleUv;
    bool timeBased = false;
    std::array<ExportFileSet, 4> sets;
    // One of the four lists holds the rows, by the file's form.
    std::vector<SulvenarRow> sulvenarRows;
    std::vector<TarvolinRow> tarvolinRows;
    std::vector<MorvestaRow> morvestaRows;
    std::vector<NivoraRow> nivoraRows;
};
