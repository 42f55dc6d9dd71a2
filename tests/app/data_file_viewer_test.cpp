// The GRAPH page as a viewer of stored runs, as the program builds it against
// the simulated station: File | Open Data File shows a file of every layout
// the reader knows (and says so when rows were skipped), a file it cannot
// read leaves the page usable, Close Data File brings the live station back;
// a running recording loses nothing by an open and a close; the saves of
// graph data and buffered data write what the page holds.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "graph/data_marker_readout.h"
#include "graph/graph.h"
#include "graph/settings_static.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/prefs_file.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_driver.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

class DataFileViewerTest : public ProgramSessionTest {
protected:
    // Message boxes are recorded and answered with their first button; file
    // dialogs get the next path of the queue.
    void Answer(QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes_.push_back(box->m_caption + ": " + box->m_text);
            box->FirstButton()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            std::string path;
            if (!paths_.empty()) {
                path = paths_.front();
                paths_.pop_front();
            }
            dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(path.substr(path.find_last_of('/') + 1)));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    void Menu(int command, const std::string& path = std::string()) {
        if (!path.empty()) paths_.push_back(path);
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        page_->Widgets().OnMenuCommand(command);
    }

    // A fixture copied into the program's folder (the open remembers its folder).
    std::string Copy(const std::string& name) {
        const std::string folder = platform::JoinPath(folder_, "Data");
        platform::MakeFolders(folder);
        const std::string to = platform::JoinPath(folder, name);
        std::filesystem::copy_file(kFixtures + name, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    QWidget* Control(int id) const { return page_->PageWindow()->Control(id); }
    std::string Text(int id) const {
        auto* label = qobject_cast<QLabel*>(Control(id));
        return label ? label->text().toStdString() : std::string();
    }

    bool Live() const { return page_->Hosts().HasSession() && page_->Hosts().IsDeviceReaderRunning(); }

    void Shot(const std::string& name) {
        platform::PumpEvents(100);
        const std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "viewer");
        platform::MakeFolders(dir);
        EXPECT_TRUE(page_->PageWindow()->grab().save(QString::fromStdString(platform::JoinPath(dir, name + ".png"))));
        for (const std::string& p : layout_check::LayoutProblems(*page_->PageWindow(), name))
            std::printf("layout: %s\n", p.c_str());
    }

    void ExpectNoSummaryLine() {
        auto* summary = dynamic_cast<CSettingsStatic*>(Control(kIdSettingsSummary));
        if (!summary || !summary->isVisible()) return;
        for (int c = 0; c < 3; ++c)
            for (const std::string& line : summary->Column(c)) ADD_FAILURE() << "summary line: " << line;
    }

    std::deque<std::string> paths_;
    std::vector<std::string> boxes_;
};

}  // namespace

