#pragma once
// The page's parts the plot room's classes draw with and drive: the axes,
// the trace boxes, graph options and the adjustment panels take this record
// (the boxes with a few more). Built by the page before the axes, so it
// cannot come out of GraphPageParts, which names the axes; PlotPartsOf gives
// it to the classes built later. GUI thread.
#include "graphpage/graph_page_parts.h"

struct PlotParts {
    GraphPageWindow& window;
    CGraph& graph;  // a child of the window
    RunState& run;
    LiveView& view;
    PrefsStore& prefs;
    LiveAxis& axis;
    LiveDisplay& display;
};

inline PlotParts PlotPartsOf(const GraphPageParts& parts) {
    return {parts.window, parts.graph, parts.run, parts.view, parts.prefs, parts.axis, parts.display};
}
