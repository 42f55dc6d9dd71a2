// What `./run` gives a new user: the shipped resources, no user and no scan
// setup, the GRAPH page's own first show connecting to the simulated station.
// F1 still records a scan with rising positions, detector counts,
// absorbance from the default calibration and the shipped user's fraction
// marks, and the save writes it. A run that ends at its own limit saves a
// header that tells what its rows hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/calibration_constants.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/run_header.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/run/scan_control.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/app/program_session.h"
#include "tests/support/scan_user.h"

using K = CalibrationConstants;

namespace {

// The program as `./run` starts it, SAMPLE A peaks every second; YES/OK/
// Continue to every box, the save dialog gets a name in the test's folder.
class FirstScan : public ProgramSessionTest {
protected:
    void SetUp() override {
        ProgramSessionTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<station_sim::Peak> peaks;
        for (int i = 2; i < 60; ++i) peaks.push_back({static_cast<double>(i), 0.12, 200000.0});
        sim_->SetChannelPeaks(0, peaks);
        sim_->SetPistonPosition(300);
    }

    void TearDown() override {
        ProgramSessionTest::TearDown();
        user_.reset();
    }

    // The shipped Demo user's settings file in the test's folder.
    std::string DemoSettingsPath() const { return GetUserSettingsPath(folder_, "Demo"); }

    // Shows the page; returns once its own first show has connected and the
    // device reader runs. The save dialog will get `saveName`.
    void ShowConnectedPage(const std::string& saveName, int driverMs) {
        user_ = std::make_unique<ScanUser>(folder_, saveName, driverMs);
        ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(user_->boxes);
    }

    bool SavedOnce(uint32_t maxMs) {
        return GuiWait([&] { return user_->saveDialogs == 1 && !QApplication::activeModalWidget(); }, maxMs);
    }

