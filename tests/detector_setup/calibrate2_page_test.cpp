// The CALIBRATE page's calibration records, run without its window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "data/run_header.h"
#include "detector_setup/calibrate2_dlg.h"
#include "detector_setup/calibrate2_page.h"
#include "instrument/acquisition_session.h"
#include "instrument/default_calibration.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_page_context.h"

namespace {

using K = CalibrationConstants;

class Calibrate2PageTest : public ::testing::Test {
protected:
    // The context already exists as a member when this runs, so the folder is filled in here,
    // before a test makes a page from it. The name and the time in ms keep each test's files
    // apart.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        context.startDir = platform::JoinPath(TEST_OUTPUT_DIR, std::string("calibrate2_") + info->name() + "_" +
                                                                   std::to_string(platform::TimeMs()));
        platform::MakeFolders(platform::JoinPath(context.startDir, "Text Files"));
        // The header is optional and starts empty; the tests write through pages.header->, which
        // needs a value in it.
        pages.header.emplace();
    }
    // Overrides nothing in the context: the page finds the file because it is copied to the place
    // under startDir where it looks.
    void UseSolutions(const std::string& source) {
        ASSERT_TRUE(
            platform::CopyFile(source, platform::JoinPath(context.startDir, "Text Files/solutions.txt"), true));
    }
    void UseFixture() { UseSolutions(std::string(FIXTURES_DIR) + "/detector_setup/solutions.txt"); }
    // A session with (controller) or without a controller driver; no device there.
    std::shared_ptr<instrument::AcquisitionSession> MakeSession(bool controller) {
        // The system folder and serial configuration are redirected into the test folder before
        // the session is constructed, so its port lookup does not depend on the machine running
        // the test. These settings belong to the process, not to the session.
        sessionServices.startFolder = context.startDir;
        platform::MakeFolders(platform::JoinPath(context.startDir, "sys"));
        platform::SetSysfsRootForTest(platform::JoinPath(context.startDir, "sys"));
        platform::SetSerialConfigFolder(context.startDir);
        return std::make_shared<instrument::AcquisitionSession>(context.startDir, controller ? 0 : 77, 9600,
                                                                controller, nullptr, false, 2, 0, &sessionServices);
    }
    // Members are destroyed in reverse order, so this must stay above pages. For the same reason
    // of order, pages must stay above context, whose initializer calls it.
    SessionTestServices sessionServices;  // outlives the session pages holds
    TestPageServices pages;
    PageContext context = pages.Context("");
};

// Needs neither a Qt application nor a session: the page class does the loading and the arithmetic
// on its own.
TEST_F(Calibrate2PageTest, DefaultStandardGivesItsK1AndK2) {
    UseFixture();
    Calibrate2Page page(context);
    page.LoadDefaultSolution();
    const CalSolution* s = page.GetDefaultSolution();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Test Standard");
    EXPECT_DOUBLE_EQ(s->mgPer100ml, 20.4225) << "derived from 1 mM";
    // Refers into the page's own standard, so it is valid only while the page lives and keeps that
    // standard.
    const K& k = s->constants;
    // Water 0.5, standard 0.05, O.D. 1.0 at 260 nm: k2 = 2, k1 = 1.
    EXPECT_DOUBLE_EQ(k[K::kK2A], 2.0);
    EXPECT_DOUBLE_EQ(k[K::kK1A], 1.0);
    // Water 0.8, standard 0.1, O.D. 0.5 at 280 nm.
    EXPECT_DOUBLE_EQ(k[K::kK2B], 1.25);
    // k1 = -O.D. / log10(standard * k2), here with 0.1 * 1.25 = 0.125, giving about 0.554.
    EXPECT_NEAR(k[K::kK1B], -0.5 / std::log10(0.125), 1e-12);
    EXPECT_EQ(k[K::kSampleAZero], 500);
    EXPECT_EQ(k[K::kSourceBCal], 1000);
    // The default is held apart from the working standards, but loading it leaves an equal one in
    // slot 1.
    ASSERT_NE(page.GetWorkingSolution(1), nullptr);
    EXPECT_EQ(*page.GetWorkingSolution(1), *s);
}

