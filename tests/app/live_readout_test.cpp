// The readouts beside the trace boxes follow the live samples on the idle
// GRAPH page, as the user sees them: the newest sample's counts and
// absorbance, never the zeros of an unwritten slot.
#include <QLabel>
#include <string>
#include <vector>

#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"

namespace {

class LiveReadout : public ProgramSessionTest {
protected:
    std::string Text(int id) {
        auto* label = page_->PageWindow()->ControlAs<QLabel>(id);
        return label ? label->text().toStdString() : std::string("(none)");
    }
};

}  // namespace

TEST_F(LiveReadout, TheIdleGraphShowsTheNewestSamplesCounts) {
    std::vector<std::string> boxes;
    ModalDriver driver([&](QWidget* w) { AnswerKeepingNoRun(w, boxes); }, 60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    // The simulated detector's sample channel reads some 155,000 counts.
    EXPECT_TRUE(GuiWait([&] { return std::atof(Text(kIdSampleAValue).c_str()) > 1000.0; }, 20000))
        << "Sample " << Text(kIdSampleAValue) << " Source " << Text(kIdSourceAValue) << " Abs "
        << Text(kIdAbsAValue);
}
