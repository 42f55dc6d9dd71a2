#pragma once
// The settings a run's samples are read and recorded with, taken once at
// START and handed to the session and the recording as one value, so that no
// reader asks the main window anything during the run and the rows of one run
// all follow the same settings. Outside a run the session builds the value
// from the main window as it stands (the live view follows the MODE page).
#include <functional>
#include <memory>
#include <optional>

#include "data/em1_settings.h"
#include "data/rotor_table.h"
#include "data/run_header.h"
#include "shell/detection_modes.h"

struct RunSettings {
    DetectionMode detectionMode = DetectionMode::kSingleUv;
    bool timeBased = false;
    // A copy of the live run header; nothing without one.
    std::optional<RunHeader> header;
    // The event marker's block (a time-based run has no start distance);
    // nothing without an event marker.
    std::optional<Em1Settings> markerParameters;
    // The opened or compared data file's block, for when there is no marker.
    std::optional<Em1Settings> fileParameters;
    // The marker's dead volume as piston travel (mm) at the run's volume per
    // mm; 0 without a marker.
    double deadVolumeDistance = 0.0;
    RotorVolumes rotorVolumes{};
    bool autoSendEventMarks = false;
    // Dual UV alternating (the detector's alternating frames decode by it).
    bool dualUvAlternating = false;

    double VolumePerMm() const { return header ? header->volume_per_mm : 0.0; }
    // The marker's block, else the data file's.
    std::optional<Em1Settings> RunParameters() const { return markerParameters ? markerParameters : fileParameters; }
    // The block's dead volume (ml) as piston travel (mm); 0 where that would
    // divide by zero (no run header, volume per mm 0).
    double DeadVolumeDistance(const Em1Settings& parameters) const;
    // The rotor's and the tubing's volumes (ml).
    double TotalDeadVolume(double tubingLength) const {
        return rotorVolumes[0] + rotorVolumes[1] + rotorVolumes[2] * tubingLength;
    }
    bool ChannelAOff() const { return header && header->dontuse_dual_chanA; }
    bool ChannelBOff() const { return header && header->dontuse_dual_chanB; }

    bool operator==(const RunSettings&) const = default;
};

// Where a reader gets the settings in force: the run's frozen value, or
// outside a run one built now. Never null.
using RunSettingsSource = std::function<std::shared_ptr<const RunSettings>()>;
