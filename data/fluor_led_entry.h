#pragma once
// One row of the fluorescence LED table: a dye with its LED and filters.
#include <optional>
#include <string>

struct FluorLEDEntry {
    std::string name;                     // column 0, printed as "Fluor: %s"
    double firstNumber = 0.0;             // column 1 as read
    double secondNumber = 0.0;            // column 2 as read (kept so a saved table reads back alike)
    double excitationWavelength = 0.0;    // column 3, nm
    double exFilterCentre = 0.0;          // column 4
    double exFilterWidth = 0.0;           // column 4
    double emFilterCentre = 0.0;          // column 5 (column 2 when column 5 has no numbers)
    double emFilterWidth = 0.0;           // column 5
    std::optional<char> exFilterSuffix;   // letter after column 4's numbers
    std::optional<char> emFilterSuffix;   // letter after column 5's numbers

    bool operator==(const FluorLEDEntry&) const = default;
};
