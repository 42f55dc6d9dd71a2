// The numbers a user reads around a stored run's graph, opened through the
// File menu and driven by clicks: every fraction mark keeps its number on
// the volume and HH:MM axes and back, the ml window goes back to the file's
// own volume, the CURSOR edit holds its whole time, the summary names the
// file's own start, the Y labels read round and different numbers also for a
// flat channel, the range edits follow a FOCUS zoom, and the cursor line
// stands on the row its texts name.
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QListWidget>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "graph/data_marker_readout.h"
#include "graph/graph.h"
#include "graph/print_graph_data.h"
#include "graph/settings_static.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/plot/graph_page_print.h"
#include "graphpage/plot/live_axis.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";
// A recorded 1 mm/s run stored as a 0.60 ml/min column run: a row each
// 0.001 ml, volumes to the thousandth (so some rows share one), 17
// fractions of 0.02 ml, 0.419 ml in all.
const char* const kTimeFile = "time_fractions_042ml.csv";

using TickSet = GraphPageAxes::TickSet;

class TimeFileLabels : public ProgramSessionTest {
protected:
    // The fixture as a file of the program's Data folder, its data column
    // `column` (0-based, counted in each row) replaced by `value` when given.
    std::string Place(const std::string& name, const std::string& as, int column = -1, const char* value = nullptr) {
        std::string text;
        EXPECT_TRUE(platform::ReadFileBytes(kFixtures + name, text));
        if (column >= 0) {
            const size_t data = text.find('\n', text.find("Data Columns:"));
            size_t at = text.find('\n', data + 1) + 1;  // past the column names
            std::string out = text.substr(0, at);
            while (at < text.size()) {
                size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                std::string row = text.substr(at, end - at);
                size_t from = 0;
                for (int c = 0; c < column; ++c) from = row.find(',', from) + 1;
                const size_t to = row.find(',', from);
                row.replace(from, to - from, std::string(" ") + value);
                out += row + (end < text.size() ? "\n" : "");
                at = end + 1;
            }
            text = out;
        }
        const std::string folder = platform::JoinPath(folder_, "Data");
        platform::MakeFolders(folder);
        const std::string path = platform::JoinPath(folder, as);
        EXPECT_TRUE(platform::AtomicReplace(path, text));
        return path;
    }

    // File | Open Data File, the file named in the dialog.
    void Open(const std::string& path) {
        std::vector<std::string> boxes;
        {
            ModalDriver driver([&](QWidget* w) {
                if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                    boxes.push_back(box->m_text);
                    box->FirstButton()->click();
                } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                    dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
                    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(QString::fromStdString(std::filesystem::path(path).filename().string()));
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            });
            ClickMenu("File", ID_FILE_OPEN_DATA_FILE);
            ASSERT_TRUE(GuiWait([&] { return page_->Run().DataFile(0) && !QApplication::activeModalWidget(); },
                                20000));
        }
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        Settle();
    }

    void Settle() {
        platform::PumpEvents(150);
        page_->Graph().repaint();
        platform::PumpEvents(50);
    }

    GraphPageWindow& Window() const { return *page_->PageWindow(); }
    QLineEdit* Edit(int id) const { return Window().ControlAs<QLineEdit>(id); }

    void Click(int id) {
        QWidget* w = Window().Control(id);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << id;
        ui_events::Click(w, w->rect().center());
        Settle();
    }

    std::vector<std::string> Summary() const {
        std::vector<std::string> lines;
        auto* panel = dynamic_cast<CSettingsStatic*>(Window().Control(kIdSettingsSummary));
        if (!panel) return lines;
        for (int c = 0; c < 3; ++c)
            for (const std::string& line : panel->Column(c)) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> Ticks(TickSet set) const { return page_->Axes().TickTexts(set); }

    // The share of the graph's rows that are not white in pixel column x.
    static double DarkShare(const QImage& image, int x) {
        int dark = 0;
        for (int y = 2; y < image.height() - 2; ++y) dark += QColor(image.pixel(x, y)).lightness() < 128;
        return double(dark) / (image.height() - 4);
    }
};

}  // namespace

