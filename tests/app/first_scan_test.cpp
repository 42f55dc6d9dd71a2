// What `./run` gives a new user: the shipped resources, no user and no scan
// setup, the GRAPH page's own first show connecting to the simulated station.
// F1 still records a scan with rising positions, detector counts,
// absorbance from the default calibration and the shipped user's fraction
// marks, and the save writes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/composition_root.h"
#include "data/data_set.h"
#include "data/run_header.h"
#include "graphpage/live_intake.h"
#include "graphpage/page_code.h"
#include "graphpage/page_registry.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/calibration_constants.h"
#include "instrument/vek_device.h"
#include "platform/modal.h"
#include "tests/support/current_folder.h"
#include "tests/support/qt_app.h"
#include "tests/support/scan_user.h"
#include "tests/support/sim_station.h"

using station_sim::SimDevice;
using K = CalibrationConstants;

namespace {

bool GuiWait(const std::function<bool()>& done, uint32_t maxMs) { return platform::PumpEvents(maxMs, done); }

class FirstScan : public SimStationTest {};

}  // namespace

TEST_F(FirstScan, ShippedSettingsRecordAWholeScanFromTheFirstShow) {
    EnsureQtApp();
    RegisterProgramParts();
    UnregisterPage(PAGE_POST_RUN);
    instrument::SetVekWarningHandler([](const std::string&) {});
    std::filesystem::copy(RESOURCES_DIR, folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ScopedCurrentFolder inFolder(folder_);
    std::vector<station_sim::Peak> peaks;
    for (int i = 2; i < 60; ++i) peaks.push_back({static_cast<double>(i), 0.12, 200000.0});
    sim_->SetChannelPeaks(0, peaks);
    sim_->SetPistonPosition(300);

    // YES/OK/Continue to every box; the save dialog gets first.csv.
    ScanUser user(folder_, "first.csv");
    const std::vector<std::string>& boxes = user.boxes;
    const int& saveDialogs = user.saveDialogs;
    const std::string savePath = platform::JoinPath(folder_, "first.csv");

    std::unique_ptr<CTarvolinDlg> page = MakeGraphPage();
    page->m_readerStopWaitMs = 2000;
    page->SetComPorts(Com(SimDevice::Controller), Com(SimDevice::Detector));
    page->Window()->show();
    ASSERT_TRUE(GuiWait([&] { return page->HasSession() && page->IsDeviceReaderRunning(); }, 20000))
        << ::testing::PrintToString(boxes);
    auto session = page->GetSession();
    ASSERT_NE(session->GetDetector(), nullptr);
    ASSERT_TRUE(session->GetCalibration().has_value()) << "connecting gives the default calibration";
    EXPECT_GT((*session->GetCalibration())[K::kK1A], 0.0);

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(page->Window(), &f1);
    ASSERT_TRUE(page->Scan().IsScanStarted()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(GuiWait([&] { return page->Intake().RecordedCount() > 30; }, 30000));
    platform::PumpEvents(1000);
    QApplication::sendEvent(page->Window(), &f1);
    ASSERT_TRUE(GuiWait([&] { return saveDialogs == 1 && !QApplication::activeModalWidget(); }, 20000))
        << ::testing::PrintToString(boxes);
    // The piston went home above the run's zero: the position reads below 0, not as a huge number.
    double shown = 1e9;
    auto* position = page->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(std::sscanf(position->text().toStdString().c_str(), "Position %lf mm", &shown), 1);
    EXPECT_LT(shown, 0.0) << position->text().toStdString();
    for (const std::string& box : boxes) EXPECT_EQ(box.find("Error"), std::string::npos) << box;

    DataSet data(savePath);
    ASSERT_GT(data.GetNodeCount(), 8) << data.GetReadMessage();
    const double first = data.Nodes().front().sample[kSlotPosition];
    double last = first, counts = 0.0, od = 0.0;
    int marks = 0;
    for (const DataSetNode& node : data.Nodes()) {
        if (node.fraction > 0) ++marks;
        last = node.sample[kSlotPosition];
        counts = std::max(counts, node.sample[kSlotSampleA]);
        od = std::max(od, std::abs(node.sample[kSlotOdA]));
    }
    EXPECT_GT(last, first) << "the piston moved during the run";
    EXPECT_GT(counts, 0.0) << "the detector's counts were recorded";
    EXPECT_GT(od, 0.0) << "absorbance from the default calibration";
    EXPECT_GE(marks, 1) << "the demo user's 2 mm fractions";
    session.reset();  // the session reports to the page's intake: it goes first
    page.reset();
    EXPECT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 15000));
    instrument::SetVekWarningHandler({});
}
