// The device-job runner: results back on the GUI thread, a live GUI while a
// job runs, STOP from the progress dialog, abandonment at the limit (the job
// finishing later touches only what it owns), queueing, Start, inline runs.
#include "shell/device_job_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/modal.h"
#include "tests/support/qt_app.h"

using shell::DeviceJobRunner;
using shell::JobEnd;
using shell::JobOptions;

namespace {

// Holds a job until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    // True when opened within maxMs.
    bool Wait(int maxMs) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return open; });
    }
};

// Waits (dispatching events) until done() holds; false after a minute.
bool WaitFor(const std::function<bool()>& done) { return platform::PumpEvents(60000, done); }

class DeviceJobRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApp(); }
};

TEST_F(DeviceJobRunnerTest, ResultComesBackOnTheGuiThread) {
    DeviceJobRunner runner;
    const std::thread::id gui = std::this_thread::get_id();
    auto outcome = runner.Run([](std::stop_token) { return std::this_thread::get_id(); });
    ASSERT_TRUE(outcome.Done());
    EXPECT_NE(*outcome.value, gui) << "the job ran on a worker";
    EXPECT_EQ(std::this_thread::get_id(), gui);
    EXPECT_FALSE(runner.Busy());

    auto text = runner.Run([](std::stop_token) { return std::string("answer"); });
    ASSERT_TRUE(text.Done());
    EXPECT_EQ(*text.value, "answer");
}

TEST_F(DeviceJobRunnerTest, GuiEventsAreDispatchedWhileTheJobRuns) {
    DeviceJobRunner runner;
    auto ticks = std::make_shared<std::atomic<int>>(0);
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [ticks] { ++*ticks; });
    timer.start();
    // The job ends only once the GUI thread has run the timer a few times.
    auto outcome = runner.Run([ticks](std::stop_token) {
        for (int i = 0; i < 6000 && *ticks < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ticks->load();
    });
    ASSERT_TRUE(outcome.Done());
    EXPECT_GE(*outcome.value, 5);
    // No dialog for a job that cannot be stopped.
    EXPECT_EQ(runner.ProgressDialog(), nullptr);
}

TEST_F(DeviceJobRunnerTest, StopInTheProgressDialogStopsTheJob) {
    DeviceJobRunner runner;
    JobOptions options;
    options.cancellable = true;
    options.progressDelayMs = 20;
    bool sawDialog = false;
    QTimer press;
    press.setInterval(10);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (QDialog* dialog = runner.ProgressDialog(); dialog && dialog->isVisible()) {
            sawDialog = dialog->isModal() && QApplication::activeModalWidget() == dialog;
            press.stop();
            dialog->reject();  // STOP, Escape and the close box all reject
        }
    });
    press.start();
    auto outcome = runner.Run(
        [](std::stop_token stop) {
            for (int i = 0; i < 6000 && !stop.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return stop.stop_requested();
        },
        options);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(outcome.end, JobEnd::kCancelled);
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_TRUE(*outcome.value) << "the job saw the stop";
    EXPECT_EQ(runner.ProgressDialog(), nullptr) << "the dialog goes with the job";
    EXPECT_FALSE(runner.Busy());
}

