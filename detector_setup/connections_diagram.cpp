/*
 * Works out, as plain data without any drawing, which detector sockets a mode uses and how each is
 * coloured and labelled. The constructor copies the inputs, looks up the selected fluorescence
 * wavelengths and then runs one of two fill methods, chosen by firmware; the older one hands the
 * pure UV modes to the newer. Both write into m_parts, which starts with each socket hidden, and a
 * later write to a socket replaces the earlier one. After construction the object is just read.
 */
#include "detector_setup/connections_diagram.h"

#include "data/fluor_led_settings.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"

namespace {

// A label with the wavelength; a fluorescence list without a selected row
// gives the label without its number, so the part is still drawn.
std::string Label(const char* lines, const char* format, std::optional<double> nm) {
    // With 254 the result of "UV\nLED\n" is "UV\nLED\n254 nm". Without a number the trailing line
    // break stays, so the third line is empty.
    if (!nm) return std::string(lines);
    return std::string(lines) + platform::CFormat(format, *nm);
}

}  // namespace

// Without a header the parts stay hidden, but the mode is still kept for DetectionMode(). The two
// wavelengths are looked up before the fill, which reads them, and each stays empty without a
// table or a selection.
ConnectionsDiagram::ConnectionsDiagram(const DiagramInputs& in)
    : m_mode(in.detectionMode), m_twoPds(in.twoPhotodiodes), m_alternating(in.dualUvAlternating) {
    if (!in.header) return;
    m_header = *in.header;
    if (in.fluorLeds) {
        if (const FluorLEDEntry* e = in.fluorLeds->GetSelectedFluor1()) m_fluor1 = e->excitationWavelength;
        if (const FluorLEDEntry* e = in.fluorLeds->GetSelectedFluor2()) m_fluor2 = e->excitationWavelength;
    }
    if (in.newFirmware)
        FillNewFirmwareParts();
    else
        FillOlderFirmwareParts();
}

// The leading :: is needed throughout the class, because its own DetectionMode() method hides the
// enum's name. Single UV has no case of its own and takes the default.
const char* ConnectionsDiagram::Title(::DetectionMode mode) {
    switch (mode) {
        case ::DetectionMode::kSingleFluorescence: return "SINGLE FLUORESCENCE\nCONNECTIONS";
        case ::DetectionMode::kDualUv: return "DUAL UV\nCONNECTIONS";
        case ::DetectionMode::kUvSingleFluorescence: return "SINGLE UV, SINGLE FLUORESCENT\nCONNECTIONS";
        case ::DetectionMode::kUvDualFluorescence: return "SINGLE UV, DUAL FLUORESCENT\nCONNECTIONS";
        case ::DetectionMode::kDualFluorescence: return "DUAL FLUORESCENT\nCONNECTIONS";
        case ::DetectionMode::kFret: return "DUAL FLUORESCENT - FRET (experimental)\nCONNECTIONS";
        case ::DetectionMode::kDualUvSingleFluorescence: return "DUAL UV, SINGLE FLUORESCENT\nCONNECTIONS";
        default: return "SINGLE UV\nCONNECTIONS";
    }
}

// The names must stay in the order of DiagramSocket, which indexes them. A number out of range
// gives an empty string here, whereas Set, Clear and Part don't check theirs.
const char* ConnectionsDiagram::SocketName(int socket) {
    static const char* const names[kSocketCount] = {"LED1", "LED2", "LED3", "PD1", "PD2", "PD3", "PD4", "PD5", "PD6"};
    return socket >= 0 && socket < kSocketCount ? names[socket] : "";
}

// Replaces the whole part, so the last call for a socket decides its colour and label.
void ConnectionsDiagram::Set(int socket, DiagramColour colour, std::string label) {
    DiagramPart& p = m_parts[static_cast<size_t>(socket)];
    p.shown = true;
    p.colour = colour;
    p.label = std::move(label);
}

void ConnectionsDiagram::Clear(int socket) { m_parts[static_cast<size_t>(socket)] = DiagramPart{}; }

// Channel A takes LED1, PD1 and PD3, channel B takes LED2, PD2 and PD4, so both can be filled
// without touching each other.
void ConnectionsDiagram::UvSet(bool channelB) {
    const double nm = channelB ? m_header.wavelength_b : m_header.wavelength_a;
    Set(channelB ? kLed2 : kLed1, kDiagramCyan, Label("UV\nLED\n", "%.0f nm", nm));
    Set(channelB ? kPd2 : kPd1, kDiagramCyan, Label("UV\nSAMPLE\nPD ", "%.0f nm", nm));
    Set(channelB ? kPd4 : kPd3, kDiagramCyan, Label("UV\nSOURCE\nPD ", "%.0f nm", nm));
}

