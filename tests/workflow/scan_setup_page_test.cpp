// The SCAN SETUP page's logic without a window: the linked fraction fields
// as the user types, and the save's refusals (each stops the save before
// anything is written).
#include <gtest/gtest.h>

#include <functional>

#include "platform/file_system.h"
#include "shell/filedata.h"
#include "pages/page_code.h"
#include "instrument/pelko_device.h"
#include "tests/support/mode_number.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "tests/workflow/two_dye_fluor_table.h"
#include "workflow/scan_setup_page.h"

namespace {

class TestScanSetupHost : public PageScanSetup {
public:
    double maxDist = 120.0;
    double defaultScanDistance = 100.0;
    bool timeBased = false;
    bool recover = false;
    bool sendEventMarks = false;
    bool stopExtended = false;
    double axis = 0.0;
    bool suspended = false;
    std::string rotorTableFailure;

    double MaxDist() override { return maxDist; }
    double DefaultScanDistance() override { return defaultScanDistance; }
    const RotorTable* Rotors() override { return nullptr; }
    std::string RotorTableFailure() override { return rotorTableFailure; }
    RotorVolumes Volumes() override { return {0.0, 0.1, 0.002, 290.0}; }
    bool IsTimeBasedRun() override { return timeBased; }
    void EnsureRunRotor() override {}
    bool RecoverDeadVolume() override { return recover; }
    void SetRecoverDeadVolume(bool on) override { recover = on; }
    void SetSendEventMarks(bool on) override { sendEventMarks = on; }
    void SetStopExtended(bool on) override { stopExtended = on; }
    void ApplyXAxisRange(double mm) override { axis = mm; }
    bool IsDisplaySuspended() override { return suspended; }
    void SetDisplaySuspended(bool on) override { suspended = on; }
    void SetReadersPaused(bool) override {}
    bool HandOverUserRunSettings() override { return true; }
    void SaveMaxTubeDistance(double) override {}
    bool WritePresetFile(const std::string&, double, double, double, double) override { return false; }
};

class ScanSetupPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestScratchDir();
        services_.header = RunHeader{};
        context_ = std::make_unique<PageContext>(services_.Context(folder_));
        context_->scanSetup = &host_;
        // A detector (its port not there): the page fills only with one.
        services_.detector = detector_.get();
    }

    // A filled page with 0.25 ml per mm of tube.
    std::unique_ptr<ScanSetupPage> FilledPage(bool timeBased = false) {
        host_.timeBased = timeBased;
        auto page = std::make_unique<ScanSetupPage>(*context_);
        page->Fill();
        services_.header->volume_per_mm = 0.25;
        return page;
    }

    std::string folder_;
    std::unique_ptr<instrument::PelkoDevice> detector_ = std::make_unique<instrument::PelkoDevice>(250, nullptr);
    TestPageServices services_;
    TestScanSetupHost host_;
    std::unique_ptr<PageContext> context_;
};

using F = ScanSetupPage;

}  // namespace

TEST_F(ScanSetupPageTest, DistanceNumberAndVolumeFollowEachOther) {
    auto page = FilledPage();
    EXPECT_EQ(page->Text(F::kMaxVolume), "1.3") << "no settings: 1.3 ml";
    page->ChooseStopAt();
    page->SetText(F::kStop, "42");
    page->SetText(F::kStart, "0");
    page->SetText(F::kDistance, "5");
    EXPECT_EQ(page->Text(F::kNumber), "9") << "42 / 5 = 8.4, rounded up";
    EXPECT_EQ(page->Text(F::kVolume), "1.25");
    EXPECT_EQ(page->ActiveField(), F::Active::kDistance);

    // A stop just past 42 with distance active keeps 9.
    page->SetText(F::kStop, "42.005");
    EXPECT_EQ(page->Text(F::kNumber), "9");
    // A stop over the stored default becomes the default.
    page->SetText(F::kStop, "150");
    EXPECT_EQ(page->Text(F::kStop), "100.00");
    page->SetText(F::kStop, "42");

    page->SetText(F::kNumber, "4");
    EXPECT_EQ(page->Text(F::kDistance), "10.50") << "(42 - 0) / 4 with the stop at 42";
    EXPECT_EQ(page->ActiveField(), F::Active::kNumber);
    for (const char* bad : {"0", "x", ""}) {
        page->SetText(F::kNumber, bad);
        EXPECT_EQ(page->Text(F::kDistance), "10.50") << "'" << bad << "' changes nothing";
    }

    page->SetText(F::kVolume, "0.5");
    EXPECT_EQ(page->Text(F::kDistance), "2.00");
    EXPECT_EQ(page->ActiveField(), F::Active::kVolume);
    page->SetText(F::kVolume, "2");
    EXPECT_TRUE(page->Marks().volume) << "over the 1.3 ml maximum";
    EXPECT_NE(page->VolumeWarningText().find("1.3 ml"), std::string::npos);
    page->SetText(F::kMaxVolume, "2.5");
    EXPECT_FALSE(page->Marks().volume);

    // The volume the user set stays when the stop moves; the number follows.
    page->SetText(F::kVolume, "0.5");
    EXPECT_EQ(page->Text(F::kNumber), "21");
    page->SetText(F::kStop, "30");
    EXPECT_EQ(page->Text(F::kDistance), "2.00");
    EXPECT_EQ(page->Text(F::kVolume), "0.5");
    EXPECT_EQ(page->Text(F::kNumber), "15");
    EXPECT_EQ(page->ActiveField(), F::Active::kVolume);
    // The slider reporting its thumbs where the fields stand changes nothing.
    page->SetText(F::kNumber, "4");
    page->SliderMoved(true, 0.0);
    page->SliderMoved(false, 30.0);
    EXPECT_EQ(page->Text(F::kDistance), "7.50");
    EXPECT_EQ(page->ActiveField(), F::Active::kNumber);
}

