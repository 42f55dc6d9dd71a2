#pragma once

// What the X axis of a plot counts: sample numbers (time on a timed run) or
// the piston's position (mm, ml on a timed run's labels). Stored and compared
// nowhere as a number, so the values are free; 0 and 1 as pages have always
// named them in logs.
enum class XAxisKind : int {
    kSamples = 0,
    kPosition = 1,
};

// What a kind shows; one row per kind.
struct XAxisKindTraits {
    bool position = false;       // x is a position in mm
    bool tenthGrid = false;      // vertical grid at tenths (labels in tenths), else fifths
    bool roundsCursor = false;   // a cursor between two samples is drawn on the nearer one
    bool shiftsMarks = false;    // a series' mark x offset (the dead volume) applies
    const char* cursorFormat = "";   // the CURSOR edit's text of an x
    const char* markerListLine = ""; // a marker's line in the remove-markers list
};

const XAxisKindTraits& AxisTraits(XAxisKind kind);

constexpr XAxisKind XAxisKindOf(bool byPosition) { return byPosition ? XAxisKind::kPosition : XAxisKind::kSamples; }
inline bool IsPositionAxis(XAxisKind kind) { return AxisTraits(kind).position; }
