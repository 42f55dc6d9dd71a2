#pragma once
// One sample of a data set with the fraction cells of its row.
#include "data/sample_record.h"

struct DataSetNode {
    SampleRecord sample;
    // -1 no mark; 0 or more the fraction number of the row (an "R" cell gives
    // 0); -2 the start mark of an older layout; -3 "A"; -4 "M".
    int fraction = -1;
    double fractionVolume = 0.0;  // ml; 0 when the row gives none
};