TEST_F(ScanSetupPageTest, SpinsKeepTheirLimits) {
    auto page = FilledPage();
    page->SetText(F::kNumber, "99");
    page->Spin(F::kNumber, true, 1000);
    EXPECT_EQ(page->Text(F::kNumber), "99");
    page->SetText(F::kNumber, "1");
    page->Spin(F::kNumber, false, 5000);
    EXPECT_EQ(page->Text(F::kNumber), "1");
    page->SetText(F::kStop, "100");
    page->ChooseStopAt();
    page->Spin(F::kStop, true, 9000);
    EXPECT_EQ(page->Text(F::kStop), "100.00") << "never past the default scan distance";

    auto timed = FilledPage(true);
    timed->SetText(F::kNumber, "100:39");
    timed->Spin(F::kNumber, true, 20000);
    EXPECT_EQ(timed->Text(F::kNumber), "100:39");
    timed->SetText(F::kNumber, "00:01");
    timed->Spin(F::kNumber, false, 30000);
    EXPECT_EQ(timed->Text(F::kNumber), "00:01");
}

// Each refusal shows its message and stops the save before prefs.cfg or the
// event marker change; a quiet save still refuses what it cannot skip.
TEST_F(ScanSetupPageTest, RefusalsComeBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::vector<std::pair<F::Field, const char*>> fields;
        bool stopAt;
        bool quiet;
        const char* message;  // "" when a quiet save lets it pass
        const char* rotorTableFailure = "";  // the loader's text when the table did not load
    } cases[] = {
        {"number 0", {{F::kNumber, "0"}}, false, false, "Invalid number. Number must be between 1 and 99."},
        {"number 100", {{F::kNumber, "100"}}, false, false, "Invalid number. Number must be between 1 and 99."},
        {"distance 500", {{F::kDistance, "500"}}, false, false,
         "Invalid distance. Distance must be between 0.01 and 120.00 mm."},
        // A fraction of 0 mm would put the whole tube into one.
        {"distance 0", {{F::kDistance, "0"}}, false, false,
         "Invalid distance. Distance must be between 0.01 and 120.00 mm."},
        // Quiet, the value could only be left unstored while the run has a
        // valid one: without one the save is refused all the same.
        {"distance 500 quiet, none in force", {{F::kDistance, "500"}, {F::kMaxVolume, "200"}}, false, true,
         "Invalid distance. Distance must be between 0.01 and 120.00 mm."},
        {"distance 0 quiet, none in force", {{F::kDistance, "0"}}, false, true,
         "Invalid distance. Distance must be between 0.01 and 120.00 mm."},
        {"empty maximum volume", {{F::kMaxVolume, ""}}, false, true, "Invalid maximum volume per fraction."},
        {"stop above start", {{F::kStart, "50"}, {F::kStop, "40"}, {F::kDistance, "5"}}, true, true,
         "Error, invalid start distance. It must be at least 0 and less than the stop distance of 40.00 mm."},
        {"start below 0", {{F::kStart, "-1"}}, false, true,
         "Error, invalid start distance. It must be at least 0 and less than the stop distance of 100.00 mm."},
        {"unreadable stop", {{F::kStop, "x"}}, true, true, "Error, invalid value for the stop at distance."},
        {"volume over max", {{F::kVolume, "2"}}, false, true,
         "Volume/fraction setting exceeds the [max vol] setting of 1.3 ml above. Adjust vol/dist/num per fraction "
         "setting or [max volume/sample]."},
        // Every distance would be out of a 0..0 range: the refusal says why.
        {"no rotor table", {}, false, false,
         "Error, the scan cannot start without the rotor table. Error, file: rotors.txt could not be opened.",
         "Error, file: rotors.txt could not be opened."},
        {"no rotor table quiet", {}, false, true, "", "Error, file: rotors.txt could not be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services_.messages.clear();
        host_.rotorTableFailure = c.rotorTableFailure;
        auto page = FilledPage();
        page->SetText(F::kDistance, "5");
        page->SetText(F::kNumber, "9");
        page->SetText(F::kVolume, "1");
        if (c.stopAt) page->ChooseStopAt();
        for (const auto& [field, text] : c.fields) page->SetText(field, text);
        EXPECT_FALSE(page->Save(!c.quiet)) << "no session: nothing stored in any case";
        if (*c.message) {
            ASSERT_EQ(services_.messages.size(), 1u);
            EXPECT_EQ(services_.messages[0], std::string("Error|") + c.message);
        } else {
            EXPECT_TRUE(services_.messages.empty());
        }
        EXPECT_EQ(platform::FileSize(platform::JoinPath(folder_, "prefs.cfg")), 0) << "nothing written";
        EXPECT_EQ(host_.axis, 0.0);
    }
}

