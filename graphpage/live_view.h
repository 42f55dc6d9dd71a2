#pragma once
// Plain values every room of the page reads and the prefs keep, so they sit
// below the rooms.

// The page's trace switches, in the order IsTraceShown takes them.
enum TraceSwitch : int {
    kTraceSampleA,
    kTraceSourceA,
    kTraceAbsA,
    kTraceSampleB,
    kTraceSourceB,
    kTraceAbsB,
    kTraceFluor,
    kTraceRatio,  // AbsA/AbsB
    kTraceCount,
};

// The page's axis and display state that the live plots read and write.
struct LiveView {
    double xMin = 0.0;
    double xMax = 30.0;
    double yMin = 0.0;
    double yMax = 5.0;
    double yyMin = 0.0;
    double yyMax = 5.0;
    bool xAutoScale = false;
    bool yAutoScale = false;
    bool yyAutoScale = false;
    bool logScale = false;
    bool hideEventMarks = false;
    bool paused = false;
    bool zoomSaved = false;  // a FOCUS zoom holds the X range
};
