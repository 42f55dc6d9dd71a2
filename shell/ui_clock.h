#pragma once
// Millisecond time for the controls' debounce, throttle and acceleration
// rules. Tests replace it to step time exactly.
#include <cstdint>
#include <functional>

namespace shell {

// platform::TimeMs() unless a test clock is set.
uint32_t UiTimeMs();

// Replaces UiTimeMs() for tests; an empty function restores the real clock.
void SetUiClockForTest(std::function<uint32_t()> clock);

}  // namespace shell
