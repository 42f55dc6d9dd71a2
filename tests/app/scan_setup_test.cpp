// The SCAN SETUP page in the program as app/ builds it, against the
// simulated station: its save tells the controller the scan distance and
// the tube geometry, the tube-length measurement finds the simulated tube
// and gives the controller its settings back (also after STOP), and a run
// started after the page takes its fractions. Screenshots of the page and
// the measuring dialog go to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/preset_run_file.h"
#include "graph/graph.h"
#include "pages/page_code.h"
#include "graphpage/graph_page_template.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/live_axis.h"
#include "pages/page_registry.h"
#include "graphpage/run/scan_control.h"
#include "instrument/controller_packet.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/temp_data_files.h"
#include "shell/user_folders.h"
#include "shell/window_sizer.h"
#include "tests/support/layout_check.h"
#include "tests/support/text_file_edit.h"
#include "tests/support/ui_events.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "workflow/measuring_max_tube_dist_dlg.h"
#include "workflow/scan_setup_dlg.h"

namespace {

using F = ScanSetupPage;

class ScanSetupProgram : public ProgramSessionTest {
protected:
    void TearDown() override {
        user_.reset();
        ProgramSessionTest::TearDown();
    }

    void Connect(const std::string& saveName = "run.csv") {
        user_ = std::make_unique<ScanUser>(folder_, saveName, 120000);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    // Opens SCAN SETUP through the page switcher and runs act on it once it
    // shows; true once the page has gone again.
    bool OnScanSetupPage(const std::function<void(CScanSetupDlg3&)>& act, uint32_t maxMs = 120000) {
        return OnModalPage<CScanSetupDlg3>(PAGE_SCAN_SETUP, act, maxMs);
    }

    uint16_t RunScanDistanceField() const {
        const std::optional<Em1Settings> run = page_->Run().RunParameters();
        return run ? instrument::EncodeScanDistance(run->total_distance).value_or(0) : 0;
    }

    static void Grab(QWidget& widget, const char* name) {
        widget.grab().save(QString::fromStdString(platform::JoinPath(TEST_OUTPUT_DIR, name)));
    }

    void ExpectNoErrorBoxes() const {
        for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    // The user replaces an edit's text, key by key.
    static void TypeInto(QLineEdit* edit, const QString& text) { ASSERT_TRUE(ui_events::TypeInto(edit, text)); }

    // A click on the page's navigation bar.
    static void ClickNav(CScanSetupDlg3& page, int id) {
        QPushButton* button = page.NavButtons() ? page.NavButtons()->Button(id) : nullptr;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

// NEXT saves: the controller holds the scan distance (the full
// stroke: maxdist 90 less the rotor's 32.2 mm to the top of the tube), the
// tube's top and end; prefs.cfg and the user's file keep the page's values.
TEST_F(ScanSetupProgram, SaveSendsTheScanDistanceAndTubeGeometry) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    bool left = false;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.resize(1150, 768);
        platform::PumpEvents(200);
        Grab(page, "scan_setup_page.png");
        EXPECT_DOUBLE_EQ(page.Page().StoredDefaultScanDistance(), 90.0 - 32.2);
        page.Page().SetText(F::kStop, "57.8");
        page.Page().SetText(F::kDistance, "2.5");
        EXPECT_EQ(page.Page().Text(F::kNumber), "24") << "57.8 / 2.5";
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
        left = !page.isVisible();
    }));
    EXPECT_TRUE(left) << ::testing::PrintToString(user_->boxes);
    ExpectNoErrorBoxes();
    const auto settings = sim_->Controller().settings;
    EXPECT_EQ(settings.uiScanDist, instrument::EncodeScanDistance(57.8).value_or(0));
    EXPECT_EQ(settings.uiTubeTopPistonPos, 3220);
    EXPECT_EQ(settings.uiTubeEndPistonPos, 9020);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[scan]", "distance"), 57.8);
    filedata user(GetUserSettingsPath(folder_, "Demo"));
    EXPECT_DOUBLE_EQ(user.GetDouble("[EM1_Settings]", "distance_00_00_00"), 2.5);
    EXPECT_EQ(user.GetInt("[EM1_Settings]", "number_00_00_00"), 24);
}

// A 60 mm tube: the measurement ends at the lower limit switch within one
// packet's travel, keeps the length as maxdist and gives the controller its
// scan distance and speed back.
TEST_F(ScanSetupProgram, MeasuringFindsTheTubeLength) {
    sim_->SetLowerLimit(6000);
    // The length is read within one packet's travel at the page's own speed.
    sim_->SetQuickApproach(0);
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto before = sim_->Controller().settings;
    bool measured = false;
    double length = 0.0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CMeasuringMaxTubeDistDlg*>(QApplication::activeModalWidget());
        if (!dialog || dialog->WorkerRunning()) return;
        Grab(*dialog, "measuring_max_tube_dist_dlg.png");
        measured = dialog->m_measured;
        length = dialog->m_measuredLength;
        dialog->done(1);
    });
    closer.start(50);
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.MeasureMaxDist();
        EXPECT_NEAR(page.Page().StoredDefaultScanDistance(), length - 32.2, 1e-9) << "the new default";
    }, 150000));
    EXPECT_TRUE(measured) << ::testing::PrintToString(user_->boxes);
    EXPECT_NEAR(length, 60.0, 2.56 * 0.25 + 0.05);
    EXPECT_NEAR(page_->Run().MaxDist(), length, 1e-9);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_NEAR(prefs.GetDouble("[scan]", "maxdist"), length, 1e-6);
    const auto after = sim_->Controller().settings;
    // The run's scan distance goes back (the controller held another
    // before any run had set it).
    EXPECT_EQ(after.uiScanDist, RunScanDistanceField());
    EXPECT_EQ(after.iScanSpeed, before.iScanSpeed);
    EXPECT_TRUE(GuiWait([&] { return sim_->Controller().atUpperLimit; }, 20000)) << "and back up";
}

