#pragma once
// File jobs around data files: saving a recording's temp file as a data file
// (Rescue Lost Data, Save Graph Data As), post-processing a saved file, moving
// fraction marks of the older distance-absorbance layout by the dead volume,
// and removing duplicate samples from the older dual layout with two
// positions. (NextCsvValue lives in data/next_csv_value.h.)
//
// Every rewrite builds the new file in memory and replaces the old one
// atomically: a failure at any point leaves the original as it was.
// All jobs run on the GUI thread.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "data/em1_settings.h"

class Recording;

// What the jobs need of the user interface.
struct MaintenanceUi {
    // A message box: caption "Error" with icon 16, or "Success" with icon 64.
    std::function<void(const std::string& caption, const std::string& text, unsigned icon)> show;
    // The save dialog for a data file: initial folder and title in, the
    // chosen path out; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& initialFolder, const std::string& title)> askSavePath;
};

// Valve to beam, beam to outlet junction (ml) and volume per mm of tubing
// (ml/mm): the first three numbers of the rotor table's Volumes block.
using RotorVolumeConstants = std::array<double, 3>;

// Rewrites a file of the older dual layout ("SampleA, SourceA, SampleB,
// SourceB, PositionA, AbsA, PositionB, AbsB, PositionB, ratioA/B") without
// rows whose two positions do not both rise.
void RemoveDuplicateSamples(const std::string& path, const MaintenanceUi& ui);

// Moves each fraction mark of a four-field file (distance, absorbance,
// fraction, volume) back by the dead-volume distance; with finalFraction the
// dead volume is appended as the last fraction. True on success, also when
// there was nothing to do.
bool MergeFractionEvents(const std::string& path, double deadVolumeDistance, const Em1Settings& run,
                         bool finalFraction, const RotorVolumeConstants& volumes, const MaintenanceUi& ui);

// Loads the saved file and, by its layout, merges its fraction marks or
// removes duplicate samples.
bool PostProcessSavedDataFile(const std::string& path, bool finalFraction, const RotorVolumeConstants& volumes,
                              const MaintenanceUi& ui);

// Saves a temp file under a name the user chooses (with the data-file banner)
// and deletes the temp file. True when saved; the new path in savedPath.
bool SaveTempFileAsDataFile(const std::string& tempPath, const std::string& initialFolder, const std::string& title,
                            bool rescued, std::string& savedPath, bool finalFraction, bool postProcess,
                            const RotorVolumeConstants& volumes, const MaintenanceUi& ui);

// Save Graph Data As while recording: copies the running recording's temp
// file (under the recording's lock, so no half-written row is copied) to
// TEMP/temp_temp_data.csv and saves the copy with post-processing.
bool SaveGraphDataFromTempFile(Recording* recording, const std::string& initialFolder, const std::string& startFolder,
                               std::string& savedPath, const RotorVolumeConstants& volumes, const MaintenanceUi& ui);
