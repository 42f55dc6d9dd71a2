/*
 * Checks the queue that holds failure texts until they are shown: a text still waiting is refused
 * when queued again, the newest waiting text is handed out first, and a text already handed out
 * counts as news once more. A second test queues from four threads at once and looks at the queue
 * only after joining them, so its counts do not hang on timing.
 */
#include "graphpage/error_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ErrorQueue, RepeatsAreShownOnceAndNewsAgainAfterShowing) {
    ErrorQueue queue;
    EXPECT_FALSE(queue.TakeNewest().has_value());
    EXPECT_TRUE(queue.Queue("Error, collector pulse failed."));
    EXPECT_FALSE(queue.Queue("Error, collector pulse failed.")) << "waits unshown already";
    EXPECT_TRUE(queue.Queue("Error, detector warm-up failed."));
    // Newest first, each once.
    EXPECT_EQ(queue.TakeNewest().value_or(""), "Error, detector warm-up failed.");
    EXPECT_EQ(queue.TakeNewest().value_or(""), "Error, collector pulse failed.");
    EXPECT_FALSE(queue.TakeNewest().has_value());
    // Shown already: the same failure is news and moves to the end.
    EXPECT_TRUE(queue.Queue("Error, collector pulse failed."));
    EXPECT_EQ(queue.Texts(),
              (std::vector<std::string>{"Error, detector warm-up failed.", "Error, collector pulse failed."}));
    EXPECT_EQ(queue.TakeNewest().value_or(""), "Error, collector pulse failed.");
}

TEST(ErrorQueue, KeepsTheNewestTextsFromManyThreads) {
    ErrorQueue queue;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&queue, t] {
            for (int i = 0; i < 100; ++i) queue.Queue("Error " + std::to_string(t) + "/" + std::to_string(i));
        });
    for (auto& worker : workers) worker.join();
    // All 400 texts differ (4 threads of 100), so the size reached is the cap's doing and not that
    // of dropped repeats.
    EXPECT_EQ(queue.Texts().size(), ErrorQueue::kMaxQueuedErrors);
    size_t taken = 0;
    while (queue.TakeNewest()) ++taken;
    EXPECT_EQ(taken, ErrorQueue::kMaxQueuedErrors);
}
