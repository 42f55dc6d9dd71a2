/*
 * Routes the values of an averaged reading to the sample, source and fluorescence channels of the
 * detection mode. There is one mapping for six-value frames and one for the older four-value kind;
 * they share the UV helpers but take fluorescence from different positions. The time is copied
 * last, so a mode that a mapping does not know leaves the output wholly unchanged.
 */
#include "instrument/detector_channels.h"

#include "shell/detection_modes.h"

namespace instrument {

ChannelMapSwitches ChannelMapSwitchesOf(const RunHeader& header) {
    ChannelMapSwitches out;
    out.twoPdsForFluor = header.two_pds_for_fluor;
    out.led1Off = header.led1_off;
    out.led2Off = header.led2_off;
    out.led3Off = header.led3_off;
    out.wavelengthB = header.wavelength_b;
    return out;
}

namespace {

// The order of arguments matters: y is the photodiode used alone when the switch is off. With x
// 200 and y 300 the result is 250 with the switch on and 300 with it off.
double Fluor(const ChannelMapSwitches& s, double x, double y) { return s.twoPdsForFluor ? (x + y) / 2.0 : y; }

// Single UV: LED1's photodiodes, else LED2's. The same on both firmware kinds.
void MapSingleUv(const double* r, const ChannelMapSwitches& s, DetectorChannels* out) {
    // LED1 wins when both are on. With both off neither channel is written, so the caller's values
    // stay, though the time is still updated.
    if (!s.led1Off) {
        out->sampleA = r[0];
        out->sourceA = r[2];
    } else if (!s.led2Off) {
        out->sampleA = r[1];
        out->sourceA = r[3];
    }
}

void MapDualUv(const double* r, DetectorChannels* out) {
    out->sampleA = r[0];
    out->sourceA = r[2];
    out->sampleB = r[1];
    out->sourceB = r[3];
}

}  // namespace

void MapDetectorChannelsNew(const DetectorReading* reading, DetectorChannels* out, DetectionMode mode,
                            const ChannelMapSwitches* switches) {
    if (!reading || !out || !switches) return;
    const ChannelMapSwitches& s = *switches;
    const double* r = reading->r;
    switch (mode) {
    case DetectionMode::kSingleUv:
        MapSingleUv(r, s, out);
        break;
    case DetectionMode::kSingleFluorescence:
        out->sampleA = out->sourceA = 0.0;
        // LED2 and LED3 are read through the same photodiodes, so either one being on fills fluor1
        // with the same value. With both off it keeps what the caller put there.
        if (!s.led2Off) out->fluor1 = Fluor(s, r[5], r[4]);
        if (!s.led3Off) out->fluor1 = Fluor(s, r[5], r[4]);
        break;
    case DetectionMode::kDualUv:
        MapDualUv(r, out);
        break;
    case DetectionMode::kUvSingleFluorescence:
        if (!s.led1Off) {
            out->sampleA = r[0];
            out->sourceA = r[2];
        }
        if (!s.led2Off) {
            // The wavelength decides what LED2 is used for. At a standard UV wavelength its pair
            // goes to channel A, replacing LED1's values if that is on too; otherwise it yields
            // fluorescence.
            if (IsStandardUvWavelength(s.wavelengthB)) {
                out->sampleA = r[1];
                out->sourceA = r[3];
            } else {
                out->fluor1 = Fluor(s, r[5], r[4]);
            }
        }
        if (!s.led3Off) out->fluor1 = Fluor(s, r[5], r[4]);
        break;
    case DetectionMode::kUvDualFluorescence:
        out->sampleA = r[0];
        out->sourceA = r[2];
        out->fluor1 = r[4];
        out->fluor2 = r[5];
        break;
    case DetectionMode::kDualFluorescence:
        out->sampleA = out->sourceA = 0.0;
        out->fluor1 = r[4];
        out->fluor2 = r[5];
        break;
    case DetectionMode::kFret:
        // No channel is written for this mode, but the time is still copied below.
        break;
    case DetectionMode::kDualUvSingleFluorescence:
        MapDualUv(r, out);
        out->fluor1 = Fluor(s, r[5], r[4]);
        out->fluor2 = 0.0;
        break;
    default:
        return;  // unknown mode: not even the time
    }
    out->timeMs = reading->timeMs;
}

// Short frames leave r[4] and r[5] at 0, so fluorescence is taken from among r[1] to r[3] here.
// The LED switches matter only in single UV mode.
void MapDetectorChannels(const DetectorReading* reading, DetectorChannels* out, DetectionMode mode,
                         const ChannelMapSwitches* switches) {
    if (!reading || !out || !switches) return;
    const ChannelMapSwitches& s = *switches;
    const double* r = reading->r;
    switch (mode) {
    case DetectionMode::kSingleUv:
        MapSingleUv(r, s, out);
        break;
    case DetectionMode::kSingleFluorescence:
        out->sampleA = out->sourceA = 0.0;
        out->fluor1 = Fluor(s, r[1], r[3]);
        break;
    case DetectionMode::kDualUv:
        MapDualUv(r, out);
        break;
    case DetectionMode::kUvSingleFluorescence:
        out->sampleA = r[0];
        out->sourceA = r[2];
        // r[1] and r[3], LED2's UV pair in the dual UV mapping, carry fluorescence in this mode,
        // while r[0] and r[2] stay UV.
        out->fluor1 = Fluor(s, r[1], r[3]);
        break;
    case DetectionMode::kUvDualFluorescence:
    case DetectionMode::kFret:
        break;
    case DetectionMode::kDualFluorescence:
        out->sampleA = out->sourceA = 0.0;
        out->fluor1 = r[1];
        out->fluor2 = r[2];
        break;
    default:
        // kDualUvSingleFluorescence also ends here, as this mapping has no case for it.
        return;
    }
    out->timeMs = reading->timeMs;
}

}  // namespace instrument
