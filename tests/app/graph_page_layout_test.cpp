// The GRAPH page as the program builds it, at every window size it offers
// (the three presets, its restore size) and on common screens: every text
// fits its control and every control lies inside the window. Screenshots of
// each size go to test-output/layout/. Connected to the station, the page
// carries the navigation bar's row along its top: it covers no control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/axis_labels.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/window_sizer.h"
#include "tests/support/current_folder.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"

using namespace platform;

namespace {

std::string ShotFolder() {
    const std::string dir = JoinPath(TEST_OUTPUT_DIR, "layout");
    MakeFolders(dir);
    return dir;
}

std::string SizeName(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The texts the run buttons take while a run goes on.
struct RunText {
    int id;
    const char* text;
};
constexpr RunText kRunTexts[] = {
    {kIdStartButton, "STOP SCAN, GO TO UPPER LIMIT"},
    {kIdPauseButton, "RESUME TRACE"},
    {kIdPauseButton, "RESUME (F3)"},
};

class GraphPageLayout : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        QApplication::setFont(DialogUnits().Font());  // as the program does
        dir_ = TestScratchDir();
        ASSERT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir_, "prefs.cfg"), true));
        SetSerialConfigFolder(dir_);  // no ports: the page entry says so and goes on
        SetSysfsRootForTest(JoinPath(dir_, "no-sysfs"));
        RegisterProgramParts();
    }
    void TearDown() override { SetSysfsRootForTest({}); }

    // Lays the page out at `size` and collects its problems, with and
    // without the run texts; saves a screenshot named `name`.
    void Check(GraphPageWindow& window, const std::string& name, std::vector<std::string>& problems) {
        PumpEvents(50);
        ASSERT_TRUE(window.grab().save(QString::fromStdString(JoinPath(ShotFolder(), "graph_" + name + ".png"))));
        for (const std::string& p : layout_check::LayoutProblems(window, name)) problems.push_back(p);
        for (const RunText& run : kRunTexts) {
            auto* button = window.ControlAs<QPushButton>(run.id);
            ASSERT_NE(button, nullptr);
            const QString before = button->text();
            button->setText(run.text);
            for (const std::string& p : layout_check::LayoutProblems(window, name + " running")) problems.push_back(p);
            button->setText(before);
        }
    }

    std::string dir_;
};

TEST_F(GraphPageLayout, EveryTextFitsAndEveryControlIsInsideAtEverySize) {
    // The page font is the one the templates were laid out for.
    DialogUnits du;
    EXPECT_EQ(QFontInfo(du.Font()).family().toStdString(), "Liberation Sans")
        << "the dialog font needs fonts-liberation (scripts/ensure_packages.sh)";
    EXPECT_EQ(du.BaseX(), 6);
    EXPECT_EQ(du.BaseY(), 12);

    ScopedCurrentFolder in(dir_);
    ModalDriver driver([](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
        else w->close();
    });
    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    GraphPageWindow& window = *page->PageWindow();
    window.show();
    ASSERT_TRUE(PumpEvents(10000, [&] { return page->Widgets().WindowSizer() && !QApplication::activeModalWidget(); }));
    const QSize restore = window.InitialClientRect().size();

    std::vector<std::string> problems;
    // The presets, as the page switches to them.
    for (int index : {0, 1, 2}) {
        page->Widgets().WindowSizer()->SetSize(index);
        const QSize preset(CWindowSizer::PresetWidth(index), CWindowSizer::PresetHeight(index));
        ASSERT_EQ(window.size(), preset);
        Check(window, "preset" + std::to_string(index) + "_" + SizeName(preset), problems);
    }
    // Maximized on common screens, then restored to the page's own size.
    for (QSize screen : {QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
        window.resize(screen);
        window.OnSize(FSDialog::kSizeMaximized, screen.width(), screen.height());
        Check(window, "screen_" + SizeName(screen), problems);
    }
    window.resize(restore);
    ASSERT_EQ(window.size(), restore);
    Check(window, "restore_" + SizeName(restore), problems);

    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << all;
    window.hide();
}

// The page as a session shows it: the navigation bar lies over its top.
class GraphPageBarLayout : public ProgramSessionTest {};

TEST_F(GraphPageBarLayout, TheNavigationBarCoversNoControlOnCommonScreens) {
    ASSERT_TRUE(StartProgram());
    GraphPageWindow& window = *page_->PageWindow();
    CNavButtons* bar = window.NavButtons();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> problems;
    for (QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
        ShowAtSize(window, screen);
        PumpEvents(50);
        const std::string name = "session_" + SizeName(screen);
        ASSERT_TRUE(window.grab().save(QString::fromStdString(JoinPath(ShotFolder(), "graph_" + name + ".png"))));
        ASSERT_TRUE(bar->isVisible()) << name;
        for (const std::string& p : layout_check::LayoutProblems(window, name)) problems.push_back(p);
        for (const std::string& p : layout_check::OverlapProblems(window, {bar}, name)) problems.push_back(p);
        // The bar's own buttons lie inside it, none over another.
        std::vector<QPushButton*> shown;
        for (QPushButton* button : bar->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (button->isVisibleTo(bar)) shown.push_back(button);
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!bar->rect().contains(shown[i]->geometry()))
                problems.push_back(name + ": bar button \"" + shown[i]->text().toStdString() + "\" is cut by the bar");
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    problems.push_back(name + ": bar button \"" + shown[i]->text().toStdString() + "\" lies over \"" +
                                       shown[j]->text().toStdString() + "\"");
        }
        // The Y range edits show the range in use (samples keep coming: it
        // may move on while the page catches up).
        auto* maxEdit = window.ControlAs<QLineEdit>(kIdYMax);
        auto* minEdit = window.ControlAs<QLineEdit>(kIdYMin);
        ASSERT_TRUE(maxEdit && minEdit);
        auto shows = [&](QLineEdit* edit, double value) {
            const LiveView& v = page_->View();
            const std::string text = edit->text().toStdString();
            return text == CFormat(axis_labels::RangeValueFormat(v.yMax - v.yMin, v.logScale), value) ||
                   text == CFormat(axis_labels::YRangeEditFormat(v.yMax - v.yMin, v.logScale), value);
        };
        EXPECT_TRUE(PumpEvents(10000, [&] {
            return shows(maxEdit, page_->View().yMax) && shows(minEdit, page_->View().yMin);
        })) << name << ": " << maxEdit->text().toStdString() << " .. " << minEdit->text().toStdString() << " for "
            << page_->View().yMin << " .. " << page_->View().yMax;
    }
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << all;
}

}  // namespace
