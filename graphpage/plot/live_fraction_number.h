#pragma once
// The fraction number of the live run's mark nearest to an x value: the part
// of the axis's GetFractionNumberAt that reads the run list (data files and
// the overlay answer from their data sets).
#include <vector>

#include "data/fraction_index.h"
#include "data/sample_record.h"

// The run list's marks sorted once for many look-ups: a paint asks for the
// number of every mark it draws.
struct LiveMarks {
    explicit LiveMarks(const std::vector<SampleRecord>& runList);
    // By position: every numbered mark and every "M1"; its number counted
    // from the head without the start mode's bias, or "M1".
    std::vector<int> positionNumbers;
    FractionIndex byPosition;
    // By sample number: the rows of the numbered marks.
    FractionIndex byRow;
};

struct LiveFractionQuery {
    const std::vector<SampleRecord>* runList = nullptr;  // position order, head first
    const LiveMarks* marks = nullptr;  // of runList; sorted for this query alone when absent
    bool positionAxis = true;
    int startRecordingWhen = 0;  // run header, 0..3
    double deadVolumeDistance = 0.0;
    bool hasSession = false;
    const std::vector<int>* eventMarkIndices = nullptr;
    // The session's run parameters (EventMarker) and fraction tracker.
    bool hasRunParameters = false;
    bool trackerFinished = false;
    // The run's end appended the dead-volume fraction: the mark at the run's
    // end is that "A" mark. Without it the last mark is STOP's closing one,
    // numbered as the saved file numbers it.
    bool finalFractionAppended = true;
    double startDistance = 0.0;
    int eventMarkMode = 0;
    int manualFractionCount = 0;
    int numFractions = 0;
};

// >= 0 a fraction number; -1 none; -2 the "0" mark; -3 an "A" mark; -4 "M1".
int LiveFractionNumberAt(const LiveFractionQuery& query, double x);
