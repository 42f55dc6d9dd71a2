#pragma once
// The solute of a density gradient is the material the gradient is made of:
// the gradient text as typed (or read back from a data file's "Gradient:"
// line). The printout names it.
#include "data/run_header.h"

// Sets the header's solute from its gradient text, trimmed; absent when the
// gradient has no text.
void SetSoluteFromGradient(RunHeader& header);
