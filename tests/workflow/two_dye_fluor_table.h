#pragma once
// A fluorescence LED table with one dye in each list: GFP (LED 470 nm) for
// FLUOR1, mCherry (LED 590 nm) for FLUOR2.
#include "data/fluor_led_settings.h"

inline FluorLEDSettings TwoDyeFluorTable() {
    return FluorLEDSettings::Parse(
        "FLUOR1\tEx (nm)\tEm (nm)\tLED (nm)\tEx Filter\tEm Filter\n"
        "GFP\t488\t510\t470\t470/40\t525/50\n"
        "FLUOR2\tEx (nm)\tEm (nm)\tLED (nm)\tEx Filter\tEm Filter\n"
        "mCherry\t587\t610\t590\t580/20\t630/60\n",
        "fluor_led_settings.txt");
}
