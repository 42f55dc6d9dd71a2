#pragma once
// The settings packet the LED Setup pages send to the fractionator
// controller when they are left: built from the last packet the controller
// sent, with duty cycle 50, the integration time (60 ms, kept within the
// controller's 60..500) and the page's piston speed as a speed index. Both
// LED Setup pages use it. Plain functions; no I/O.
#include <cstdint>

#include "instrument/controller_packet.h"

namespace led_setup {

inline constexpr uint8_t kLedSetupDutyCycle = 50;
// What the pages send as the integration time; the controller takes 60..500.
inline constexpr uint16_t kLedSetupPacketIntegrationMs = 60;
inline constexpr uint16_t kMinPacketIntegrationMs = 60;
inline constexpr uint16_t kMaxPacketIntegrationMs = 500;

// trunc((v - 0.01 + 0.00005) x 100): 0.2 mm/s gives 19, 1.00 gives 99.
int16_t SpeedIndex(double pistonSpeed);

// The packet's fields from the controller's last packet: header and its
// complement, duty cycle 50, wavelengths, gain and rotor copied, the
// integration time kept within 60..500, the speed index, scan distance and
// the two tube positions copied; everything else zero.
instrument::Cmd0SettingsPacket MakeSettingsPacket(const instrument::Cmd0SettingsPacket& last, double pistonSpeed,
                                                  uint16_t integrationMs = kLedSetupPacketIntegrationMs);

// The 60 bytes on the wire with their check byte, in the byte order every
// sender of the program uses (see instrument/vek_menus.h BuildSettingsPacket).
instrument::Cmd0Bytes EncodeSettingsPacket(const instrument::Cmd0SettingsPacket& last, double pistonSpeed,
                                           uint16_t integrationMs = kLedSetupPacketIntegrationMs);

}  // namespace led_setup
