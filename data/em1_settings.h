#pragma once
// The fraction settings of a run. The event marker holds one of these as its
// leading block so that a whole set is copied into it in one move.

struct Em1Settings {
    int aufs = 0;                  // index into the absorbance full-scale table (ZA-1 signal)
    double runtime_minutes = 0.0;  // run time of a time-based run, whole minutes
    double flow_rate = 0.0;        // ml/min, time-based run
    double vol_per_frac = 0.0;     // ml per fraction, time-based run
    double length_of_tubing = 0.0; // mm, detector to collector
    double chana_wavelength = 0.0; // nm, copy of the run header's
    double chanb_wavelength = 0.0; // nm
    double samples_per_sec = 0.0;  // 1/s
    double speed = 0.0;            // mm/s piston speed of the scan
    double fraction_distance = 0.0;// mm of travel per fraction
    double start_dist = 0.0;       // mm of travel before the first mark
    int num_fractions = 0;
    double deadvolume = 0.0;       // ml between the beam and the tubing's outlet
    double total_distance = 0.0;   // mm
    int delaytype = 0;             // carried unchanged
    int signal_type = 0;           // carried unchanged
    int gry_axis = 0;              // carried unchanged
    int gyx_axis = 0;              // carried unchanged
    bool number_active = false;    // the user set the number of fractions
    bool distance_active = false;  // the user set the distance per fraction
    bool volume_active = false;    // the user set the volume per fraction

    bool operator==(const Em1Settings&) const = default;
};
