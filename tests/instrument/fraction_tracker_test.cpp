#include <gtest/gtest.h>

#include "instrument/fraction_tracker.h"
#include "tests/instrument/session_test_services.h"

namespace {

using instrument::FractionTracker;

struct TrackerFixture : ::testing::Test {
    SessionTestServices services;
    std::optional<Em1Settings> marker;
    // The run's settings as a session gives them: the stand-in's, with the
    // marker block.
    FractionTracker tracker{[this] {
        // Built afresh on each call, so edits to services or marker made after construction still
        // reach the tracker.
        RunSettings run = services.CurrentRunSettings();
        run.markerParameters = marker;
        return std::make_shared<const RunSettings>(run);
    }};
    void SetUp() override { services.runHeader.volume_per_mm = 0.5; }
};

TEST_F(TrackerFixture, MarksCloseFractionsAndReportEachOnce) {
    tracker.CountFraction();  // the start boundary
    const double positions[] = {3.0, 8.0, 13.0};
    for (int i = 0; i < 3; ++i) {
        tracker.SetPosition(positions[i]);
        tracker.CloseFractionAtMark();
        EXPECT_TRUE(tracker.TakeNewFraction());
        EXPECT_FALSE(tracker.TakeNewFraction()) << "once per closed fraction";
        EXPECT_EQ(tracker.GetFractionNumber(), i + 1);
    }
    // Each size is the distance from the previous mark: 3 - 0, 8 - 3, 13 - 8.
    EXPECT_EQ(tracker.Sizes(), (std::vector<double>{3.0, 5.0, 5.0}));
    EXPECT_DOUBLE_EQ(tracker.GetCurrentFractionVolume(), 2.5);
    EXPECT_DOUBLE_EQ(tracker.GetFractionVolume(0), 1.5);
    // Negative indexes do not count back from the newest: -2 gives the first fraction, 3 mm * 0.5
    // = 1.5. Indexes outside the kept range give 0.
    EXPECT_DOUBLE_EQ(tracker.GetFractionVolume(-2), 1.5);
    EXPECT_DOUBLE_EQ(tracker.GetFractionVolume(-3), 2.5);
    EXPECT_EQ(tracker.GetFractionVolume(-4), 0.0);
    EXPECT_EQ(tracker.GetFractionVolume(3), 0.0);
    EXPECT_EQ(tracker.GetFractionVolume(-7), 0.0);
}

TEST_F(TrackerFixture, MarkBehindTheLastOneRecordsSizeZero) {
    tracker.SetPosition(10.0);
    tracker.CloseFractionAtMark();
    tracker.SetPosition(9.0);
    tracker.CloseFractionAtMark();
    // 9 - 10 would be -1; the size is held at zero.
    EXPECT_EQ(tracker.Sizes().back(), 0.0);
}

TEST_F(TrackerFixture, EndOfRunClosesOnlyMoreThanATenth) {
    tracker.SetPosition(10.0);
    tracker.CloseFractionAtMark();  // a 10 mm fraction
    // Clears the flag, so the next check sees only what CloseFraction did.
    tracker.TakeNewFraction();
    tracker.SetPosition(11.0);
    tracker.CloseFraction();
    EXPECT_FALSE(tracker.TakeNewFraction()) << "1 mm is a tenth";
    tracker.SetPosition(11.5);
    tracker.CloseFraction();
    EXPECT_TRUE(tracker.TakeNewFraction());
    // The refused close at 11.0 left the last mark at 10, hence 11.5 - 10.
    EXPECT_EQ(tracker.Sizes().back(), 1.5);
    tracker.AddFinalFraction(4.0);
    EXPECT_TRUE(tracker.TakeNewFraction());
    EXPECT_EQ(tracker.Sizes().size(), 2u) << "the dead-volume fraction is not kept";
    EXPECT_DOUBLE_EQ(tracker.GetCurrentFractionVolume(), 2.0);
}

TEST_F(TrackerFixture, MeniscusStartWithStartDistanceCountsTwoBoundaries) {
    services.runHeader.start_recording_when = 2;
    tracker.CountFraction();
    tracker.CountFraction();
    tracker.SetPosition(5);
    tracker.CloseFractionAtMark();
    EXPECT_EQ(tracker.GetFractionNumber(), 2) << "no event marker";
    marker = Em1Settings{};
    marker->start_dist = 0.5;
    EXPECT_EQ(tracker.GetFractionNumber(), 2) << "0.5 mm is not more than 0.5";
    marker->start_dist = 3.0;
    // Three boundaries were counted; the start distance takes off a second one, 3 - 2 = 1, worked
    // out at the query.
    EXPECT_EQ(tracker.GetFractionNumber(), 1);
}

TEST_F(TrackerFixture, TimeBasedVolumeFollowsSpeedAndFlow) {
    services.timeBased = true;
    marker = Em1Settings{};
    marker->speed = 0.5;
    marker->flow_rate = 0.6;
    tracker.SetPosition(10.0);
    tracker.CloseFractionAtMark();
    // 10 / 0.5 = 20, and 20 * 0.6 / 60 = 0.2; volume_per_mm plays no part.
    EXPECT_NEAR(tracker.GetCurrentFractionVolume(), 0.2, 1e-12);
    marker.reset();
    EXPECT_EQ(tracker.GetCurrentFractionVolume(), 0.0) << "no run parameters: no speed to divide by";
    services.hasRunHeader = false;
    services.timeBased = false;
    EXPECT_EQ(tracker.GetFractionVolume(0), 0.0);
}

}  // namespace