TEST_F(TimeFileLabels, EveryFractionMarkKeepsItsNumberOnTheVolumeAndTimeAxes) {
    ASSERT_TRUE(StartProgram());
    Open(Place(kTimeFile, kTimeFile));
    ASSERT_TRUE(page_->Run().TimeBased());
    std::set<std::string> numbers;
    for (int n = 0; n <= 17; ++n) numbers.insert(std::to_string(n));

    struct Case {
        const char* step;
        int radio;       // clicked before looking; 0: as opened
        XAxisKind axisType;
    } cases[] = {{"opened", 0, XAxisKind::kPosition},
                 {"HH:MM", kIdRadioNumber, XAxisKind::kSamples},
                 {"back to ml", kIdRadioPosition, XAxisKind::kPosition}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (c.radio) {
            ASSERT_NO_FATAL_FAILURE(Click(c.radio));
        }
        ASSERT_EQ(page_->Axis().XAxisType(), c.axisType);
        // Each line drawn carries its number, each number once.
        std::multiset<std::string> shown;
        for (const CGraph::PaintedMark& m : page_->Graph().PaintedMarks()) {
            EXPECT_FALSE(m.text.isEmpty()) << "a line at x " << m.x << " without its number";
            shown.insert(m.text.toStdString());
        }
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), numbers) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown.size(), numbers.size());
        if (IsPositionAxis(c.axisType)) {
            // The file's own 0.42 ml, in the window edit and along the axis.
            EXPECT_EQ(Edit(kIdWindowMm)->text().toStdString(), "0.42");
            const std::vector<std::string> x = Ticks(TickSet::kPosition);
            ASSERT_EQ(x.size(), 11u);
            EXPECT_EQ(x.front(), "0.00");
            EXPECT_EQ(x.back(), "0.42");
        } else {
            // The CURSOR edit holds the whole time of the marker's row.
            QLineEdit* cursor = Edit(kIdCursorEdit);
            const QString text = cursor->text();
            EXPECT_TRUE(QRegularExpression("^00:00:\\d\\d\\.\\d{3}$").match(text).hasMatch()) << text.toStdString();
            EXPECT_LE(cursor->fontMetrics().horizontalAdvance(text), cursor->width() - 10)
                << text.toStdString() << " is cut in a box " << cursor->width() << " px wide";
        }
    }
}

TEST_F(TimeFileLabels, SummaryNamesTheStartTheFileStoredAndNoEmptyGradient) {
    ASSERT_TRUE(StartProgram());
    struct Case {
        const char* file;
        const char* start;  // the summary's start line
    } cases[] = {
        {kTimeFile, "START MODE: No Delay"},                        // "Start mode: OK start"
        {"layout09_time_single_od.csv", "START MODE: No Delay"},    // the same, another run
        {"recorded_single_uv_run.csv", "START MODE: At slow-down distance"},  // a distance run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(Place(c.file, c.file));
        const std::vector<std::string> lines = Summary();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.start), lines.end()) << ::testing::PrintToString(lines);
        // A column run holds no gradient: no line stands for one.
        if (page_->Run().TimeBased()) {
            for (const std::string& line : lines) EXPECT_NE(line.rfind("Gradient:", 0), 0u) << line;
        }
    }
}

