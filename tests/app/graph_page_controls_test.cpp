// Controls of the GRAPH page as a user meets them over a session: a typed
// window width is taken whole (typing "20" is 20 mm, not 2 mm on the way),
// and a finished run leaves Overlay Graph on the page.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "graphpage/graph_page_ids.h"
#include "graphpage/typed_apply.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"

namespace {

class GraphPageControls : public ProgramSessionTest {
protected:
    template <class T>
    T* Control(int id) {
        return page_->PageWindow()->ControlAs<T>(id);
    }
    static bool Usable(const QWidget* w) { return w && w->isEnabled() && w->isVisible(); }
    double WindowWidth() { return page_->View().xMax - page_->View().xMin; }
};

TEST_F(GraphPageControls, TypedWindowWidthIsTakenWholeWhenTypingPausesOrOnEnter) {
    ASSERT_TRUE(StartProgram());
    page_->PageWindow()->activateWindow();  // the user's focus is on the page
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isActiveWindow(); }, 10000));
    // The window by position: the user picks its radio button.
    auto* radio = Control<QRadioButton>(kIdRadioPosition);
    ASSERT_TRUE(Usable(radio));
    ui_events::Click(radio, radio->rect().center());
    ASSERT_TRUE(radio->isChecked());
    auto* edit = Control<QLineEdit>(kIdWindowMm);
    ASSERT_TRUE(Usable(edit));

    struct Case {
        const char* typed;
        bool enter;  // else the user stops typing
        double width;
    } cases[] = {{"20", false, 20.0}, {"35", true, 35.0}, {"7.5", false, 7.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A click in the edit: the window system gives it the focus first.
        edit->setFocus(Qt::MouseFocusReason);
        ui_events::Click(edit, edit->rect().center());
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        const double before = WindowWidth();
        const QString typed = QString::fromLatin1(c.typed);
        ui_events::Type(edit, typed.left(1));
        // The first digit alone is never applied while the user goes on typing.
        platform::PumpEvents(kTypingPauseMs / 4);
        EXPECT_DOUBLE_EQ(WindowWidth(), before);
        ui_events::Type(edit, typed.mid(1));
        EXPECT_EQ(edit->text(), typed);
        const uint32_t typedAt = platform::TimeMs();
        if (c.enter) {
            ui_events::KeyDown(edit, Qt::Key_Return);
            EXPECT_DOUBLE_EQ(WindowWidth(), c.width) << "Enter applies at once";
            ui_events::KeyUp(edit, Qt::Key_Return);
        } else {
            EXPECT_TRUE(GuiWait([&] { return WindowWidth() == c.width; }, 10000)) << WindowWidth();
            EXPECT_GE(platform::TimeMs() - typedAt, static_cast<uint32_t>(kTypingPauseMs) - 50);
        }
        // Nothing more comes after: the value stays.
        platform::PumpEvents(kTypingPauseMs + 200);
        EXPECT_DOUBLE_EQ(WindowWidth(), c.width);
    }
}

TEST_F(GraphPageControls, OverlayGraphStaysAfterARun) {
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                                              {{"scanspeed 1.0", "scanspeed 4.0"},
                                               {"number_00_00_00 20", "number_00_00_00 4"}}));
    GiveTubePeaks();
    ASSERT_TRUE(StartProgram());
    auto* overlay = Control<QPushButton>(kIdOverlayGraph);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(Usable(overlay));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ScanUser user(folder_, "unused.csv", 90000);
        user.noTo = "Save run";  // the run stays in its temp file
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording(); }, 60000));
        EXPECT_FALSE(overlay->isVisible()) << "hidden while the run records";
        ASSERT_TRUE(GuiWait(
            [&] {
                return user.BoxesStartingWith("Save run") == 1 && !QApplication::activeModalWidget() &&
                       !page_->Scan().IsBusy() && !page_->Hosts().IsRecording();
            },
            120000))
            << ::testing::PrintToString(user.boxes);
        EXPECT_TRUE(Usable(overlay)) << "a finished run took Overlay Graph away";
    }
}

}  // namespace
