// OD Sensing runs of the Demo user against a simulated tube whose liquid
// starts a few millimetres below the top: the run starts again at the
// meniscus (the saved file's position 0 is the last sample in air, the next
// one is in the liquid), in absorbance and in fluorescence. Without liquid
// the search gives up at its limit with a message and the run is recorded
// as an ordinary one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/scan_control.h"
#include "instrument/vek_device.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"

namespace {

// The top of the tube of the Demo user's rotor, in hundredths of a mm below
// the upper limit switch (rotors.txt).
constexpr int kTopOfTube = 3220;
// Well past where the recording starts (the top-of-tube approach and the
// start of the scan carry the piston some millimetres further).
constexpr int kLiquidBelowTop = 700;
// The simulator's SAMPLE A counts (raw channel 0) in air, and the liquid's
// factors for SAMPLE and fluorescence counts.
constexpr double kSampleAir = 400000, kSampleFactor = 0.6;
constexpr double kFluorFactor = 1.6;

class MeniscusRun : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        sim_->SetPistonPosition(300);
    }

    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    // The Demo user with OD Sensing, 8 fractions of 2 mm at 4 mm/s; mode 1
    // measures fluorescence alone (LED 1 off, LED 2 at 525 nm).
    void UseOdSensing(int mode) {
        std::vector<std::pair<std::string, std::string>> edits = {
            {"ignore_meniscus 1", "ignore_meniscus 0"},
            {"scanspeed 1.0", "scanspeed 4.0"},
            {"wavelength_type 1", "wavelength_type " + std::to_string(mode + 1)}};
        if (mode == 0) {
            edits.push_back({"number_00_00_00 20", "number_00_00_00 8"});
        } else {
            const std::string m = "_00_00_0" + std::to_string(mode);
            edits.push_back({"[EM1_Settings]\n", "[EM1_Settings]\ndistance" + m + " 2.0\nstart_dist" + m +
                                                     " 0.0\nnumber" + m + " 8\n"});
            edits.push_back({"led2_off 1", "led2_off 0\nwavelength_chan_b 525.000000"});
            edits.push_back({"led1_off 0", "led1_off 1"});
        }
        ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"), edits);
    }

    // START, the run to its end and the save under `name`.
    void RunAndSave(const std::string& name) {
        user_ = std::make_unique<ScanUser>(folder_, name, 120000);
        user_->atBox = atBox_;
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000));
        // Where the piston is as the recording begins, and the deepest it goes.
        recordingStart_ = deepest_ = sim_->Controller().pistonPos;
        QTimer depth;
        QObject::connect(&depth, &QTimer::timeout,
                         [this] { deepest_ = std::max(deepest_, sim_->Controller().pistonPos); });
        depth.start(20);
        ASSERT_TRUE(page_->Scan().Meniscus().IsArmed());
        // F1 never stops a recording run.
        PressKey(Qt::Key_F1);
        EXPECT_TRUE(page_->Hosts().IsRecording());
        // The controller's zero once the search has ended (the drive home resets it).
        ASSERT_TRUE(GuiWait([&] { return !page_->Scan().Meniscus().IsArmed() || !page_->Hosts().IsRecording(); },
                            60000));
        zeroAfterSearch_ = page_->Hosts().GetSession()->GetVekDevice()->GetPositionZero();
        ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 90000))
            << ::testing::PrintToString(user_->boxes);
        EXPECT_FALSE(page_->Scan().Meniscus().IsArmed());
    }

    int NotFoundBoxes() const {
        return static_cast<int>(std::count(user_->boxes.begin(), user_->boxes.end(),
                                           std::string("Error: ") + MeniscusSearch::kNotFoundText));
    }

    // The saved run restarts at the meniscus: the row at position 0 is the
    // last one the search saw in air (`air` counts in `slot`, a sample that
    // straddles the surface within the search's tolerance `tol`), every row
    // after it lies in the liquid (past the tolerance, up or down), and the
    // positions rise from there to the run's end.
    void CheckRestartedAtMeniscus(const std::string& name, int slot, double air, double tol, bool rising) {
        DataSet data(platform::JoinPath(folder_, name));
        ASSERT_GT(data.GetNodeCount(), 20) << data.GetReadMessage();
        const auto& nodes = data.Nodes();
        size_t zero = 0;
        while (zero < nodes.size() && nodes[zero].sample[kSlotPosition] != 0.0) ++zero;
        ASSERT_LT(zero, nodes.size()) << "a row at position 0";
        EXPECT_NEAR(nodes[zero].sample[slot], air, air * tol * 1.1) << "position 0 is the last sample in air";
        double last = 0.0;
        for (size_t i = zero + 1; i < nodes.size(); ++i) {
            const SampleRecord& s = nodes[i].sample;
            if (rising)
                EXPECT_GT(s[slot], air * (1 + tol)) << "in the liquid at " << s[kSlotPosition];
            else
                EXPECT_LT(s[slot], air * (1 - tol)) << "in the liquid at " << s[kSlotPosition];
            EXPECT_GT(s[kSlotPosition], last);
            last = s[kSlotPosition];
        }
        EXPECT_GT(last, 10.0) << "the run went on after the meniscus";
        // The run still ends where it was set to end, counted from where
        // the recording began: the restarted run is shorter by the way to
        // the meniscus, and the piston goes no further than the run's
        // distance (in hundredths below the upper limit).
        const double total = data.ReadHeaderValue(header::kTotalDistance.label);
        EXPECT_GT(total, 10.0);
        // The controller's new zero is the way to the meniscus as the run
        // counted it (from the recording's start).
        EXPECT_GT(zeroAfterSearch_, 1.0);
        EXPECT_LE(zeroAfterSearch_ + last, total + 1.5) << "total " << total << ", meniscus " << zeroAfterSearch_;
        // Stopping takes the piston on for a moment: up to a second at the
        // run's 4 mm/s.
        EXPECT_LE(deepest_, recordingStart_ + (total + 1.0 + 4.0) * 100) << "the piston stopped at the run's end";
    }

    std::unique_ptr<ScanUser> user_;
    std::function<void(const std::string&)> atBox_;  // given to the run's user
    double zeroAfterSearch_ = 0.0;
    int recordingStart_ = 0, deepest_ = 0;  // piston, hundredths below the upper limit
};

