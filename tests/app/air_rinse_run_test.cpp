// The run's end as the user's AUTO choices ask, on the program as app/
// builds it against the simulated station: the END pulse goes to the
// collector, then the cleaning routine runs on the valves (the simulator's
// valve log), and only then does the page ask whether to save.
#include <QApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "graphpage/run/scan_control.h"
#include "instrument/controller_packet.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "workflow/air_rinse_dlg.h"

namespace {

// Demo user settings that turn on the cleaning routine and the collector's END pulse for a run's
// end, with a three-step routine the valve log can be checked against.
class AirRinseRun : public ProgramSessionTest {
protected:
    void SetUp() override {
        // Must come first: the lines below write under folder_ and use sim_.
        ProgramSessionTest::SetUp();
        filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
        demo.SetDouble("[user_settings]", "scanspeed", 4.0);
        demo.SetInt("[EM1_Settings]", "number_00_00_00", 4);
        demo.SetInt("[user_settings]", "auto_select_cleaning", 1);
        demo.SetInt("[user_settings]", "auto_select_move_gilson", 1);
        // R1, P1, A2 show up in the valve log as KEY_7 for 1000 ms and KEY_6 for 2000 ms; the
        // pause P1 switches no valve and shows only as a gap.
        demo.SetString("[user_settings]", "air_rinse_before_run", "R1P1A2");
        demo.SetInt("[user_settings]", "air_rinse_br_disable", 0);
        sim_->SetPistonPosition(300);
    }
};

TEST_F(AirRinseRun, RunEndSendsTheEndPulseThenRunsTheCleaningRoutine) {
    std::vector<std::string> boxes;
    int routineDialogs = 0;
    size_t valvesWhenAsked = 0;
    ModalDriver driver(
        [&](QWidget* w) {
            if (dynamic_cast<CAirRinseDlg*>(w)) {
                ++routineDialogs;  // it closes by itself
            } else if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_caption + ": " + box->m_text);
                // The log's length at the moment of the question. If it equals the final length,
                // no valve step came after the question. This box gets its second button, all
                // others their first.
                if (box->m_text == "Do you want to save the run?") valvesWhenAsked = sim_->Controller().valves.size();
                (box->m_text == "Do you want to save the run?" ? box->SecondButton() : box->FirstButton())->click();
            }
        },
        60000);
    ASSERT_TRUE(StartProgram());
    // Valve steps logged during start-up are left out by counting from here.
    const size_t valvesBefore = sim_->Controller().valves.size();
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000)) << ::testing::PrintToString(boxes);
    // The question is recorded before its button is clicked, so the wait also needs the box gone
    // and the scan idle.
    ASSERT_TRUE(GuiWait([&] { return std::count(boxes.begin(), boxes.end(), "Save run: Do you want to save the run?") == 1 &&
                                     !QApplication::activeModalWidget() && !page_->Scan().IsBusy(); },
                        120000))
        << ::testing::PrintToString(boxes);
    EXPECT_EQ(routineDialogs, 1);

    // One local record, so the checks below all look at the same log.
    const station_sim::ControllerRecord controller = sim_->Controller();
    std::vector<std::pair<int, uint32_t>> steps;  // key, ms
    for (size_t i = valvesBefore; i < controller.valves.size(); ++i)
        steps.emplace_back(controller.valves[i].key, controller.valves[i].durationMs);
    const std::vector<std::pair<int, uint32_t>> cleaning = {{instrument::KEY_7, 1000}, {instrument::KEY_6, 2000}};
    EXPECT_EQ(steps, cleaning) << "the before-run routine, and no air during descent (A-3 off)";
    EXPECT_EQ(valvesWhenAsked, controller.valves.size()) << "the routine had ended before the save question";
    // The EXPECT above does not stop the test, and with fewer than two entries size() - 2 would
    // wrap round.
    ASSERT_GE(controller.valves.size(), 2u);
    // Start to start: 1000 ms of R1 plus 1000 ms of P1 makes 2000, less 100 ms of tolerance.
    EXPECT_GE(controller.valves.back().startMs - controller.valves[controller.valves.size() - 2].startMs, 1900u)
        << "R1, then P1 waited out, then A2";

    const station_sim::DetectorRecord detector = sim_->Detector();
    // Has to stop the test on failure, as element 0 is read next.
    ASSERT_EQ(detector.gutterPulses.size(), 1u) << "G-1: END on the collector";
    ExpectCollectorPulse(detector.gutterPulses[0]);
    EXPECT_LT(detector.gutterPulses[0].startMs, controller.valves[valvesBefore].startMs) << "END comes first";
}

}  // namespace