TEST_F(TimeFileLabels, YLabelsReadFiveRoundNumbersAlsoForAFlatChannel) {
    ASSERT_TRUE(StartProgram());
    struct Case {
        const char* name;
        const char* absorbance;  // every row's value, or null for the file's own
        std::vector<std::string> labels;  // bottom to top; empty: checked by pattern
    } cases[] = {
        {"own.csv", nullptr, {}},
        {"flat.csv", "492800.000000", {"482800", "487800", "492800", "497800", "502800"}},
        {"zero.csv", "0.000000", {"-0.500", "-0.250", "0.000", "0.250", "0.500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Place(kTimeFile, c.name, c.absorbance ? 4 : -1, c.absorbance));
        const std::vector<std::string> y = Ticks(TickSet::kY);
        ASSERT_EQ(y.size(), 5u);
        EXPECT_EQ(std::set<std::string>(y.begin(), y.end()).size(), 5u) << ::testing::PrintToString(y);
        if (!c.labels.empty()) {
            EXPECT_EQ(y, c.labels);
        } else {
            // A span below 1: the digits its quarter steps need, not six.
            for (const std::string& t : y)
                EXPECT_TRUE(QRegularExpression("^-?\\d\\.\\d{3}$").match(QString::fromStdString(t)).hasMatch()) << t;
        }
    }
}

// The Y and YY range edits beside the plot name the ends its labels name,
// with the digits the labels carry: an absorbance range to the thousandth,
// a flat fluorescence channel and an all-zero channel on the range they are
// drawn in.
TEST_F(TimeFileLabels, TheRangeEditsNameTheLabelsEndsWithTheirDigits) {
    ASSERT_TRUE(StartProgram());
    struct Case {
        const char* file;
        const char* as;
        int column;         // data column replaced in every row, or -1
        const char* value;  // its value
        int box;            // trace box clicked on after opening, or 0
        int minEdit, maxEdit;
        TickSet ticks;
        const char *min, *max;
    } cases[] = {
        {"recorded_single_uv_run.csv", "uv.csv", -1, nullptr, 0, kIdYMin, kIdYMax, TickSet::kY, "-0.147", "0.215"},
        {kTimeFile, "column.csv", -1, nullptr, 0, kIdYMin, kIdYMax, TickSet::kY, "-0.147", "0.215"},
        // The fluorescence channel of a UV + fluorescence run, switched on.
        {"uv_fluor_230.csv", "flat_fluor.csv", 2, "492800.000", kIdSampleB, kIdYMin, kIdYMax, TickSet::kY, "482800",
         "502800"},
        {"uv_fluor_230.csv", "dark_fluor.csv", 2, "0.000", kIdSampleB, kIdYMin, kIdYMax, TickSet::kY, "-0.5", "0.5"},
        // Abs B of a dual-UV run, on the right-hand axis.
        {"dual_uv_254_405.csv", "zero_b.csv", 6, "0.000000", 0, kIdYYMin, kIdYYMax, TickSet::kYY, "-0.50", "0.50"},
        {"dual_uv_254_405.csv", "dual.csv", -1, nullptr, 0, kIdYYMin, kIdYYMax, TickSet::kYY, "0.050", "0.550"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.as);
        Open(Place(c.file, c.as, c.column, c.value));
        if (c.box) {
            auto* box = Window().ControlAs<QCheckBox>(c.box);
            ASSERT_TRUE(box && box->isVisible() && box->isEnabled() && !box->isChecked());
            QStyleOptionButton option;
            option.initFrom(box);
            ui_events::Click(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
            Settle();
            ASSERT_TRUE(box->isChecked());
        }
        QLineEdit* min = Edit(c.minEdit);
        QLineEdit* max = Edit(c.maxEdit);
        ASSERT_TRUE(min && max && min->isVisible() && max->isVisible());
        EXPECT_EQ(min->text().toStdString(), c.min);
        EXPECT_EQ(max->text().toStdString(), c.max);
        // The labels' ends are the same numbers.
        const std::vector<std::string> ticks = Ticks(c.ticks);
        ASSERT_EQ(ticks.size(), 5u);
        EXPECT_DOUBLE_EQ(std::stod(ticks.front()), std::stod(c.min)) << ticks.front();
        EXPECT_DOUBLE_EQ(std::stod(ticks.back()), std::stod(c.max)) << ticks.back();
    }
}

TEST_F(TimeFileLabels, FocusZoomShowsItsRangeInTheYEditsAndResetTheOneBefore) {
    ASSERT_TRUE(StartProgram());
    Open(Place(kTimeFile, kTimeFile));
    auto edits = [&] {
        return std::pair{Edit(kIdYMin)->text().toDouble(), Edit(kIdYMax)->text().toDouble()};
    };
    const auto before = edits();
    const std::vector<std::string> ticksBefore = Ticks(TickSet::kY);
    ASSERT_NO_FATAL_FAILURE(Click(kIdFocusButton));
    CGraph& graph = page_->Graph();
    const QPoint from(int(graph.width() * 0.2), int(graph.height() * 0.3));
    const QPoint to(int(graph.width() * 0.6), int(graph.height() * 0.7));
    ui_events::Press(&graph, from);
    ui_events::Move(&graph, to);
    ui_events::Release(&graph, to);
    Settle();
    ASSERT_TRUE(page_->View().zoomSaved);
    const std::vector<std::string> ticks = Ticks(TickSet::kY);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NE(ticks, ticksBefore);
    // The edits name the ends the labels name.
    const auto zoomed = edits();
    EXPECT_NEAR(zoomed.first, std::stod(ticks.front()), 0.0015);
    EXPECT_NEAR(zoomed.second, std::stod(ticks.back()), 0.0015);
    EXPECT_GT(zoomed.first, before.first + 0.01);
    EXPECT_LT(zoomed.second, before.second - 0.01);

    ASSERT_NO_FATAL_FAILURE(Click(kIdResetButton));
    const auto reset = edits();
    EXPECT_NEAR(reset.first, before.first, 1e-6);
    EXPECT_NEAR(reset.second, before.second, 1e-6);
}

TEST_F(TimeFileLabels, TheCursorLineStandsOnTheRowItsTextsName) {
    ASSERT_TRUE(StartProgram());
    // Rows 0.10 ml apart: a click between two reads the nearer.
    Open(Place("time_rows_far_apart.csv", "time_rows_far_apart.csv"));
    CGraph& graph = page_->Graph();
    for (double share : {0.33, 0.53, 0.73}) {
        SCOPED_TRACE(share);
        const int clickX = int(graph.width() * share);
        ui_events::Click(&graph, QPoint(clickX, graph.height() / 2));
        Settle();
        DataBundle* readout = page_->Markers().MarkerReadout(0);
        ASSERT_NE(readout, nullptr);
        ASSERT_TRUE(readout->ReadX().has_value());
        const LiveView& v = page_->View();
        const AxisRange x = CGraph::DrawableRange({v.xMin, v.xMax});
        const int rowX = int((*readout->ReadX() - x.min) / (x.max - x.min) * graph.width() + 0.5);
        ASSERT_GT(std::abs(rowX - clickX), 3) << "the click lies on a row";
        // The texts name the row ...
        const std::string edit = Edit(kIdCursorEdit)->text().toStdString();
        EXPECT_EQ(readout->Title().toStdString(), "Cursor: " + edit + " ml");
        // ... and the line stands there, not where the click was.
        const QImage image = graph.grab().toImage();
        EXPECT_GT(DarkShare(image, std::clamp(rowX, 0, image.width() - 1)), 0.9) << "no line at the row's x " << rowX;
        EXPECT_LT(DarkShare(image, clickX), 0.5) << "a line at the clicked x " << clickX;
    }
}

TEST_F(TimeFileLabels, FractionZeroOfAStoredRunIsPrintedAsItIsShown) {
    ASSERT_TRUE(StartProgram());
    // The run started 1 mm down: only a live recording leaves its 0 blank.
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(kFixtures + "recorded_single_uv_run.csv", text));
    const size_t at = text.find("Start Distance: 0.00 mm");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 23, "Start Distance: 1.00 mm");
    const std::string path = platform::JoinPath(folder_, "started_late.csv");
    ASSERT_TRUE(platform::AtomicReplace(path, text));
    Open(path);
    ASSERT_TRUE(page_->Run().HasStartDistance());
    const std::vector<CGraph::PaintedMark> marks = page_->Graph().PaintedMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front().text.toStdString(), "0") << "on the screen";

    const std::string pdf = platform::JoinPath(folder_, "page.pdf");
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(100);
        QPainter painter(&writer);
        CPrintGraphData().RenderPage(page_->Print(), painter, false, 100);
    }
    QProcess extract;
    extract.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(extract.waitForFinished(30000));
    const QString printed = QString::fromUtf8(extract.readAllStandardOutput());
    // The marks' numbers stand on one line of the page, 0 first.
    EXPECT_TRUE(QRegularExpression("(^|\\n)\\s*0\\s+1\\s+2\\s+3\\s+4\\s").match(printed).hasMatch())
        << printed.toStdString();
}

