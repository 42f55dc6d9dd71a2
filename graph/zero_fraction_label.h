#pragma once
// Fraction 0 is left blank only while a live run that starts at a distance
// records; a stored file shows its "0", on the screen and in print alike.
#include "graph/graph_host.h"

inline bool ZeroFractionLabelled(GraphHost& page) { return !(page.HasSession() && page.HasStartDistance()); }