    void ExpectNoErrorBoxes() const {
        for (const std::string& box : user_->boxes)
            if (box.find(kModePageMissing) == std::string::npos) EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    std::unique_ptr<ScanUser> user_;
};

}  // namespace

TEST_F(FirstScan, ShippedSettingsRecordAWholeScanFromTheFirstShow) {
    ASSERT_NO_FATAL_FAILURE(ShowConnectedPage("first.csv", 28000));
    {
        auto session = page_->Hosts().GetSession();
        ASSERT_NE(session->GetDetector(), nullptr);
        ASSERT_TRUE(session->GetCalibration().has_value()) << "connecting gives the default calibration";
        EXPECT_GT((*session->GetCalibration())[K::kK1A], 0.0);
    }

    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
    ASSERT_TRUE(GuiWait([&] { return page_->Intake().RecordedCount() > 30; }, 30000));
    platform::PumpEvents(1000);
    ClickStop();
    ASSERT_TRUE(SavedOnce(20000)) << ::testing::PrintToString(user_->boxes);
    // The piston went home to the upper limit, where the position counts
    // from 0 between runs: 0.00, not the run's zero below it, nor a huge number.
    double shown = 1e9;
    auto* position = page_->PageWindow()->ControlAs<QLabel>(kIdPositionText);
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(std::sscanf(position->text().toStdString().c_str(), "Position %lf mm", &shown), 1);
    EXPECT_NEAR(shown, 0.0, 0.005) << position->text().toStdString();
    ExpectNoErrorBoxes();

    DataSet data(platform::JoinPath(folder_, "first.csv"));
    ASSERT_GT(data.GetNodeCount(), 8) << data.GetReadMessage();
    const double first = data.Nodes().front().sample[kSlotPosition];
    double last = first, counts = 0.0, od = 0.0;
    int marks = 0;
    for (const DataSetNode& node : data.Nodes()) {
        if (node.fraction >= 0) ++marks;
        last = node.sample[kSlotPosition];
        counts = std::max(counts, node.sample[kSlotSampleA]);
        od = std::max(od, std::abs(node.sample[kSlotOdA]));
    }
    EXPECT_GT(last, first) << "the piston moved during the run";
    EXPECT_GT(counts, 0.0) << "the detector's counts were recorded";
    EXPECT_GT(od, 0.0) << "absorbance from the default calibration";
    EXPECT_GE(marks, 1) << "the run's start mark";
}

// The Demo user scanning 10 fractions of 2 mm at 2 mm/s (100 ms samples)
// with 0.33 ml (about 5 mm of travel) of tubing between detector and
// collector, to the end of the run: the saved header's samples per mm,
// fractions, fraction volumes and wavelength agree with the rows. The last
// boundary falls a millimetre before the end: a boundary passed in the last
// sample before the stop would share its row with the stop's closing mark.
TEST_F(FirstScan, SavedHeaderAgreesWithTheRowsOfARunToItsLimit) {
    constexpr double kSpeed = 2.0, kFractionMm = 2.0, kDeadVolumeMl = 0.33;
    constexpr int kFractions = 10;
    {
        filedata settings(DemoSettingsPath());
        ASSERT_TRUE(settings.IsOpen());
        settings.SetDouble("[user_settings]", "scanspeed", kSpeed);
        settings.SetInt("[EM1_Settings]", "number_00_00_00", kFractions);
        settings.SetDouble("[EM1_Settings]", "distance_00_00_00", kFractionMm);
        settings.SetDouble("[EM1_Settings]", "deadvolume_00_00_00", kDeadVolumeMl);
        ASSERT_GT(settings.Save(), 0) << settings.WriteError();
    }
    ASSERT_NO_FATAL_FAILURE(ShowConnectedPage("limit.csv", 90000));
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(page_->Scan().IsScanStarted()) << ::testing::PrintToString(user_->boxes);
    // The controller stops at the scan distance; the run ends by itself.
    ASSERT_TRUE(SavedOnce(80000)) << ::testing::PrintToString(user_->boxes);
    ExpectNoErrorBoxes();

    DataSet data(platform::JoinPath(folder_, "limit.csv"));
    ASSERT_TRUE(data.m_loaded) << data.GetReadMessage();
    ASSERT_GT(data.GetNodeCount(), 20);

    // The header as written, and the run it describes.
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kScanSpeed.label), kSpeed);
    EXPECT_EQ(data.ReadHeaderValue(header::kNumberOfFractions.label), kFractions);
    EXPECT_DOUBLE_EQ(data.ReadHeaderValue(header::kDistancePerFraction.label), kFractionMm);
    const double start = data.ReadHeaderValue(header::kStartDistance.label);
    const double perMm = data.ReadHeaderValue(header::kVolumePerMm.label);
    ASSERT_GT(perMm, 0.0);
    // Written with three decimals each.
    const double fractionMl = data.ReadHeaderValue(header::kVolumePerFraction.label);
    EXPECT_NEAR(fractionMl, kFractionMm * perMm, 0.002);
    const double samplesPerMm = data.ReadHeaderValue(header::kDataSamplesPerMm.label);
    EXPECT_DOUBLE_EQ(samplesPerMm, 1000.0 / data.ReadHeaderValue(header::kIntegrationTime.label) / kSpeed);

    std::vector<DataSetNode> marked;
    for (const DataSetNode& node : data.Nodes())
        if (node.fraction >= 0) marked.push_back(node);
    const double first = data.Nodes().front().sample[kSlotPosition];
    const double last = data.Nodes().back().sample[kSlotPosition];
    EXPECT_GT(last, kFractions * kFractionMm - 1.0) << "the run went to its limit";

    // Samples per mm: the rows of the steady middle of the run (the piston
    // speeds up and slows down at the ends). A loaded machine may lose a few.
    const double lo = first + 2.0, hi = last - 2.0;
    int inside = 0;
    for (const DataSetNode& node : data.Nodes())
        if (node.sample[kSlotPosition] >= lo && node.sample[kSlotPosition] < hi) ++inside;
    EXPECT_NEAR(inside / (hi - lo), samplesPerMm, 0.25 * samplesPerMm) << inside << " rows over " << hi - lo << " mm";

    // Fractions: a mark is due each time the piston passes start + dead
    // volume + i x fraction distance (i = 0 .. number), the first one where
    // the run's start reaches the collector; the stop closes a last, shorter
    // fraction. The rows carry the marks moved back by the dead volume,
    // numbered from 0 (the slow start point's "0" mark, as the live marks number
    // it), each with the volume of the travel it closes.
    const double dead = kDeadVolumeMl / perMm;
    int due = 0;
    for (int i = 0; i <= kFractions; ++i)
        if (start + dead + i * kFractionMm <= last) ++due;
    ASSERT_GT(due, 2);
    // The stop closes what follows the last mark when that is more than a
    // tenth of a fraction; near that tenth the sample steps decide.
    const double step = 1.0 / samplesPerMm;
    const double rest = last - (start + dead + (due - 1) * kFractionMm);
    const int closedAtStop = static_cast<int>(marked.size()) - due;
    ASSERT_TRUE(closedAtStop == 0 || closedAtStop == 1) << marked.size() << " marks, last position " << last;
    if (rest > 0.1 * kFractionMm + 2 * step) {
        EXPECT_EQ(closedAtStop, 1) << rest;
    } else if (rest < 0.1 * kFractionMm - 2 * step) {
        EXPECT_EQ(closedAtStop, 0) << rest;
    }
    // A fraction closes when the collector's pulse went out, which a loaded
    // machine may delay by a few hundred milliseconds: each mark and volume
    // within half a fraction, the whole run of whole fractions within 10 %.
    const double slack = 0.5 * kFractionMm;
    double wholeMl = 0.0;
    for (size_t k = 0; k < marked.size(); ++k) {
        EXPECT_EQ(marked[k].fraction, static_cast<int>(k));
        const bool atStop = static_cast<int>(k) == due;
        EXPECT_NEAR(marked[k].sample[kSlotPosition], atStop ? last - dead : start + k * kFractionMm, slack)
            << "fraction " << k + 1;
        const double volume = k == 0 ? kDeadVolumeMl : atStop ? rest * perMm : fractionMl;
        EXPECT_NEAR(marked[k].fractionVolume, volume, slack * perMm) << "fraction " << k + 1;
        if (k > 0 && !atStop) wholeMl += marked[k].fractionVolume;
    }
    EXPECT_NEAR(wholeMl, (due - 1) * fractionMl, 0.1 * (due - 1) * fractionMl);

    // The detector mode and wavelength of the user's settings.
    EXPECT_EQ(data.GetDetectionMode(), DetectionMode::kSingleUv) << "wavelength_type 1: single UV O.D.";
    EXPECT_NE(data.GetHeaderText(header::kScanningMode.label).find("SINGLE UV OD"), std::string::npos);
    EXPECT_EQ(data.ReadHeaderValue(header::kChannelAWavelength.label), 260.0) << "no wavelength set: 260 nm";
    ASSERT_NE(data.GetRunHeader(), nullptr);
    EXPECT_EQ(data.GetRunHeader()->wavelength_a, 260.0);
}
