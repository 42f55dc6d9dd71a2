// The SCAN SETUP window's sections as the run's event marker has them: a
// marker triggered by position (signal type 0) shows every field, one of
// another signal type has no tubing to account for, one triggered by hand
// (1) no fraction section.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/serial_ports_file.h"
#include "shell/control_id.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "workflow/scan_setup_dlg.h"

namespace {

using F = ScanSetupPage;

class SectionsScanSetupHost : public PageScanSetup {
public:
    double MaxDist() override { return 120.0; }
    double DefaultScanDistance() override { return 100.0; }
    const RotorTable* Rotors() override { return nullptr; }
    RotorVolumes Volumes() override { return {0.0, 0.1, 0.002, 290.0}; }
    bool IsTimeBasedRun() override { return false; }
    void EnsureRunRotor() override {}
    bool RecoverDeadVolume() override { return false; }
    void SetRecoverDeadVolume(bool) override {}
    void SetSendEventMarks(bool) override {}
    void SetStopExtended(bool) override {}
    void ApplyXAxisRange(double) override {}
    bool IsDisplaySuspended() override { return false; }
    void SetDisplaySuspended(bool) override {}
    void SetReadersPaused(bool) override {}
    bool HandOverUserRunSettings() override { return true; }
    void SaveMaxTubeDistance(double) override {}
    bool WritePresetFile(const std::string&, double, double, double, double) override { return false; }
};

class ScanSetupSections : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        folder_ = TestScratchDir();
        platform::MakeFolders(platform::JoinPath(folder_, "sys"));
        platform::SetSysfsRootForTest(platform::JoinPath(folder_, "sys"));
        platform::SetSerialConfigFolder(folder_);
        sessionServices_.startFolder = folder_;
        // A session on a port that is not there: no device, an event marker.
        session_ = std::make_shared<instrument::AcquisitionSession>(folder_, 77, 9600, false, nullptr, false, 2, 0,
                                                                    &sessionServices_);
        services_.header = RunHeader{};
        services_.session = session_;
        services_.detector = detector_.get();
        context_ = std::make_unique<PageContext>(services_.Context(folder_));
        context_->scanSetup = &host_;
    }
    void TearDown() override {
        context_.reset();
        services_.session.reset();
        session_.reset();
        platform::SetSysfsRootForTest("/sys");
        platform::SetSerialConfigFolder(platform::CurrentFolder());
    }

    std::string folder_;
    SessionTestServices sessionServices_;
    std::shared_ptr<instrument::AcquisitionSession> session_;
    std::unique_ptr<instrument::PelkoDevice> detector_ = std::make_unique<instrument::PelkoDevice>(250, nullptr);
    TestPageServices services_;
    SectionsScanSetupHost host_;
    std::unique_ptr<PageContext> context_;
};

}  // namespace

TEST_F(ScanSetupSections, TheEventMarkersSignalTypeHidesTubingOrTheFractionSection) {
    struct Case {
        int signalType;
        bool tubing;     // tubing edit, its spins, label and unit
        bool fractions;  // maximum volume, number, distance, volume, dead-volume box
    };
    const Case cases[] = {{0, true, true}, {2, false, true}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalType);
        session_->EnsureEventMarker().UpdateSettings([&](Em1Settings& s) { s.signal_type = c.signalType; });
        CScanSetupDlg3 page(*context_);
        page.show();
        platform::PumpEvents(100);
        EXPECT_EQ(page.Page().ShowsTubing(), c.tubing);
        EXPECT_EQ(page.Page().ShowsFractionSection(), c.fractions);
        EXPECT_EQ(page.Edit(F::kTubing)->isVisible(), c.tubing);
        for (F::Field field : {F::kMaxVolume, F::kNumber, F::kDistance, F::kVolume})
            EXPECT_EQ(page.Edit(field)->isVisible(), c.fractions) << field;
        QWidget* recover = shell::FindControl(&page, CScanSetupDlg3::kIdRecoverDeadVolume);
        ASSERT_NE(recover, nullptr);
        EXPECT_EQ(recover->isVisible(), c.fractions);
        // Every spin arrow beside a hidden edit goes with it.
        int spins = 0;
        for (QToolButton* spin : page.findChildren<QToolButton*>()) spins += spin->isVisible() ? 1 : 0;
        EXPECT_EQ(spins, 2 * ((c.tubing ? 1 : 0) + (c.fractions ? 4 : 0)));
        // The start, the stop and the tube diagram stay.
        EXPECT_TRUE(page.Edit(F::kStart)->isVisible());
        EXPECT_TRUE(page.Edit(F::kStop)->isVisible());
        page.done(0);
    }
}