// STOP while the piston runs down: it stops there, the controller's settings
// are given back and no length is taken.
TEST_F(ScanSetupProgram, StopDuringMeasuringHaltsAndRestores) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto before = sim_->Controller().settings;
    const double maxDistBefore = page_->Run().MaxDist();
    bool stopped = false, measured = true;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CMeasuringMaxTubeDistDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (!stopped && dialog->StatusText() == "Moving down the tube." && dialog->PositionText().toDouble() > 3.0) {
            stopped = true;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "STOP") button->click();
        }
        if (stopped && !dialog->WorkerRunning()) {
            measured = dialog->m_measured;
            dialog->done(1);
        }
    });
    stopper.start(50);
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) { page.MeasureMaxDist(); }, 150000));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(measured);
    platform::PumpEvents(600);
    const auto rec = sim_->Controller();
    EXPECT_EQ(rec.pistonSpeed, 0) << "the piston stopped";
    EXPECT_FALSE(rec.atLowerLimit);
    EXPECT_EQ(rec.settings.uiScanDist, RunScanDistanceField());
    EXPECT_EQ(rec.settings.iScanSpeed, before.iScanSpeed);
    EXPECT_DOUBLE_EQ(page_->Run().MaxDist(), maxDistBefore);
}

// The walk a user takes (no MODE page is built yet, so it starts at SCAN
// SETUP): 5 fractions of 3 mm from 1 mm to 16 mm at 2 mm/s, NEXT, PRE-RUN's NEXT, START. The
// run takes the page's fractions: the saved file says so, and its marks fall
// at the page's boundaries.
TEST_F(ScanSetupProgram, WalkScanSetupGraphStartUsesThePagesFractions) {
    {
        filedata settings(GetUserSettingsPath(folder_, "Demo"));
        ASSERT_TRUE(settings.IsOpen());
        settings.SetDouble("[user_settings]", "scanspeed", 2.0);
        ASSERT_GT(settings.Save(), 0);
    }
    sim_->SetPistonPosition(300);
    ASSERT_NO_FATAL_FAILURE(Connect("walk.csv"));
    constexpr double kStart = 1.0, kDistance = 3.0;
    constexpr int kNumber = 5;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.Page().ChooseStopAt();
        page.Page().SetText(F::kStop, "16");
        page.Page().SetText(F::kStart, "1");
        page.Page().SetText(F::kTubing, "50");
        page.Page().SetText(F::kMaxVolume, "2");  // 3 mm of the rotor's tube hold 1.47 ml
        page.Page().SetText(F::kDistance, "3");
        EXPECT_EQ(page.Page().Text(F::kNumber), "5");
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kNext));
    }));
    // PRE-RUN's NEXT on to the GRAPH page.
    WalkOn(true);
    ASSERT_TRUE(WaitWalkDone()) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(page_->Run().ScanSetupHandedOver());
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 90000))
        << ::testing::PrintToString(user_->boxes);
    ExpectNoErrorBoxes();

    DataSet data(platform::JoinPath(folder_, "walk.csv"));
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_EQ(data.ReadHeaderValue(header::kNumberOfFractions.label), kNumber);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kDistancePerFraction.label), kDistance);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kStartDistance.label), kStart);
    std::vector<double> marks;
    for (const DataSetNode& node : data.Nodes())
        if (node.fraction >= 0) marks.push_back(node.sample[kSlotPosition]);
    ASSERT_GE(marks.size(), 3u);
    // The last mark may be the stop's; the boundaries before it are the page's.
    for (size_t k = 0; k + 1 < marks.size(); ++k)
        EXPECT_NEAR(marks[k], kStart + k * kDistance, 0.5 * kDistance) << "mark " << k;
}

