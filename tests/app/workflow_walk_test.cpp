// The whole guided workflow on the program as app/ builds it, against the
// simulated station, pressing only what a user can press: the START page it
// opens on, a new user on the USER page, MODE, NEXT to LED Setup, NEXT to
// ZERO, NEXT to SCAN SETUP, NEXT to PRE-RUN and NEXT to the GRAPH page, the
// run with fractions on the GRAPH page, POST-RUN
// saving it, ANOTHER RUN with the same settings, POST-RUN keeping that one's
// temp file, and the shutdown instructions. Both files are read back; a
// screenshot of every page goes to the test output folder (layout/walk_*.png).
#include <gtest/gtest.h>

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/choose_zero_cal_dlg.h"
#include "detector_setup/led_setup_tamsel_dlg.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"
#include "tests/support/text_file_edit.h"
#include "workflow/auto_dlg.h"
#include "workflow/initial_prep_dlg.h"
#include "workflow/post_run_dlg.h"
#include "workflow/pre_run_dlg.h"
#include "workflow/scan_setup_dlg.h"
#include "workflow/shutdown_instructions_dlg.h"

namespace {

constexpr const char* kUser = "Walker";
constexpr double kStart = 1.0, kDistance = 3.0, kStop = 22.0;
constexpr int kFractions = 7;

class WorkflowWalk : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The program's own page list, POST-RUN page included.
        RegisterProgramParts();
        std::string prefs;
        ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(folder_, "prefs.cfg"), prefs));
        const size_t at = prefs.find("[prefs]");
        ASSERT_NE(at, std::string::npos);
        prefs.insert(at + 7, "\r\nzero_cal_time 5");
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "prefs.cfg"), prefs));
        sim_->SetPistonPosition(300);
        shots_ = platform::JoinPath(TEST_OUTPUT_DIR, "layout");
        platform::MakeFolders(shots_);
    }

    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    void Shot(QWidget& page, const std::string& name) {
        platform::PumpEvents(200);
        EXPECT_TRUE(page.grab().save(QString::fromStdString(platform::JoinPath(shots_, "walk_" + name + ".png"))))
            << name;
    }

    template <class Page>
    Page* Shown(int code) {
        auto* page = dynamic_cast<Page*>(page_->PageObject(code));
        return page && page->isVisible() ? page : nullptr;
    }

    // Runs act on the modal page of that type once it is up; true once it
    // has gone again.
    template <class Page>
    bool OnModalPage(const std::function<void(Page&)>& act, uint32_t maxMs = 60000) {
        bool acted = false;
        const auto poll = WhenModalShows<Page>(acted, act, 50);
        return GuiWait([&] { return acted && !dynamic_cast<Page*>(QApplication::activeModalWidget()); }, maxMs);
    }

    // START SCAN, then the run to its stop; true once POST-RUN asks.
    CPostRunDlg* RunToPostRun() {
        // The piston home first, as the page that was left asked.
        GuiWait([&] { return !page_->Scan().IsBusy() && sim_->Controller().pistonSpeed == 0; }, 20000);
        platform::PumpEvents(1000);
        PressKey(Qt::Key_F1);
        EXPECT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
        CPostRunDlg* post = nullptr;
        GuiWait([&] { return (post = Shown<CPostRunDlg>(PAGE_POST_RUN)) != nullptr; }, 120000);
        if (!post) {
            auto* status = page_->PageWindow()->ControlAs<QLabel>(kIdStatusText);
            ADD_FAILURE() << "no POST-RUN: started " << page_->Scan().IsScanStarted() << " ended "
                          << page_->Scan().IsRunEnded() << " recorded " << page_->Intake().RecordedCount()
                          << " piston " << sim_->Controller().pistonPos << " status '"
                          << (status ? status->text().toStdString() : "") << "' page object "
                          << page_->PageObject(PAGE_POST_RUN) << " zero page " << page_->PageObject(PAGE_ZERO)
                          << " busy " << page_->Scan().IsBusy() << " reader "
                          << page_->Intake().IsDeviceReaderRunning() << " run end posted "
                          << page_->Intake().IsRunEndPosted() << " paused " << page_->IsPaused();
        }
        return post;
    }

    // A mouse click on a button the user sees and can press.
    static void Press(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        ui_events::Click(button, button->rect().center());
    }

    // The run to POST-RUN, saved there by its SAVE YES (one save dialog); no
    // error box on the way.
    void RunAndSave() {
        CPostRunDlg* post = RunToPostRun();
        ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
        Press(post->Button(CPostRunDlg::kIdSaveYes));
        ASSERT_EQ(user_->saveDialogs, 1);
        for (const std::string& box : user_->boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    // The rows of a file's text after its column line: how many, and how many
    // carry a fraction mark.
    static std::pair<int, int> RowsAndMarks(const std::string& path) {
        std::string text;
        EXPECT_TRUE(platform::ReadFileBytes(path, text)) << path;
        std::istringstream lines(text);
        std::string line;
        int rows = 0, marks = 0;
        while (std::getline(lines, line)) {
            line.erase(0, line.find_first_not_of(' '));
            if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) continue;
            if (std::count(line.begin(), line.end(), ',') < 3) continue;
            ++rows;
            // "..., <mark>, <volume>": a positive whole number before the last field.
            const size_t last = line.rfind(',');
            const size_t before = line.rfind(',', last - 1);
            const std::string field = line.substr(before + 1, last - before - 1);
            if (std::atoi(field.c_str()) > 0) ++marks;
        }
        return {rows, marks};
    }

    std::string shots_;
    std::unique_ptr<ScanUser> user_;
};