TEST_F(DataFileViewerTest, OpensEveryLayoutAndStaysUsableOnBrokenFiles) {
    ASSERT_TRUE(StartProgram());
    struct Case {
        const char* name;
        bool position;   // drawn against position (else sample number or time)
        bool timeBased;
    } cases[] = {
        {"layout00_distance_single_od.csv", true, false},   {"layout01_distance_dual_od.csv", true, false},
        {"layout04_distance_od_single_fluor.csv", true, false}, {"layout09_time_single_od.csv", true, true},
        {"no_positions_single_od.csv", false, false},       {"legacy18_sample_source_abs.csv", false, false},
        {"legacy22_absorbance_event.csv", true, false},     {"legacy23_absorbance_fraction.csv", true, false},
        {"legacy25_dual_position_fluor.csv", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        const std::string path = Copy(c.name);
        Menu(ID_FILE_OPEN_DATA_FILE, path);
        const DataSet* file = page_->Run().DataFile(0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetFilePath(), path);
        // Rows the reader left out are told (the reader's note); none, nothing.
        if (file->GetSkippedRowCount() > 0) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0], "Warning: " + file->GetReadMessage());
        } else {
            EXPECT_TRUE(boxes_.empty()) << boxes_.front();
        }
        // A viewer now: the station's session is parked, its readers stopped.
        EXPECT_FALSE(page_->Hosts().HasSession());
        EXPECT_TRUE(page_->Intake().HasParkedSession());
        EXPECT_FALSE(page_->Hosts().IsDeviceReaderRunning());
        EXPECT_FALSE(Control(kIdStartButton)->isVisible());
        EXPECT_FALSE(Control(kIdRefreshButton)->isEnabled());
        // The shown traces hold every row, over the file's X range.
        int drawn = 0;
        for (int s = 0; s < 9; ++s)
            if (page_->Graph().GetSeriesCount(s) == file->GetNodeCount()) ++drawn;
        // (A file without a header block gives no run to draw by.)
        if (file->GetRunHeader()) {
            EXPECT_GT(drawn, 0);
        }
        EXPECT_EQ(page_->Axis().XAxisType(), XAxisKindOf(c.position));
        double lo = 0.0, hi = file->GetSampleCount();
        if (c.position) file->GetPositionRange(lo, hi);
        EXPECT_DOUBLE_EQ(page_->View().xMin, lo);
        EXPECT_NEAR(page_->View().xMax, hi, c.timeBased ? 0.01 * (hi - lo) + 0.006 : 0.006);
        // A time-based file's axis is its volume; a file without positions is
        // no time-based scan.
        EXPECT_EQ(Text(kIdAxisCaption), c.timeBased ? "VOLUME" : "POSITION");
        EXPECT_EQ(Text(kIdCurrentFileName), "    CURRENT\n" + std::string(c.name));
        EXPECT_TRUE(Control(kIdCurrentFileName)->isVisible());
        EXPECT_EQ(page_->Prefs().LastDataFolder(), platform::JoinPath(folder_, "Data"));
        if (std::string(c.name) == "layout01_distance_dual_od.csv") Shot("viewer_dual_uv");
        if (std::string(c.name) == "layout04_distance_od_single_fluor.csv") Shot("viewer_uv_fluor");
    }

    // Rows that could not be read: the reader's note says how many.
    boxes_.clear();
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("bad_rows_single_od.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("Warning: Data file contains 2 invalid line(s), which were skipped.", 0), 0u) << boxes_[0];

    // A fraction number beyond int: shown without that mark, and told.
    boxes_.clear();
    const std::string beyond = platform::JoinPath(folder_, "Data/fraction_beyond_int.csv");
    ASSERT_TRUE(platform::AtomicReplace(beyond, "Sample, Source, Position(mm), Absorbance, Fraction Number, "
                                                "Fraction Volume(ml)\r\n1000, 2000, 0.50, 0.301030, 7, 0.100\r\n"
                                                "1000, 2000, 0.75, 0.301030, 4294967303, 0.200\r\n"));
    Menu(ID_FILE_OPEN_DATA_FILE, beyond);
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    EXPECT_EQ(page_->Run().DataFile(0)->GetNodeAt(1)->fraction, -1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Warning: Data file contains 1 row(s) whose fraction number is out of range; those rows "
                         "have no mark. First: 1000, 2000, 0.75, 0.301030, 4294967303, 0.200");

    // Files that cannot be shown: the message, and the next open works.
    std::vector<std::string> broken = {Copy("header_only.csv"), Copy("column_line_no_rows.csv")};
    const std::string garbage = platform::JoinPath(folder_, "Data/garbage.csv");
    ASSERT_TRUE(platform::AtomicReplace(garbage, std::string("\x01\x02\xff\r\n,,,\n", 9)));
    broken.push_back(garbage);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FIXTURES_DIR) + "/fuzz/data_reader"))
        broken.push_back(entry.path().string());
    for (const std::string& path : broken) {
        SCOPED_TRACE(path);
        boxes_.clear();
        Menu(ID_FILE_OPEN_DATA_FILE, path);
        const DataSet* file = page_->Run().DataFile(0);
        if (!file) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0], "Error: Error, unable to open file: " + path);
            // Nothing to show: the station is live again.
            EXPECT_TRUE(GuiWait([&] { return Live(); }, 10000));
        }
        Menu(ID_FILE_OPEN_DATA_FILE, Copy("layout00_distance_single_od.csv"));
        EXPECT_NE(page_->Run().DataFile(0), nullptr);
    }

    // Close: the station's session comes back with its reader.
    Menu(ID_FILE_CLOSE_DATA_FILE);
    EXPECT_EQ(page_->Run().DataFile(0), nullptr);
    EXPECT_TRUE(GuiWait([&] { return Live(); }, 10000));
    EXPECT_FALSE(page_->Intake().HasParkedSession());
    EXPECT_FALSE(Control(kIdCurrentFileName)->isVisible());
    EXPECT_TRUE(Control(kIdRefreshButton)->isEnabled());
}

