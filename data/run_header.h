#pragma once
// One run's experiment settings: rotor, gradient, sample, temperature, what is
// measured and how recording starts.
#include <cstdint>
#include <optional>
#include <string>

#include "shell/detection_modes.h"
// RunHeader::start_recording_when; any other value starts at the slow-down
// distance too.
enum StartRecordingWhen : int { kStartAtSlowDown = 1, kStartAtMeniscus = 2, kStartAtSlowDownWithRinse = 3 };

struct RunHeader {
    // Date and time of the run as seconds since 1970 (local calendar); absent
    // when not known.
    std::optional<int64_t> runDateTime;
    // Texts may be absent, which is different from empty: writers skip an
    // absent text but print an empty one.
    std::optional<std::string> experimentName;
    std::optional<std::string> gradient;
    std::optional<std::string> manufacturer;  // a block name of the rotor table
    std::optional<std::string> model;         // a row name of the rotor table
    std::optional<std::string> solute;        // the gradient's material (SetSoluteFromGradient)
    std::optional<std::string> samplevolume;  // ml, as typed
    std::optional<std::string> speed;         // rpm, as typed
    std::optional<std::string> time_w2t;      // centrifugation time, as typed
    std::optional<std::string> W2T;           // w2t mantissa, as typed
    std::optional<std::string> userName;
    double grad_pct1 = 0.0;
    double grad_pct2 = 0.0;
    int grad_units = 0;            // 1 = w/w, anything else v/v
    int aufs = 0;                  // index into AufsTable
    int numtubes = 0;
    int time_exponent = 0;         // power of ten of W2T
    int rotormodel_index = 0;
    int manufacturer_index = 0;
    DetectionMode wavelength_type = DetectionMode::kSingleUv;
    int start_recording_when = 0;  // 2 meniscus, 3 slow-down with rinse, else slow-down
    double volume_per_mm = 0.0;    // ml/mm
    double maxVolPerFraction = 0.0;// ml
    double collectionvolume = 0.0; // ml
    double temperature = 4.0;      // deg C
    double wavelength_a = 0.0;     // nm
    double wavelength_b = 0.0;     // nm
    bool two_pds_for_fluor = false;
    bool dontuse_dual_chanA = false;
    bool dontuse_dual_chanB = false;
    bool led1_off = false;
    bool led2_off = false;
    bool led3_off = false;

    bool operator==(const RunHeader&) const = default;
};

// Copies source into destination; nothing happens without a source. The
// destination is cleared first, every text present in the source is copied
// (absent texts stay absent) and the date and time are rebuilt through the
// local calendar (no date when it cannot be broken down; a year before 1900
// gives 0). The LED-off flags are copied too.
void CopyRunHeader(const RunHeader* source, RunHeader* destination);

// Releases every text and the date: the header becomes a new record.
void FreeRunHeader(RunHeader& header);