TEST_F(WorkflowWalk, NewUserThroughEveryPageToTwoRunsAndShutdown) {
    user_ = std::make_unique<ScanUser>(folder_, "walk1.csv", 200000);
    bool startShown = false;
    onStartPage_ = [&](CWelcomeDlg& start) {
        startShown = true;
        Shot(start, "start");
    };
    userAtConnect_ = kUser;
    onUserPage_ = [&](CIntroDlg& user) { Shot(user, "user"); };
    bool modeShown = false;
    onModePage_ = [&](CSummaryInfoDlg& mode) {
        modeShown = true;
        // A new user's LEDs are those of the first mode, single UV: LED1 alone.
        auto* led1 = mode.ControlAs<QAbstractButton>(mode_ids::kLed1Box);
        auto* led2 = mode.ControlAs<QAbstractButton>(mode_ids::kLed2Box);
        auto* led3 = mode.ControlAs<QAbstractButton>(mode_ids::kLed3Box);
        ASSERT_TRUE(led1 && led2 && led3);
        EXPECT_TRUE(led1->isChecked());
        EXPECT_FALSE(led2->isChecked());
        EXPECT_FALSE(led3->isChecked());
        Shot(mode, "mode_new_user");
        // Absorbance at 260 and 280 nm: LED2 ticked; no fluorescence.
        if (!led2->isChecked()) ui_events::Click(led2, led2->rect().center());
        if (led3->isChecked()) ui_events::Click(led3, led3->rect().center());
        EXPECT_EQ(mode.Page().DetectionModeFromLeds(), DetectionMode::kDualUv);
        Shot(mode, "mode");
    };
    // MODE's NEXT opens LED Setup, whose NEXT leads to the ZERO page. The
    // detector lights the dual-UV run's two LEDs, and LED3 stays dark.
    bool ledShown = false;
    int ledMs[3] = {-1, -1, -1};
    onWalkPage_[PAGE_LED_SETUP] = [&](FSDialog& page) {
        auto* led = dynamic_cast<CLEDSetupTamselDlg*>(&page);
        ASSERT_NE(led, nullptr);
        ledShown = true;
        EXPECT_TRUE(GuiWait([&] { return led->Page().PostedReadings() >= 2; }, 20000)) << "live counts";
        ledMs[0] = sim_->Detector().led1Ms;
        ledMs[1] = sim_->Detector().led2Ms;
        ledMs[2] = sim_->Detector().led3Ms;
        Shot(*led, "led_setup");
    };
    walkStopAt_ = PAGE_ZERO;
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(startShown) << "the program opens on the START page";
    EXPECT_TRUE(modeShown);
    EXPECT_TRUE(ledShown);
    EXPECT_GT(ledMs[0], 0);
    EXPECT_GT(ledMs[1], 0);
    EXPECT_EQ(ledMs[2], 0) << "LED3 is not the run's";

    // ZERO: the zero taken and verified stable.
    CChooseZeroCalDlg* zero = Shown<CChooseZeroCalDlg>(PAGE_ZERO);
    ASSERT_NE(zero, nullptr) << ::testing::PrintToString(user_->boxes);
    ui_events::Click(zero->StartButton(), zero->StartButton()->rect().center());
    ASSERT_TRUE(GuiWait([&] { return zero->Page().State() == ZeroPageState::kAccepted; }, 40000))
        << ::testing::PrintToString(user_->boxes);
    Shot(*zero, "zero");

    // SCAN SETUP (ZERO's NEXT): seven fractions of 3 mm from 1 mm, stop at
    // 22 mm (over a tube without liquid the meniscus search gives up some
    // 10 mm in, and the marks start there); its NEXT leads to PRE-RUN.
    {
        // The new user scans at 2 mm/s (the page's speed comes from the user's file).
        filedata settings(GetUserSettingsPath(folder_, kUser));
        ASSERT_TRUE(settings.IsOpen());
        settings.SetDouble("[user_settings]", "scanspeed", 2.0);
        ASSERT_GT(settings.Save(), 0);
    }
    bool scanShown = false;
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto* scan = dynamic_cast<CScanSetupDlg3*>(&page);
        ASSERT_NE(scan, nullptr);
        scanShown = true;
        scan->Page().ChooseStopAt();
        scan->Page().SetText(ScanSetupPage::kStop, "22");
        scan->Page().SetText(ScanSetupPage::kStart, "1");
        scan->Page().SetText(ScanSetupPage::kTubing, "50");
        scan->Page().SetText(ScanSetupPage::kMaxVolume, "2");  // 3 mm of the rotor's tube hold 1.47 ml
        scan->Page().SetText(ScanSetupPage::kDistance, "3");
        EXPECT_EQ(scan->Page().Text(ScanSetupPage::kNumber), "7");
        Shot(*scan, "scan_setup");
    };
    // The walk on from ZERO's NEXT, to PRE-RUN.
    walkStopAt_ = PAGE_PRE_RUN;
    WalkOn(true);
    ASSERT_TRUE(WaitWalkDone(60000)) << scanShown << ::testing::PrintToString(user_->boxes);
    EXPECT_TRUE(scanShown);

    // PRE-RUN: the checklist, the run's name, NEXT to the GRAPH page.
    CPreRunDlg* preRun = Shown<CPreRunDlg>(PAGE_PRE_RUN);
    ASSERT_NE(preRun, nullptr) << ::testing::PrintToString(user_->boxes);
    const std::string stability =
        static_cast<QLabel*>(preRun->Control(CPreRunDlg::kIdStability))->text().toStdString();
    EXPECT_TRUE(stability == "1. Using last zero calibration." || stability == "Calibration is stable.")
        << stability;
    TypeOver(preRun->RunNameBox(), "walk1");
    Shot(*preRun, "pre_run");
    ASSERT_NE(preRun->NavButtons(), nullptr);
    EXPECT_TRUE(ClickBar(preRun->NavButtons(), CNavButtons::kNext));
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));
    EXPECT_EQ(page_->Viewer().CurrentFileName(), "walk1");
    {
        filedata settings(GetUserSettingsPath(folder_, kUser));
        EXPECT_EQ(settings.GetString("[user_settings]", "lastscanname").value_or(""), "walk1");
    }
    // The AUTO page on the way, which shows no dead-volume choice, left the
    // new user's recovery on.
    auto* recover = page_->PageWindow()->ControlAs<QAbstractButton>(kIdRecoverDeadVolume);
    ASSERT_NE(recover, nullptr);
    EXPECT_TRUE(recover->isChecked());
    Shot(*page_->PageWindow(), "graph");

    // The first run, saved on POST-RUN.
    CPostRunDlg* post = RunToPostRun();
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    Shot(*post, "post_run");
    EXPECT_TRUE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled());
    EXPECT_FALSE(post->Button(CPostRunDlg::kIdLastYes)->isEnabled());
    Press(post->Button(CPostRunDlg::kIdSaveYes));
    ASSERT_EQ(user_->saveDialogs, 1);
    EXPECT_FALSE(post->Button(CPostRunDlg::kIdSaveYes)->isEnabled());
    EXPECT_EQ(page_->Prefs().LastDataFolder(), folder_);
    Press(post->Button(CPostRunDlg::kIdLastNo));
    Shot(*post, "post_run_another");
    Press(post->Button(CPostRunDlg::kIdAnotherYes));
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));

    // ANOTHER RUN with the same settings; its temp file is kept.
    post = RunToPostRun();
    ASSERT_NE(post, nullptr) << ::testing::PrintToString(user_->boxes);
    const std::string temp = page_->Scan().TempFilePath();
    ASSERT_FALSE(temp.empty());
    Press(post->Button(CPostRunDlg::kIdSaveNo));
    EXPECT_EQ(user_->saveDialogs, 1) << "no second save dialog";
    EXPECT_FALSE(page_->Hosts().GetSession()->IsRecording());
    Press(post->Button(CPostRunDlg::kIdLastYes));

    // The shutdown instructions; DONE returns to the GRAPH page.
    CShutdownInstructionsDlg* shutdown = nullptr;
    ASSERT_TRUE(GuiWait([&] { return (shutdown = Shown<CShutdownInstructionsDlg>(PAGE_SHUTDOWN)) != nullptr; }, 20000));
    Shot(*shutdown, "shutdown");
    Press(shutdown->Button(CShutdownInstructionsDlg::kIdDone));
    ASSERT_TRUE(GuiWait([&] { return page_->PageWindow()->isVisible() && !page_->Switcher().SwitchPending(); }, 30000));
    // The new user starts by meniscus sensing over a tube without liquid: each
    // run says once that none was found and goes on; nothing else went wrong.
    int noMeniscus = 0;
    for (const std::string& box : user_->boxes) {
        if (box.find("Error, no meniscus was found") != std::string::npos) {
            ++noMeniscus;
            continue;
        }
        EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }
    EXPECT_EQ(noMeniscus, 2) << "one for each run";

    // The saved run: its header holds the SCAN SETUP page's fractions, its
    // rows the scan with a mark at each boundary.
    const std::string saved = platform::JoinPath(folder_, "walk1.csv");
    DataSet data(saved);
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    // A dual-UV run with its two LEDs on.
    EXPECT_EQ(data.GetDetectionMode(), DetectionMode::kDualUv);
    ASSERT_NE(data.GetLedTiming(), nullptr);
    EXPECT_EQ(static_cast<int>(data.GetLedTiming()->led1OnTime), ledMs[0]);
    EXPECT_EQ(static_cast<int>(data.GetLedTiming()->led2OnTime), ledMs[1]);
    EXPECT_EQ(data.ReadHeaderValue(header::kNumberOfFractions.label), kFractions);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kDistancePerFraction.label), kDistance);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kStartDistance.label), kStart);
    // A row per millimetre (the detector's 500 ms at 2 mm/s) over the 22 mm.
    ASSERT_GT(data.GetNodeCount(), 12);
    const auto [savedRows, savedMarks] = RowsAndMarks(saved);
    EXPECT_EQ(savedRows, data.GetNodeCount());
    EXPECT_GE(savedMarks, 3) << "a mark at the fraction boundaries";
    // The run goes to its total distance (the stop, made a whole last
    // fraction longer) and no further: its last recorded row is the run's
    // end. The new user recovers the dead volume, so the file ends with the
    // appended last fraction ("A"), one dead-volume travel further on.
    const double total = data.ReadHeaderValue(header::kTotalDistance.label);
    EXPECT_GE(total, kStop);
    EXPECT_LE(total, kStop + kDistance);
    ASSERT_GE(data.Nodes().size(), 2u);
    const DataSetNode appended = data.Nodes().back();
    const DataSetNode end = data.Nodes()[data.Nodes().size() - 2];
    EXPECT_LE(end.sample[kSlotPosition], total + 0.5);
    EXPECT_GE(end.sample[kSlotPosition], kStop - 1.0) << "the last recorded row is the run's end";
    EXPECT_EQ(appended.fraction, -3) << "the dead volume as the last fraction";
    const double deadVolume = data.ReadHeaderValue(header::kTotalDeadVolume.label);
    const double perMm = data.ReadHeaderValue(header::kVolumePerMm.label);
    ASSERT_GT(perMm, 0);
    EXPECT_NEAR(appended.fractionVolume, deadVolume, 0.0005);
    EXPECT_NEAR(appended.sample[kSlotPosition] - end.sample[kSlotPosition], deadVolume / perMm, 0.05);

    // The second run waits in TEMP with the same header and its own rows.
    std::string tempText;
    ASSERT_TRUE(platform::ReadFileBytes(temp, tempText)) << temp;
    EXPECT_NE(tempText.find(std::string(header::kNumberOfFractions.label) + " 7"), std::string::npos);
    EXPECT_NE(tempText.find(std::string(header::kDistancePerFraction.label) + " 3.00 mm"), std::string::npos);
    const auto [rows, tempMarks] = RowsAndMarks(temp);
    EXPECT_GT(rows, 12);
    EXPECT_GE(tempMarks, 3);
}

