/*
 * Keeps the names in constant arrays and hands out views of them, so a result stays valid for the
 * whole run and a lookup allocates nothing.
 */
#include "data/rotor_name_table.h"

#include <array>

namespace rotor_names {
namespace {

constexpr std::array<std::string_view, kManufacturerCount> kManufacturers = {
    "Beckman", "Sorvall/Thermo/Fisher", "Hitachi", "Kendro"};

constexpr std::string_view kBeckman[] = {"SW32",  "SW28",  "SW32.1", "SW28.1", "SW41Ti", "SW40Ti",
                                         "SW50.1", "SW55Ti", "SW65Ti", "SW60Ti", "TLS-55"};
// The two empty entries keep ten indexes here, so 8 and 9 give an empty name.
constexpr std::string_view kSorvall[] = {"AH-629/38", "SureSpin 630/38", "TH-641", "AH-650", "S50-ST",
                                         "S52-ST",    "TH-660",          "RP55S",  "",       ""};
constexpr std::string_view kHitachi[] = {"SRP28SA", "RPS27-2", "RPS27",    "SRP28SA1", "RPS27-3",
                                         "RPS25-3", "RPS40T",  "RPS65T",   "RPS55T-2", "RPS50-2",
                                         "RPS40T-2", "RPS40",  "RPS50",    "RPS56T",   "RPS5S"};
constexpr std::string_view kKendro[] = {"TST28.38", "TST28.17", "TST41.14", "TST55.5", "TST60.4"};

}  // namespace

std::string_view Manufacturer(int index) {
    // Checked before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= kManufacturerCount) return {};
    return kManufacturers[static_cast<std::size_t>(index)];
}

// The lists differ in length (11, 10, 15 and 5), so check a model index against the returned
// span's size.
std::span<const std::string_view> Models(int manufacturerIndex) {
    switch (manufacturerIndex) {
        case 0: return kBeckman;
        case 1: return kSorvall;
        case 2: return kHitachi;
        default: return kKendro;
    }
}

}  // namespace rotor_names
