/*
 * Keeps one constant row of display choices per X axis kind. Callers get a reference to a static
 * row, so it stays valid and nothing is copied.
 */
#include "shell/x_axis_kind.h"

namespace {

constexpr XAxisKindTraits kSamples{
    .position = false,
    .tenthGrid = false,
    .roundsCursor = true,
    .shiftsMarks = false,
    .cursorFormat = "%.0f",
    .markerListLine = "Marker at sample #%.0f",
};

constexpr XAxisKindTraits kPosition{
    .position = true,
    .tenthGrid = true,
    .roundsCursor = false,
    .shiftsMarks = true,
    .cursorFormat = "%.2f",
    .markerListLine = "Marker at X = %.2f mm",
};

}  // namespace

const XAxisKindTraits& AxisTraits(XAxisKind kind) {
    // Anything but kPosition gets the sample row.
    return kind == XAxisKind::kPosition ? kPosition : kSamples;
}