TEST_F(MeniscusRun, AbsorbanceRunStartsAgainAtTheLiquidsSurface) {
    ASSERT_NO_FATAL_FAILURE(UseOdSensing(0));
    sim_->SetLiquidSurface(kTopOfTube + kLiquidBelowTop, kSampleFactor);
    ASSERT_NO_FATAL_FAILURE(RunAndSave("meniscus.csv"));
    EXPECT_EQ(NotFoundBoxes(), 0) << ::testing::PrintToString(user_->boxes);
    EXPECT_GT(zeroAfterSearch_, 0.0) << "the controller's position was zeroed at the meniscus";
    CheckRestartedAtMeniscus("meniscus.csv", kSlotSampleA, kSampleAir, 0.1, false);
}

TEST_F(MeniscusRun, FluorescenceRunStartsAgainAtTheLiquidsSurface) {
    ASSERT_NO_FATAL_FAILURE(UseOdSensing(1));
    sim_->SetLiquidSurface(kTopOfTube + kLiquidBelowTop, kSampleFactor, kFluorFactor);
    ASSERT_NO_FATAL_FAILURE(RunAndSave("meniscus_fluor.csv"));
    ASSERT_EQ(page_->Run().DetectionMode(), DetectionMode::kSingleFluorescence);
    EXPECT_EQ(NotFoundBoxes(), 0) << ::testing::PrintToString(user_->boxes);
    EXPECT_GT(zeroAfterSearch_, 0.0);
    // Fluorescence is counted above its zero: the file's first row tells the level in air.
    DataSet data(platform::JoinPath(folder_, "meniscus_fluor.csv"));
    ASSERT_GT(data.GetNodeCount(), 20) << data.GetReadMessage();
    const double air = data.Nodes().front().sample[kSlotSampleB];
    EXPECT_GT(air, 0.0);
    CheckRestartedAtMeniscus("meniscus_fluor.csv", kSlotSampleB, air, MeniscusSearch::kFluorescenceTolerance, true);
}

TEST_F(MeniscusRun, WithoutLiquidTheSearchGivesUpAndTheRunIsAnOrdinaryOne) {
    ASSERT_NO_FATAL_FAILURE(UseOdSensing(0));
    // The message comes as the search gives up, the run still going down
    // the tube (not once it has ended).
    bool toldDuringRun = false;
    atBox_ = [&](const std::string& box) {
        if (box == std::string("Error: ") + MeniscusSearch::kNotFoundText)
            toldDuringRun = page_->Scan().IsScanStarted() && page_->Hosts().IsRecording() &&
                            sim_->Controller().pistonSpeed > 0;
    };
    ASSERT_NO_FATAL_FAILURE(RunAndSave("no_meniscus.csv"));
    EXPECT_EQ(NotFoundBoxes(), 1) << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(toldDuringRun) << "the no-meniscus message waited for the run's end";
    EXPECT_EQ(zeroAfterSearch_, 0.0) << "no meniscus, no new zero";
    DataSet data(platform::JoinPath(folder_, "no_meniscus.csv"));
    ASSERT_GT(data.GetNodeCount(), 20) << data.GetReadMessage();
    const auto& nodes = data.Nodes();
    int marks = 0;
    for (size_t i = 1; i < nodes.size(); ++i) {
        // Samples taken before the piston moved all lie at 0, and the file
        // keeps rows at 0; after them the positions rise.
        const double position = nodes[i].sample[kSlotPosition], before = nodes[i - 1].sample[kSlotPosition];
        if (!(position == 0.0 && before == 0.0)) EXPECT_GT(position, before) << "row " << i;
        EXPECT_NEAR(nodes[i].sample[kSlotSampleA], kSampleAir, 5000) << "air all the way";
        marks += nodes[i].fraction > 0;
    }
    EXPECT_GT(nodes.back().sample[kSlotPosition], 14.0) << "recorded to the run's end";
    EXPECT_GE(marks, 2) << "fractions marked once the search gave up";
}

