/*
 * Works out which LEDs a run lights, at what wavelength, and which fluorescence channel each one
 * feeds. LedsOfRun fills one optional Lit per LED from the header's switches; if their UV and
 * fluorescence counts differ from the mode's, it starts again from the mode's own LEDs. Collect
 * turns either set into the result.
 */
#include "data/run_leds.h"

#include "data/fluor_led_settings.h"

namespace {

// What one LED is in a run: UV at a wavelength, or a fluorescence LED.
struct Lit {
    int led = 0;
    bool fluorescence = false;
    double nm = 0.0;
    std::optional<FluorLEDEntry> entry;
};

std::optional<FluorLEDEntry> Copy(const FluorLEDEntry* row) {
    return row ? std::optional<FluorLEDEntry>(*row) : std::nullopt;
}

// Wavelengths are placed by LED number, channels by order of appearance: LED3 as the sole
// fluorescence LED feeds fluor[0], but after LED2 it feeds fluor[1]. If LED2 has no entry,
// fluor[0] stays empty and LED3 still gets fluor[1].
RunLeds Collect(const std::array<std::optional<Lit>, 3>& lit) {
    RunLeds out;
    std::size_t channel = 0;
    for (const std::optional<Lit>& l : lit) {
        if (!l) continue;
        const std::size_t i = static_cast<std::size_t>(l->led - 1);
        if (!l->fluorescence) {
            out.wavelength[i] = l->nm;
            continue;
        }
        if (channel >= out.fluor.size()) continue;
        // Without a row of the table the channel keeps its place, unnamed.
        if (l->entry) {
            out.wavelength[i] = l->entry->excitationWavelength;
            out.fluor[channel] = FluorChannel{l->led, *l->entry};
        }
        ++channel;
    }
    return out;
}

}  // namespace

RunLeds LedsOfRun(DetectionMode mode, const RunHeader* header, const FluorLEDEntry* list1Row,
                  const FluorLEDEntry* list2Row) {
    const DetectionModeTraits& traits = ModeTraits(mode);
    const int uvWanted = traits.uv ? (traits.twoUv ? 2 : 1) : 0;
    const int fluorWanted = traits.fluorescence ? (traits.twoFluorescence ? 2 : 1) : 0;

    // As the MODE page set them: the header's switches and wavelengths.
    if (header) {
        std::array<std::optional<Lit>, 3> lit;
        if (!header->led1_off) {
            const double nm = header->wavelength_a;
            Lit l{1, !IsUvAbsorbanceWavelength(nm), nm, std::nullopt};
            if (l.fluorescence) {
                // LED1 has no list row, so its entry carries nothing but the typed wavelength.
                FluorLEDEntry typed;
                typed.excitationWavelength = nm;
                l.entry = typed;
            }
            lit[0] = l;
        }
        if (!header->led2_off) {
            const double nm = header->wavelength_b;
            lit[1] = IsUvAbsorbanceWavelength(nm) ? Lit{2, false, nm, std::nullopt} : Lit{2, true, nm, Copy(list1Row)};
        }
        if (!header->led3_off) lit[2] = Lit{3, true, 0.0, Copy(list2Row)};
        int uv = 0, fluor = 0;
        for (const std::optional<Lit>& l : lit)
            if (l) ++(l->fluorescence ? fluor : uv);
        // Counts are compared, not LED numbers. A mode wanting one UV LED, with LED3 still
        // switched on beside LED1, counts 1 and 1 instead of 1 and 0 and falls through to the
        // mode's LEDs.
        if (uv == uvWanted && fluor == fluorWanted) return Collect(lit);
    }

    // The mode's own LEDs: UV first, then fluorescence in channel order.
    const std::array<bool, 3> leds = LedsOfMode(mode);
    std::array<std::optional<Lit>, 3> lit;
    int uv = 0, channel = 0;
    for (int led = 1; led <= 3; ++led) {
        if (!leds[static_cast<std::size_t>(led - 1)]) continue;
        if (uv < uvWanted) {
            const double nm = !header ? 0.0 : led == 1 ? header->wavelength_a : header->wavelength_b;
            lit[static_cast<std::size_t>(led - 1)] = Lit{led, false, nm, std::nullopt};
            ++uv;
        } else if (channel < fluorWanted) {
            // The row goes by channel here, not by LED as above: LED3 as the first fluorescence
            // LED takes list1Row.
            lit[static_cast<std::size_t>(led - 1)] = Lit{led, true, 0.0, Copy(channel == 0 ? list1Row : list2Row)};
            ++channel;
        }
    }
    return Collect(lit);
}

// Without a table both rows are null, so channels that need a list row stay unnamed.
RunLeds LedsOfRun(DetectionMode mode, const RunHeader* header, const FluorLEDSettings* table) {
    return LedsOfRun(mode, header, table ? table->GetSelectedFluor1() : nullptr,
                     table ? table->GetSelectedFluor2() : nullptr);
}
