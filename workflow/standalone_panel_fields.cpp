/*
 * Converts between a settings record and the panel's seven texts. Showing formats the numbers;
 * reading checks them in the order size, temperature, volume and builds a record only once they
 * have passed.
 */
#include "workflow/standalone_panel_fields.h"

#include "data/text_fields.h"
#include "platform/c_locale.h"

namespace {

// The leading number when it lies in (min, max] (above min) or, with
// `minIncluded`, in [min, max]; none otherwise. Not-a-number and infinities
// never read as a number.
std::optional<double> Within(const std::string& text, double min, double max, bool minIncluded) {
    const std::optional<double> value = text_fields::LeadingNumber(text);
    if (!value) return std::nullopt;
    // With min 0 and minIncluded false, "0" is refused and "0.5" passes. A not-a-number value
    // would pass these comparisons, so LeadingNumber has to keep it out.
    if (*value > max || *value < min || (!minIncluded && *value == min)) return std::nullopt;
    return value;
}

}  // namespace

// Showing rounds: a width of 12.6 appears as "13", and reading the panel back then gives 13, not
// 12.6.
StandalonePanelTexts StandalonePanelShownTexts(const StandaloneSettings& s) {
    return StandalonePanelTexts{platform::CFormat("%.0f", s.column_size_width),
                                platform::CFormat("%.0f", s.column_size_length),
                                platform::CFormat("%.0f", s.temp),
                                s.column_matrix,
                                platform::CFormat("%.2f", s.sample_volume),
                                s.eluant1,
                                s.eluant2};
}

StandalonePanelRead ReadStandalonePanelTexts(const StandalonePanelTexts& t) {
    using S = StandaloneSettings;
    const auto width = Within(t.width, 0.0, S::kMaxColumnSize, false);
    const auto length = Within(t.length, 0.0, S::kMaxColumnSize, false);
    // Width and length share one message, so both are read before either is judged.
    if (!width || !length) return {std::nullopt, "Error, invalid column size."};
    const auto temperature = Within(t.temperature, S::kMinTemperature, S::kMaxTemperature, true);
    if (!temperature) return {std::nullopt, "Error, invalid run temperature."};
    const auto volume = Within(t.sampleVolume, 0.0, S::kMaxSampleVolume, false);
    if (!volume) return {std::nullopt, "Error, invalid sample volume."};
    return {StandaloneSettings(*width, *length, *temperature, t.matrix, *volume, t.eluant1, t.eluant2), {}};
}
