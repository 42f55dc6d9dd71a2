// The CALIBRATE page's calibration records, run without its window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "data/run_header.h"
#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/calibrate_host.h"
#include "instrument/acquisition_session.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/qt_app.h"

namespace {

using K = CalibrationConstants;

// Runs the calibration page against a host made of plain fields: a start folder, a run header, an
// optional session and a list of messages. Each test copies a solutions.txt into its own folder or
// leaves it out, makes the page or calls the free loader function, and checks the constants that
// come back. Data flows from the file and the header's wavelengths into a standard, and from there
// into the session and the user's settings file. A test must therefore set the header and the file
// before it loads a standard.
class TestCalibrateHost : public CalibrateHost {
public:
    std::string startDir;
    RunHeader header;
    bool hasHeader = true;
    // Null unless a test sets it, so the tests that only load standards run with no session at
    // all.
    instrument::AcquisitionSession* session = nullptr;
    std::vector<std::string> messages;

    std::string StartDir() override { return startDir; }
    RunHeader* GetLiveRunHeader() override { return hasHeader ? &header : nullptr; }
    instrument::AcquisitionSession* GetSession() override { return session; }
    // Follows the Users folder layout the tests create, so a settings file written in advance is
    // the one the page updates.
    std::string GetUserSettingsPath(const std::string& user) override {
        return platform::JoinPath(startDir, "Users/" + user + "/settings.txt");
    }
    // Kept in call order instead of shown, so a test can compare the whole list, including that
    // nothing extra was reported.
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

class Calibrate2DlgTest : public ::testing::Test {
protected:
    // The test name plus the time in ms gives each test its own folder. A solutions.txt left by
    // another test or an earlier run would otherwise defeat the missing-file test.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host.startDir = platform::JoinPath(TEST_OUTPUT_DIR, std::string("calibrate2_") + info->name() + "_" +
                                                                std::to_string(platform::TimeMs()));
        platform::MakeFolders(platform::JoinPath(host.startDir, "Text Files"));
    }
    // ASSERT_TRUE returns from this helper only: after a failed copy the test is marked failed,
    // but its body still runs on.
    void UseSolutions(const std::string& source) {
        ASSERT_TRUE(platform::CopyFile(source, platform::JoinPath(host.startDir, "Text Files/solutions.txt"), true));
    }
    void UseFixture() { UseSolutions(std::string(FIXTURES_DIR) + "/detector_setup/solutions.txt"); }
    TestCalibrateHost host;
};

// The header keeps its default wavelengths here, which pair channel A with the 260 nm standard and
// channel B with the 280 nm one.
TEST_F(Calibrate2DlgTest, DefaultStandardGivesItsK1AndK2) {
    UseFixture();
    CCalibrate2Dlg page(nullptr, &host);
    EXPECT_FALSE(page.HasWindow());
    page.LoadDefaultSolution();
    const CalSolution* s = page.GetDefaultSolution();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Test Standard");
    // 1 mM is 0.1 mmol in 100 ml, so 20.4225 mg corresponds to 204.225 g/mol.
    EXPECT_DOUBLE_EQ(s->mgPer100ml, 20.4225) << "derived from 1 mM";
    const K& k = s->constants;
    // Water 0.5, standard 0.05, O.D. 1.0 at 260 nm: k2 = 2, k1 = 1.
    EXPECT_DOUBLE_EQ(k[K::kK2A], 2.0);
    EXPECT_DOUBLE_EQ(k[K::kK1A], 1.0);
    // Water 0.8, standard 0.1, O.D. 0.5 at 280 nm.
    EXPECT_DOUBLE_EQ(k[K::kK2B], 1.25);
    // k2 = 1 / 0.8 = 1.25 scales the standard's 0.1 to 0.125; log10(0.125) is about -0.903, so k1
    // = 0.5 / 0.903, about 0.554.
    EXPECT_NEAR(k[K::kK1B], -0.5 / std::log10(0.125), 1e-12);
    EXPECT_EQ(k[K::kSampleAZero], 500);
    EXPECT_EQ(k[K::kSourceBCal], 1000);
    // Loading the default also fills working slot 1 with an equal standard.
    ASSERT_NE(page.GetWorkingSolution(1), nullptr);
    EXPECT_EQ(*page.GetWorkingSolution(1), *s);
    EXPECT_FALSE(page.HasWindow()) << "loading never makes the window";
}

