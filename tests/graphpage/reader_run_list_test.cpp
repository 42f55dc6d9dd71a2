// The run sample list: samples in increasing position, merged at equal
// positions, marks carried back, and the live intake's use of it.
#include "tests/graphpage/reader_test_page.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SampleRecord At(double x, double od = 0.1, int mark = 0) {
    SampleRecord s;
    s[kSlotPosition] = s[kSlotPosition2] = x;
    s[kSlotOdA] = od;
    s[kSlotOdB] = od / 2;
    s[kSlotSampleA] = od * 1000;
    s.mark = mark;
    return s;
}

TEST(ReaderRunList, InsertAppendsMergesAndCarriesMarks) {
    using I = RunSampleList::Insert;
    struct Step {
        SampleRecord sample;
        I expected;
        size_t size;
    };
    const std::vector<Step> steps = {
        {At(1.0), I::kAppended, 1},
        {At(2.0, 0.4), I::kAppended, 2},
        {At(2.0, 0.8), I::kMerged, 2},       // same position: larger readings kept
        {At(2.0, 0.2), I::kMerged, 2},
        {At(1.5, 0.9, 1), I::kWentBack, 2},  // went back: only its mark stays
        {At(3.0), I::kAppended, 3},
    };
    RunSampleList list;
    for (const Step& step : steps) {
        EXPECT_EQ(list.InsertRunSample(step.sample), step.expected) << step.sample[kSlotPosition];
        EXPECT_EQ(list.Size(), step.size);
    }
    const std::vector<SampleRecord> all = list.CopyAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all[1][kSlotOdA], 0.8);
    EXPECT_DOUBLE_EQ(all[1][kSlotOdB], 0.4);
    EXPECT_DOUBLE_EQ(all[1][kSlotSampleA], 800);
    EXPECT_DOUBLE_EQ(all[1][kSlotRatio], 2.0) << "ratio recomputed from the kept O.D.s";
    EXPECT_EQ(all[1].mark, 1) << "the mark of a sample that went back";

    // A merge with O.D. B of 0 gives the ratio's NaN pattern.
    RunSampleList zero;
    SampleRecord a = At(1.0, 0.0);
    a[kSlotOdB] = 0.0;
    zero.InsertRunSample(a);
    zero.InsertRunSample(a);
    EXPECT_TRUE(std::isnan(zero.CopyLast().value()[kSlotRatio]));

    // A sample advancing only in its second position is appended.
    SampleRecord b = At(3.0);
    b[kSlotPosition2] = 3.5;
    EXPECT_EQ(list.InsertRunSample(b), I::kAppended);
}

TEST(ReaderRunList, LongRunDropsTheOldestSamplesOnly) {
    RunSampleList list;
    const size_t total = RunSampleList::kMaxSamples + 3;
    for (size_t i = 0; i < total; ++i) list.InsertRunSample(At(double(i)));
    EXPECT_EQ(list.Size(), RunSampleList::kMaxSamples);
    EXPECT_EQ(list.DroppedOldest(), 3u);
    EXPECT_EQ(list.CopyAt(0.0, true).value()[kSlotPosition], 3.0);
    EXPECT_EQ(list.CopyLast().value()[kSlotPosition], double(total - 1));
}

TEST(ReaderRunList, FindAtAndClear) {
    RunSampleList list;
    EXPECT_FALSE(list.CopyAt(1.0, true).has_value()) << "empty list";
    for (double x : {1.0, 2.0, 3.0}) list.InsertRunSample(At(x));
    EXPECT_DOUBLE_EQ(list.CopyAt(0.5, true).value()[kSlotPosition], 1.0);
    EXPECT_DOUBLE_EQ(list.CopyAt(1.5, true).value()[kSlotPosition], 2.0);
    EXPECT_DOUBLE_EQ(list.CopyAt(99.0, true).value()[kSlotPosition], 3.0) << "beyond the last: the last";

    ASSERT_TRUE(list.Clear(true));
    ASSERT_EQ(list.Size(), 1u);
    const SampleRecord kept = list.CopyLast().value();
    EXPECT_EQ(kept[kSlotPosition], 0.0);
    EXPECT_EQ(kept[kSlotPosition2], 0.0);
    EXPECT_DOUBLE_EQ(kept[kSlotOdA], 0.1);
    ASSERT_TRUE(list.Clear(false));
    EXPECT_EQ(list.Size(), 0u);

    // Busy for longer than the clear's wait: nothing changes.
    list.InsertRunSample(At(1.0));
    std::unique_lock<std::timed_mutex> hold(list.Mutex());
    std::thread other([&] { EXPECT_FALSE(list.Clear(false)); });
    other.join();
    hold.unlock();
    EXPECT_EQ(list.Size(), 1u);
}

