// A whole scan on the real GRAPH page against the station simulator: the
// page connects (the piston driven to its upper limit), START runs a
// recorded scan with peaks and collector pulses, STOP ends it, the run end
// asks to save (no POST-RUN page is registered) and the data file reads back
// as a DataSet. Screenshots of the page go to the test's folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "data/calibration_constants.h"
#include "data/data_set.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "pages/page_registry.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "tests/support/unattended_boxes.h"
#include "tests/graphpage/saved_scan_checks.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_station.h"

using station_sim::SimDevice;
using K = CalibrationConstants;

namespace {

class TarvolinDlgScan : public SimStationTest {
protected:
    void SetUp() override {
        SimStationTest::SetUp();
        EnsureQtApp();
        unattendedBoxes_ = std::make_unique<UnattendedBoxes>();
        instrument::SetVekWarningHandler([](const std::string&) {});
        saved_ = platform::CurrentFolder();
        platform::SetCurrentFolder(folder_);
        ASSERT_TRUE(platform::CopyFile(platform::JoinPath(RESOURCES_DIR, "prefs.cfg"),
                                       platform::JoinPath(folder_, "prefs.cfg"), true));
        // A short top of tube keeps the approach quick; the header takes the
        // table's first rotor, as no scan setup page names one.
        ASSERT_TRUE(platform::MakeFolders(platform::JoinPath(folder_, "Text Files")));
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder_, "Text Files/rotors.txt"),
                                            "Testwerk\nTW 5 Swing 5.0 0.5 0\nOther\nOT 9 20.0 0.1\n"
                                            "Volumes\nVolume_ValveToBeam 0.110\nVolume_BeamToOutletJunction 0.050\n"
                                            "Volume_Per_MM 0.0016\nDefault_Tubing_Length 290\n",
                                            nullptr));
        shots_ = platform::JoinPath(TEST_OUTPUT_DIR, std::string("scan_screens_") +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::RemoveFolderTree(shots_);
        ASSERT_TRUE(platform::MakeFolders(shots_));
    }
    void TearDown() override {
        page_.reset();
        WaitFor([] { return LiveIntake::LiveThreadCount() == 0; }, 15000);
        EXPECT_EQ(LiveIntake::LiveThreadCount(), 0);
        platform::SetCurrentFolder(saved_);
        instrument::SetVekWarningHandler({});
        unattendedBoxes_.reset();
        SimStationTest::TearDown();
    }
    std::unique_ptr<UnattendedBoxes> unattendedBoxes_;

    static bool GuiWait(const std::function<bool()>& done, uint32_t maxMs) { return platform::PumpEvents(maxMs, done); }

    // Connects the page and starts the device reader. Then the run's fractions (2 mm/s over 8 mm,
    // a mark every 2 mm) and a fast detector are set, as the scan setup
    // and LED pages would.
    std::shared_ptr<instrument::AcquisitionSession> Connect() {
        page_ = std::make_unique<CTarvolinDlg>();
        page_->SetReaderStopWaitMs(2000);
        // The connection dialog's own steps are tested with it; here the
        // session is built as it builds it, then the page's connect steps.
        page_->Hosts().BuildSession(Com(SimDevice::Controller), 57600, true, nullptr, Com(SimDevice::Detector));
        page_->Hosts().GoToUpperLimit(false);
        page_->Hosts().CheckKnobPosition();
        auto session = page_->Hosts().GetSession();
        if (!session || !session->GetDetector())
            return page_->StartDeviceReaderThread() ? session : nullptr;
        // The run's settings before the readers read them.
        K k;
        k[K::kK1A] = k[K::kK1B] = 1.0;
        k[K::kK2A] = k[K::kK2B] = 1.0;
        session->SetCalibration(k);
        instrument::EventMarker& marker = session->EnsureEventMarker();
        marker.UpdateSettings([&](Em1Settings& s) {
            s.speed = 2.0;
            s.total_distance = 8.0;
            s.fraction_distance = 2.0;
            s.num_fractions = 4;
            s.deadvolume = 0.05;
        });
        // Loading the user's settings turns this on.
        page_->Run().SetAutoSendEventMarks(true);
        if (!page_->StartDeviceReaderThread()) return nullptr;
        EXPECT_TRUE(GuiWait([&] { return page_->Display().SampleCount() > 0; }, 15000)) << "streaming";
        page_->Intake().SetReadersPaused(true);
        platform::PumpEvents(150);
        EXPECT_TRUE(session->GetDetector()->SendSettings(20, 4, 4, 4, 1, 7));
        EXPECT_TRUE(session->GetDetector()->StartStreaming());
        page_->Intake().SetReadersPaused(false);
        return session;
    }

    QPushButton* Button(int id) { return page_->PageWindow()->ControlAs<QPushButton>(id); }

    void Shot(const char* name) {
        EXPECT_TRUE(page_->Window()->grab().save(QString::fromStdString(platform::JoinPath(shots_, name)), "PNG"));
    }

    std::string saved_;
    std::string shots_;
    std::unique_ptr<CTarvolinDlg> page_;
};

// Answers the page's modal windows: YES/OK on message boxes (noted), the
// save dialog with `savePath`, and lets the connection dialog run.
struct Answers {
    std::vector<std::string> boxes;
    std::string savePath;
    int saveDialogs = 0;
    ModalDriver driver{[this](QWidget* w) {
                           if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                               boxes.push_back(box->m_caption + ": " + box->m_text);
                               box->FirstButton()->click();
                               return;
                           }
                           if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                               ++saveDialogs;
                               // selectFile() leaves the name box alone while it has the focus, so
                               // the name is typed into the box itself.
                               const QFileInfo target(QString::fromStdString(savePath));
                               dialog->setDirectory(target.absolutePath());
                               if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                                   name->setText(target.fileName());
                               else
                                   dialog->selectFile(target.absoluteFilePath());
                               QMetaObject::invokeMethod(dialog, "accept");
                           }
                       },
                       28000};
};

}  // namespace