// A refused value's mark stays while the value is still refused (another
// bad value typed) and goes as soon as the value would pass, by typing or by
// a spin arrow, without another save.
TEST_F(ScanSetupPageTest, AMarkGoesOnceItsValueWouldPass) {
    struct Case {
        const char* name;
        F::Field field;
        const char* bad;
        const char* stillBad;
        bool (*marked)(const F::ErrorMarks&);
        std::function<void(ScanSetupPage&)> mend;
        bool timeBased = false;
    };
    const Case cases[] = {
        {"distance typed", F::kDistance, "0", "500", [](const F::ErrorMarks& m) { return m.distance; },
         [](ScanSetupPage& p) { p.SetText(F::kDistance, "5"); }},
        {"distance by the up arrow", F::kDistance, "0", "0.001", [](const F::ErrorMarks& m) { return m.distance; },
         [](ScanSetupPage& p) { p.Spin(F::kDistance, true, 1000); }},
        {"number typed", F::kNumber, "0", "100", [](const F::ErrorMarks& m) { return m.number; },
         [](ScanSetupPage& p) { p.SetText(F::kNumber, "12"); }},
        {"number by the up arrow", F::kNumber, "0", "", [](const F::ErrorMarks& m) { return m.number; },
         [](ScanSetupPage& p) {
             p.SetText(F::kNumber, "0");
             p.Spin(F::kNumber, true, 1000);
         }},
        {"start below 0", F::kStart, "-1", "-2", [](const F::ErrorMarks& m) { return m.stop; },
         [](ScanSetupPage& p) { p.SetText(F::kStart, "2"); }},
        {"run time", F::kNumber, "0130", "1:x", [](const F::ErrorMarks& m) { return m.number; },
         [](ScanSetupPage& p) { p.SetText(F::kNumber, "01:30"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = FilledPage(c.timeBased);
        if (c.timeBased) {
            page->SetText(F::kDistance, "1.0");
            page->SetText(F::kVolume, "0.5");
            page->SetText(F::kTubing, "0");
        } else {
            page->SetText(F::kDistance, "5");
            page->SetText(F::kNumber, "9");
            page->SetText(F::kVolume, "1");
        }
        page->SetText(c.field, c.bad);
        EXPECT_FALSE(page->Save(true));
        EXPECT_TRUE(c.marked(page->Marks())) << "refused and marked";
        page->SetText(c.field, c.stillBad);
        EXPECT_TRUE(c.marked(page->Marks())) << "'" << c.stillBad << "' is refused too";
        c.mend(*page);
        EXPECT_FALSE(c.marked(page->Marks())) << page->Text(c.field);
    }
}

TEST_F(ScanSetupPageTest, DetectorOnlyRunTimeNeedsAColon) {
    auto page = FilledPage(true);
    page->SetText(F::kNumber, "0130");
    page->SetText(F::kDistance, "1.0");
    page->SetText(F::kVolume, "0.5");
    page->SetText(F::kTubing, "0");
    EXPECT_FALSE(page->Save(true));
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0], "Error|Error, invalid value for run time. Must be a time of the form HH:MM.");
    EXPECT_TRUE(page->Marks().number);
}

// MODE leaves without a save; the others save first, and a page that cannot
// save (here: no session to take the run's settings) stays without asking.
TEST_F(ScanSetupPageTest, NavigationSavesExceptForMode) {
    auto page = FilledPage();
    page->SetText(F::kDistance, "5");
    EXPECT_FALSE(page->Navigate(CNavButtons::kAuto));
    EXPECT_FALSE(page->Navigate(CNavButtons::kGraph));
    EXPECT_FALSE(page->Navigate(CNavButtons::kSkip)) << "switches nothing";
    EXPECT_TRUE(services_.requests.empty());
    EXPECT_TRUE(services_.messages.empty()) << "a quiet save shows nothing";
    EXPECT_TRUE(page->Navigate(CNavButtons::kMode));
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
}

// The wavelengths the page shows, by detection mode: LED wavelengths, or the
// chosen fluorescence rows' excitation and emission wavelengths.
TEST_F(ScanSetupPageTest, WavelengthLabelsFollowTheDetectionMode) {
    FluorLEDSettings table = TwoDyeFluorTable();
    services_.fluorLeds = &table;
    services_.header->wavelength_a = 260.0;
    services_.header->wavelength_b = 280.0;
    struct Case {
        int mode;
        const char* label1;
        const char* text1;
        const char* label2;
        const char* text2;
        bool shows2;
    };
    const Case cases[] = {
        {0, "LED1 Wavelength", "260 nm", "LED2 Wavelength", "280 nm", false},
        {2, "LED1 Wavelength", "260 nm", "LED2 Wavelength", "280 nm", true},
        {1, "Excitation Wavelength", "470 nm", "Emission Wavelength", "525 nm", true},
        {3, "LED1 Wavelength", "260 nm", "Emission Wavelength", "525 nm", true},
        {6, "Excitation Wavelength", "470 nm", "Emission Wavelength", "525 nm", true},
        {4, "LED1 Wavelength", "260 nm", "Emission Wavelengths", "525 nm, 630 nm", true},
        // Each channel's LED wavelength, as the MODE page shows the dyes.
        {5, "Excitation Wavelengths", "470 nm, 590 nm", "Emission Wavelengths", "525 nm, 630 nm", true},
    };
    for (const Case& c : cases) {
        services_.detectionMode = ModeNumber(c.mode);
        const std::unique_ptr<ScanSetupPage> page = FilledPage();
        EXPECT_EQ(page->Wavelength1Label(), c.label1) << c.mode;
        EXPECT_EQ(page->Wavelength1Text(), c.text1) << c.mode;
        EXPECT_EQ(page->Wavelength2Label(), c.label2) << c.mode;
        EXPECT_EQ(page->Wavelength2Text(), c.text2) << c.mode;
        EXPECT_EQ(page->ShowsWavelength2(), c.shows2) << c.mode;
    }
}

// Without a detector nothing is filled: the fields keep their template
// texts, the rotor line its caption; the fraction section stays shown.
TEST_F(ScanSetupPageTest, WithoutADetectorTheFillingEndsAtOnce) {
    services_.header->wavelength_a = 260.0;
    services_.header->model = "SW41";
    ASSERT_NE(FilledPage()->PistonSpeedText(), "");
    services_.detector = nullptr;
    const std::unique_ptr<ScanSetupPage> page = FilledPage();
    for (F::Field field : {F::kMaxVolume, F::kTubing, F::kStop}) EXPECT_EQ(page->Text(field), "") << field;
    EXPECT_EQ(page->Wavelength1Text(), "");
    EXPECT_EQ(page->Wavelength1Label(), "LED1 Wavelength");
    EXPECT_TRUE(page->ShowsWavelength2());
    EXPECT_EQ(page->PistonSpeedText(), "");
    EXPECT_EQ(page->SamplesPerMmText(), "");
    EXPECT_EQ(page->RotorText(), "");
    EXPECT_TRUE(page->ShowsTubing());
    EXPECT_TRUE(page->ShowsFractionSection());
    // What the user then types still follows the rules over the full stroke.
    EXPECT_EQ(page->TotalDistance(), 100.0);
}
