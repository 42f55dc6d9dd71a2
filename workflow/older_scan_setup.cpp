/*
 * Turns the texts of a scan setup dialog into a settings packet in two steps and completes a duty
 * cycle while it is being typed. Check parses the fields and yields values only if all of them
 * pass; BuildPacket then encodes those values and relies on what Check has established, such as a
 * rate and a duty sum that are not zero. Nothing here touches the device or stores anything, so
 * the caller shows the error text and does the sending.
 */
#include "workflow/older_scan_setup.h"

#include <algorithm>
#include <cmath>

#include "platform/c_locale.h"
#include "workflow/scan_setup_fractions.h"

namespace older_scan_setup {

using scan_setup::ReadInt;
using scan_setup::ReadNumber;

std::optional<Values> Check(const Fields& f, std::string& error) {
    Values v;
    std::optional<double> distance = ReadNumber(f.distance);
    if (!distance || *distance < 0) {
        error = "Error, invalid distance.";
        return std::nullopt;
    }
    double a = 0, b = 0;
    // Both numbers must be read, and 0:0 is refused because the sum is the divisor of the share
    // below.
    if (platform::CScan(f.duty.c_str(), "%lf:%lf", &a, &b) != 2 || a < 0 || b < 0 || (a == 0 && b == 0)) {
        error = "Error, invalid duty cycle.";
        return std::nullopt;
    }
    std::optional<double> top = ReadNumber(f.top);
    if (!top) {
        error = "Error, invalid distance to top of tube.";
        return std::nullopt;
    }
    std::optional<double> bottom = ReadNumber(f.bottom);
    if (!bottom) {
        error = "Error, invalid distance from top of tube to bottom of tube.";
        return std::nullopt;
    }
    // The parts need not add up to 100: 1:1 gives 0.5 just as 50:50 does, and 65:35 gives 0.65.
    const double r = a / (a + b);
    if (r < 0.1 || r > 0.9) {
        error = "Error, duty cycle must be between 1:9 and 9:1.";
        return std::nullopt;
    }
    if (f.pcIndex < 0 || f.pcIndex > 6) {
        error = "Error, invalid PC pot value.";
        return std::nullopt;
    }
    std::optional<int> rate = ReadInt(f.rate);
    if (!rate || *rate < kMinRate || *rate > kMaxRate) {
        error = platform::CFormat("Error, invalid sampling rate. Must be between %d and %d", kMinRate, kMaxRate);
        return std::nullopt;
    }
    // Each LED's share of the 10 ms cycle bounds the rate.
    const double maximum = 1.0 / (0.01 / std::min(r, 1.0 - r));
    // The smaller share decides. At 15:85 it is 0.15, the bound is 15 Hz and a rate of 16 is
    // refused; at 50:50 the bound is 50, so kMaxRate is reached first.
    if (*rate > maximum) {
        error = platform::CFormat("Maximum sampling rate is only %d Hz for the requested duty cycle of %s",
                                  static_cast<int>(maximum), f.duty.c_str());
        return std::nullopt;
    }
    std::optional<double> speed = ReadNumber(f.speed);
    if (!speed || *speed < 0 || *speed > kMaxSpeed) {
        error = platform::CFormat("Error, invalid sampling speed. Must be between %.1f and %.1f", 0.0, kMaxSpeed);
        return std::nullopt;
    }
    v.distance = *distance;
    v.dutyA = a;
    v.dutyB = b;
    v.top = *top;
    v.bottom = *bottom;
    v.pcIndex = f.pcIndex;
    v.rate = *rate;
    v.speed = *speed;
    return v;
}

std::optional<std::string> CompleteDutyCycle(const std::string& text, int caret, bool& ignoreNext) {
    ignoreNext = false;
    const size_t colon = text.find(':');
    int a = 0, b = 0;
    // "a:b" and nothing after b, each a whole number within int.
    auto both = [&] {
        size_t used = 0;
        // used receives where the parse stopped, which must be exactly at the colon; the second
        // parse must use up the rest, so "65:35x" is not a finished pair.
        const std::optional<int> first = platform::CParseInt(text, &used);
        if (!first || used >= text.size() || text[used] != ':') return false;
        const std::string_view rest = std::string_view(text).substr(used + 1);
        const std::optional<int> second = platform::CParseInt(rest, &used);
        if (!second || used != rest.size()) return false;
        a = *first;
        b = *second;
        return true;
    };
    if (colon != std::string::npos && both()) {
        // The side being edited is kept and the other one follows. "65:30" with the caret at the
        // end becomes "70:30"; "60:35" with the caret at 2, just before the colon, becomes
        // "60:40". If either side is outside 1 to 99, both numbers stay.
        const bool afterColon = caret > static_cast<int>(colon);
        const auto inRange = [](int x) { return x >= 1 && x <= 99; };
        if (afterColon && inRange(a) && inRange(b))
            a = 100 - b;
        else if (!afterColon && inRange(a) && inRange(b))
            b = 100 - a;
        ignoreNext = true;
        return platform::CFormat("%d:%d", a, b);
    }
    if (colon != std::string::npos) {
        ignoreNext = true;  // the first digit after a fresh colon is left alone
        return std::nullopt;
    }
    // Two digits are completed, so "65" becomes "65:35". One digit is left alone since a second
    // may follow, and the character test keeps out signs and decimal points.
    if (std::optional<int> single = ReadInt(text); single && *single >= 10 && *single <= 99 &&
                                                   text.find_first_not_of("0123456789 ") == std::string::npos) {
        ignoreNext = true;
        return platform::CFormat("%d:%d", *single, 100 - *single);
    }
    return std::nullopt;
}

std::optional<instrument::Cmd0SettingsPacket> BuildPacket(const Values& v, int wavelengthA, int wavelengthB,
                                                          std::string& error) {
    std::optional<uint16_t> distance = instrument::EncodeScanDistance(v.distance);
    std::optional<int16_t> speed = instrument::EncodeScanSpeed(v.speed);
    std::optional<uint16_t> top = instrument::EncodeTubePosition(v.top);
    // v.bottom is measured from the top of the tube, so the end position is the sum of both
    // distances.
    std::optional<uint16_t> end = instrument::EncodeTubePosition(v.top + v.bottom);
    if (!distance || !speed || !top || !end) {
        error = "Error, a distance does not fit the Zurizidodozi ZUR's settings.";
        return std::nullopt;
    }
    instrument::Cmd0SettingsPacket p;
    // Adding 0.5 before the cut rounds to the nearest percent: 2:1 gives 66.67 and is sent as 67.
    p.ucDutyCycleA = static_cast<uint8_t>(v.dutyA * 100.0 / (v.dutyA + v.dutyB) + 0.5);
    p.ucWavelenghtA = static_cast<uint8_t>(wavelengthA == 0 ? 26 : wavelengthA);
    p.ucWavelenghtB = static_cast<uint8_t>(wavelengthB == 0 ? 28 : wavelengthB);
    // The gain runs against the list: index 0 gives 7 and index 6 gives 1, so the index must be
    // within 0 to 6.
    p.ucATODGain = static_cast<uint8_t>(7 - v.pcIndex);
    // Whole-number division cuts down to a multiple of ten: a rate of 16 gives 62 and then 60, and
    // 17 gives 58 and then 50.
    p.uiIntegrationTime = static_cast<uint16_t>(1000 / v.rate / 10 * 10);
    p.iScanSpeed = *speed;
    p.uiScanDist = *distance;
    p.uiTubeTopPistonPos = *top;
    p.uiTubeEndPistonPos = *end;
    return p;
}

int ClampPcIndex(int stored) { return std::clamp(stored, 0, 6); }

}  // namespace older_scan_setup