// Graph | Add / Remove Data Marker(s), Remove: each marker's line names its
// place in the axis's own unit, as its readout title does: millilitres on a
// time-based file's volume axis, sample numbers on a file without positions.
TEST_F(TimeFileLabels, TheRemoveListNamesEachMarkerInTheAxisUnit) {
    ASSERT_TRUE(StartProgram());
    struct Case {
        const char* file;
        const char* pattern;  // every line of the list
        const char* unit;     // the readout title's unit ("" for none)
    } cases[] = {
        {kTimeFile, "^Marker at X = \\d+\\.\\d{3} ml$", " ml"},
        {"no_positions_single_od.csv", "^Marker at sample #\\d+$", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(Place(c.file, c.file));
        CGraph& graph = page_->Graph();
        // A second marker: the command places it where the graph is clicked.
        ClickMenu("Graph", ID_GRAPH_DATA_MARKERS);
        ASSERT_TRUE(page_->Markers().IsPlacingMarker());
        ui_events::Click(&graph, QPoint(graph.width() / 3, graph.height() / 2));
        Settle();
        ASSERT_EQ(page_->Markers().Count(), 2);

        std::vector<std::string> lines;
        {
            ModalDriver driver([&](QWidget* w) {
                if (auto* choice = qobject_cast<CAddRemoveCursorDlg*>(w)) {
                    QRadioButton* remove = choice->Radio(1);
                    ui_events::Click(remove, QPoint(6, remove->height() / 2));
                    for (QPushButton* b : choice->findChildren<QPushButton*>())
                        if (b->text() == "OK") ui_events::Click(b, b->rect().center());
                } else if (auto* list = qobject_cast<CRemoveCursorDlg*>(w)) {
                    for (int i = 0; i < list->List()->count(); ++i)
                        lines.push_back(list->List()->item(i)->text().toStdString());
                    list->close();
                } else {
                    w->close();
                }
            });
            ClickMenu("Graph", ID_GRAPH_DATA_MARKERS);
            platform::PumpEvents(100);
        }
        ASSERT_EQ(lines.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(lines[size_t(i)]);
            EXPECT_TRUE(QRegularExpression(c.pattern).match(QString::fromStdString(lines[size_t(i)])).hasMatch());
            // The number is the one the marker's readout title names.
            const DataBundle* readout = page_->Markers().MarkerReadout(i);
            ASSERT_NE(readout, nullptr);
            const std::string title = readout->Title().toStdString();
            ASSERT_EQ(title.rfind("Cursor: ", 0), 0u) << title;
            ASSERT_GE(title.size(), std::string(c.unit).size());
            EXPECT_EQ(title.substr(title.size() - std::string(c.unit).size()), c.unit) << title;
            const double named = std::stod(title.substr(8));
            const size_t number = lines[size_t(i)].find_first_of("0123456789");
            EXPECT_NEAR(std::stod(lines[size_t(i)].substr(number)), named, *c.unit ? 0.0015 : 0.5) << title;
        }
        EXPECT_EQ(page_->Markers().Count(), 2) << "the close box removes nothing";
    }
}


// The HH:MM axis of a stored run spans its rows from the first to the last,
// and each of its six labels is the file's own time where the label stands,
// also for rows far apart in time (an older file with a gap of an hour).
TEST_F(TimeFileLabels, TimeAxisLabelsAreTheFilesOwnTimesOverItsRows) {
    ASSERT_TRUE(StartProgram());
    struct Case {
        const char* file;
        std::vector<std::string> labels;  // left to right
    } cases[] = {
        // Rows each 10 s, 0 .. 40 s.
        {"time_rows_far_apart.csv",
         {"00:00:00.0", "00:00:08.0", "00:00:16.0", "00:00:24.0", "00:00:32.0", "00:00:40.0"}},
        // Rows at 0, 1, 2 and 3725.5 s.
        {"layout09_time_single_od.csv",
         {"00:00:00.0", "00:00:00.6", "00:00:01.2", "00:00:01.8", "00:24:51.4", "01:02:05.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(Place(c.file, c.file));
        auto* radio = Window().ControlAs<QRadioButton>(kIdRadioNumber);
        ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
        ui_events::Click(radio, QPoint(6, radio->height() / 2));
        Settle();
        ASSERT_FALSE(IsPositionAxis(page_->Axis().XAxisType()));
        EXPECT_EQ(Ticks(TickSet::kTime), c.labels);
        // Back to ml, then HH:MM again: the same labels.
        ASSERT_NO_FATAL_FAILURE(Click(kIdRadioPosition));
        ASSERT_NO_FATAL_FAILURE(Click(kIdRadioNumber));
        EXPECT_EQ(Ticks(TickSet::kTime), c.labels);
    }
}