TEST_F(TarvolinDlgScan, StartRecordsAMarkedRunThatStopEndsAndTheSaveQuestionWrites) {
    UnregisterPage(PAGE_POST_RUN);
    Answers answers;
    answers.savePath = platform::JoinPath(folder_, "scan1.csv");
    std::vector<station_sim::Peak> peaks;
    for (int i = 3; i < 40; ++i) peaks.push_back({static_cast<double>(i), 0.12, 200000.0});
    sim_->SetChannelPeaks(0, peaks);
    sim_->SetPistonPosition(300);  // 3 mm below the upper limit switch

    auto session = Connect();
    ASSERT_NE(session, nullptr) << ::testing::PrintToString(answers.boxes);
    ASSERT_NE(session->GetDetector(), nullptr);
    page_->Window()->show();
    platform::PumpEvents(300);
    for (const std::string& box : answers.boxes)
        EXPECT_EQ(box.find("upper limit switch"), std::string::npos) << "connecting drives the piston home: " << box;
    EXPECT_TRUE(sim_->Controller().atUpperLimit);

    // Enter and Space on the focused START button do nothing.
    QPushButton* start = Button(kIdStartButton);
    ASSERT_NE(start, nullptr);
    for (int key : {Qt::Key_Return, Qt::Key_Space}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(start, &press);
        QApplication::sendEvent(start, &release);
    }
    platform::PumpEvents(100);
    EXPECT_FALSE(page_->Scan().IsScanStarted());
    start->click();
    ASSERT_TRUE(session->IsRecording() && page_->Scan().IsScanStarted()) << ::testing::PrintToString(answers.boxes);
    EXPECT_EQ(start->text().toStdString(), "STOP SCAN, GO TO UPPER LIMIT");
    const RunHeader* header = page_->Hosts().GetRunHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->manufacturer.value_or(""), "Testwerk");
    EXPECT_EQ(header->model.value_or(""), "TW 5 Swing");
    EXPECT_DOUBLE_EQ(page_->Run().TopOfTubeDistance(), 5.0);

    ASSERT_TRUE(GuiWait([&] { return MidRun(page_->Intake()); }, 15000));
    ASSERT_FALSE(page_->Scan().IsRunEnded()) << "STOP comes before the run's end";
    Shot("graph_running.png");
    start->click();  // STOP
    ASSERT_TRUE(GuiWait([&] { return answers.saveDialogs == 1 && !QApplication::activeModalWidget(); }, 15000))
        << ::testing::PrintToString(answers.boxes);
    platform::PumpEvents(200);
    Shot("graph_end.png");
    EXPECT_TRUE(page_->Scan().IsRunEnded());
    EXPECT_EQ(start->text().toStdString(), "START SCAN (F1)");
    EXPECT_TRUE(sim_->Controller().atUpperLimit) << "the piston went home";
    EXPECT_NE(std::find(answers.boxes.begin(), answers.boxes.end(), "Save run: Do you want to save the run?"),
              answers.boxes.end())
        << ::testing::PrintToString(answers.boxes);
    for (const std::string& box : answers.boxes) EXPECT_NE(box.rfind("Error", 0), 0u) << box;
    EXPECT_FALSE(session->IsRecording()) << "the saved run's recording ended";

    const station_sim::DetectorRecord detector = sim_->Detector();
    EXPECT_GE(detector.collectorPulses.size(), 2u) << "the start pulse and the fraction boundaries";

    DataSet data(answers.savePath);
    ASSERT_GT(data.GetNodeCount(), 20) << data.GetReadMessage();
    ExpectMarkedScanWithPeak(data);
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(shots_, "graph_running.png")));
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(shots_, "graph_end.png")));
}

TEST_F(TarvolinDlgScan, DecliningTheSaveKeepsTheRecordingAndF1StartsAgain) {
    UnregisterPage(PAGE_POST_RUN);
    std::vector<std::string> boxes;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_text);
                // NO to the save question, OK or YES to anything else.
                const bool save = box->m_text == "Do you want to save the run?";
                (save ? box->SecondButton() : box->FirstButton())->click();
            }
        },
        28000);
    auto session = Connect();
    ASSERT_NE(session, nullptr) << ::testing::PrintToString(boxes);
    page_->Window()->show();
    platform::PumpEvents(300);
    // F1 on the page starts the scan; while it records F1 does nothing and
    // the button stops it.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(page_->Window(), &f1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 10; }, 8000));
    const std::string temp = page_->Scan().TempFilePath();
    QApplication::sendEvent(page_->Window(), &f1);
    EXPECT_TRUE(page_->Scan().IsScanStarted()) << "F1 never stops a recording run";
    EXPECT_TRUE(page_->Hosts().IsRecording());
    page_->PageWindow()->ControlAs<QPushButton>(kIdStartButton)->click();
    ASSERT_TRUE(GuiWait([&] { return page_->Scan().IsRunEnded() && !QApplication::activeModalWidget(); }, 15000));
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Do you want to save the run?"), boxes.end());
    EXPECT_TRUE(platform::FileExists(temp)) << "an unsaved run stays recoverable";
    std::string log;
    ASSERT_TRUE(platform::ReadTextFile(platform::JoinPath(folder_, "pressKeyLog.txt"), log));
    size_t starts = 0;
    for (size_t at = 0; (at = log.find("START/STOP SCAN button clicked", at)) != std::string::npos; ++at) ++starts;
    EXPECT_EQ(starts, 2u) << log;
}