// STOP SCAN while the search runs: the piston stops at the click, no box
// about a meniscus the user did not wait for, and the run is saved and the
// next one records.
TEST_F(MeniscusRun, StopDuringTheSearchStopsThePistonAtOnce) {
    ASSERT_NO_FATAL_FAILURE(UseOdSensing(0));
    user_ = std::make_unique<ScanUser>(folder_, "stopped.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 8; }, 60000))
        << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(page_->Scan().Meniscus().IsArmed());
    ASSERT_GT(sim_->Controller().pistonSpeed, 0) << "the piston goes down while the search runs";

    auto* stop = page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton);
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isVisible() && stop->isEnabled()) << "STOP can be clicked during the search";
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing covers the page";
    const uint32_t clicked = platform::TimeMs();
    uint32_t stoppedAfter = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stoppedAfter == 0 && sim_->Controller().pistonSpeed == 0) stoppedAfter = platform::TimeMs() - clicked;
    });
    watch.start(10);
    ui_events::Click(stop, stop->rect().center());
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 90000))
        << ::testing::PrintToString(user_->boxes);
    watch.stop();
    EXPECT_GT(stoppedAfter, 0u);
    EXPECT_LE(stoppedAfter, 1000u) << "the piston stopped within a second of STOP";
    EXPECT_EQ(NotFoundBoxes(), 0) << ::testing::PrintToString(user_->boxes);
    EXPECT_FALSE(page_->Scan().Meniscus().IsArmed());

    // The next run records.
    ASSERT_TRUE(GuiWait([&] { return !page_->Scan().IsBusy() && page_->Hosts().IsDeviceReaderRunning(); }, 60000));
    const int before = page_->Intake().RecordedCount();
    PressKey(Qt::Key_F1);
    EXPECT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Scan().IsScanStarted(); }, 60000))
        << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 8; }, 60000)) << before;
    ASSERT_TRUE(GuiWait([&] { return stop->isVisible() && stop->isEnabled(); }, 30000));
    user_ = std::make_unique<ScanUser>(folder_, "next.csv", 120000);
    ui_events::Click(stop, stop->rect().center());
    EXPECT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 90000))
        << ::testing::PrintToString(user_->boxes);
}

// The controller's cable pulled while the search runs: the run ends with
// the box that says so, and the search ends with it, silently (no box that
// the run goes on, after the one that says it ended).
TEST_F(MeniscusRun, APulledControllerEndsTheSearchWithTheRun) {
    ASSERT_NO_FATAL_FAILURE(UseOdSensing(0));
    user_ = std::make_unique<ScanUser>(folder_, "pulled.csv", 120000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 4; }, 60000))
        << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(page_->Scan().Meniscus().IsArmed());
    ASSERT_TRUE(sim_->Unplug(Index(station_sim::SimDevice::Controller)));
    const std::string lost = "Error: Error, lost the connection to the Zurizidodozi ZUR. The run was ended";
    ASSERT_TRUE(GuiWait(
        [&] {
            return user_->BoxesStartingWith(lost) == 1 && !page_->Hosts().IsRecording() && !page_->Scan().IsBusy() &&
                   !QApplication::activeModalWidget();
        },
        90000))
        << ::testing::PrintToString(user_->boxes);
    // Boxes a reader queued come on the GUI thread's next turns.
    platform::PumpEvents(2000);
    EXPECT_FALSE(page_->Scan().Meniscus().IsArmed());
    // (A search that gave up before the loss was noticed told so while the
    // run still went on.)
    const auto& boxes = user_->boxes;
    const auto ended =
        std::find_if(boxes.begin(), boxes.end(), [&](const std::string& b) { return b.rfind(lost, 0) == 0; });
    EXPECT_EQ(std::count(ended, boxes.end(), std::string("Error: ") + MeniscusSearch::kNotFoundText), 0)
        << ::testing::PrintToString(boxes);
}

}  // namespace
