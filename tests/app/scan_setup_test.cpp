// The SCAN SETUP page in the program as app/ builds it, against the
// simulated station: its save tells the controller the scan distance and
// the tube geometry, the tube-length measurement finds the simulated tube
// and gives the controller its settings back (also after STOP), and a run
// started after the page takes its fractions. Screenshots of the page and
// the measuring dialog go to the test output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/preset_run_file.h"
#include "graphpage/page_code.h"
#include "graphpage/page_registry.h"
#include "graphpage/scan_control.h"
#include "instrument/controller_packet.h"
#include "platform/file_system.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "shell/window_sizer.h"
#include "tests/support/layout_check.h"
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

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

// GO TO GRAPH saves: the controller holds the scan distance (the full
// stroke: maxdist 90 less the rotor's 12 mm to the top of the tube), the
// tube's top and end; prefs.cfg and the user's file keep the page's values.
TEST_F(ScanSetupProgram, SaveSendsTheScanDistanceAndTubeGeometry) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    bool left = false;
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.resize(1150, 768);
        platform::PumpEvents(200);
        Grab(page, "scan_setup_page.png");
        EXPECT_EQ(page.Page().StoredDefaultScanDistance(), 78.0);
        page.Page().SetText(F::kDistance, "6");
        EXPECT_EQ(page.Page().Text(F::kNumber), "13") << "78 / 6";
        page.GoToGraph();
        left = !page.isVisible();
    }));
    EXPECT_TRUE(left) << ::testing::PrintToString(user_->boxes);
    ExpectNoErrorBoxes();
    const auto settings = sim_->Controller().settings;
    EXPECT_EQ(settings.uiScanDist, 7820);
    EXPECT_EQ(settings.uiTubeTopPistonPos, 1200);
    EXPECT_EQ(settings.uiTubeEndPistonPos, 9020);
    filedata prefs(platform::JoinPath(folder_, "prefs.cfg"));
    EXPECT_DOUBLE_EQ(prefs.GetDouble("[scan]", "distance"), 78.0);
    filedata user(GetUserSettingsPath(folder_, "Demo"));
    EXPECT_DOUBLE_EQ(user.GetDouble("[EM1_Settings]", "distance_00_00_00"), 6.0);
    EXPECT_EQ(user.GetInt("[EM1_Settings]", "number_00_00_00"), 13);
}

// A 60 mm tube: the measurement ends at the lower limit switch within one
// packet's travel, keeps the length as maxdist and gives the controller its
// scan distance and speed back.
TEST_F(ScanSetupProgram, MeasuringFindsTheTubeLength) {
    sim_->SetLowerLimit(6000);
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
        EXPECT_NEAR(page.Page().StoredDefaultScanDistance(), length - 12.0, 1e-9) << "the new default";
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
// SETUP): 5 fractions of 3 mm from 1 mm to 16 mm at 2 mm/s, GO TO GRAPH, START. The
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
        page.Page().SetText(F::kDistance, "3");
        EXPECT_EQ(page.Page().Text(F::kNumber), "5");
        page.GoToGraph();
    }));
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
        if (node.fraction > 0) marks.push_back(node.sample[kSlotPosition]);
    ASSERT_GE(marks.size(), 3u);
    // The last mark may be the stop's; the boundaries before it are the page's.
    for (size_t k = 0; k + 1 < marks.size(); ++k)
        EXPECT_NEAR(marks[k], kStart + k * kDistance, 0.5 * kDistance) << "fraction " << k + 1;
}

// SAVE SETTINGS AS on the navigation bar: the page is saved and the preset
// file chosen in the save dialog holds its fractions, as the preset reader
// reads them back.
TEST_F(ScanSetupProgram, SaveSettingsAsWritesAPresetTheReaderReads) {
    ASSERT_NO_FATAL_FAILURE(Connect("preset.txt"));
    ASSERT_TRUE(OnScanSetupPage([&](CScanSetupDlg3& page) {
        page.Page().SetText(F::kDistance, "6");
        page.Page().SetText(F::kMaxVolume, "2.5");
        ASSERT_NE(page.NavButtons(), nullptr);
        EXPECT_TRUE(page.NavButtons()->Click(CNavButtons::kSaveSettings));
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
    EXPECT_NEAR(header.volume_per_mm, 0.39 / 6.0, 1e-6) << "the volume shown (0.39 ml) over the distance";
    const Em1Settings* em1 = preset.ReadEm1Settings();
    ASSERT_NE(em1, nullptr);
    EXPECT_DOUBLE_EQ(em1->fraction_distance, 6.0);
    EXPECT_EQ(em1->num_fractions, 13);
    ScanSettings scan;
    preset.ReadScanSettings(scan);
    EXPECT_DOUBLE_EQ(scan.maxvol_per_fraction, 2.5);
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