TEST_F(Calibrate2DlgTest, WavelengthsChooseTheStandardPerChannel) {
    UseFixture();
    struct Case {
        double a, b;
        bool aUses280, bUses260;
    };
    // 254 nm takes the 260 nm standard, and both channels may share one: in the last case A and B
    // both use 280 nm. The expected k2 is 1 / 0.5 = 2.0 for the 260 nm standard and 1 / 0.8 = 1.25
    // for the 280 nm one.
    const Case cases[] = {{260, 280, false, false}, {280, 260, true, true}, {254, 280, false, false},
                          {280, 280, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        host.header.wavelength_a = c.a;
        host.header.wavelength_b = c.b;
        // A new page for each case, made after the header is set, so no standard loaded for the
        // previous wavelengths can be left in it.
        CCalibrate2Dlg page(nullptr, &host);
        page.LoadDefaultSolution();
        const K& k = page.GetDefaultSolution()->constants;
        EXPECT_DOUBLE_EQ(k[K::kK2A], c.aUses280 ? 1.25 : 2.0);
        EXPECT_DOUBLE_EQ(k[K::kK2B], c.bUses260 ? 2.0 : 1.25);
        // Only the derived k1 and k2 follow the wavelength. The raw readings stay where the file
        // put them, even when the channels swap standards.
        EXPECT_EQ(k[K::kSampleAZero], 500) << "readings keep their slots";
        EXPECT_EQ(k[K::kSampleBZero], 800);
    }
}

TEST_F(Calibrate2DlgTest, SavedStandardsWinOverFactoryOnes) {
    UseFixture();
    CCalibrate2Dlg page(nullptr, &host);
    ASSERT_TRUE(page.LoadSolution(0));
    const CalSolution* own = page.GetWorkingSolution(0);
    EXPECT_EQ(own->name, "My Standard");
    EXPECT_EQ(own->concentration, 3.0);
    // A saved section replaces the factory one as a whole: a number it lacks reads as 0 and is not
    // filled in from the factory section.
    EXPECT_EQ(own->constants[K::kOd260], 0.0) << "numbers come from the saved section, absent ones 0";
    ASSERT_TRUE(page.LoadSolution(1));
    EXPECT_EQ(page.GetWorkingSolution(1)->name, "Factory Two");
    EXPECT_EQ(page.GetWorkingSolution(1)->constants[K::kOd260], 0.7);
    ASSERT_TRUE(page.LoadSolution(3));
    EXPECT_EQ(page.GetWorkingSolution(3)->name, "Other");
    EXPECT_FALSE(page.LoadSolution(9));
}

// The Text Files folder exists but is empty, so only the file itself is missing.
TEST_F(Calibrate2DlgTest, MissingFileIsReportedAndGivesNoStandard) {
    CCalibrate2Dlg page(nullptr, &host);
    page.LoadDefaultSolution();
    EXPECT_EQ(page.GetDefaultSolution(), nullptr);
    EXPECT_FALSE(page.LoadSolution(0));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Error, solutions.txt file could not be found.",
                                                       "Error, could not find the solutions.txt file.\n"}));
    // Comes after the message check because this call may report too, which would lengthen the
    // list compared above.
    EXPECT_FALSE(CreateDefaultCalSolution(&host));
}

TEST_F(Calibrate2DlgTest, ShippedSolutionsFileMakesAUsableCalibration) {
    UseSolutions(std::string(RESOURCES_DIR) + "/Text Files/solutions.txt");
    std::optional<CalSolution> s = CreateDefaultCalSolution(&host);
    ASSERT_TRUE(s);
    // k1 divides by the logarithm of a ratio, so a standard that reads the same as water would
    // give log10(1) = 0 and an infinite constant. The bounds also catch a k2 far from 1.
    for (int slot : {K::kK1A, K::kK2A, K::kK1B, K::kK2B}) {
        EXPECT_TRUE(std::isfinite(s->constants[slot]));
        EXPECT_GT(s->constants[slot], 0.5);
        EXPECT_LT(s->constants[slot], 1.5);
    }
}