// A job that ignores its token is abandoned at its limit, after a STOP or
// without one; when it ends later it writes only into what it owns, after
// the runner and the caller's frame have gone (ASan watches).
TEST_F(DeviceJobRunnerTest, JobPastItsLimitIsAbandonedAndFinishesSafely) {
    struct Case {
        const char* name;
        bool pressStop;
    };
    for (const Case& c : {Case{"limit", false}, Case{"stop ignored", true}}) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        {
            auto runner = std::make_unique<DeviceJobRunner>();
            JobOptions options;
            options.limitMs = 300;
            options.cancellable = c.pressStop;
            options.progressDelayMs = 10;
            QTimer press;
            press.setInterval(5);
            QObject::connect(&press, &QTimer::timeout, [&] {
                if (QDialog* dialog = runner->ProgressDialog()) dialog->reject();
            });
            if (c.pressStop) press.start();
            auto outcome = runner->Run(
                [gate, finished](std::stop_token) {
                    auto owned = std::make_shared<std::vector<int>>(1000, 1);
                    gate->Wait(60000);
                    owned->assign(2000, 2);
                    finished->store(true);
                    return owned;
                },
                options);
            EXPECT_EQ(outcome.end, JobEnd::kAbandoned);
            EXPECT_FALSE(outcome.value.has_value());
            EXPECT_FALSE(runner->Busy());
            EXPECT_EQ(runner->Abandoned(), 1);
            EXPECT_FALSE(finished->load());
            // The runner takes the next job at once.
            auto next = runner->Run([](std::stop_token) { return 7; });
            ASSERT_TRUE(next.Done());
            EXPECT_EQ(*next.value, 7);
        }
        gate->Open();
        EXPECT_TRUE(WaitFor([&] { return finished->load(); }));
        // Its last posted call has nowhere to go.
        platform::PumpEvents(50);
    }
}

TEST_F(DeviceJobRunnerTest, RunOffTheGuiThreadRunsInline) {
    DeviceJobRunner runner;
    std::thread::id jobThread, callerThread;
    JobEnd end = JobEnd::kRefused;
    std::thread worker([&] {
        callerThread = std::this_thread::get_id();
        auto outcome = runner.Run([](std::stop_token) { return std::this_thread::get_id(); });
        end = outcome.end;
        jobThread = outcome.value.value_or(std::thread::id{});
    });
    worker.join();
    EXPECT_EQ(end, JobEnd::kDone);
    EXPECT_EQ(jobThread, callerThread);
}

