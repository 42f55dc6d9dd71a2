// Fuzzes the rotor table and fluorescence LED table parsers: any bytes must
// parse without a crash, a hang or a sanitizer report, and what the LED
// table's writer makes of a parsed table must parse again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/fluor_led_settings.h"
#include "data/rotor_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const RotorTable rotors = RotorTable::Parse(text);
    (void)rotors.Row("Beckman", "SW41Ti");
    (void)rotors.Volume("Default_Tubing_Length");
    (void)rotors.ProblemMessage("rotors.txt");

    const FluorLEDSettings table = FluorLEDSettings::Parse(text, "fluor_led_settings.txt");
    (void)table.GetSelectedFluor1();
    const FluorLEDSettings again = FluorLEDSettings::Parse(table.Serialize(), "saved");
    (void)again.GetFluor2Entry(0);
    return 0;
}