// SAVE SETTINGS AS on the navigation bar: the page is saved and the preset
// file chosen in the save dialog holds its fractions, as the preset reader
// reads them back.
TEST_F(ScanSetupProgram, SaveSettingsAsWritesAPresetTheReaderReads) {
    ASSERT_NO_FATAL_FAILURE(Connect("preset.txt"));
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.Page().SetText(F::kStop, "57.8");
        page.Page().SetText(F::kDistance, "6");
        page.Page().SetText(F::kMaxVolume, "3.5");
        ASSERT_NE(page.NavButtons(), nullptr);
        EXPECT_TRUE(ClickBar(page.NavButtons(), CNavButtons::kSaveSettings));
        page.done(0);
    }));
    ExpectNoErrorBoxes();
    EXPECT_EQ(user_->saveDialogs, 1);
    const std::string path = platform::JoinPath(folder_, "preset.txt");
    ASSERT_GT(platform::FileSize(path), 0);
    RunHeader header;
    PresetRunFile preset(&header, nullptr, path, page_->Settings());
    ASSERT_TRUE(preset.ReadExperimentSettings(&header));
    EXPECT_EQ(header.model.value_or(""), "SW32") << "the USER page's rotor";
    EXPECT_NEAR(header.volume_per_mm, 2.95 / 6.0, 1e-6) << "the volume shown (2.95 ml) over the distance";
    const Em1Settings* em1 = preset.ReadEm1Settings();
    ASSERT_NE(em1, nullptr);
    EXPECT_DOUBLE_EQ(em1->fraction_distance, 6.0);
    EXPECT_EQ(em1->num_fractions, 10);
    ScanSettings scan;
    preset.ReadScanSettings(scan);
    EXPECT_DOUBLE_EQ(scan.maxvol_per_fraction, 3.5);
}

