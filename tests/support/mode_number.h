#pragma once
// Test tables name detection modes by their stored number (values outside
// 0..7 included, as files may hold them); gtest prints a mode as that number.
#include <ostream>

#include "shell/detection_modes.h"

inline DetectionMode ModeNumber(int stored) { return static_cast<DetectionMode>(stored); }

inline void PrintTo(DetectionMode mode, std::ostream* os) { *os << StoredMode(mode); }