TEST_F(Calibrate2DlgTest, DefaultCalibrationBecomesTheSessions) {
    UseFixture();
    // Declared before the session, which keeps a pointer to it, so it is destroyed after the
    // session.
    SessionTestServices services;
    services.startFolder = host.startDir;
    platform::MakeFolders(platform::JoinPath(host.startDir, "sys"));
    platform::SetSysfsRootForTest(platform::JoinPath(host.startDir, "sys"));
    platform::SetSerialConfigFolder(host.startDir);
    instrument::AcquisitionSession session(host.startDir, 77, 9600, false, nullptr, false, 2, 0, &services);
    host.session = &session;
    host.header.userName = "ann";
    platform::MakeFolders(platform::JoinPath(host.startDir, "Users/ann"));
    std::string error;
    // The file starts without soln_index, so the 2 read back below can only come from applying the
    // default. useusercal is there to show that other keys survive the write.
    ASSERT_TRUE(platform::AtomicReplace(host.GetUserSettingsPath("ann"), "[soln]\r\nuseusercal 1\r\n", &error));

    CCalibrate2Dlg page(nullptr, &host);
    page.ApplyDefaultCalibration();
    ASSERT_TRUE(session.GetCalibration());
    EXPECT_EQ(*session.GetCalibration(), page.GetDefaultSolution()->constants);
    // Opened after the page has written, so the values come from the disk.
    filedata file(host.GetUserSettingsPath("ann"));
    EXPECT_EQ(file.GetInt("[soln]", "soln_index"), 2);
    EXPECT_EQ(file.GetInt("[soln]", "useusercal"), 1) << "not changed";
}

// The host's session stays null: the session under test asks for the standard itself, through the
// loader registered for the process.
TEST_F(Calibrate2DlgTest, SessionReachesTheDefaultThroughTheRegisteredLoader) {
    UseFixture();
    SessionTestServices services;
    platform::MakeFolders(platform::JoinPath(host.startDir, "sys"));
    platform::SetSysfsRootForTest(platform::JoinPath(host.startDir, "sys"));
    platform::SetSerialConfigFolder(host.startDir);
    // A session with a controller driver (closed: no controller there).
    instrument::AcquisitionSession session(host.startDir, 0, 9600, true, nullptr, false, 2, 0, &services);
    ASSERT_TRUE(session.HasVekDevice());
    CalibrationConstants zero;
    // A non-zero k1 is what marks B as calibrated here, while A is still at 0 and open to the
    // default.
    zero[K::kK1B] = 3.0;  // channel B already calibrated
    session.SetCalibration(zero);
    RegisterDefaultCalibrationLoader(&host);
    session.ApplyDefaultCalibrationA();
    session.ApplyDefaultCalibrationB();
    // The registered pointer leads to a member of this fixture, so it is cleared before the
    // fixture goes away.
    RegisterDefaultCalibrationLoader(nullptr);
    const CalibrationConstants k = *session.GetCalibration();
    EXPECT_DOUBLE_EQ(k[K::kK1A], 1.0);
    EXPECT_DOUBLE_EQ(k[K::kK2A], 2.0);
    EXPECT_EQ(k[K::kSampleACal], 50);
    EXPECT_EQ(k[K::kK1B], 3.0) << "a calibrated channel is left alone";
    // Still 0 although the default has a k2 for B: the channel is skipped as a whole, not filled
    // in where a value is missing.
    EXPECT_EQ(k[K::kK2B], 0.0);
}

TEST_F(Calibrate2DlgTest, WindowIsMadeOnlyWhenShown) {
    // Qt needs an application object before a widget is made; the tests that never show the page
    // do without one.
    EnsureQtApp();
    UseFixture();
    CCalibrate2Dlg page(nullptr, &host);
    page.ApplyDefaultCalibration();
    EXPECT_FALSE(page.HasWindow());
    QWidget* window = page.Show();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(page.HasWindow());
    EXPECT_EQ(page.DefaultRowText(0), "DEFAULT");
    EXPECT_EQ(page.DefaultRowText(1), "1.000 mM");
    // 20.4225 rounded to two decimals for display; the stored value keeps its full precision.
    EXPECT_EQ(page.DefaultRowText(2), "20.42 mg/100 ml");
    EXPECT_EQ(page.DefaultRowText(3), "1.000");
    EXPECT_EQ(page.DefaultRowText(4), "0.500");
}

}  // namespace
