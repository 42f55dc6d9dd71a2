#pragma once
// Maps an averaged detector reading onto the channels of a sample, by
// detection mode and the run's LED switches. MapDetectorChannelsNew is for
// long-frame (six value) firmware, MapDetectorChannels for the older kind.
#include <cstdint>

#include "data/run_header.h"
#include "instrument/detector_reading.h"
#include "shell/detection_modes.h"

namespace instrument {

struct DetectorChannels {
    double sampleA = 0.0;
    double sourceA = 0.0;
    double sampleB = 0.0;
    double sourceB = 0.0;
    double fluor1 = 0.0;
    double fluor2 = 0.0;
    uint32_t timeMs = 0;
};

// What the mapping takes from the run header.
struct ChannelMapSwitches {
    bool twoPdsForFluor = false;  // fluorescence is the mean of two photodiodes
    bool led1Off = false;
    bool led2Off = false;
    bool led3Off = false;
    double wavelengthB = 0.0;
};

// The switches of a run header.
ChannelMapSwitches ChannelMapSwitchesOf(const RunHeader& header);

// Both do nothing when a pointer is null (no run header: switches null).
// Channels a mode does not list keep what the caller put there.
void MapDetectorChannels(const DetectorReading* reading, DetectorChannels* out, DetectionMode detectionMode,
                         const ChannelMapSwitches* switches);
void MapDetectorChannelsNew(const DetectorReading* reading, DetectorChannels* out, DetectionMode detectionMode,
                            const ChannelMapSwitches* switches);

}  // namespace instrument
