#pragma once
// Which axis each series of the GRAPH page's plot is drawn against, decided
// from the page's mode and trace switches as the content is built, so the
// plot draws the value it holds and asks the page nothing while it paints.
#include "graph/graph_series.h"
#include "graphpage/plot/live_display_host.h"

// series 0..9 of a content of the given kind; overlayShown as the content
// says. The compare window's graph follows its one compared channel.
YAxisSide SeriesAxisOf(const LiveDisplayHost& page, bool overlayShown, int series, int kind);
