#pragma once
// Which LED and which photodiode go into which socket of the detector for a
// detection mode: one part per socket, shown or not, with its colour and a
// label of up to three lines. Built afresh for every paint of the LED Setup
// page from the mode, the run header and the fluorescence LED table.
#include <array>
#include <optional>
#include <string>

#include "data/run_header.h"
#include "shell/detection_modes.h"

class FluorLEDSettings;

struct DiagramColour {
    int r = 0, g = 0, b = 0;
    bool operator==(const DiagramColour&) const = default;
};

inline constexpr DiagramColour kDiagramCyan{0, 253, 255};
inline constexpr DiagramColour kDiagramPink{255, 117, 255};
inline constexpr DiagramColour kDiagramOrange{255, 147, 0};

enum DiagramSocket : int { kLed1, kLed2, kLed3, kPd1, kPd2, kPd3, kPd4, kPd5, kPd6, kSocketCount };

struct DiagramPart {
    bool shown = false;
    std::optional<DiagramColour> colour;
    std::string label;
};

// What the diagram reads of the program.
struct DiagramInputs {
    ::DetectionMode detectionMode = ::DetectionMode::kSingleUv;
    bool twoPhotodiodes = false;
    bool newFirmware = false;
    // Without a run header nothing is filled.
    std::optional<RunHeader> header;
    const FluorLEDSettings* fluorLeds = nullptr;
    bool dualUvAlternating = false;
};

class ConnectionsDiagram {
public:
    explicit ConnectionsDiagram(const DiagramInputs& inputs);

    const DiagramPart& Part(int socket) const { return m_parts[static_cast<size_t>(socket)]; }
    ::DetectionMode DetectionMode() const { return m_mode; }

    // "SINGLE UV\nCONNECTIONS" and the others; any other mode gets mode 0's.
    static const char* Title(::DetectionMode detectionMode);
    // The socket boxes left to right ("LED3" .. "PD1"); the older firmware
    // has no LED3, PD6 and PD5.
    static const char* SocketName(int socket);

private:
    void FillNewFirmwareParts();
    void FillOlderFirmwareParts();
    void Set(int socket, DiagramColour colour, std::string label);
    void Clear(int socket);
    void UvSet(bool channelB);

    ::DetectionMode m_mode;
    bool m_twoPds;
    bool m_alternating;
    RunHeader m_header;
    // The selected fluorescence LEDs' wavelengths; none without a selection.
    std::optional<double> m_fluor1;
    std::optional<double> m_fluor2;
    std::array<DiagramPart, kSocketCount> m_parts{};
};