// The program opens on the START page and NEXT goes on with the last user
// (Demo), without RESTART: the three preparation steps, AUTO, MODE (which
// saves the user's page and loads the user's settings into the run), and
// NEXT on through LED Setup, ZERO, SCAN SETUP and PRE-RUN to the GRAPH page.
// START SCAN then records with the user's own speed and distance.
TEST_F(WorkflowWalk, StartPagesNextGoesOnWithTheLastUsersSettings) {
    // Demo scans 5 fractions of 2 mm at 4 mm/s, as saved on an earlier day.
    ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                      {{"scanspeed 1.0", "scanspeed 4.0"}, {"number_00_00_00 20", "number_00_00_00 5"}});
    user_ = std::make_unique<ScanUser>(folder_, "demo_next.csv", 200000);
    startPageButton_ = CNavButtons::kNext;
    std::vector<int> prepSteps;
    for (int code : {PAGE_RINSE, PAGE_DROP, PAGE_RA})
        onWalkPage_[code] = [&prepSteps, code](FSDialog& page) {
            EXPECT_NE(dynamic_cast<CInitialPrepDlg*>(&page), nullptr) << code;
            prepSteps.push_back(code);
        };
    bool autoShown = false;
    onWalkPage_[PAGE_AUTO] = [&](FSDialog& page) {
        autoShown = true;
        Shot(page, "auto");
    };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(prepSteps) << autoShown
                                << ::testing::PrintToString(user_->boxes) << WalkLog();
    EXPECT_EQ(prepSteps, (std::vector<int>{PAGE_RINSE, PAGE_DROP, PAGE_RA}));
    EXPECT_TRUE(autoShown);
    {
        // MODE's NEXT (its DATA action) led on; PRE-RUN's NEXT to the GRAPH page.
        std::string log;
        ASSERT_TRUE(platform::ReadFileBytes(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
        const size_t mode = log.find("Pressed DATA button on MODE page.");
        EXPECT_NE(mode, std::string::npos) << log;
        EXPECT_NE(log.find("GRAPH button clicked on PRE-RUN  page.", mode), std::string::npos) << log;
    }

    ASSERT_NO_FATAL_FAILURE(RunAndSave());

    DataSet data(platform::JoinPath(folder_, "demo_next.csv"));
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kScanSpeed.label), 4.0);
    // SCAN SETUP's NEXT alone keeps the five fractions of 2 mm from the
    // page's start; the stop goes as far as its box said it was lengthened,
    // so the last fraction reaches the collector.
    const double start = data.ReadHeaderValue(header::kStartDistance.label);
    double from = 0, to = 0;
    for (const std::string& box : user_->boxes)
        std::sscanf(box.c_str(), "Stop distance: The stop distance was lengthened from %lf mm to %lf mm", &from, &to);
    EXPECT_NEAR(from, start + 10.0, 0.005) << ::testing::PrintToString(user_->boxes);
    ASSERT_GT(to, from);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kDistancePerFraction.label), 2.0);
    // (The header keeps one decimal, the box two.)
    EXPECT_NEAR(data.ReadHeaderValue(header::kTotalDistance.label), to, 0.05 + 1e-9);
    EXPECT_EQ(data.ReadHeaderValue(header::kNumberOfFractions.label), 5);
    ASSERT_GT(data.GetNodeCount(), 5);
    EXPECT_GT(data.Nodes().back().sample[kSlotPosition], start + 8.0) << "scanned the user's distance";
    EXPECT_LE(data.Nodes().back().sample[kSlotPosition], to + 1.0);
}

