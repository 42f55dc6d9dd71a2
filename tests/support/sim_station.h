#pragma once
// A running station simulator for a test: its ports file in a fresh folder
// under TEST_OUTPUT_DIR, the link layer pointed at it, and sysfs pointed at
// an empty folder so real devices of the test machine never show up.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "tools/station_sim/station_sim.h"

// A 260 ms collector pulse as the simulator saw it: never shorter, ended
// well before the next fraction boundary. A loaded machine ends a pulse late
// by a few hundred ms (the pulse's end waits for the worker that times it).
inline void ExpectCollectorPulse(const station_sim::Pulse& pulse) {
    EXPECT_FALSE(pulse.on) << "the pulse ended";
    EXPECT_GE(pulse.durationMs, 200u);
    EXPECT_LE(pulse.durationMs, 900u);
}

class SimStationTest : public ::testing::Test {
protected:
    // Override to change the simulator before it starts. The tests are
    // written against each channel's configured signal: the counts do not
    // follow the LED timing unless a test turns that on (SetLedResponse).
    virtual station_sim::SimOptions Options() {
        station_sim::SimOptions options;
        options.ledResponse = false;
        return options;
    }

    // The test's folder under TEST_OUTPUT_DIR; override where two runs of
    // one test may go on at once.
    virtual std::string FolderName() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("sim_") + info->test_suite_name() + "_" + info->name();
    }

    void SetUp() override {
        folder_ = platform::JoinPath(TEST_OUTPUT_DIR, FolderName());
        platform::RemoveFolderTree(folder_);
        ASSERT_TRUE(platform::MakeFolders(folder_));
        platform::SetSerialConfigFolder(folder_);
        platform::SetSysfsRootForTest(platform::JoinPath(folder_, "no-sysfs"));
        station_sim::SimOptions options = Options();
        options.folder = folder_;
        sim_ = std::make_unique<station_sim::StationSim>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }

    void TearDown() override {
        sim_.reset();
        platform::SetSysfsRootForTest("/sys");
        platform::SetSerialConfigFolder(platform::CurrentFolder());
    }

    int Com(station_sim::SimDevice kind) const { return sim_->Port(kind).comNumber; }
    int Index(station_sim::SimDevice kind) const { return sim_->PortIndex(kind); }

    // Polls a condition for at most timeoutMs.
    static bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs = 3000) {
        const uint32_t start = platform::TimeMs();
        while (!condition()) {
            if (platform::TimeMs() - start > timeoutMs) return false;
            platform::SleepMs(5);
        }
        return true;
    }

    std::string folder_;
    std::unique_ptr<station_sim::StationSim> sim_;
};
