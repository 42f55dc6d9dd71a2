// The run sample list: samples in increasing position, merged at equal
// positions, marks carried back, and the live intake's use of it.
#include "tests/graphpage/reader_test_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/clock.h"
#include "platform/modal.h"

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
    // The same fates whether a sample is inserted under the lock or queued
    // by a reader and moved in by the next read.
    for (const bool queued : {false, true}) {
        RunSampleList list;
        for (const Step& step : steps) {
            const I fate = queued ? list.Offer(step.sample).value() : list.InsertRunSample(step.sample);
            EXPECT_EQ(fate, step.expected) << step.sample[kSlotPosition] << (queued ? " queued" : "");
            EXPECT_EQ(list.Size(), step.size);
        }
        const std::vector<SampleRecord> all = list.CopyAll();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_DOUBLE_EQ(all[1][kSlotOdA], 0.8);
        EXPECT_DOUBLE_EQ(all[1][kSlotOdB], 0.4);
        EXPECT_DOUBLE_EQ(all[1][kSlotSampleA], 800);
        EXPECT_DOUBLE_EQ(all[1][kSlotRatio], 2.0) << "ratio recomputed from the kept O.D.s";
        EXPECT_EQ(all[1].mark, 1) << "the mark of a sample that went back";
    }
    RunSampleList list;
    for (const Step& step : steps) list.InsertRunSample(step.sample);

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

TEST(ReaderRunList, ClearTakesTheQueuedSamplesFirst) {
    using I = RunSampleList::Insert;
    for (const bool keepLast : {false, true}) {
        RunSampleList list;
        list.InsertRunSample(At(1.0));
        ASSERT_EQ(list.Offer(At(2.0, 0.3)), I::kAppended);
        ASSERT_EQ(list.Offer(At(2.0, 0.6)), I::kMerged);
        ASSERT_TRUE(list.Clear(keepLast));
        if (keepLast) {
            // The newest sample, still queued at the clear, is the one kept.
            ASSERT_EQ(list.Size(), 1u);
            EXPECT_DOUBLE_EQ(list.CopyLast().value()[kSlotOdA], 0.6);
            EXPECT_EQ(list.Offer(At(0.0)), I::kMerged) << "the kept tail lies at 0";
        } else {
            EXPECT_EQ(list.Size(), 0u);
            EXPECT_EQ(list.Offer(At(0.0)), I::kAppended) << "no tail left";
        }
        EXPECT_EQ(list.Offer(At(0.5)), I::kAppended);
        const std::vector<SampleRecord> all = list.CopyAll();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_DOUBLE_EQ(all.back()[kSlotPosition], 0.5);
        EXPECT_EQ(list.Size(), all.size());
    }
}

TEST(ReaderRunList, AQueueThatNobodyReadsIsBounded) {
    RunSampleList list;
    // Free lock: the reader moves a long queue in itself.
    for (size_t i = 0; i < RunSampleList::kSelfDrainQueued; ++i) ASSERT_TRUE(list.Offer(At(double(i))));
    // Held lock: the queue fills to its bound, then refuses, and nothing
    // offered before is lost.
    std::unique_lock<std::timed_mutex> hold(list.Mutex());
    size_t accepted = 0;
    std::thread reader([&] {
        double x = 1e6;
        while (list.Offer(At(x++))) ++accepted;
    });
    reader.join();
    EXPECT_EQ(accepted, RunSampleList::kMaxQueued);
    hold.unlock();
    EXPECT_EQ(list.CopyAll().size(), RunSampleList::kSelfDrainQueued + RunSampleList::kMaxQueued);
    EXPECT_TRUE(list.Offer(At(9e6))) << "room again once the list was read";
}

