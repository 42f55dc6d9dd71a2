/*
 * Copies, resets and fills in run headers. The copy is a plain assignment of all members, after
 * which the date alone is replaced by one rebuilt from its calendar parts.
 */
#include "data/run_header.h"

#include <ctime>

#include "data/gradient_solute.h"
#include "platform/clock.h"

namespace {

std::optional<int64_t> CopyDateTime(const std::optional<int64_t>& source) {
    if (!source) return std::nullopt;
    const time_t t = static_cast<time_t>(*source);
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr) return std::nullopt;
    const int year = parts.tm_year + 1900;
    if (year < 1900) return int64_t{0};
    return platform::MakeLocalTime(year, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                                   parts.tm_sec);
}

}  // namespace

void CopyRunHeader(const RunHeader* source, RunHeader* destination) {
    if (source == nullptr || destination == nullptr || source == destination) return;
    *destination = *source;
    destination->runDateTime = CopyDateTime(source->runDateTime);
}

void SetSoluteFromGradient(RunHeader& header) {
    // Cleared first, so an absent or all-blank gradient leaves no earlier solute behind. Blanks
    // inside the text stay: "  a b " gives "a b".
    header.solute.reset();
    if (!header.gradient) return;
    const std::string& g = *header.gradient;
    const std::size_t first = g.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    header.solute = g.substr(first, g.find_last_not_of(" \t") - first + 1);
}

// Assigning a new record also restores defaults that are not zero, such as temperature 4.0.
void FreeRunHeader(RunHeader& header) { header = RunHeader{}; }
