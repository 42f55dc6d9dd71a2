/*
 * Builds the controller's settings packet from the last one it sent, replacing the duty cycle,
 * integration time and scan speed, and encodes it to bytes on request.
 */
#include "detector_setup/led_setup_packet.h"

#include <algorithm>
#include <cmath>


namespace led_setup {

int16_t SpeedIndex(double pistonSpeed) {
    // The added 0.00005 is 0.005 of an index step, so a product just under a whole number does not
    // truncate one too low.
    const double index = std::trunc((pistonSpeed - 0.01 + 0.00005) * 100.0);
    // Must precede the cast: NaN passes through clamp, and converting it to an integer is
    // undefined.
    if (!std::isfinite(index)) return 0;
    return static_cast<int16_t>(std::clamp(index, -32768.0, 32767.0));
}

instrument::Cmd0SettingsPacket MakeSettingsPacket(const instrument::Cmd0SettingsPacket& last, double pistonSpeed,
                                                  uint16_t integrationMs) {
    instrument::Cmd0SettingsPacket p;
    p.header = last.header;
    p.complement = static_cast<uint8_t>(~last.header);
    p.ucDutyCycleA = kLedSetupDutyCycle;
    p.ucWavelenghtA = last.ucWavelenghtA;
    p.ucWavelenghtB = last.ucWavelenghtB;
    p.ucATODGain = last.ucATODGain;
    p.ucRotor = last.ucRotor;
    // Out-of-range times are pulled in, not refused: 20 becomes 60 and 600 becomes 500.
    p.uiIntegrationTime = std::clamp(integrationMs, kMinPacketIntegrationMs, kMaxPacketIntegrationMs);
    p.iScanSpeed = SpeedIndex(pistonSpeed);
    p.uiScanDist = last.uiScanDist;
    p.uiTubeTopPistonPos = last.uiTubeTopPistonPos;
    p.uiTubeEndPistonPos = last.uiTubeEndPistonPos;
    return p;
}

instrument::Cmd0Bytes EncodeSettingsPacket(const instrument::Cmd0SettingsPacket& last, double pistonSpeed,
                                           uint16_t integrationMs) {
    return instrument::EncodeCmd0(MakeSettingsPacket(last, pistonSpeed, integrationMs));
}

}  // namespace led_setup