// A stored run far longer than any tube shows its own X window; once it is
// closed the live page has its own window again, and prefs.cfg never kept
// the file's (a width it would refuse as not usable at the next start).
TEST_F(DataFileViewerTest, AClosedFileGivesTheLivePageItsOwnWindowBack) {
    ASSERT_TRUE(StartProgram());
    auto text = [&](int id) {
        auto* edit = qobject_cast<QLineEdit*>(Control(id));
        return edit ? edit->text().toStdString() : std::string();
    };
    const std::string mm = text(kIdWindowMm), count = text(kIdWindowCount);
    const double span = page_->View().xMax - page_->View().xMin;

    // 400 rows 40 mm apart: a 15,960 mm run.
    std::string rows;
    {
        std::ifstream in(kFixtures + "layout00_distance_single_od.csv", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            rows += line + "\n";
            if (line.rfind("Sample, Source", 0) == 0) break;
        }
    }
    for (int i = 0; i < 400; ++i) rows += platform::CFormat("1000.000, 2000.000, %.2f, 0.301030, , \r\n", i * 40.0);
    const std::string path = platform::JoinPath(folder_, "long_run.csv");
    ASSERT_TRUE(platform::AtomicReplace(path, rows));
    Menu(ID_FILE_OPEN_DATA_FILE, path);
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    EXPECT_NE(text(kIdWindowMm), mm) << "the file's own window";

    Menu(ID_FILE_CLOSE_DATA_FILE);
    EXPECT_TRUE(GuiWait([&] { return Live(); }, 10000));
    EXPECT_EQ(text(kIdWindowMm), mm);
    EXPECT_EQ(text(kIdWindowCount), count);
    EXPECT_NEAR(page_->View().xMax - page_->View().xMin, span, 1e-9);
    PrefsFile prefs(folder_);
    EXPECT_EQ(prefs.GetString(prefs_keys::kXAxisPosRange).value_or(""), mm);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// A file shown over a connected station takes nothing of the live run, and
// leaves nothing behind: a window width typed while a run's rows wait with
// the parked session counts the file's samples; once a time-based file is
// closed the main marker's readout is titled as before it was opened, in mm.
TEST_F(DataFileViewerTest, AFileAndTheLiveRunKeepToThemselves) {
    ASSERT_TRUE(StartProgram());
    DataBundle* readout = page_->Markers().GetActiveMarkerBundle();
    ASSERT_NE(readout, nullptr);
    const QString liveTitle = readout->Title();
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("layout09_time_single_od.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    platform::PumpEvents(300);
    ASSERT_TRUE(page_->Markers().GetActiveMarkerBundle()->Title().endsWith(" ml"))
        << page_->Markers().GetActiveMarkerBundle()->Title().toStdString();
    Menu(ID_FILE_CLOSE_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return Live(); }, 10000));
    platform::PumpEvents(1500);
    ASSERT_NE(page_->Markers().GetActiveMarkerBundle(), nullptr);
    EXPECT_EQ(page_->Markers().GetActiveMarkerBundle()->Title().toStdString(), liveTitle.toStdString());

    // A file without a header block opened on the idle station: its summary
    // names nothing of the live run.
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("legacy20_with_position.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    ExpectNoSummaryLine();
    Menu(ID_FILE_CLOSE_DATA_FILE);
    ASSERT_TRUE(GuiWait([&] { return Live(); }, 10000));

    sim_->SetPistonPosition(300);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000));
    // 61 rows 0.5 mm apart, 0 to 30 mm, and no header block: the summary
    // names nothing of the parked run.
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("legacy20_with_position.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    ExpectNoSummaryLine();
    auto* cursor = qobject_cast<QLineEdit*>(Control(kIdCursorEdit));
    auto* mm = qobject_cast<QLineEdit*>(Control(kIdWindowMm));
    auto* count = qobject_cast<QLineEdit*>(Control(kIdWindowCount));
    ASSERT_TRUE(cursor && mm && count && mm->isEnabled());
    TypeOver(cursor, "15");
    ui_events::KeyDown(cursor, Qt::Key_Return);
    platform::PumpEvents(200);
    TypeOver(mm, "4");
    ui_events::KeyDown(mm, Qt::Key_Return);
    platform::PumpEvents(200);
    EXPECT_DOUBLE_EQ(page_->View().xMin, 13.0);
    EXPECT_DOUBLE_EQ(page_->View().xMax, 17.0);
    EXPECT_EQ(count->text().toStdString(), "9") << "13.0 to 17.0 mm of the file";
    // A file without positions has no width in mm: its greyed edit is empty,
    // as a program that opens it alone shows it, not the run's width.
    Menu(ID_FILE_OPEN_DATA_FILE, Copy("legacy18_sample_source_abs.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    EXPECT_FALSE(mm->isEnabled());
    EXPECT_EQ(mm->text().toStdString(), "");
    Menu(ID_FILE_CLOSE_DATA_FILE);
    EXPECT_TRUE(GuiWait([&] { return Live(); }, 10000));
}

// A run records; a file is opened and closed meanwhile. While the file is
// shown the recording waits with the parked session, every row it took in
// its temp file; after the close it records on and is saved whole.
TEST_F(DataFileViewerTest, OpenAndCloseDuringARecordingLoseNoRow) {
    ASSERT_TRUE(StartProgram());
    sim_->SetPistonPosition(300);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000));
    auto session = page_->Intake().Session();
    ASSERT_TRUE(session);
    const std::string temp = session->GetTempFilePath();

    Menu(ID_FILE_OPEN_DATA_FILE, Copy("layout01_distance_dual_od.csv"));
    ASSERT_NE(page_->Run().DataFile(0), nullptr);
    EXPECT_FALSE(page_->Hosts().HasSession());
    EXPECT_TRUE(session->IsRecording()) << "the recording waits in the parked session";
    const int rowsAtOpen = session->GetRecording().GetRowCount();
    // The temp file is flushed within a second: it holds every row taken.
    EXPECT_TRUE(GuiWait([&] { DataSet t(temp); return t.GetNodeCount() + t.GetSkippedRowCount() == rowsAtOpen; },
                        5000))
        << rowsAtOpen << " rows recorded";
    EXPECT_EQ(session->GetRecording().GetRowCount(), rowsAtOpen) << "no rows while the readers are stopped";
    const double lastAtOpen = session->GetRecording().GetRows().back().position;

    Menu(ID_FILE_CLOSE_DATA_FILE);
    EXPECT_TRUE(GuiWait([&] { return Live(); }, 10000));
    // Recording on, or the run ended at once for the pause in its data:
    // either way the run is saved and holds the rows from before the open.
    const std::string saved = platform::JoinPath(folder_, "Data/after_open.csv");
    platform::MakeFolders(platform::JoinPath(folder_, "Data"));
    paths_.push_back(saved);
    {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        GuiWait([&] { return session->GetRecording().GetRowCount() > rowsAtOpen || !session->IsRecording(); }, 20000);
        if (session->IsRecording()) ClickStop();
        EXPECT_TRUE(GuiWait([&] { return platform::FileExists(saved); }, 60000));
    }
    DataSet data(saved);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_GE(data.Nodes().back().sample[kSlotPosition], lastAtOpen - 1.0);
    EXPECT_GE(data.GetNodeCount(), rowsAtOpen / 2) << "duplicates aside, the rows before the open are there";
}

