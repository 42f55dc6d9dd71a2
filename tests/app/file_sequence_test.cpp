// Files opened one after another on the GRAPH page, as the program builds
// it without a station: whatever was shown before (another layout, a
// time-based run, fluorescence, an overlay added and removed), each file
// shows exactly what a freshly started program shows for it alone: the
// graph's picture, every switch, caption, tick label, summary line and
// readout on the page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "graph/graph.h"
#include "graph/settings_static.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/tarvolin_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/control_id.h"
#include "tests/support/current_folder.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_events.h"

using namespace platform;

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

// What the page shows: the graph's picture and one line per visible
// control (its id, kind, text, and whether it is checked and enabled).
struct Shown {
    QImage graph;
    std::vector<std::string> controls;
};

class Program {
public:
    explicit Program(const std::string& dir) : dir_(dir) {
        EXPECT_TRUE(CopyFile(JoinPath(RESOURCES_DIR, "prefs.cfg"), JoinPath(dir_, "prefs.cfg"), true));
        SetSerialConfigFolder(dir_);
        SetSysfsRootForTest(JoinPath(dir_, "no-sysfs"));
        in_ = std::make_unique<ScopedCurrentFolder>(dir_);
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        page_ = MakeGraphPage();
        page_->PageWindow()->resize(1280, 1024);
        page_->PageWindow()->show();
        EXPECT_TRUE(PumpEvents(10000, [&] {
            return page_->Widgets().WindowSizer() && !QApplication::activeModalWidget();
        }));
    }
    ~Program() {
        page_->PageWindow()->hide();
        page_.reset();
        SetSysfsRootForTest({});
    }

    CTarvolinDlg& Page() { return *page_; }

    // File | Open Data File, the dialog answered with path.
    void Open(const std::string& path) {
        paths_.push_back(path);
        Menu(ID_FILE_OPEN_DATA_FILE);
    }
    // The "Overlay Graph" / "Remove Overlay" button, clicked.
    void PressOverlay(const std::string& path = std::string()) {
        if (!path.empty()) paths_.push_back(path);
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        auto* button = page_->PageWindow()->ControlAs<QPushButton>(kIdOverlayGraph);
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
        PumpEvents(100);
    }

    Shown Look() {
        PumpEvents(150);
        Shown s;
        s.graph = page_->Graph().grab().toImage();
        GraphPageWindow& window = *page_->PageWindow();
        QList<QWidget*> all = window.findChildren<QWidget*>();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window && top->isVisible() && !qobject_cast<QMenu*>(top)) {
                all.push_back(top);
                for (QWidget* c : top->findChildren<QWidget*>()) all.push_back(c);
            }
        for (QWidget* w : all) {
            if (!w->isVisible()) continue;
            std::string line = std::to_string(shell::ControlId(*w)) + " " + w->metaObject()->className() + " ";
            if (auto* summary = dynamic_cast<CSettingsStatic*>(w)) {
                for (int c = 0; c < 3; ++c)
                    for (const std::string& text : summary->Column(c)) line += "'" + text + "' ";
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                line += "'" + l->text().toStdString() + "'";
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                line += "'" + b->text().toStdString() + "'" + (b->isChecked() ? " checked" : "");
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                line += "'" + e->text().toStdString() + "'";
            } else {
                continue;
            }
            if (!w->isEnabled()) line += " disabled";
            s.controls.push_back(line);
        }
        std::sort(s.controls.begin(), s.controls.end());
        return s;
    }

    std::vector<std::string> boxes;

private:
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            const std::string path = paths_.empty() ? std::string() : paths_.front();
            if (!paths_.empty()) paths_.pop_front();
            if (path.empty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(std::filesystem::path(path).filename().string()));
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            w->close();
        }
    }

    // The menu's command, as its item gives it.
    void Menu(int command) {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        page_->Widgets().OnMenuCommand(command);
        PumpEvents(100);
    }

    std::string dir_;
    std::unique_ptr<ScopedCurrentFolder> in_;
    std::unique_ptr<CTarvolinDlg> page_;
    std::deque<std::string> paths_;
};

// The lines one shows and the other does not.
std::string Differences(const Shown& want, const Shown& got) {
    std::vector<std::string> missing, extra;
    std::set_difference(want.controls.begin(), want.controls.end(), got.controls.begin(), got.controls.end(),
                        std::back_inserter(missing));
    std::set_difference(got.controls.begin(), got.controls.end(), want.controls.begin(), want.controls.end(),
                        std::back_inserter(extra));
    std::string text;
    for (const std::string& m : missing) text += "\n  fresh only: " + m;
    for (const std::string& e : extra) text += "\n  after others only: " + e;
    return text;
}

