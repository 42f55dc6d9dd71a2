// The port search: its order of probes with stand-in probes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "instrument/com_port_search_thread.h"
#include "platform/clock.h"

using namespace instrument;

namespace {

// The mutex is needed because the probes and the status callback run while the test's own thread
// goes on. A test reads the lists without it only after Wait has returned true.
struct SearchLog {
    std::mutex mutex;
    std::vector<std::pair<int, int>> statuses;
    std::vector<std::string> probes;
};

}  // namespace

// A status is a pair of code and port: 3 goes with a detector probe, 4 with the probe of the saved
// controller port, and the last pair gives the result with port 0. Later controller probes post
// nothing, so C7 and C8 appear only in `probes`. Ports already tried or taken are skipped: with 7
// and 5 saved, D7 fails, C5 answers, and D6 comes next because 5 is the controller's.
TEST(ComPortSearchOrder, ProbesSavedPortsFirstThenTheOthers) {
    struct Case {
        const char* name;
        int detectorSel, controllerSel;
        std::set<int> detectors, controllers;
        std::vector<std::pair<int, int>> statuses;
        std::vector<std::string> probes;
        int detectorFound, controllerFound;
    } cases[] = {
        {"saved ports right", 6, 5, {6}, {5}, {{3, 6}, {4, 5}, {0, 0}}, {"D6", "C5"}, 6, 5},
        {"controller's port now the detector's", 6, 6, {6}, {5}, {{3, 6}, {0, 0}}, {"D6", "C5"}, 6, 5},
        {"detector moved", 7, 5, {6}, {5}, {{3, 7}, {4, 5}, {3, 6}, {0, 0}}, {"D7", "C5", "D6"}, 6, 5},
        {"detector missing", 6, 5, {}, {5}, {{3, 6}, {4, 5}, {3, 7}, {3, 8}, {1, 0}}, {"D6", "C5", "D7", "D8"}, 0, 5},
        {"controller missing", 6, 5, {6}, {}, {{3, 6}, {4, 5}, {2, 0}}, {"D6", "C5", "C7", "C8"}, 6, 0},
        {"nothing saved", 0, 0, {8}, {7}, {{3, 5}, {3, 6}, {3, 7}, {3, 8}, {0, 0}},
         {"D5", "D6", "D7", "D8", "C5", "C6", "C7"}, 8, 7},
    };
    for (const auto& c : cases) {
        SearchLog log;
        ComPortSearchThread search;
        search.SetProbes(
            [&](int com) {
                std::lock_guard<std::mutex> lock(log.mutex);
                log.probes.push_back("D" + std::to_string(com));
                return c.detectors.count(com) > 0;
            },
            [&](int com) {
                std::lock_guard<std::mutex> lock(log.mutex);
                log.probes.push_back("C" + std::to_string(com));
                return c.controllers.count(com) > 0;
            });
        ComPortSearchSetup setup;
        setup.detectorSelection = c.detectorSel;
        setup.controllerSelection = c.controllerSel;
        setup.ftdiPorts = {5, 6, 7, 8};
        ASSERT_TRUE(search.Start(setup, [&](int status, int com) {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.statuses.emplace_back(status, com);
        }));
        ASSERT_TRUE(search.Wait(5000)) << c.name;
        EXPECT_EQ(log.statuses, c.statuses) << c.name;
        EXPECT_EQ(log.probes, c.probes) << c.name;
        EXPECT_EQ(search.DetectorPortFound(), c.detectorFound) << c.name;
        EXPECT_EQ(search.ControllerPortFound(), c.controllerFound) << c.name;
    }
}

TEST(ComPortSearchOrder, StoppedSearchPostsNothingMore) {
    std::vector<int> statuses;
    std::mutex mutex;
    ComPortSearchThread search;
    // Holds the first probe in flight until the test lets go, so that the stop request is sure to
    // arrive before that probe returns.
    std::atomic<bool> release{false};
    search.SetProbes(
        [&](int) {
            while (!release) platform::SleepMs(1);
            return false;
        },
        [](int) { return false; });
    ComPortSearchSetup setup;
    setup.detectorSelection = 5;
    setup.ftdiPorts = {5, 6, 7};
    ASSERT_TRUE(search.Start(setup, [&](int status, int) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
    }));
    EXPECT_FALSE(search.Start(setup, nullptr));  // one search at a time
    // Gives the search time to reach its first probe and post the status expected at the end.
    platform::SleepMs(20);
    search.RequestStop();
    // Released only after the stop request. The other way round, the search could move on to port
    // 6 and post a second status; without the release, Wait would run into its timeout.
    release = true;
    ASSERT_TRUE(search.Wait(2000));
    EXPECT_EQ(statuses, std::vector<int>{kPortSearchProbingDetector});
}
