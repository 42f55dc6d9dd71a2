// Numbering of the live run's fraction marks.
#include "graphpage/plot/live_fraction_number.h"

#include <gtest/gtest.h>

namespace {

// Samples at positions 0..19 mm with marks at 5, 10 and 15; an "M1" at 2.
std::vector<SampleRecord> MarkedRun() {
    std::vector<SampleRecord> run(20);
    for (int i = 0; i < 20; ++i) {
        run[i][kSlotPosition] = i;
        run[i].mark = i % 5 == 0 && i > 0 ? 1 : 0;
    }
    run[2].mark = -4;
    return run;
}

TEST(LiveFractionNumber, NearestMarkOnEachAxis) {
    const std::vector<SampleRecord> run = MarkedRun();
    struct Case {
        bool positionAxis;
        int startWhen;
        double deadVolume;
        double x;
        int expected;
    };
    const Case cases[] = {
        {true, 0, 0.0, 5.2, 1},   {true, 0, 0.0, 14.0, 3},  {true, 1, 0.0, 10.0, 1},
        {true, 0, 0.0, 2.4, -4},  {true, 0, 3.0, 7.0, 2},   // x + dead volume = 10
        // By sample number a mark keeps its position-axis number, and the
        // dead volume (millimetres) is not added to a sample number.
        {false, 0, 0.0, 5.0, 1},  {false, 0, 0.0, 16.0, 3}, {false, 3, 0.0, 9.0, 1},
        {false, 0, 3.0, 5.0, 1},
    };
    for (const Case& c : cases) {
        LiveFractionQuery q;
        q.runList = &run;
        q.positionAxis = c.positionAxis;
        q.startRecordingWhen = c.startWhen;
        q.deadVolumeDistance = c.deadVolume;
        EXPECT_EQ(LiveFractionNumberAt(q, c.x), c.expected)
            << c.positionAxis << " " << c.startWhen << " " << c.x;
    }
    LiveFractionQuery none;
    EXPECT_EQ(LiveFractionNumberAt(none, 3.0), -1);
}

TEST(LiveFractionNumber, RunParametersAdjustTheAnswer) {
    const std::vector<SampleRecord> run = MarkedRun();
    LiveFractionQuery q;
    q.runList = &run;
    q.hasSession = true;
    q.hasRunParameters = true;
    EXPECT_EQ(LiveFractionNumberAt(q, 15.0), 3);

    q.eventMarkMode = 2;
    q.numFractions = 2;
    EXPECT_EQ(LiveFractionNumberAt(q, 15.0), -3);  // beyond the run's fractions
    q.manualFractionCount = 1;
    EXPECT_EQ(LiveFractionNumberAt(q, 15.0), 3);

    q.startDistance = 1.0;
    q.startRecordingWhen = 2;
    EXPECT_EQ(LiveFractionNumberAt(q, 15.0), 2);

    q.trackerFinished = true;
    EXPECT_EQ(LiveFractionNumberAt(q, 19.0), -3);  // at or past the last sample
    q.positionAxis = false;
    EXPECT_EQ(LiveFractionNumberAt(q, 15.0), 2) << "a sample number is no position past the run's end";
    q.positionAxis = true;
    std::vector<SampleRecord> empty;
    q.runList = &empty;
    EXPECT_EQ(LiveFractionNumberAt(q, 1.0), -1);

    // STOP's closing mark on the run's last sample, with no dead-volume
    // fraction appended: numbered as the file numbers it, not "A".
    std::vector<SampleRecord> stopped = MarkedRun();
    stopped[19].mark = 1;
    LiveFractionQuery closed;
    closed.runList = &stopped;
    closed.hasSession = true;
    closed.hasRunParameters = true;
    closed.trackerFinished = true;
    EXPECT_EQ(LiveFractionNumberAt(closed, 19.0), -3) << "the appended dead-volume fraction";
    closed.finalFractionAppended = false;
    EXPECT_EQ(LiveFractionNumberAt(closed, 19.0), 4);
    EXPECT_EQ(LiveFractionNumberAt(closed, 15.2), 3);

    // Fewer than two samples: the stored mark indices answer.
    std::vector<int> indices{4, 9, 12};
    LiveFractionQuery early;
    early.hasSession = true;
    early.eventMarkIndices = &indices;
    EXPECT_EQ(LiveFractionNumberAt(early, 9.7), 2);
    EXPECT_EQ(LiveFractionNumberAt(early, 5.0), -1);
}

}  // namespace
