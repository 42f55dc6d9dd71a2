/*
 * Supplies the UI time from one shared, replaceable function, or from the platform clock while
 * that function is empty.
 */
#include "shell/ui_clock.h"

#include "platform/clock.h"

namespace shell {
namespace {
std::function<uint32_t()>& TestClock() {
    static std::function<uint32_t()> clock;
    return clock;
}
}  // namespace

uint32_t UiTimeMs() {
    auto& clock = TestClock();
    return clock ? clock() : platform::TimeMs();
}

void SetUiClockForTest(std::function<uint32_t()> clock) { TestClock() = std::move(clock); }

}  // namespace shell