// Every text of the page fits its control, and every control lies inside
// the page, at the window sizes the program offers and on common screens.
TEST_F(ScanSetupProgram, PageTextsFitAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<std::string> problems;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        for (const QSize& size : PageSizes()) {
            ShowAtSize(page, size);
            platform::PumpEvents(100);
            const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
            Grab(page, ("scan_setup_page_" + name + ".png").c_str());
            for (const std::string& p : layout_check::LayoutProblems(page, name)) problems.push_back(p);
        }
    }));
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << all;
}

// The shipped user's 20 fractions of 2 mm, through SCAN SETUP with NEXT
// alone (once on the walk to the GRAPH page, then twice more): the user's
// file keeps them, and the stop the save settles on is the one the file,
// the run and the controller hold and the page shows the next time.
TEST_F(ScanSetupProgram, NextAloneKeepsTheUsersFractions) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::string stopShown;
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
            // Once shown the slider reports where its thumbs stand.
            ASSERT_TRUE(GuiWait([&] { return page.Slider() && page.Slider()->isVisible(); }, 5000));
            platform::PumpEvents(300);
            EXPECT_EQ(page.Edit(F::kNumber)->text(), "20");
            EXPECT_EQ(page.Edit(F::kDistance)->text(), "2.00");
            stopShown = page.Edit(F::kStop)->text().toStdString();
            ClickNav(page, CNavButtons::kNext);
        }));
        filedata user(GetUserSettingsPath(folder_, "Demo"));
        EXPECT_DOUBLE_EQ(user.GetDouble("[EM1_Settings]", "distance_00_00_00"), 2.0);
        EXPECT_EQ(user.GetInt("[EM1_Settings]", "number_00_00_00"), 20);
        const double stop = user.GetDouble("[EM1_Settings]", "avg_totaldist_00_00_00");
        EXPECT_EQ(platform::CFormat("%.2f", stop), stopShown) << "the page showed the stop kept";
        const std::optional<Em1Settings> run = page_->Run().RunParameters();
        ASSERT_TRUE(run);
        EXPECT_DOUBLE_EQ(run->fraction_distance, 2.0);
        EXPECT_EQ(run->num_fractions, 20);
        EXPECT_NEAR(run->total_distance, stop, 1e-6);
        EXPECT_EQ(sim_->Controller().settings.uiScanDist, instrument::EncodeScanDistance(stop).value_or(0));
    }
    ExpectNoErrorBoxes();
}

