// The GRAPH page as the program builds it, at every window size it offers
// (the three presets, its restore size) and on common screens: every text
// fits its control and every control lies inside the window. Screenshots of
// each size go to test-output/layout/. Connected to the station, the page
// carries the navigation bar's row along its top: it covers no control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/axis_labels.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/graph_options_dlg.h"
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
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"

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

// Both devices lost: the status line says so in its longest text, whole on
// every common screen, above the position line and not over it.
TEST_F(GraphPageBarLayout, TheBothDevicesLostLineReadsWholeOnCommonScreens) {
    ModalDriver driver([](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) box->FirstButton()->click();
    });
    ASSERT_TRUE(StartProgram());
    GraphPageWindow& window = *page_->PageWindow();
    auto* status = window.ControlAs<QLabel>(kIdStatusText);
    auto* position = window.ControlAs<QLabel>(kIdPositionText);
    ASSERT_TRUE(status && position);
    ASSERT_TRUE(sim_->Unplug(Index(station_sim::SimDevice::Controller)));
    ASSERT_TRUE(sim_->Unplug(Index(station_sim::SimDevice::Detector)));
    const QString lost = "Not connected: lost the Zurizidodozi ZUR and the Pelko detector.";
    ASSERT_TRUE(PumpEvents(30000, [&] { return status->text() == lost && !QApplication::activeModalWidget(); }))
        << status->text().toStdString();
    for (QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080)}) {
        ShowAtSize(window, screen);
        PumpEvents(50);
        const std::string name = "lost_" + SizeName(screen);
        ASSERT_TRUE(window.grab().save(QString::fromStdString(JoinPath(ShotFolder(), "graph_" + name + ".png"))));
        ASSERT_EQ(status->text(), lost);
        const QRect room = status->contentsRect();
        const QRect needed =
            QFontMetrics(status->font()).boundingRect(room, Qt::TextWordWrap | status->alignment(), lost);
        EXPECT_TRUE(room.contains(needed)) << name << ": the text needs " << needed.width() << "x" << needed.height()
                                           << ", its line has " << room.width() << "x" << room.height();
        EXPECT_FALSE(status->geometry().intersects(position->geometry())) << name;
        EXPECT_LE(status->geometry().bottom(), position->geometry().top()) << name;
        for (const std::string& p : layout_check::LayoutProblems(window, name)) ADD_FAILURE() << p;
    }
}

// A range number the program wrote at one size, the display paused so that
// nothing writes it again: at a smaller size it still reads whole in its box
// (fewer decimals, never cut), and back at the larger size it shows the
// decimals it showed there first. Raw counts on a log scale give the
// longest numbers.
TEST_F(GraphPageBarLayout, ARangeNumberWrittenAtOneSizeReadsWholeAtAnother) {
    ASSERT_NO_FATAL_FAILURE(ReplaceInTextFile(
        platform::JoinPath(folder_, "prefs.cfg"),
        {{"showRawA 0", "showRawA 1"}, {"showAbsA 1", "showAbsA 0"}, {"showAbsB 1", "showAbsB 0"}}));
    ASSERT_TRUE(StartProgram());
    GraphPageWindow& window = *page_->PageWindow();
    auto* maxEdit = window.ControlAs<QLineEdit>(kIdYMax);
    auto* minEdit = window.ControlAs<QLineEdit>(kIdYMin);
    ASSERT_TRUE(maxEdit && minEdit);
    // Log Scale in Graph Options, then OK.
    auto* options = window.ControlAs<QPushButton>(kIdGraphOptions);
    ASSERT_TRUE(options && options->isVisible() && options->isEnabled());
    ui_events::Click(options, options->rect().center());
    ASSERT_TRUE(PumpEvents(5000, [&] { return page_->GraphOptionsDlg() && page_->GraphOptionsDlg()->isVisible(); }));
    CGraphOptionsDlg* dlg = page_->GraphOptionsDlg();
    auto* log = qobject_cast<QCheckBox*>(dlg->Control(CGraphOptionsDlg::kIdLogScale));
    ASSERT_TRUE(log && log->isVisible());
    ui_events::Click(log, QPoint(6, log->height() / 2));
    ASSERT_TRUE(log->isChecked());
    QPushButton* ok = nullptr;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == "OK") ok = b;
    ASSERT_TRUE(ok && ok->isVisible());
    ui_events::Click(ok, ok->rect().center());
    ASSERT_TRUE(PumpEvents(5000, [&] { return page_->View().logScale && !dlg->isVisible(); }));

    // Inside its box, and the number it stands for to the decimals it shows.
    auto decimals = [](QLineEdit* edit) {
        const std::string text = edit->text().toStdString();
        const size_t point = text.find('.');
        return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    };
    auto fits = [](QLineEdit* edit) {
        return QFontMetrics(edit->font()).horizontalAdvance(edit->text()) <= edit->width() - 10;
    };
    auto stands = [&](QLineEdit* edit, double value) {
        bool ok = false;
        const double shown = edit->text().toDouble(&ok);
        return ok && std::abs(shown - value) <= 0.5 * std::pow(10.0, -decimals(edit)) * (1 + 1e-9) + 1e-9;
    };
    // All the decimals its box has room for (the format's six at most).
    auto roomUsed = [&](QLineEdit* edit, double value) {
        const int shown = decimals(edit);
        return shown >= 6 || QFontMetrics(edit->font()).horizontalAdvance(QString::number(value, 'f', shown + 1)) >
                                 edit->width() - 10;
    };
    auto readsWhole = [&](const std::string& where) {
        for (auto [edit, value] : {std::pair{maxEdit, page_->View().yMax}, std::pair{minEdit, page_->View().yMin}}) {
            EXPECT_TRUE(fits(edit)) << where << ": \"" << edit->text().toStdString() << "\" is cut in a box "
                                    << edit->width() << " px wide";
            EXPECT_TRUE(stands(edit, value)) << where << ": " << edit->text().toStdString() << " for " << value;
            EXPECT_TRUE(roomUsed(edit, value)) << where << ": " << edit->text().toStdString() << " in a box "
                                               << edit->width() << " px wide";
        }
    };

    const QSize large(1920, 1080), small(800, 600);
    ShowAtSize(window, large);
    ASSERT_TRUE(PumpEvents(20000, [&] {
        return stands(maxEdit, page_->View().yMax) && stands(minEdit, page_->View().yMin);
    })) << maxEdit->text().toStdString() << " .. " << minEdit->text().toStdString();
    PressKey(Qt::Key_F3);
    ASSERT_TRUE(page_->IsPaused());
    PumpEvents(300);
    readsWhole("1920x1080");
    const int maxDecimals = decimals(maxEdit), minDecimals = decimals(minEdit);

    ShowAtSize(window, small);
    PumpEvents(100);
    readsWhole("800x600");
    for (const std::string& p : layout_check::LayoutProblems(window, "paused 800x600")) ADD_FAILURE() << p;

    ShowAtSize(window, large);
    PumpEvents(100);
    readsWhole("1920x1080 again");
    EXPECT_EQ(decimals(maxEdit), maxDecimals) << maxEdit->text().toStdString();
    EXPECT_EQ(decimals(minEdit), minDecimals) << minEdit->text().toStdString();
    PressKey(Qt::Key_F3);
}

}  // namespace
