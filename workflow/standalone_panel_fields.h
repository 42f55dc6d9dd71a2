#pragma once
// The FPLC/LC panel's fields as texts: a StandaloneSettings record shown in
// them, and read back with its checks. No widgets (standalone_panel.h shows
// these texts in the MODE page's controls).
#include <optional>
#include <string>

#include "data/standalone_settings.h"

struct StandalonePanelTexts {
    std::string width;         // cm
    std::string length;        // cm
    std::string temperature;   // deg C
    std::string matrix;
    std::string sampleVolume;  // ml
    std::string eluant1;
    std::string eluant2;
};

// Width, length and temperature as "%.0f", the sample volume as "%.2f",
// the texts as they are.
StandalonePanelTexts StandalonePanelShownTexts(const StandaloneSettings& settings);

struct StandalonePanelRead {
    std::optional<StandaloneSettings> settings;  // none after an error
    std::string error;                           // the one message for the user
};

// Reads the leading number of each number field, stopping at the first
// error: "Error, invalid column size." (width or length), "Error, invalid
// run temperature.", "Error, invalid sample volume.". A size or volume must
// be finite and above 0 (a later step divides by them), a temperature
// finite; all within what the settings readers take back.
StandalonePanelRead ReadStandalonePanelTexts(const StandalonePanelTexts& texts);
