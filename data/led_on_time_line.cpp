/*
 * Pulls one LED's on-time out of a data set's header text, giving numbers or nothing. The strict
 * finder runs the lenient one and then drops a line without a positive wavelength.
 */
#include "data/led_on_time_line.h"

#include <string>
#include <string_view>

#include "data/data_set.h"
#include "data/row_scanner.h"
#include "platform/c_locale.h"

std::optional<LedOnTimeLine> FindAnyLedOnTimeLine(const DataSet& file, int led) {
    // What follows "LED<n> (": "<what> ) On Time: <ms> ms".
    const std::string rest = file.GetHeaderText(platform::CFormat("LED%d (", led));
    constexpr std::string_view kAfterBrackets = ") On Time:";
    const std::size_t at = rest.find(kAfterBrackets);
    if (at == std::string::npos) return std::nullopt;
    LedOnTimeLine line;
    if (!row_scanner::ReadDouble(std::string_view(rest).substr(at + kAfterBrackets.size()), line.onTime))
        return std::nullopt;
    // With "254 nm) On Time: 20 ms" in rest, the brackets hold "254 nm" and 254 is read. Without
    // the " nm" ending the wavelength stays 0.
    constexpr std::string_view kNm = " nm";
    const std::string_view inBrackets = std::string_view(rest).substr(0, at);
    if (inBrackets.ends_with(kNm)) row_scanner::ReadDouble(inBrackets.substr(0, inBrackets.size() - kNm.size()), line.wavelength);
    return line;
}

std::optional<LedOnTimeLine> FindLedOnTimeLine(const DataSet& file, int led) {
    std::optional<LedOnTimeLine> line = FindAnyLedOnTimeLine(file, led);
    if (!line || line->wavelength <= 0.0) return std::nullopt;
    return line;
}