// The last user (Demo) scans with an RPS5S of Hitachi, a rotor the table
// holds after its first row: NEXT on the START page at start-up goes on
// with that rotor, not the table's first. Its first use on SCAN SETUP starts
// from the user's fractions of another rotor (2 mm each, over the full
// stroke of 90 - 20 mm: 35 of them); the saved file
// names the user's rotor and its volume per mm.
TEST_F(WorkflowWalk, StartPagesNextRunsWithTheLastUsersOwnRotor) {
    ASSERT_TRUE(platform::CopyFile(std::string(FIXTURES_DIR) + "/app/rotors_with_hitachi.txt",
                                   platform::JoinPath(folder_, "Text Files/rotors.txt"), true));
    ReplaceInTextFile(platform::JoinPath(folder_, "Users/Demo/settings.txt"),
                      {{"manufacturer 0", "manufacturer 2"}, {"rotor_type 0", "rotor_type 14"},
                       {"scanspeed 1.0", "scanspeed 4.0"}});
    user_ = std::make_unique<ScanUser>(folder_, "demo_rotor.csv", 200000);
    startPageButton_ = CNavButtons::kNext;
    std::string rotorShown, distanceShown;
    onWalkPage_[PAGE_SCAN_SETUP] = [&](FSDialog& page) {
        auto& scan = dynamic_cast<CScanSetupDlg3&>(page);
        rotorShown = scan.Page().RotorText();
        distanceShown = scan.Page().Text(ScanSetupPage::kDistance);
    };
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes) << WalkLog();
    EXPECT_EQ(rotorShown, "RPS5S");
    EXPECT_EQ(distanceShown, "2.00");

    ASSERT_NO_FATAL_FAILURE(RunAndSave());

    DataSet data(platform::JoinPath(folder_, "demo_rotor.csv"));
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    EXPECT_EQ(data.GetHeaderText(header::kRotorManufacturer.label), "Hitachi");
    EXPECT_EQ(data.GetHeaderText(header::kRotorModel.label), "RPS5S");
    EXPECT_NEAR(data.ReadHeaderValue(header::kVolumePerMm.label), 0.08, 1e-9);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kDistancePerFraction.label), 2.0);
    EXPECT_EQ(data.ReadHeaderValue(header::kNumberOfFractions.label), 35);
    filedata demo(platform::JoinPath(folder_, "Users/Demo/settings.txt"));
    EXPECT_DOUBLE_EQ(demo.GetDouble("[EM1_Settings]", "distance_02_14_00"), 2.0) << "SCAN SETUP read the rotor's keys";
}

}  // namespace