TEST(ReaderIntake, AppendSampleFillsRingsListAndCounters) {
    ReaderTestPage page;
    LiveIntake& intake = *page.intake;

    // Equal positions merge once; the recorded count grows once.
    intake.AppendSample(At(1.0, 0.2));
    intake.AppendSample(At(1.0, 0.5));
    intake.TakeBatch();
    EXPECT_EQ(intake.RecordedCount(), 1);
    EXPECT_EQ(intake.NotAdvancedCount(), 1);
    EXPECT_DOUBLE_EQ(intake.GetLastRunSample().value()[kSlotOdA], 0.5);
    EXPECT_EQ(page.display->SampleCount(), 2);
    EXPECT_TRUE(intake.LiveAxisIsPosition());
    EXPECT_DOUBLE_EQ(intake.LatestSample()[kSlotOdA], 0.5);

    // FRAC ADV while not recording marks the next sample and its ring slot.
    intake.AppendSample(At(2.0));
    intake.SetEventMarkPending();
    intake.TakeBatch();
    const int ringIndex = page.display->RingIndex();
    intake.AppendSample(At(3.0));
    intake.TakeBatch();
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
    intake.RefreshOptions();
    intake.AppendSample(At(5.0));
    page.window = true;
    intake.RefreshOptions();
    EXPECT_EQ(intake.RecordedCount(), 3);

    // Position axis: one refresh a second however many samples come.
    const int before = page.refreshPosts;
    for (int i = 0; i < 200; ++i) {
        intake.AppendSample(At(10.0 + i));
        intake.TakeBatch();
    }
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
    page.axisType = XAxisKind::kSamples;
    page.intake->RefreshOptions();
    page.display->SetWindowSamples(400);
    for (int i = 0; i < 400; ++i) page.intake->AppendSample(At(0.0, 0.01 * i));
    page.intake->TakeBatch();
    EXPECT_EQ(page.display->RingIndex(), 0) << "the 401st sample goes to slot 0";
    page.intake->AppendSample(At(0.0, 9.0));
    page.intake->TakeBatch();
    std::array<double, LiveDisplay::kRingCount> slot{};
    ASSERT_TRUE(page.display->ReadSlot(0, slot));
    EXPECT_DOUBLE_EQ(slot[2], 9.0);
    EXPECT_EQ(page.intake->RecordedCount(), 1) << "no position advance: one run-list sample";
    EXPECT_GE(page.refreshPosts, 1);
}

TEST(ReaderIntake, RunListHeldByAReadDoesNotHoldTheReader) {
    ReaderTestPage page;
    page.intake->AppendSample(At(1.0));
    std::unique_lock<std::timed_mutex> hold(page.intake->RunList().Mutex());
    // Taken while the list stays held: the reader only queued it.
    std::thread reader([&] { EXPECT_TRUE(page.intake->StoreRunSample(At(2.0))); });
    reader.join();
    EXPECT_EQ(page.intake->RecordedCount(), 2) << "counted when read";
    hold.unlock();
    EXPECT_EQ(page.intake->DroppedSamples(), 0u);
    EXPECT_DOUBLE_EQ(page.intake->GetLastRunSample().value()[kSlotPosition], 2.0) << "in the list at the next read";
}

// The GUI thread did not run for a while: the batch holds its bound, its
// oldest samples go and are counted, and the run list has every sample.
TEST(ReaderIntake, AFullBatchDropsItsOldestCountedAndTheRunListKeepsAll) {
    ReaderTestPage page;
    LiveIntake& intake = *page.intake;
    constexpr int kOver = 100;
    constexpr int kTotal = int(LiveSampleBatch::kCapacity) + kOver;
    std::thread reader([&] {
        for (int i = 0; i < kTotal; ++i) intake.AppendSample(At(1.0 + i));
    });
    reader.join();
    EXPECT_EQ(intake.BatchSize(), LiveSampleBatch::kCapacity);
    EXPECT_EQ(intake.DroppedLiveSamples(), uint64_t(kOver));
    EXPECT_EQ(intake.RecordedCount(), kTotal);
    EXPECT_EQ(intake.RunList().Size(), size_t(kTotal));
    EXPECT_EQ(page.display->SampleCount(), 0) << "nothing reaches the display from the reader's thread";

    // The posted hand-over runs when the GUI thread does.
    ASSERT_TRUE(platform::PumpEvents(10000, [&] { return intake.BatchSize() == 0; }));
    EXPECT_EQ(page.display->SampleCount(), int(LiveSampleBatch::kCapacity));
    EXPECT_EQ(page.appended, int(LiveSampleBatch::kCapacity));
    std::array<double, LiveDisplay::kRingCount> slot{};
    ASSERT_TRUE(page.display->ReadSlot(0, slot));
    EXPECT_DOUBLE_EQ(slot[2], 0.1);

    // And the next sample is handed on again.
    std::thread(([&] { intake.AppendSample(At(kTotal + 1.0)); })).join();
    ASSERT_TRUE(platform::PumpEvents(10000, [&] { return page.appended == int(LiveSampleBatch::kCapacity) + 1; }));
    EXPECT_EQ(page.display->SampleCount(), int(LiveSampleBatch::kCapacity) + 1);
}

TEST(ReaderIntake, TickerPostsOnceASecondAndStopsPromptly) {
    ReaderTestPage page;
    ASSERT_TRUE(page.intake->StartTicker());
    EXPECT_FALSE(page.intake->StartTicker()) << "one ticker";
    const uint32_t start = platform::TimeMs();
    // The ticks reach the page on the GUI thread.
    platform::PumpEvents(3000, [&] { return page.tickPosts >= 2; });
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
    EXPECT_TRUE(platform::PumpEvents(3000, [&] { return page.readerEnded == 1; })) << "told on the GUI thread";
    EXPECT_TRUE(page.Messages().empty());
}

}  // namespace
