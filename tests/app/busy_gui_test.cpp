// The program as app/ builds it, its GUI thread busy (a long redraw, a slow
// file, a loaded machine) while the detector streams: the readers go on
// taking the detector's frames, and no silence alarm is raised while data
// flows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"

namespace {

constexpr const char* kSilence = "Error, the Pelko detector stopped sending data.";

class BusyGui : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }
    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(BusyGui, AGuiThreadBusyForSecondsRaisesNoDetectorSilence) {
    user_ = std::make_unique<ScanUser>(folder_, "run.csv", 180000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    FreshSample();
    for (int round = 0; round < 3; ++round) {
        const uint64_t frames = sim_->Detector().framesSent;
        // Busy: no event is dispatched for 1.5 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_GT(sim_->Detector().framesSent, frames) << "the detector streamed meanwhile";
        FreshSample();
    }
    // Whatever the readers queued shows once the GUI thread is back.
    GuiWait([] { return false; }, 1500);
    for (const std::string& box : user_->boxes) EXPECT_EQ(box.find(kSilence), std::string::npos) << box;
    EXPECT_TRUE(page_->Hosts().IsDeviceReaderRunning());
}
