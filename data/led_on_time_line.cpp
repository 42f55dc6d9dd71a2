#include "data/led_on_time_line.h"

#include <string>
#include <string_view>

#include "data/data_set.h"
#include "data/row_scanner.h"
#include "platform/c_locale.h"

std::optional<LedOnTimeLine> FindLedOnTimeLine(const DataSet& file, int led) {
    // What follows "LED<n> (": "<nm> nm) On Time: <ms> ms".
    const std::string rest = file.GetHeaderText(platform::CFormat("LED%d (", led));
    constexpr std::string_view kAfterWavelength = " nm) On Time:";
    const std::size_t at = rest.find(kAfterWavelength);
    if (at == std::string::npos) return std::nullopt;
    LedOnTimeLine line;
    if (!row_scanner::ReadDouble(std::string_view(rest).substr(0, at), line.wavelength) || line.wavelength <= 0.0)
        return std::nullopt;
    if (!row_scanner::ReadDouble(std::string_view(rest).substr(at + kAfterWavelength.size()), line.onTime))
        return std::nullopt;
    return line;
}