// 3.75 ml fractions (7.64 mm of the rotor's 0.491 ml/mm) typed on SCAN
// SETUP for the whole stroke, with the shipped tubing (1.05 mm of travel
// from detector to collector): the run goes as far as the page's stop, and
// each fraction boundary the collector is given carries its number at the
// boundary in the live run, the saved file, the run's own temp file rescued
// and the saved file read back, from the slow start point's "0" on.
TEST_F(ScanSetupProgram, VolumeFractionsMarkedAlikeEverywhereAndTheRunEndsAtTheStop) {
    ASSERT_NO_FATAL_FAILURE(
        ReplaceInTextFile(GetUserSettingsPath(folder_, "Demo"), {{"scanspeed 1.0", "scanspeed 4.0"}}));
    sim_->SetPistonPosition(300);
    ASSERT_NO_FATAL_FAILURE(Connect("half.csv"));
    std::string stopText;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        ASSERT_TRUE(GuiWait([&] { return page.Slider() && page.Slider()->isVisible(); }, 5000));
        TypeInto(page.Edit(F::kStop), "57.8");
        TypeInto(page.Edit(F::kMaxVolume), "4");
        TypeInto(page.Edit(F::kVolume), "3.75");
        EXPECT_EQ(page.Edit(F::kDistance)->text(), "7.64");
        EXPECT_EQ(page.Edit(F::kNumber)->text(), "8");
        platform::PumpEvents(300);
        stopText = page.Edit(F::kStop)->text().toStdString();
        ClickNav(page, CNavButtons::kNext);
    }));
    ASSERT_EQ(stopText, "57.8");
    const double stop = 57.8, d = 3.75 / 0.491;
    const double dead = (0.05 + 290 * 0.0016) / 0.491;  // the shipped tubing's travel to the collector

    // As the run ends: the temp file (Rescue Lost Data's input), the live
    // run and the marks the graph draws of it.
    std::string tempBytes;
    std::vector<SampleRecord> live;
    std::vector<CGraph::PaintedMark> drawn;
    std::optional<XAxisKind> axisType;
    user_->atFileDialog = [&] {
        if (!tempBytes.empty()) return;
        if (auto session = page_->Hosts().GetSession()) {
            EXPECT_TRUE(session->GetRecording().CopyTempFile(tempBytes));
        }
        live = page_->Intake().RunList().CopyAll();
        axisType = page_->Axis().XAxisType();
        page_->Graph().grab();
        drawn = page_->Graph().PaintedMarks();
    };
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, 120000))
        << ::testing::PrintToString(user_->boxes);
    ExpectNoErrorBoxes();
    EXPECT_EQ(sim_->Controller().settings.uiScanDist, instrument::EncodeScanDistance(stop).value_or(0))
        << "the controller's scan distance is the page's";

    const std::string savedPath = platform::JoinPath(folder_, "half.csv");
    DataSet saved(savedPath);
    ASSERT_TRUE(saved.m_loaded) << saved.GetReadMessage();
    EXPECT_DOUBLE_EQ(saved.ReadHeaderValue(header::kTotalDistance.label), stop);
    const auto& nodes = saved.Nodes();
    ASSERT_GT(nodes.size(), 50u);
    EXPECT_NEAR(nodes.back().sample[kSlotPosition], stop, 0.6) << "the piston stopped at the page's stop";

    // Rescue Lost Data of the run's own temp file, as a crash would have left it.
    ASSERT_FALSE(tempBytes.empty());
    const std::string tempCopy = platform::JoinPath(GetTempFolder(folder_), "tempFileHalf.csv");
    ASSERT_TRUE(platform::AtomicReplace(tempCopy, tempBytes));
    user_->fileNames = {tempCopy, "rescued.csv"};
    page_->Widgets().OnMenuCommand(ID_FILE_RESCUE_LOST_DATA);
    DataSet rescued(platform::JoinPath(folder_, "rescued.csv"));
    ASSERT_TRUE(rescued.m_loaded) << rescued.GetReadMessage();

    auto marksOf = [](const DataSet& data) {
        std::vector<std::pair<int, double>> out;
        for (const DataSetNode& node : data.Nodes())
            if (node.fraction >= 0) out.emplace_back(node.fraction, node.sample[kSlotPosition]);
        return out;
    };
    const auto savedMarks = marksOf(saved);
    std::vector<double> liveMarks;
    for (const SampleRecord& s : live)
        if (s.mark > 0) liveMarks.push_back(s[kSlotPosition] - dead);

    // The boundaries the collector gets: those whose liquid reaches it
    // before the piston stops.
    std::vector<double> boundaries;
    for (int k = 0; k * d + dead <= stop; ++k) boundaries.push_back(k * d);
    std::string table = "boundary | live | saved | rescued\n";
    const auto rescuedMarks = marksOf(rescued);
    for (size_t k = 0; k < std::max({boundaries.size(), savedMarks.size(), liveMarks.size()}); ++k) {
        auto cell = [](bool has, double v, int n = -1) {
            return has ? (n >= 0 ? platform::CFormat("%d@%.2f", n, v) : platform::CFormat("%.2f", v)) : std::string("-");
        };
        table += cell(k < boundaries.size(), k < boundaries.size() ? boundaries[k] : 0) + " | " +
                 cell(k < liveMarks.size(), k < liveMarks.size() ? liveMarks[k] : 0) + " | " +
                 cell(k < savedMarks.size(), k < savedMarks.size() ? savedMarks[k].second : 0,
                      k < savedMarks.size() ? savedMarks[k].first : -1) +
                 " | " +
                 cell(k < rescuedMarks.size(), k < rescuedMarks.size() ? rescuedMarks[k].second : 0,
                      k < rescuedMarks.size() ? rescuedMarks[k].first : -1) +
                 "\n";
    }
    std::cout << table;

    // A mark goes out between samples; a loaded machine sends it late (at
    // 4 mm/s, half a second is 2 mm) and records rows far apart. Within 40 %
    // of a fraction each mark still names its own boundary.
    const double slack = 0.4 * d;
    std::vector<double> steps;
    for (size_t i = 1; i < nodes.size(); ++i)
        steps.push_back(nodes[i].sample[kSlotPosition] - nodes[i - 1].sample[kSlotPosition]);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    // The file moves a mark onto the row nearest its boundary.
    const double rowSlack = std::max(1.5, 3 * steps[steps.size() / 2] + 0.15);
    ASSERT_GE(savedMarks.size(), boundaries.size()) << table;
    ASSERT_LE(savedMarks.size(), boundaries.size() + 1) << "at most the stop's closing mark follows" << table;
    for (size_t k = 0; k < boundaries.size(); ++k) {
        EXPECT_EQ(savedMarks[k].first, static_cast<int>(k)) << table;
        EXPECT_NEAR(savedMarks[k].second, boundaries[k], slack) << "mark " << k << "\n" << table;
    }
    // Row for row: the temp file keeps positions to 0.001 mm, the data file to 0.01 mm.
    ASSERT_EQ(rescuedMarks.size(), savedMarks.size()) << table;
    for (size_t k = 0; k < savedMarks.size(); ++k) {
        EXPECT_EQ(rescuedMarks[k].first, savedMarks[k].first) << "rescued mark " << k << "\n" << table;
        EXPECT_NEAR(rescuedMarks[k].second, savedMarks[k].second, 0.006) << "rescued mark " << k << "\n" << table;
    }
    // The live run holds every mark of the file, the stop's closing one too,
    // and the graph draws each with the file's number. A live mark stands on
    // the row it arrived with, late by a stalled reader's gap; the file's
    // stands on its boundary.
    ASSERT_EQ(liveMarks.size(), savedMarks.size()) << table;
    for (size_t k = 0; k < savedMarks.size(); ++k)
        EXPECT_NEAR(liveMarks[k], savedMarks[k].second, std::max(rowSlack, slack)) << "live mark " << k << "\n" << table;
    ASSERT_EQ(axisType, XAxisKind::kPosition) << "the run is drawn by position";
    std::string drawnText;
    for (const auto& m : drawn) drawnText += std::to_string(m.x) + ":" + m.text.toStdString() + " ";
    ASSERT_EQ(drawn.size(), savedMarks.size()) << drawnText << "\n" << table;
    for (size_t k = 0; k < drawn.size(); ++k) {
        if (k > 0) EXPECT_GT(drawn[k].x, drawn[k - 1].x) << drawnText;
        // A number that would lie over the one before it is left out.
        if (drawn[k].text.isEmpty() && k > 0 && drawn[k].x - drawn[k - 1].x < 13) continue;
        EXPECT_EQ(drawn[k].text.toStdString(), std::to_string(savedMarks[k].first))
            << "drawn mark " << k << ": " << drawnText;
    }
    // Read back, each mark answers with its own number, by position and by sample.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].fraction < 0) continue;
        const double x = nodes[i].sample[kSlotPosition];
        const bool alone = (i == 0 || nodes[i - 1].sample[kSlotPosition] != x) &&
                           (i + 1 == nodes.size() || nodes[i + 1].sample[kSlotPosition] != x);
        if (alone) {
            EXPECT_EQ(saved.GetFractionAt(x, true), nodes[i].fraction) << "row " << i;
        }
        EXPECT_EQ(saved.GetFractionAt(static_cast<double>(i), false), nodes[i].fraction) << "sample view, row " << i;
    }
}
