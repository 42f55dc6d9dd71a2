#pragma once
// The LEDs a run lights and the fluorescence channels they excite, as the
// MODE page set them. The detector delivers fluorescence 1 and 2 from the
// fluorescence LEDs in LED order. LED2 used for fluorescence excites through
// the dye of the fluorescence table's list 1, LED3 through the dye of list 2,
// and LED1 at a wavelength typed for it (no dye, no filters). Every page and
// the data file's header name the channels from here, so that the channel the
// MODE page shows is the one the file, the summary and SCAN SETUP name.
#include <array>
#include <optional>

#include "data/fluor_led_entry.h"
#include "data/run_header.h"
#include "shell/detection_modes.h"

class FluorLEDSettings;

struct FluorChannel {
    int led = 0;          // 1..3
    FluorLEDEntry entry;  // the dye, its LED's wavelength and its filters
};

struct RunLeds {
    // The wavelength (nm) of each LED the run lights (LED1..LED3).
    std::array<std::optional<double>, 3> wavelength;
    // Fluorescence channels 1 and 2.
    std::array<std::optional<FluorChannel>, 2> fluor;
};

// From the run header's LED switches and wavelengths when they light the
// mode's LEDs; otherwise (no header, or switches of another mode) the mode's
// own LEDs, the UV ones first, with the list rows in channel order.
// list1Row and list2Row are the selected rows of the table (null: none).
RunLeds LedsOfRun(DetectionMode mode, const RunHeader* header, const FluorLEDEntry* list1Row,
                  const FluorLEDEntry* list2Row);
RunLeds LedsOfRun(DetectionMode mode, const RunHeader* header, const FluorLEDSettings* table);