void ConnectionsDiagram::FillNewFirmwareParts() {
    const double a = m_header.wavelength_a;
    const double b = m_header.wavelength_b;
    // The colours are parameters because the two modes that use this swap them: cyan and pink for
    // dual UV, pink and cyan when orange marks an added fluorescence LED.
    auto dualUv = [&](DiagramColour colourA, DiagramColour colourB) {
        Set(kLed1, colourA, Label("UV1\nLED\n", "%.0f nm", a));
        Set(kLed2, colourB, Label("UV2\nLED\n", "%.0f nm", b));
        Set(kPd1, colourA, Label("UV1\nSAMPLE\nPD ", "%.0f nm", a));
        Set(kPd2, colourB, Label("UV2\nSAMPLE\nPD ", "%.0f nm", b));
        Set(kPd3, colourA, Label("UV1\nSOURCE\nPD ", "%.0f nm", a));
        Set(kPd4, colourB, Label("UV2\nSOURCE\nPD ", "%.0f nm", b));
    };
    switch (m_mode) {
        case ::DetectionMode::kSingleUv:
            // Channel A wins if both LEDs are on; if both are off, no socket is filled.
            if (!m_header.led1_off)
                UvSet(false);
            else if (!m_header.led2_off)
                UvSet(true);
            break;
        case ::DetectionMode::kSingleFluorescence: {
            // LED2 goes before LED3 when both are on, and the wavelength follows the LED: m_fluor1
            // for LED2, m_fluor2 for LED3. The sample photodiode is PD5 either way.
            const bool led2 = !m_header.led2_off;
            if (!led2 && m_header.led3_off) break;
            const std::optional<double> nm = led2 ? m_fluor1 : m_fluor2;
            Set(led2 ? kLed2 : kLed3, kDiagramPink, Label("VIS\nLED\n", "%.0f nm", nm));
            Set(kPd5, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", nm));
            if (m_twoPds) Set(kPd6, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", nm));
            break;
        }
        case ::DetectionMode::kDualUv:
            dualUv(kDiagramCyan, kDiagramPink);
            // Must come after dualUv, which would fill PD2 again. One sample photodiode then
            // serves both channels: PD1 keeps channel A's colour but gets a label without a
            // wavelength, while PD3 and PD4 stay separate.
            if (m_alternating) {
                Clear(kPd2);
                m_parts[kPd1].label = "UV1/2\nSAMPLE\nPD";
            }
            break;
        case ::DetectionMode::kUvSingleFluorescence:
            if (!m_header.led1_off) UvSet(false);
            if (!m_header.led2_off) {
                // LED2 can carry either a second UV channel or a fluorescence LED in this mode,
                // and channel B's wavelength in the header tells which. The number shown for
                // fluorescence comes from the LED table, not from the header.
                if (IsStandardUvWavelength(b)) {
                    UvSet(true);
                } else {
                    Set(kLed2, kDiagramPink, Label("VIS\nLED\n", "%.0f nm", m_fluor1));
                    Set(kPd5, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor1));
                    if (m_twoPds) Set(kPd6, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor1));
                }
            }
            if (!m_header.led3_off) {
                Set(kLed3, kDiagramPink, Label("VIS\nLED\n", "%.0f nm", m_fluor2));
                Set(kPd5, kDiagramPink, Label("VIS\nSAMPLE\nPD", "%.0f nm", m_fluor2));
                if (m_twoPds) Set(kPd6, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor2));
            }
            break;
        // Each fluorescence channel has a photodiode of its own, PD5 and PD6, so m_twoPds plays no
        // part. The LED off flags aren't consulted either.
        case ::DetectionMode::kUvDualFluorescence:
            Set(kLed1, kDiagramCyan, Label("UV\nLED\n", "%.0f nm", a));
            Set(kPd1, kDiagramCyan, Label("UV\nSAMPLE\nPD ", "%.0f nm", a));
            Set(kPd3, kDiagramCyan, Label("UV\nSOURCE\nPD ", "%.0f nm", a));
            Set(kLed2, kDiagramOrange, Label("VIS1\nLED\n", "%.0f nm", m_fluor1));
            Set(kPd5, kDiagramOrange, Label("VIS1\nSAMPLE\nPD ", "%.0f nm", m_fluor1));
            Set(kLed3, kDiagramPink, Label("VIS2\nLED\n", "%.0f nm", m_fluor2));
            Set(kPd6, kDiagramPink, Label("VIS2\nSAMPLE\nPD ", "%.0f nm", m_fluor2));
            break;
        case ::DetectionMode::kDualFluorescence:
            Set(kLed2, kDiagramPink, Label("VIS1\nLED\n", "%.0f nm", m_fluor1));
            Set(kPd5, kDiagramPink, Label("VIS1\nSAMPLE\nPD ", "%.0f nm", m_fluor1));
            Set(kLed3, kDiagramOrange, Label("VIS2\nLED\n", "%.0f nm", m_fluor2));
            Set(kPd6, kDiagramOrange, Label("VIS2\nSAMPLE\nPD ", "%.0f nm", m_fluor2));
            break;
        // Both UV channels occupy LED1 and LED2, which leaves LED3 and so m_fluor2 for the
        // fluorescence part.
        case ::DetectionMode::kDualUvSingleFluorescence:
            dualUv(kDiagramPink, kDiagramCyan);
            Set(kLed3, kDiagramOrange, Label("VIS\nLED\n", "%.0f nm", m_fluor2));
            Set(kPd5, kDiagramOrange, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor2));
            if (m_twoPds) Set(kPd6, kDiagramOrange, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor2));
            break;
        default: break;  // mode 6: the title and the sockets only
    }
}

void ConnectionsDiagram::FillOlderFirmwareParts() {
    switch (m_mode) {
        case ::DetectionMode::kSingleUv:
        case ::DetectionMode::kDualUv: FillNewFirmwareParts(); break;
        case ::DetectionMode::kSingleFluorescence:
        case ::DetectionMode::kUvSingleFluorescence:
            // The UV set fills LED1, PD1 and PD3. The fluorescence parts below use LED2, PD4 and,
            // with two photodiodes, PD2, so nothing is overwritten.
            if (IsMode(m_mode, ::DetectionMode::kUvSingleFluorescence)) UvSet(false);
            Set(kLed2, kDiagramPink, Label("VIS\nLED\n", "%.0f nm", m_fluor1));
            Set(kPd4, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor1));
            if (m_twoPds) Set(kPd2, kDiagramPink, Label("VIS\nSAMPLE\nPD ", "%.0f nm", m_fluor1));
            break;
        default: break;  // modes 4 to 7 show nothing
    }
}
