/*
 * Checks how worker threads hand calls to the GUI thread, either posted without waiting or run
 * with a bounded wait for the answer. The test's own thread acts as the GUI thread, so queued
 * calls run only while it is inside PumpEvents. A receiver's guard ties posted calls to its
 * lifetime: once it is revoked or destroyed, its posters refuse new calls and those still queued
 * are discarded.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/gui_post.h"
#include "platform/modal.h"
#include "tests/support/qt_app.h"

using namespace platform;

namespace {
struct Receiver : QObject {
    GuiPostGuard guard{this};
    // Atomic because the test thread and posted calls share these without a lock.
    std::atomic<int> calls{0};
    std::atomic<bool> ranOnGui{false};
};
}  // namespace

TEST(UiGuiPost, WorkerCallRunsOnGuiThread) {
    EnsureQtApp();
    Receiver receiver;
    GuiPoster poster = receiver.guard.Poster();
    std::thread worker([&] {
        EXPECT_FALSE(IsGuiThread());
        EXPECT_TRUE(poster.Post([&] {
            receiver.ranOnGui = IsGuiThread();
            ++receiver.calls;
        }));
    });
    // Joining before pumping shows that Post returns without waiting for the call to run.
    worker.join();
    EXPECT_TRUE(PumpEvents(2000, [&] { return receiver.calls == 1; }));
    EXPECT_TRUE(receiver.ranOnGui);
}

TEST(UiGuiPost, CallsToAGoneReceiverAreDropped) {
    EnsureQtApp();
    // Shared with the queued calls, so the count stays valid for as long as one of them exists.
    auto counter = std::make_shared<std::atomic<int>>(0);
    GuiPoster poster;
    {
        auto receiver = std::make_unique<Receiver>();
        poster = receiver->guard.Poster();
        EXPECT_TRUE(poster.Alive());
        // Queued before the receiver goes: discarded with it.
        std::thread([&] { EXPECT_TRUE(poster.Post([counter] { ++*counter; })); }).join();
    }
    EXPECT_FALSE(poster.Alive());
    // Posted after it went: refused.
    std::thread([&] { EXPECT_FALSE(poster.Post([counter] { ++*counter; })); }).join();
    PumpEvents(50);
    EXPECT_EQ(*counter, 0);
    // A poster never tied to a guard refuses calls as well.
    EXPECT_FALSE(GuiPoster().Post([] {}));
}

TEST(UiGuiPost, RevokedGuardDropsCallsWhileWorkersKeepPosting) {
    EnsureQtApp();
    auto receiver = std::make_unique<Receiver>();
    GuiPoster poster = receiver->guard.Poster();
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    auto ran = std::make_shared<std::atomic<int>>(0);
    std::thread worker([&] {
        while (!stop) {
            if (poster.Post([ran] { ++*ran; })) ++posted;
            std::this_thread::yield();
        }
    });
    PumpEvents(30);
    // Revoking first stops new calls from being accepted before the receiver's memory goes away.
    receiver->guard.Revoke();
    receiver.reset();  // deleted while the worker is still posting
    PumpEvents(30);
    stop = true;
    worker.join();
    // Read after the join, so the counts are final. Calls dropped at the revoke were posted but
    // never ran, hence at most as many ran as were posted.
    EXPECT_GT(posted.load(), 0);
    EXPECT_LE(ran->load(), posted.load());
    EXPECT_FALSE(poster.Alive());
}

TEST(UiGuiPost, CallOnGuiThreadWaitsWithABound) {
    EnsureQtApp();
    // GUI thread not pumping: the worker gives up after its bound.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    // Starts as true so that the false below must come from the timed-out call.
    bool answered = true;
    std::thread worker([&] { answered = CallOnGuiThread([ran] { *ran = true; }, 100); });
    // Blocks this thread, so nothing is pumped and the 100 ms bound runs out.
    worker.join();
    EXPECT_FALSE(answered);
    PumpEvents(1000, [&] { return ran->load(); });  // the late call still runs, touching only what it owns
    EXPECT_TRUE(*ran);

    // GUI thread pumping: the worker gets its answer.
    std::atomic<bool> done{false};
    int value = 0;
    std::thread worker2([&] {
        // Capturing value by reference relies on it outliving the call; the 42 also shows the call
        // ran on the GUI thread.
        answered = CallOnGuiThread([&value] { value = IsGuiThread() ? 42 : -1; }, 5000);
        done = true;
    });
    // Has to come before the join: joining first would keep the call from running until the worker
    // gave up.
    PumpEvents(5000, [&] { return done.load(); });
    worker2.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(value, 42);
}