class FileSequence : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        QApplication::setFont(DialogUnits().Font());
        shots_ = JoinPath(TEST_OUTPUT_DIR, "file_sequence");
        MakeFolders(shots_);
    }
    std::string shots_;
};

}  // namespace

TEST_F(FileSequence, EachFileShowsWhatAFreshProgramShowsForItAlone) {
    // A step opens a file, or lays an overlay over the opened one and
    // removes it again. Each kind follows another kind.
    // No file here holds a row the user must be told of: the older layouts
    // pass over their lines that do not read without a word.
    struct Step {
        const char* file;
        const char* overlay = nullptr;
        // The name on its fluorescence switch (Sample B's box in its mode):
        // a fluorescence channel is named as one, never "Abs B".
        const char* fluorescence = nullptr;
    };
    const Step steps[] = {
        {"legacy18_sample_source_abs.csv"},
        {"layout09_time_single_od.csv"},
        {"legacy20_with_position.csv"},
        {"layout05_distance_single_fluor.csv"},
        {"legacy22_absorbance_event.csv"},
        {"layout04_distance_od_single_fluor.csv", nullptr, "FITC"},
        {"legacy25_dual_position_fluor.csv", nullptr, "Fluor1"},
        {"legacy18_sample_source_abs.csv"},
        {"layout16_time_dual_fluor.csv"},
        {"layout01_distance_dual_od.csv", "layout00_distance_single_od.csv"},
        {"legacy25_dual_position_fluor.csv", nullptr, "Fluor1"},
        {"layout07_distance_dual_fluor.csv"},
        {"legacy23_absorbance_fraction.csv"},
        {"layout06_distance_od_dual_fluor.csv"},
        {"no_positions_single_od.csv"},
        {"layout05_distance_single_fluor.csv"},
        {"layout08_distance_dual_od_single_fluor.csv"},
        {"layout09_time_single_od.csv"},
        {"layout00_distance_single_od.csv", "layout01_distance_dual_od.csv"},
        {"legacy20_with_position.csv"},
        {"layout05_distance_fret.csv"},
        {"layout09_time_single_od.csv"},
    };
    const std::string base = TestScratchDir();
    std::map<std::string, Shown> fresh;
    for (const Step& s : steps) {
        if (fresh.count(s.file)) continue;
        SCOPED_TRACE(s.file);
        const std::string dir = JoinPath(base, std::string("fresh_") + s.file);
        MakeFolders(dir);
        Program program(dir);
        program.boxes.clear();  // the start's own notes (no rotor table here)
        program.Open(kFixtures + s.file);
        ASSERT_NE(program.Page().Run().DataFile(0), nullptr);
        EXPECT_TRUE(program.boxes.empty()) << program.boxes.front();
        fresh[s.file] = program.Look();
    }

    const std::string dir = JoinPath(base, "sequence");
    MakeFolders(dir);
    Program program(dir);
    // The live page's window as a run leaves it: a width of its own in mm.
    auto* width = program.Page().PageWindow()->ControlAs<QLineEdit>(kIdWindowMm);
    ASSERT_TRUE(width && ui_events::TypeInto(width, "41.05"));
    ui_events::KeyDown(width, Qt::Key_Return);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file);
        program.boxes.clear();
        program.Open(kFixtures + s.file);
        ASSERT_NE(program.Page().Run().DataFile(0), nullptr);
        EXPECT_TRUE(program.boxes.empty()) << program.boxes.front();
        if (s.overlay) {
            program.PressOverlay(kFixtures + s.overlay);
            ASSERT_TRUE(program.Page().Overlay().HasOverlay());
            program.PressOverlay();
            ASSERT_FALSE(program.Page().Overlay().HasOverlay());
        }
        if (std::string(s.file) == "legacy22_absorbance_event.csv") {
            // Its one event, at 1.0 mm, is a numbered mark on the plot (and so in print).
            CGraph& graph = program.Page().Graph();
            int marks = 0;
            for (int j = 0; j < graph.GetSeriesCount(9); ++j) {
                double x = 0, y = 0;
                if (graph.GetSeriesPoint(9, j, x, y) && y > 0) {
                    ++marks;
                    EXPECT_DOUBLE_EQ(x, 1.0);
                }
            }
            EXPECT_EQ(marks, 1);
            graph.grab();
            const std::vector<CGraph::PaintedMark> painted = graph.PaintedMarks();
            ASSERT_EQ(painted.size(), 1u);
            EXPECT_EQ(painted.front().text.toStdString(), "1");
        }
        const Shown got = program.Look();
        if (s.fluorescence) {
            auto* box = program.Page().PageWindow()->ControlAs<QAbstractButton>(kIdSampleB);
            ASSERT_TRUE(box && box->isVisible());
            EXPECT_EQ(box->text().toStdString(), s.fluorescence);
            for (const std::string& line : got.controls) EXPECT_EQ(line.find("Abs B"), std::string::npos) << line;
        }
        const Shown& want = fresh[s.file];
        EXPECT_TRUE(want.controls == got.controls) << Differences(want, got);
        const bool same = want.graph == got.graph;
        EXPECT_TRUE(same) << "the graph differs from a fresh program's";
        if (!same) {
            const std::string name = std::string(s.file);
            want.graph.save(QString::fromStdString(JoinPath(shots_, "fresh_" + name + ".png")));
            got.graph.save(QString::fromStdString(JoinPath(shots_, "after_" + name + ".png")));
        }
    }
}