// A Run asked for from an event handler while another job runs waits for it
// and then runs; Start is refused meanwhile.
TEST_F(DeviceJobRunnerTest, SecondRunIsQueuedAndStartRefusedWhileAJobRuns) {
    DeviceJobRunner runner;
    auto order = std::make_shared<std::vector<std::string>>();
    auto orderMutex = std::make_shared<std::mutex>();
    auto note = [order, orderMutex](const std::string& what) {
        std::lock_guard<std::mutex> lock(*orderMutex);
        order->push_back(what);
    };
    auto gate = std::make_shared<Gate>();
    JobEnd innerEnd = JobEnd::kRefused;
    bool startAccepted = true;
    QTimer::singleShot(10, [&] {
        startAccepted = runner.Start([](std::stop_token) { return 1; }, [](auto) {});
        // Lets the first job go once the second is waiting for it.
        QTimer::singleShot(30, [gate] { gate->Open(); });
        innerEnd = runner.Run([note](std::stop_token) {
                             note("second");
                             return 0;
                         })
                       .end;
    });
    auto outcome = runner.Run([gate, note](std::stop_token) {
        gate->Wait(60000);
        note("first");
        return 0;
    });
    EXPECT_EQ(outcome.end, JobEnd::kDone);
    EXPECT_EQ(innerEnd, JobEnd::kDone);
    EXPECT_FALSE(startAccepted);
    EXPECT_EQ(*order, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(runner.Busy());
}

// A Run that finds Start's job ended before its posted end was handled
// ends that job itself, hands its outcome on, and runs.
TEST_F(DeviceJobRunnerTest, RunAfterAStartedJobEndedUnseenHandsItsOutcomeOn) {
    DeviceJobRunner runner;
    std::atomic<bool> bodyDone{false};
    bool told = false;
    ASSERT_TRUE(runner.Start(
        [&](std::stop_token) {
            bodyDone = true;
            return 1;
        },
        [&](auto) { told = true; }));
    while (!bodyDone) std::this_thread::yield();
    // No event is handled meanwhile: the job's posted end is still queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto outcome = runner.Run([](std::stop_token) { return 2; });
    EXPECT_EQ(outcome.end, JobEnd::kDone);
    EXPECT_EQ(outcome.value.value_or(0), 2);
    EXPECT_TRUE(told);
    EXPECT_FALSE(runner.Busy());
}

TEST_F(DeviceJobRunnerTest, StartHandsTheOutcomeToTheGuiThread) {
    DeviceJobRunner runner;
    const std::thread::id gui = std::this_thread::get_id();
    bool called = false;
    std::thread::id calledOn;
    int value = 0;
    ASSERT_TRUE(runner.Start([](std::stop_token) { return 5; },
                             [&](shell::JobOutcome<int> outcome) {
                                 called = true;
                                 calledOn = std::this_thread::get_id();
                                 value = outcome.value.value_or(0);
                             }));
    EXPECT_TRUE(runner.Busy());
    ASSERT_TRUE(WaitFor([&] { return called; }));
    EXPECT_EQ(calledOn, gui);
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(runner.Busy());

    // Past its limit: abandoned, and told so.
    auto gate = std::make_shared<Gate>();
    JobEnd end = JobEnd::kDone;
    called = false;
    ASSERT_TRUE(runner.Start(
        [gate](std::stop_token) {
            gate->Wait(60000);
            return 1;
        },
        [&](shell::JobOutcome<int> outcome) {
            called = true;
            end = outcome.end;
        },
        100));
    ASSERT_TRUE(WaitFor([&] { return called; }));
    EXPECT_EQ(end, JobEnd::kAbandoned);
    EXPECT_FALSE(runner.Busy());
    gate->Open();
}

// A job may hold the last reference to what it used (a device session the
// page let go while the job ran): that goes on the GUI thread, as it would
// have without the job, never on the job's worker.
TEST_F(DeviceJobRunnerTest, WhatAJobHoldsIsLetGoOnTheGuiThread) {
    struct Held {
        std::atomic<std::thread::id>* goneOn;
        ~Held() { goneOn->store(std::this_thread::get_id()); }
    };
    const std::thread::id gui = std::this_thread::get_id();
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "Start" : "Run");
        DeviceJobRunner runner;
        std::atomic<std::thread::id> goneOn{};
        auto held = std::make_shared<Held>(Held{&goneOn});
        auto gate = std::make_shared<Gate>();
        auto job = [held, gate](std::stop_token) {
            gate->Wait(60000);
            return 1;
        };
        bool done = false;
        if (started) {
            ASSERT_TRUE(runner.Start(std::move(job), [&](shell::JobOutcome<int>) { done = true; }));
            held.reset();  // the caller lets go while the job runs
            gate->Open();
            ASSERT_TRUE(WaitFor([&] { return done; }));
        } else {
            QTimer::singleShot(50, [&] {
                held.reset();
                gate->Open();
            });
            done = runner.Run(std::move(job)).Done();
            ASSERT_TRUE(done);
        }
        ASSERT_TRUE(WaitFor([&] { return goneOn.load() != std::thread::id(); }));
        EXPECT_EQ(goneOn.load(), gui);
    }
}

TEST_F(DeviceJobRunnerTest, RunnerGoneBeforeItsStartedJobEnds) {
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    bool called = false;
    {
        DeviceJobRunner runner;
        ASSERT_TRUE(runner.Start(
            [gate, finished](std::stop_token stop) {
                // Ends at the destructor's stop request.
                while (!stop.stop_requested() && !gate->Wait(5)) {
                }
                finished->store(true);
                return 1;
            },
            [&](shell::JobOutcome<int>) { called = true; }));
    }
    EXPECT_TRUE(finished->load()) << "the destructor stopped and joined it";
    platform::PumpEvents(50);
    EXPECT_FALSE(called);
}

TEST_F(DeviceJobRunnerTest, JobThatThrowsFails) {
    DeviceJobRunner runner;
    auto outcome = runner.Run([](std::stop_token) -> int { throw std::runtime_error("link"); });
    EXPECT_EQ(outcome.end, JobEnd::kFailed);
    EXPECT_FALSE(outcome.value.has_value());
    EXPECT_FALSE(runner.Busy());
}

}  // namespace