// The saves of what the page holds, read back: Save Buffered Data writes the
// display rings' samples, SAVE GRAPH DATA those of the visible window.
TEST_F(DataFileViewerTest, SavesBufferedAndGraphDataFromARun) {
    ASSERT_TRUE(StartProgram());
    sim_->SetPistonPosition(300);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 30; }, 60000));
    // The display pauses: rings and run list hold still. (F3 pauses only
    // outside a recording; the PAUSE handler itself does it during one.)
    page_->Widgets().OnPauseResume();
    ASSERT_TRUE(GuiWait([&] { return page_->IsPaused(); }, 5000));

    // Samples queued before the pause still reach the rings: copy them once
    // two copies 300 ms apart agree.
    std::array<std::vector<double>, LiveDisplay::kRingCount> rings;
    int ringIndex = 0, count = 0;
    ASSERT_TRUE(GuiWait(
        [&] {
            const int before = ringIndex;
            platform::PumpEvents(300);
            return page_->Display().CopyRings(rings, ringIndex, count, 1000) && ringIndex == before;
        },
        10000));
    const DetectionMode mode = page_->Run().DetectionMode();
    platform::MakeFolders(platform::JoinPath(folder_, "Data"));

    const std::string buffered = platform::JoinPath(folder_, "Data/buffered.csv");
    Menu(ID_FILE_SAVE_BUFFERED_DATA, buffered);
    {
        DataSet data(buffered);
        ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
        const int n = std::min(count, page_->Display().WindowSamples());
        ASSERT_EQ(data.GetNodeCount(), n);
        for (int i = 0; i < n; ++i) {
            const size_t p = static_cast<size_t>(ringIndex - n + i);
            const SampleRecord s = *data.GetSampleAt(i);
            if (mode == DetectionMode::kSingleFluorescence || mode == DetectionMode::kFret) {
                EXPECT_NEAR(s[kSlotSampleB], rings[3][p], 0.0006) << i;
            } else {
                EXPECT_NEAR(s[kSlotSampleA], rings[0][p], 0.0006) << i;
                EXPECT_NEAR(s[kSlotOdA], rings[2][p], 0.0000006) << i;
            }
        }
    }

    const std::string graph = platform::JoinPath(folder_, "Data/graph.csv");
    paths_.push_back(graph);
    {
        ModalDriver driver([this](QWidget* w) { Answer(w); });
        qobject_cast<QPushButton*>(Control(kIdSaveGraphData))->click();
    }
    DataSet data(graph);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    const LiveView& v = page_->View();
    if (IsPositionAxis(page_->Axis().XAxisType())) {
        int inside = 0;
        for (const SampleRecord& s : page_->Intake().RunList().CopyAll())
            if (s[kSlotPosition] >= v.xMin && s[kSlotPosition] <= v.xMax) ++inside;
        EXPECT_EQ(data.GetNodeCount(), inside);
    } else {
        EXPECT_GT(data.GetNodeCount(), 0);
    }
    EXPECT_TRUE(std::none_of(boxes_.begin(), boxes_.end(),
                             [](const std::string& b) { return b.rfind("Error", 0) == 0; }));
}
