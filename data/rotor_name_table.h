#pragma once
// The built-in rotor names the data-file header reader matches the rotor
// lines against: four manufacturers, each with its models in index order.
#include <span>
#include <string_view>

namespace rotor_names {

inline constexpr int kManufacturerCount = 4;
std::string_view Manufacturer(int index);  // empty outside 0..3
// Models of a manufacturer; an index outside 0..2 uses the list of 3.
std::span<const std::string_view> Models(int manufacturerIndex);

}  // namespace rotor_names