TEST(ReaderIntake, AppendSampleFillsRingsListAndCounters) {
    ReaderTestPage page;
    LiveIntake& intake = *page.intake;

    // Equal positions merge once; the recorded count grows once.
    intake.AppendSample(At(1.0, 0.2));
    intake.AppendSample(At(1.0, 0.5));
    EXPECT_EQ(intake.RecordedCount(), 1);
    EXPECT_EQ(intake.NotAdvancedCount(), 1);
    EXPECT_DOUBLE_EQ(intake.GetLastRunSample().value()[kSlotOdA], 0.5);
    EXPECT_EQ(page.display->SampleCount(), 2);
    EXPECT_TRUE(intake.LiveAxisIsPosition());
    EXPECT_DOUBLE_EQ(intake.LatestSample()[kSlotOdA], 0.5);

    // FRAC ADV while not recording marks the next sample and its ring slot.
    intake.AppendSample(At(2.0));
    intake.SetEventMarkPending();
    const int ringIndex = page.display->RingIndex();
    intake.AppendSample(At(3.0));
    EXPECT_EQ(intake.EventMarkIndices(), std::vector<int>{ringIndex});
    EXPECT_EQ(intake.GetLastRunSample().value().mark, 1);
    std::array<double, LiveDisplay::kRingCount> slot{};
    ASSERT_TRUE(page.display->ReadSlot(ringIndex, slot));
    EXPECT_EQ(slot[9], 1.0) << "event-mark trace";

    // Paused, or no page window: nothing is taken.
    intake.SetPaused(true);
    intake.AppendSample(At(4.0));
    intake.SetPaused(false);
    page.window = false;
    intake.AppendSample(At(5.0));
    page.window = true;
    EXPECT_EQ(intake.RecordedCount(), 3);

    // Position axis: one refresh a second however many samples come.
    const int before = page.refreshPosts;
    for (int i = 0; i < 200; ++i) intake.AppendSample(At(10.0 + i));
    EXPECT_LE(page.refreshPosts - before, 1);

    // ClearRunSampleList keeps the last sample on request.
    intake.SetKeepLastRunSample(true);
    intake.ClearRunSampleList();
    EXPECT_EQ(intake.RecordedCount(), 1);
    intake.ClearRunSampleList();
    EXPECT_EQ(intake.RecordedCount(), 0) << "the request holds for one clear";
}

TEST(ReaderIntake, TimeAxisWrapsAtTheWindow) {
    ReaderTestPage page;
    page.axisType = 0;
    page.display->SetWindowSamples(400);
    for (int i = 0; i < 400; ++i) page.intake->AppendSample(At(0.0, 0.01 * i));
    EXPECT_EQ(page.display->RingIndex(), 0) << "the 401st sample goes to slot 0";
    page.intake->AppendSample(At(0.0, 9.0));
    std::array<double, LiveDisplay::kRingCount> slot{};
    ASSERT_TRUE(page.display->ReadSlot(0, slot));
    EXPECT_DOUBLE_EQ(slot[2], 9.0);
    EXPECT_EQ(page.intake->RecordedCount(), 1) << "no position advance: one run-list sample";
    EXPECT_GE(page.refreshPosts, 1);
}

TEST(ReaderIntake, RunListLockedLongerThanItsWaitDropsTheSampleNotTheReader) {
    ReaderTestPage page;
    page.intake->AppendSample(At(1.0));
    std::unique_lock<std::timed_mutex> hold(page.intake->RunList().Mutex());
    const uint32_t start = platform::TimeMs();
    std::thread reader([&] { EXPECT_FALSE(page.intake->StoreRunSample(At(2.0))); });
    reader.join();
    EXPECT_LT(platform::TimeMs() - start, 1000u) << "bounded by the 100 ms lock wait";
    hold.unlock();
    EXPECT_EQ(page.intake->DroppedSamples(), 1u);
    EXPECT_EQ(page.intake->RecordedCount(), 1);
}

TEST(ReaderIntake, TickerPostsOnceASecondAndStopsPromptly) {
    ReaderTestPage page;
    ASSERT_TRUE(page.intake->StartTicker());
    EXPECT_FALSE(page.intake->StartTicker()) << "one ticker";
    const uint32_t start = platform::TimeMs();
    while (page.tickPosts < 2 && platform::TimeMs() - start < 3000) platform::SleepMs(10);
    EXPECT_EQ(page.tickPosts, 2) << "the first at once, the second a second later";
    EXPECT_GE(platform::TimeMs() - start, 900u);
    const uint32_t stopAt = platform::TimeMs();
    EXPECT_TRUE(page.intake->StopTicker());
    EXPECT_LT(platform::TimeMs() - stopAt, 500u);
}

TEST(ReaderIntake, DeviceReaderWithoutSessionEndsAtOnce) {
    ReaderTestPage page;
    ASSERT_TRUE(page.intake->StartDeviceReaderThread());
    EXPECT_TRUE(page.intake->StopReaderThreads(3000));
    EXPECT_EQ(page.readerEnded, 1);
    EXPECT_TRUE(page.Messages().empty());
}

}  // namespace
