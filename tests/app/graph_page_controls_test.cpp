// Controls of the GRAPH page as a user meets them over a session: a typed
// window width is taken whole (typing "20" is 20 mm, not 2 mm on the way),
// a finished run leaves Overlay Graph on the page, and the page's "Show
// Grid Lines" and Graph Options' box always say what the plot shows.
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "graph/graph.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/graph_options_dlg.h"
#include "graphpage/run_state.h"
#include "graphpage/tarvolin_dlg.h"
#include "graphpage/typed_apply.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "tests/app/program_session.h"
#include "platform/text_file.h"
#include "tests/support/modal_driver.h"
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

namespace {

// The plot's three horizontal grid rows drawn dotted in the grid's colour
// (a cursor line or a fraction mark crosses a row in one pixel only).
int GridRowsShown(CGraph& graph) {
    const QImage picture = graph.grab().toImage();
    const int W = graph.width(), H = graph.height();
    int rows = 0;
    for (int i = 1; i <= 3; ++i) {
        const int gy = int(i * H * 0.25 + 0.5);
        int n = 0;
        for (int x = 0; x < W; ++x)
            if (picture.valid(x, gy) && (picture.pixel(x, gy) & 0xFFFFFF) == 0x010000) ++n;
        if (n > W / 4) ++rows;
    }
    return rows;
}

}  // namespace

// Graph Options turns the grid off: the page's box is unticked with it and
// the plot has no grid lines; the page's box turns it on and the dialog's
// box, opened or already open, is ticked. The grid stays as the saved
// preferences say through REFRESH and a data file opened and closed.
TEST_F(GraphPageControls, GridBoxesOfPageAndGraphOptionsShowTheGrid) {
    std::string dataFile = std::string(FIXTURES_DIR) + "/data/layout00_distance_single_od.csv";
    std::string toOpen;
    ModalDriver driver([&](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            if (toOpen.empty()) return dialog->reject();
            dialog->setDirectory(QString::fromStdString(toOpen.substr(0, toOpen.find_last_of('/'))));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(toOpen.substr(toOpen.find_last_of('/') + 1)));
            toOpen.clear();
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    ASSERT_TRUE(StartProgram());
    CGraph& graph = page_->Graph();
    auto* pageBox = Control<QCheckBox>(kIdGridLines);
    ASSERT_TRUE(Usable(pageBox));
    auto gridShown = [&](bool on) {
        return GuiWait([&] { return pageBox->isChecked() == on && GridRowsShown(graph) == (on ? 3 : 0); }, 10000);
    };
    ASSERT_TRUE(gridShown(true)) << "the grid as the preferences start it";
    auto clickBox = [](QCheckBox* box) {
        ASSERT_TRUE(Usable(box));
        ui_events::Click(box, QPoint(6, box->height() / 2));
    };
    auto dialogButton = [](CGraphOptionsDlg* dlg, const char* caption) {
        QPushButton* found = nullptr;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == caption) found = b;
        return found;
    };
    auto* options = Control<QPushButton>(kIdGraphOptions);
    auto openOptions = [&]() -> QCheckBox* {
        EXPECT_TRUE(Usable(options));
        ui_events::Click(options, options->rect().center());
        EXPECT_TRUE(GuiWait([&] { return page_->GraphOptionsDlg() && page_->GraphOptionsDlg()->isVisible(); }, 5000));
        CGraphOptionsDlg* dlg = page_->GraphOptionsDlg();
        return dlg ? qobject_cast<QCheckBox*>(dlg->Control(CGraphOptionsDlg::kIdShowGrid)) : nullptr;
    };
    auto closeOptions = [&](const char* caption) {
        CGraphOptionsDlg* dlg = page_->GraphOptionsDlg();
        QPushButton* button = dialogButton(dlg, caption);
        ASSERT_TRUE(Usable(button));
        ui_events::Click(button, button->rect().center());
        ASSERT_TRUE(GuiWait([&] { return !dlg->isVisible(); }, 5000));
    };

    // Off in Graph Options, by OK and by Cancel after the box's own click.
    for (const char* closing : {"OK", "Cancel"}) {
        SCOPED_TRACE(closing);
        QCheckBox* dialogBox = openOptions();
        ASSERT_NE(dialogBox, nullptr);
        EXPECT_TRUE(dialogBox->isChecked());
        clickBox(dialogBox);
        ASSERT_FALSE(dialogBox->isChecked());
        EXPECT_FALSE(pageBox->isChecked()) << "the page's box follows at once";
        closeOptions(closing);
        EXPECT_TRUE(gridShown(false));
        // On again from the page's box; the dialog opens with its box ticked.
        clickBox(pageBox);
        EXPECT_TRUE(gridShown(true));
        dialogBox = openOptions();
        EXPECT_TRUE(dialogBox->isChecked());
        // The page's box while the dialog stands open: its box follows.
        clickBox(pageBox);
        EXPECT_FALSE(dialogBox->isChecked());
        clickBox(pageBox);
        EXPECT_TRUE(dialogBox->isChecked());
        closeOptions("OK");
        EXPECT_TRUE(gridShown(true));
    }

    // REFRESH and a file opened and closed keep the saved state.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "grid on" : "grid off");
        if (pageBox->isChecked() != on) clickBox(pageBox);
        ASSERT_TRUE(gridShown(on));
        std::string prefs;
        ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(folder_, "prefs.cfg"), prefs));
        EXPECT_NE(prefs.find(on ? "showgrid 1" : "showgrid 0"), std::string::npos);
        auto* refresh = Control<QPushButton>(kIdRefreshButton);
        ASSERT_TRUE(Usable(refresh));
        ui_events::Click(refresh, refresh->rect().center());
        EXPECT_TRUE(gridShown(on)) << "after REFRESH";
        toOpen = dataFile;
        ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
        ASSERT_NE(page_->Run().DataFile(0), nullptr);
        EXPECT_TRUE(gridShown(on)) << "over the opened file";
        ClickMenu("File", ID_FILE_CLOSE_DATA_FILE);
        ASSERT_EQ(page_->Run().DataFile(0), nullptr);
        EXPECT_TRUE(gridShown(on)) << "after the file's closing";
    }
}
