#pragma once
// The GRAPH page's parts as its rooms are handed them: built once by the page
// (CTarvolinDlg) before any room, and alive as long as the page. A room keeps
// the references it uses; what it asks of the page beyond these is a
// behaviour on its host interface. GUI thread, except where a part says
// otherwise.
#include <string>

class CGraph;
class GraphPageAxes;
class GraphPageTraces;
class GraphPageWindow;
class LiveAxis;
class LiveDisplay;
class LiveIntake;
class PrefsStore;
class RunState;
struct LiveView;

struct GraphPageParts {
    const std::string& startDir;
    GraphPageWindow& window;
    CGraph& graph;  // a child of the window
    RunState& run;
    PrefsStore& prefs;
    // The ranges the plot draws with.
    LiveView& view;
    LiveDisplay& display;
    LiveIntake& intake;
    LiveAxis& axis;
    // The tick labels and range controls; the trace boxes.
    GraphPageAxes& axes;
    GraphPageTraces& traces;
};