namespace {

// The range captions (Y and YY, maximum and minimum) as the page shows them.
std::vector<std::string> ShownRangeCaptions(CTarvolinDlg& page) {
    PumpEvents(20);
    std::vector<std::string> shown;
    for (int id : {kIdYMaxCaption, kIdYMinCaption, kIdYYMaxCaption, kIdYYMinCaption}) {
        auto* label = page.PageWindow()->ControlAs<QLabel>(id);
        shown.push_back(!label ? "(none)" : !label->isVisible() ? "(hidden)" : label->text().toStdString());
    }
    return shown;
}

// A walk of n kinds that takes every ordered pair of two kinds once.
std::vector<int> EveryPairWalk(int n) {
    std::vector<std::vector<int>> next(n);
    for (int a = 0; a < n; ++a)
        for (int b = n - 1; b >= 0; --b)
            if (a != b) next[a].push_back(b);
    std::vector<int> stack{0}, walk;
    while (!stack.empty()) {
        const int at = stack.back();
        if (next[at].empty()) {
            walk.push_back(at);
            stack.pop_back();
        } else {
            stack.push_back(next[at].back());
            next[at].pop_back();
        }
    }
    std::reverse(walk.begin(), walk.end());
    return walk;
}

}  // namespace

TEST_F(FileSequence, EveryFileKindAfterEveryOtherHasTheRangeCaptionsOfAFreshPage) {
    // Each layout and detection mode the viewer reads: dual UV with
    // fluorescence before a legacy file must not leave "Fluor2 Max".
    const char* kinds[] = {
        "layout00_distance_single_od.csv",     "layout01_distance_dual_od.csv",
        "layout04_distance_od_single_fluor.csv", "layout05_distance_single_fluor.csv",
        "layout05_distance_fret.csv",          "layout06_distance_od_dual_fluor.csv",
        "layout07_distance_dual_fluor.csv",    "layout08_distance_dual_od_single_fluor.csv",
        "layout09_time_single_od.csv",         "layout16_time_dual_fluor.csv",
        "legacy18_sample_source_abs.csv",      "legacy20_with_position.csv",
        "legacy22_absorbance_event.csv",       "legacy23_absorbance_fraction.csv",
        "legacy25_dual_position_fluor.csv",    "no_positions_single_od.csv",
    };
    const int n = int(std::size(kinds));
    const std::string base = TestScratchDir();
    std::vector<std::vector<std::string>> fresh(n);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(kinds[k]);
        const std::string dir = JoinPath(base, std::string("fresh_") + kinds[k]);
        MakeFolders(dir);
        Program program(dir);
        program.Open(kFixtures + kinds[k]);
        ASSERT_NE(program.Page().Run().DataFile(0), nullptr);
        fresh[k] = ShownRangeCaptions(program.Page());
    }

    const std::string dir = JoinPath(base, "every_pair");
    MakeFolders(dir);
    Program program(dir);
    const std::vector<int> walk = EveryPairWalk(n);
    ASSERT_EQ(walk.size(), size_t(n * (n - 1) + 1));
    for (size_t s = 0; s < walk.size(); ++s) {
        const int k = walk[s];
        SCOPED_TRACE(std::string(kinds[k]) + (s > 0 ? std::string(" after ") + kinds[walk[s - 1]] : std::string()));
        program.Open(kFixtures + kinds[k]);
        ASSERT_NE(program.Page().Run().DataFile(0), nullptr);
        EXPECT_EQ(ShownRangeCaptions(program.Page()), fresh[k]);
    }
}