TEST_F(Calibrate2PageTest, WavelengthsChooseTheStandardPerChannel) {
    UseFixture();
    struct Case {
        double a, b;
        bool aUses280, bUses260;
    };
    // The second case swaps the standards between the channels and the last gives both the 280 nm
    // one, so each channel must choose by its own wavelength and not by its position.
    const Case cases[] = {{260, 280, false, false}, {280, 260, true, true}, {254, 280, false, false},
                          {280, 280, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        // Changed after the context was built; the page still sees it, because the context reaches
        // the header in the services.
        pages.header->wavelength_a = c.a;
        pages.header->wavelength_b = c.b;
        Calibrate2Page page(context);
        page.LoadDefaultSolution();
        const K& k = page.GetDefaultSolution()->constants;
        EXPECT_DOUBLE_EQ(k[K::kK2A], c.aUses280 ? 1.25 : 2.0);
        EXPECT_DOUBLE_EQ(k[K::kK2B], c.bUses260 ? 2.0 : 1.25);
        // With A at 280 nm its k2 becomes 1.25, yet its zero reading remains the 500 taken from
        // the file. Code that recomputes k1 or k2 from these slots must allow for that.
        EXPECT_EQ(k[K::kSampleAZero], 500) << "readings keep their slots";
        EXPECT_EQ(k[K::kSampleBZero], 800);
    }
}

TEST_F(Calibrate2PageTest, SavedStandardsWinOverFactoryOnes) {
    UseFixture();
    Calibrate2Page page(context);
    ASSERT_TRUE(page.LoadSolution(0));
    const CalSolution* own = page.GetWorkingSolution(0);
    EXPECT_EQ(own->name, "My Standard");
    EXPECT_EQ(own->concentration, 3.0);
    // The saved section gives a concentration but no O.D. at 260 nm, and the factory value is not
    // borrowed for it.
    EXPECT_EQ(own->constants[K::kOd260], 0.0) << "numbers come from the saved section, absent ones 0";
    ASSERT_TRUE(page.LoadSolution(1));
    // With no saved section for this index the factory one is used. The default standard was not
    // loaded here, so slot 1 holds the file's entry.
    EXPECT_EQ(page.GetWorkingSolution(1)->name, "Factory Two");
    EXPECT_EQ(page.GetWorkingSolution(1)->constants[K::kOd260], 0.7);
    ASSERT_TRUE(page.LoadSolution(3));
    EXPECT_EQ(page.GetWorkingSolution(3)->name, "Other");
    // An index the file has no standard for fails without the whole file being missing.
    EXPECT_FALSE(page.LoadSolution(9));
}

TEST_F(Calibrate2PageTest, MissingFileIsReportedAndGivesNoStandard) {
    Calibrate2Page page(context);
    page.LoadDefaultSolution();
    EXPECT_EQ(page.GetDefaultSolution(), nullptr);
    EXPECT_FALSE(page.LoadSolution(0));
    // The services record title and text joined by a bar. The two texts differ, so the list also
    // shows which kind of load failed.
    EXPECT_EQ(pages.messages, (std::vector<std::string>{"Error|Error, solutions.txt file could not be found.",
                                                        "Error|Error, could not find the solutions.txt file.\n"}));
    EXPECT_FALSE(CreateDefaultCalSolution(context));
}

TEST_F(Calibrate2PageTest, ShippedSolutionsFileMakesAUsableCalibration) {
    // Uses the file from the resources folder, not the fixture, so an edit to it that spoils the
    // default standard shows up here.
    UseSolutions(std::string(RESOURCES_DIR) + "/Text Files/solutions.txt");
    std::optional<CalSolution> s = CreateDefaultCalSolution(context);
    ASSERT_TRUE(s);
    for (int slot : {K::kK1A, K::kK2A, K::kK1B, K::kK2B}) {
        // A zero water reading or a standard equal to water would make k2 or k1 infinite.
        EXPECT_TRUE(std::isfinite(s->constants[slot]));
        EXPECT_GT(s->constants[slot], 0.5);
        EXPECT_LT(s->constants[slot], 1.5);
    }
}

TEST_F(Calibrate2PageTest, DefaultCalibrationBecomesTheSessions) {
    UseFixture();
    // Put into the services because the page hands its calibration to the session it reaches
    // through the context.
    pages.session = MakeSession(false);
    pages.header->userName = "ann";
    const std::string settings = GetUserSettingsPath(context.startDir, "ann");
    platform::MakeFolders(platform::JoinPath(context.startDir, "Users/ann"));
    std::string error;
    // Written with only useusercal, in a folder that must exist first, so a soln_index found later
    // was added by the page.
    ASSERT_TRUE(platform::AtomicReplace(settings, "[soln]\r\nuseusercal 1\r\n", &error));

    Calibrate2Page page(context);
    page.ApplyDefaultCalibration();
    ASSERT_TRUE(pages.session->GetCalibration());
    // The whole set is compared, raw readings included, not just k1 and k2.
    EXPECT_EQ(*pages.session->GetCalibration(), page.GetDefaultSolution()->constants);
    filedata file(settings);
    EXPECT_EQ(file.GetInt("[soln]", "soln_index"), 2);
    EXPECT_EQ(file.GetInt("[soln]", "useusercal"), 1) << "not changed";
}

TEST_F(Calibrate2PageTest, SessionReachesTheDefaultThroughTheRegisteredLoader) {
    // The session is not put into the services, so the constants can arrive only by the session's
    // own request to the loader.
    UseFixture();
    // A session with a controller driver (closed: no controller there).
    std::shared_ptr<instrument::AcquisitionSession> session = MakeSession(true);
    ASSERT_TRUE(session->HasVekDevice());
    CalibrationConstants zero;
    // Channel A stays at 0 and so takes the default, while this value makes the session leave B
    // alone.
    zero[K::kK1B] = 3.0;  // channel B already calibrated
    session->SetCalibration(zero);
    RegisterDefaultCalibrationLoader(&context);
    session->ApplyDefaultCalibrationA();
    session->ApplyDefaultCalibrationB();
    RegisterDefaultCalibrationLoader(nullptr);
    const CalibrationConstants k = *session->GetCalibration();
    EXPECT_DOUBLE_EQ(k[K::kK1A], 1.0);
    EXPECT_DOUBLE_EQ(k[K::kK2A], 2.0);
    // The raw readings come along with k1 and k2 for the channel that is filled.
    EXPECT_EQ(k[K::kSampleACal], 50);
    EXPECT_EQ(k[K::kK1B], 3.0) << "a calibrated channel is left alone";
    EXPECT_EQ(k[K::kK2B], 0.0);
}

TEST_F(Calibrate2PageTest, DialogShowsTheDefaultRow) {
    // The dialog is a widget, so the application object has to exist before it is constructed.
    EnsureQtApp();
    UseFixture();
    CCalibrate2Dlg dialog(context);
    EXPECT_EQ(dialog.ShownCell(0), "") << "nothing loaded yet";
    // No session is set here; the default is still loaded and its row filled.
    dialog.ApplyDefaultCalibration();
    const char* expected[] = {"DEFAULT", "1.000 mM", "20.42 mg/100 ml", "1.000", "0.500"};
    for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(dialog.ShownCell(cell).toStdString(), expected[cell]) << cell;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "CALIBRATE");
}

// The session asks for the default standard from its own threads: the page
// logic answers there through the context (the run header as a copy).
TEST_F(Calibrate2PageTest, LoaderWorksFromAnyThread) {
    pages.header->wavelength_a = 280.0;
    RegisterDefaultCalibrationLoader(&context);
    std::optional<CalSolution> missing, found;
    // Joined at once, so the result is written before it is read and the two loads never overlap.
    // The file is not there yet, so this load fails.
    std::thread([&] { missing = instrument::CreateDefaultCalSolution(); }).join();
    EXPECT_FALSE(missing);
    // Copied only now: the second load must look at the disk again, so a failed load may not be
    // remembered.
    UseFixture();
    std::thread([&] { found = instrument::CreateDefaultCalSolution(); }).join();
    // Both threads have ended by now, so nothing can still be using the context when the loader is
    // cleared.
    RegisterDefaultCalibrationLoader(nullptr);
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(found->constants[K::kK2A], 1.25) << "channel A at 280 nm";
    // The one message comes from the first load, reported from its thread; the successful one adds
    // none.
    EXPECT_EQ(pages.messages.size(), 1u);
}

}  // namespace
