// The CALIBRATE page's calibration without its window: scripted readings
// in, the session's constants and the user's [soln] out.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>

#include "data/run_header.h"
#include "detector_setup/calibrate2_page.h"
#include "instrument/acquisition_session.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/instrument/session_test_services.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_page_context.h"

namespace {

using K = CalibrationConstants;
using Outcome = Calibrate2Page::Outcome;

// Boxes answered by what they ask: OK to instructions, the YES/NO ratio
// question with `yes`.
class AnsweringServices : public TestPageServices {
public:
    // Consulted only for boxes of type 4, and only while `answer` is empty; a test that sets
    // `answer` decides those boxes itself.
    bool yes = true;
    // When set, answers every box instead (by its text).
    std::function<int(const std::string&)> answer;
    // The base class is called first because Asked searches `messages`, which this override does
    // not fill itself. The results are the Windows button codes: 6 for YES, 7 for NO and 1 for OK.
    int ShowMessage(const std::string& caption, const std::string& text, unsigned type) override {
        TestPageServices::ShowMessage(caption, text, type);
        if (answer) return answer(text);
        return type == 4 ? (yes ? 6 : 7) : 1;
    }
    // Matches a substring in every box since `pages` was last renewed, so after two runs on one
    // page it cannot tell which of them asked.
    bool Asked(const std::string& part) const {
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

// Counts as the averaging would give them.
ZeroAveragingResult Readings(double sampleA, double sourceA, double sampleB = 0, double sourceB = 0) {
    ZeroAveragingResult r;
    r.end = ZeroAveragingResult::End::kDone;
    SampleAverages& a = r.averages;
    // A count above zero marks the averages as usable; the "no readings" case sets it back to 0
    // and leaves the rest intact.
    a.readings = 50;
    a.value[SampleAverages::kSampleA] = sampleA;
    a.value[SampleAverages::kSourceA] = sourceA;
    a.value[SampleAverages::kSampleB] = sampleB;
    a.value[SampleAverages::kSourceB] = sourceB;
    // A zero source sets the flag and makes the ratio 0 instead of dividing by it. Readings(500,
    // 1000) therefore gives ratio A 0.5, while channel B, left at 0 and 0, gets its flag set and
    // ratio 0.
    a.sourceSumAZero = sourceA == 0;
    a.sourceSumBZero = sourceB == 0;
    a.value[SampleAverages::kRatioA] = a.sourceSumAZero ? 0 : sampleA / sourceA;
    a.value[SampleAverages::kRatioB] = a.sourceSumBZero ? 0 : sampleB / sourceB;
    return r;
}

// Plays the window's part towards RunCalibration and OnZeroWithSavedCalibration. The script goes
// in through the public fields, and `averagings` and `ends` count what the page asked for. SetUp
// assigns a new one, so a test fills the fields after calling SetUp.
class ScriptedView : public Calibrate2View {
public:
    std::string prepareError;
    bool solutionOk = true;
    int calChoice = 0;
    std::function<void(CalSolution&)> typed;  // what the user types into the Solution dialog
    std::deque<ZeroAveragingResult> readings;
    int averagings = 0, ends = 0;

    std::string PrepareInstrument() override { return prepareError; }
    void Purge() override {}
    // The typing is applied to the page's record even when solutionOk is false, so a test can
    // combine edits with Cancel. The channel choice is handed over in either case.
    bool EditSolution(int, CalSolution& record, int& choice) override {
        if (typed) typed(record);
        choice = calChoice;
        return solutionOk;
    }
    // Hands out one scripted result per call, in the order the page measures: water first, then
    // the standard.
    ZeroAveragingResult Average(const ZeroAveragingRequest& request) override {
        EXPECT_FALSE(request.liveSamples) << "the readers are idle: the devices are read directly";
        ++averagings;
        // A call beyond the script gets a default result instead of reading an empty queue. It has
        // already been counted, so a check on `averagings` still notices it.
        if (readings.empty()) return ZeroAveragingResult{};
        ZeroAveragingResult r = readings.front();
        readings.pop_front();
        return r;
    }
    void ShowRows() override {}
    void EndPage() override { ++ends; }
};

// Each run gets its own folder with a user file, a session with known constants and a page
// context. A test scripts `view` and `pages`, runs a Calibrate2Page on `context`, then compares
// the session and the user's file with their state before.
class CalibrationProcedure : public ::testing::Test {
protected:
    // Also run again for each case of a table: everything afresh.
    void SetUp() override {
        EnsureQtApp();
        // In a table loop the previous case's session is still held here, because TearDown runs
        // only once, after the whole test. It is let go before the folders and paths are
        // redirected.
        pages.session.reset();
        // Assigned in place: `context` was made once from this very object, and the pages built on
        // it must go on reporting here.
        pages = AnsweringServices{};
        view = ScriptedView{};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        static int run = 0;
        // The counter keeps two runs within the same millisecond apart, which a quick table of
        // cases could otherwise produce; the test name keeps the tests apart.
        dir = platform::JoinPath(TEST_OUTPUT_DIR, std::string("calibration_") + info->name() + "_" +
                                                      std::to_string(platform::TimeMs()) + "_" + std::to_string(++run));
        context.startDir = dir;
        platform::MakeFolders(platform::JoinPath(dir, "Text Files"));
        platform::MakeFolders(platform::JoinPath(dir, "Users/ann"));
        ASSERT_TRUE(platform::CopyFile(std::string(FIXTURES_DIR) + "/detector_setup/solutions.txt",
                                       platform::JoinPath(dir, "Text Files/solutions.txt"), true));
        // The starting file holds just these two keys. Any k1, k2, O.D. or reading key found later
        // was written by the run under test, and useusercal 1 can only come from a save.
        ASSERT_TRUE(platform::AtomicReplace(UserPath(), "[soln]\r\nuseusercal 0\r\nsoln_index 1\r\n"));
        pages.header.emplace();
        pages.header->userName = "ann";
        pages.header->wavelength_a = 260;
        pages.header->wavelength_b = 280;
        sessionServices.startFolder = dir;
        sessionServices.userName = "ann";
        sessionServices.mode = DetectionMode::kSingleUv;
        platform::MakeFolders(platform::JoinPath(dir, "sys"));
        // An empty folder takes the place of /sys, so the serial devices of the machine running
        // the tests do not take part.
        platform::SetSysfsRootForTest(platform::JoinPath(dir, "sys"));
        platform::SetSerialConfigFolder(dir);
        pages.session = std::make_shared<instrument::AcquisitionSession>(dir, 77, 9600, false, nullptr, false, 2, 0,
                                                                         &sessionServices);
        // The calibration in force before: every test checks what survives.
        for (int i = 0; i < K::kCount; ++i) before[i] = 100 + i;
        // Each slot holds its own number, slot 3 for instance 103, so a value that lands in the
        // wrong slot, or a record reset to its default, cannot pass for an untouched one.
        pages.session->SetCalibration(before);
    }
    // The sysfs root and the serial folder are set outside the fixture and would outlive it, so
    // both are pointed back for the tests that follow.
    void TearDown() override {
        pages.session.reset();
        platform::SetSysfsRootForTest("/sys");
        platform::SetSerialConfigFolder(platform::CurrentFolder());
    }
    std::string UserPath() const { return GetUserSettingsPath(dir, "ann"); }
    // The raw bytes, so that comparing two results also reveals changed line ends, reordered keys
    // or edits outside [soln].
    std::string UserText() const {
        std::string text;
        platform::ReadFileBytes(UserPath(), text);
        return text;
    }
    // A session without calibration reads as a default record here. A test that must tell the two
    // apart asks the session itself.
    K SessionK() const { return pages.session->GetCalibration().value_or(K{}); }
    // The page services and the session services each keep a mode, and the two have to agree. Call
    // it after SetUp, which puts the session services back to single UV and renews `pages`.
    void SetMode(int mode) {
        pages.detectionMode = ModeNumber(mode);
        sessionServices.mode = ModeNumber(mode);
    }

    std::string dir;
    // SetUp does not renew this object but only sets its folder, user name and mode, so
    // hasRunHeader and runHeader carry over from one case to the next. It is declared before
    // `pages`, whose session holds its address, and is therefore destroyed after it.
    SessionTestServices sessionServices;
    AnsweringServices pages;
    // Built from `pages`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    PageContext context = pages.Context("");
    ScriptedView view;
    K before;
};

}  // namespace

// Water and a standard give k1 and k2 for the chosen channels; the user's
// file gets exactly the keys of those channels, and only then the session.
TEST_F(CalibrationProcedure, WaterAndStandardGiveTheConstantsAndTheKeysTheyWrite) {
    // `written` need not be complete, as the "both channels" row shows with four keys;
    // `notWritten` names keys that must be absent afterwards.
    struct Case {
        const char* what;
        int mode, calChoice;
        double wavelengthA;
        ZeroAveragingResult water, standard;
        double k1A, k2A, k1B, k2B;  // NaN: left as before
        std::vector<const char*> written, notWritten;
    };
    // NaN can mark "unchanged" because no valid constant is NaN. It does not compare equal even to
    // itself, so the checks below use std::isnan.
    const double kept = NAN;
    // The numbers follow k2 = 1 / water ratio and k1 = -O.D. / log10(standard ratio * k2). In the
    // first row k2 = 1 / 0.5 = 2 and 0.05 * 2 = 0.1, whose logarithm is -1, so O.D. 1.0 gives k1 =
    // 1. For channel B water 0.8 gives k2 = 1.25, and 0.1 * 1.25 = 0.125 gives k1 = -0.5 /
    // log10(0.125), about 0.554.
    const Case cases[] = {
        {"water 0.5, standard 0.05, O.D. 1.0", 0, 0, 260, Readings(500, 1000), Readings(50, 1000), 1.0, 2.0, kept,
         kept,
         {"k1_a", "k2_a", "od260", "sample_a_zero", "source_a_zero", "sample_a_cal", "source_a_cal", "conc",
          "mg_per_100ml", "name"},
         {"od280", "k1_b", "k2_b", "sample_b_zero", "sample_b_cal"}},
        {"wavelength A 280 takes the 280 nm O.D. (0.5)", 0, 0, 280, Readings(500, 1000), Readings(50, 1000), 0.5,
         2.0, kept, kept, {"k1_a", "od260"}, {"k1_b"}},
        {"second channel only leaves channel A alone", 2, 1, 260, Readings(500, 1000, 800, 1000),
         Readings(300, 1000, 100, 1000), kept, kept, -0.5 / std::log10(0.125), 1.25,
         {"od280", "k1_b", "k2_b", "sample_b_zero", "source_b_zero", "sample_b_cal", "source_b_cal"},
         {"k1_a", "k2_a", "od260", "sample_a_zero", "sample_a_cal"}},
        {"both channels", 2, 2, 260, Readings(500, 1000, 800, 1000), Readings(50, 1000, 100, 1000), 1.0, 2.0,
         -0.5 / std::log10(0.125), 1.25, {"k1_a", "k1_b", "od260", "od280"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once for the test; running it again gives every row
        // an untouched file and session. The mode, wavelength and script have to follow it, since
        // it resets them.
        SetUp();
        SetMode(c.mode);
        pages.header->wavelength_a = c.wavelengthA;
        view.calChoice = c.calChoice;
        // The two O.D. values differ on purpose: taking the one for the wrong wavelength would
        // double or halve k1.
        view.typed = [](CalSolution& s) {
            s.name = "Std";
            s.concentration = 1.0;
            s.constants[K::kOd260] = 1.0;
            s.constants[K::kOd280] = 0.5;
        };
        view.readings = {c.water, c.standard};
        Calibrate2Page page(context);
        page.Show();
        EXPECT_EQ(page.RunCalibration(view), Outcome::kCompleted);
        EXPECT_TRUE(pages.Asked("Calibration complete. Press OK to go to the SCAN SETUP window."));
        EXPECT_EQ(pages.requests.back(), PAGE_SCAN_SETUP);
        const K k = SessionK();
        // An unchanged slot must match exactly, since nothing may have been computed for it; a
        // calculated one is allowed rounding.
        const auto expect = [&](double want, int slot) {
            if (std::isnan(want)) {
                EXPECT_EQ(k[slot], before[slot]) << K::kKeys[slot];
            } else {
                EXPECT_NEAR(k[slot], want, 1e-12) << K::kKeys[slot];
            }
        };
        expect(c.k1A, K::kK1A);
        expect(c.k2A, K::kK2A);
        expect(c.k1B, K::kK1B);
        expect(c.k2B, K::kK2B);
        filedata user(UserPath());
        for (const char* key : c.written) EXPECT_GE(user.FindKey("[soln]", key), 0) << key;
        // FindKey answers -2 for a key that is not there and zero or more for one that is.
        for (const char* key : c.notWritten) EXPECT_EQ(user.FindKey("[soln]", key), -2) << key;
        EXPECT_EQ(user.GetInt("[soln]", "useusercal"), 1);
        // The file counts solutions from 1 and the page from 0, so soln_index 1 here goes with
        // ChosenSolutionIndex 0 below.
        EXPECT_EQ(user.GetInt("[soln]", "soln_index"), 1);
        if (!std::isnan(c.k1A)) {
            // The tolerance is wider than for the session because the number has been through the
            // text file.
            EXPECT_NEAR(user.GetDouble("[soln]", "k1_a"), c.k1A, 1e-6);
        }
        // O.D. of the live formula: 0 on water, the standard's on it.
        if (!std::isnan(c.k1A)) {
            const double water = c.water.averages[SampleAverages::kRatioA];
            const double standard = c.standard.averages[SampleAverages::kRatioA];
            // Traced for the first row: water gives 0.5 * 2 = 1 with logarithm 0, and the standard
            // 0.05 * 2 = 0.1 with logarithm -1, so O.D. 1. At 280 nm k1 is 0.5 and the same
            // logarithm gives 0.5.
            EXPECT_NEAR(-k[K::kK1A] * std::log10(water * k[K::kK2A]), 0.0, 1e-12);
            EXPECT_NEAR(-k[K::kK1A] * std::log10(standard * k[K::kK2A]), c.wavelengthA == 280 ? 0.5 : 1.0, 1e-12);
        }
        // An ASSERT, because the next line dereferences the result; when it fails, the remaining
        // rows are not run.
        ASSERT_TRUE(pages.ChosenSolution());
        EXPECT_EQ(pages.ChosenSolution()->name, "Std");
        EXPECT_EQ(pages.ChosenSolutionIndex(), 0);
    }
}

// Readings that cannot make a calibration are refused: an error, and the
// session, the user's file and "Calibration complete" stay as they were.
TEST_F(CalibrationProcedure, UnusableReadingsKeepTheOldCalibration) {
    ZeroAveragingResult failed;
    failed.errorText = "Error, could not put Tamsel in run mode.\n";
    // The ratio itself is a good 0.5, so only the count of zero can be the reason for refusal.
    ZeroAveragingResult none = Readings(500, 1000);
    none.averages.readings = 0;
    // The counts stay plausible and only the ratio is spoiled, which shows that the ratio is
    // checked as it arrives and not taken for granted.
    ZeroAveragingResult notANumber = Readings(50, 1000);
    notANumber.averages.value[SampleAverages::kRatioA] = NAN;
    struct Case {
        const char* what;
        std::deque<ZeroAveragingResult> readings;
        const char* error;
    };
    // Rows with one result fail on the water, rows with two on the standard. With water at 0.5, k2
    // is 2. A standard at 0.5 gives log10(1) = 0, a division by zero in k1. One at 0.9 gives
    // log10(1.8), which is above 0, so k1 would be negative. One without source light has ratio 0,
    // whose logarithm is not finite.
    const Case cases[] = {
        {"the averaging failed", {failed}, "could not put Tamsel in run mode"},
        {"no readings", {none}, "no readings arrived"},
        {"no source light on water", {Readings(500, 0)}, "no usable ratio"},
        {"standard reads like water", {Readings(500, 1000), Readings(500, 1000)}, "give no calibration"},
        {"standard passes more light than water", {Readings(500, 1000), Readings(900, 1000)}, "give no calibration"},
        {"standard ratio not a number", {Readings(500, 1000), notANumber}, "give no calibration"},
        {"standard without source light", {Readings(500, 1000), Readings(50, 0)}, "give no calibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Read after SetUp, which has just written a new file in a new folder.
        const std::string fileBefore = UserText();
        view.typed = [](CalSolution& s) {
            s.name = "Std";
            s.constants[K::kOd260] = 1.0;
        };
        view.readings = c.readings;
        Calibrate2Page page(context);
        page.Show();
        // The test leaves open which of the other outcomes is returned; what counts is the message
        // and that nothing was stored.
        EXPECT_NE(page.RunCalibration(view), Outcome::kCompleted);
        EXPECT_TRUE(pages.Asked(c.error)) << ::testing::PrintToString(pages.messages);
        EXPECT_FALSE(pages.Asked("Calibration complete"));
        EXPECT_EQ(SessionK(), before);
        EXPECT_EQ(UserText(), fileBefore);
        EXPECT_EQ(view.ends, 0) << "the page stays open";
    }
}

// USER CALIBRATION at any water ratio: outside 0.1..10 the ratio question
// comes first; YES calibrates with k2 = 1 / ratio, NO stops with nothing
// changed and the page open.
TEST_F(CalibrationProcedure, UserCalibrationAsksOutsideTheNormalRatios) {
    struct Case {
        double ratio;
        bool asks, yes, completed;
    };
    // The limits 0.1 and 10 themselves count as normal. Their rows have `yes` false, so an
    // unexpected question would be answered NO and stop the run, and `completed` would fail as
    // well.
    const Case cases[] = {{0.08, true, true, true},   {0.08, true, false, false}, {12.0, true, true, true},
                          {12.0, true, false, false}, {0.1, false, false, true},  {10.0, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + (c.yes ? " YES" : " NO"));
        SetUp();
        pages.yes = c.yes;
        view.typed = [](CalSolution& s) {
            s.name = "Std";
            s.constants[K::kOd260] = 1.0;
        };
        // The standard passes a tenth of the water's light: O.D. 1.
        view.readings = {Readings(c.ratio * 1000, 1000), Readings(c.ratio * 100, 1000)};
        const std::string fileBefore = UserText();
        Calibrate2Page page(context);
        page.Show();
        const Outcome outcome = page.RunCalibration(view);
        EXPECT_EQ(pages.Asked("is out of the normal range.  Sample/Source should be > 0.1 and < 10.  Your instrument "
                              "may need calibration, please contact Quorvane. Do you wish to continue with the "
                              "calibration?"),
                  c.asks);
        EXPECT_FALSE(pages.Asked("Error")) << ::testing::PrintToString(pages.messages);
        if (!c.completed) {
            EXPECT_EQ(outcome, Outcome::kStopped);
            EXPECT_EQ(view.averagings, 1) << "no standard is measured";
            EXPECT_EQ(SessionK(), before);
            EXPECT_EQ(UserText(), fileBefore);
            EXPECT_EQ(view.ends, 0) << "the page stays open";
            // The checks below are for a finished run only; after a NO there are no new constants
            // to compare.
            continue;
        }
        EXPECT_EQ(outcome, Outcome::kCompleted);
        const K k = SessionK();
        EXPECT_NEAR(k[K::kK2A], 1.0 / c.ratio, 1e-9);
        // k1 comes out as 1 at every ratio because the standard is always a tenth of the water. At
        // 12.0 k2 is 1/12, the standard reads 1.2, their product is 0.1 and its logarithm is -1.
        EXPECT_NEAR(k[K::kK1A], 1.0, 1e-9);
        EXPECT_NEAR(filedata(UserPath()).GetDouble("[soln]", "k2_a"), 1.0 / c.ratio, 1e-6);
        EXPECT_TRUE(pages.Asked("Calibration complete. Press OK to go to the SCAN SETUP window."));
    }
}

// The zero only in dual UV asks for each channel whose water ratio is out
// of range, channel B too, whatever the saved calibration covers.
TEST_F(CalibrationProcedure, ZeroOnlyInDualUvAsksForChannelB) {
    struct Case {
        double ratioA, ratioB;
        std::vector<bool> answers;  // in the order asked
        int asked;
        bool stored;
    };
    // Channel A is asked about before B. A NO on A ends the run at once, as in the row 0.05 / 0.5,
    // while a YES on A still leaves B to be asked.
    const Case cases[] = {{0.5, 0.05, {true}, 1, true},        {0.5, 0.05, {false}, 1, false},
                          {0.05, 0.05, {true, true}, 2, true}, {0.05, 0.05, {true, false}, 2, false},
                          {0.05, 0.5, {false}, 1, false},      {0.5, 0.5, {}, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratioA) + " / " + std::to_string(c.ratioB));
        SetUp();
        SetMode(2);
        // The run header is copied after SetUp has filled pages.header, so the session services
        // and the page see the same wavelengths.
        sessionServices.hasRunHeader = true;
        sessionServices.runHeader = *pages.header;
        view.typed = [](CalSolution& s) { s.name = "Std"; };
        // One result only, as the zero needs no standard. At ratio 0.05 a source of 2000 gives a
        // sample of 100.
        view.readings = {Readings(c.ratioA * 2000, 2000, c.ratioB * 2000, 2000)};
        std::deque<bool> answers(c.answers.begin(), c.answers.end());
        int asked = 0;
        // Counts the ratio questions and answers them from the script; every other box gets OK.
        // The lambda refers to locals of this iteration, and the next SetUp replaces it together
        // with `pages`.
        pages.answer = [&](const std::string& text) {
            if (text.find("out of the normal range") == std::string::npos) return 1;
            ++asked;
            // With the script used up the answer is NO, so a question too many stops the run
            // besides raising the count.
            const bool yes = !answers.empty() && answers.front();
            if (!answers.empty()) answers.pop_front();
            return yes ? 6 : 7;
        };
        Calibrate2Page page(context);
        page.Show();
        const Outcome outcome = page.OnZeroWithSavedCalibration(view);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(outcome, c.stored ? Outcome::kCompleted : Outcome::kStopped);
        const K k = SessionK();
        if (c.stored) {
            // Channel B has to be renewed even though the question may have concerned it alone:
            // ratio 0.05 gives k2 = 20, and 0.5 gives 2.
            EXPECT_NEAR(k[K::kK2B], 1.0 / c.ratioB, 1e-9);
        } else {
            EXPECT_EQ(k, before);
        }
    }
}

// A prompt answered with Cancel, or the Solution dialog cancelled, stops
// with nothing changed; a failed preparation never opens the dialog.
TEST_F(CalibrationProcedure, StoppingBeforeTheEndChangesNothing) {
    view.solutionOk = false;
    Calibrate2Page page(context);
    page.Show();
    page.SelectChoice(0);
    // Cancel by the user is kStopped, whereas the failed preparation further down is kFailed and
    // shows its error text.
    EXPECT_EQ(page.RunCalibration(view), Outcome::kStopped);
    EXPECT_EQ(view.averagings, 0);
    // The dialog would now be accepted, so the failed preparation is the only thing left that can
    // end the second run. The comparison of the session at the end covers both runs.
    view.solutionOk = true;
    view.prepareError = "Error, unable to set run mode for Tamsel.\n";
    EXPECT_EQ(page.RunCalibration(view), Outcome::kFailed);
    EXPECT_TRUE(pages.Asked("unable to set run mode for Tamsel"));
    EXPECT_EQ(SessionK(), before);
}

// The zero only: asked at a water ratio of 0.05, not at 0.1 or 10; NO
// leaves the settings as they were; a zero renews k2 and the zero readings
// and keeps k1 and the standard's readings.
TEST_F(CalibrationProcedure, ZeroOnlyAsksOutsideTheNormalRatiosAndKeepsK1) {
    struct Case {
        double ratio;
        bool asks, yes, stored;
    };
    // As in the full calibration, 0.1 and 10.0 lie inside the normal range. Their rows answer NO
    // to any question, so being stored also proves that none stood in the way.
    const Case cases[] = {{0.05, true, false, false}, {0.05, true, true, true}, {0.1, false, false, true},
                          {10.0, false, false, true}, {0.5, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + (c.yes ? " YES" : " NO"));
        SetUp();
        sessionServices.hasRunHeader = true;
        sessionServices.runHeader = *pages.header;
        pages.yes = c.yes;
        view.typed = [](CalSolution& s) { s.name = "Std"; };
        view.readings = {Readings(c.ratio * 2000, 2000)};
        const std::string fileBefore = UserText();
        Calibrate2Page page(context);
        page.Show();
        const Outcome outcome = page.OnZeroWithSavedCalibration(view);
        EXPECT_EQ(pages.Asked("is out of the normal range.  Sample/Source should be > 0.1 and < 10."), c.asks);
        EXPECT_EQ(view.averagings, 1) << "no standard is measured";
        const K k = SessionK();
        filedata user(UserPath());
        if (!c.stored) {
            EXPECT_EQ(outcome, Outcome::kStopped);
            EXPECT_EQ(k, before);
            EXPECT_EQ(UserText(), fileBefore);
            continue;
        }
        EXPECT_EQ(outcome, Outcome::kCompleted);
        EXPECT_NEAR(k[K::kK2A], 1.0 / c.ratio, 1e-9);
        // Compared exactly: the zero has to carry k1 over from the session, not work it out again.
        EXPECT_EQ(k[K::kK1A], before[K::kK1A]);
        EXPECT_NEAR(k[K::kSourceAZero], 2000, 1e-9);
        EXPECT_NEAR(user.GetDouble("[soln]", "k2_a"), 1.0 / c.ratio, 1e-6);
        // The starting file had no k1_a, so the zero must write k1 beside the new k2 although k1
        // has not changed.
        EXPECT_NEAR(user.GetDouble("[soln]", "k1_a"), before[K::kK1A], 1e-6);
        EXPECT_NEAR(user.GetDouble("[soln]", "sample_a_zero"), c.ratio * 2000, 1e-6);
        EXPECT_EQ(user.FindKey("[soln]", "sample_a_cal"), -2) << "the standard's readings are not written";
        EXPECT_EQ(user.GetInt("[soln]", "useusercal"), 1);
    }
}

// ZERO ONLY: the default constants, soln_index 2, and the zero page next.
TEST_F(CalibrationProcedure, ZeroOnlyChoiceGivesTheDefaultAndTheZeroPage) {
    Calibrate2Page page(context);
    page.Show();
    page.SelectChoice(1);
    EXPECT_EQ(page.RunCalibration(view), Outcome::kCompleted);
    EXPECT_EQ(SessionK(), page.GetDefaultSolution()->constants);
    // Choice 1 on the page is stored as 2, since the file counts from 1.
    EXPECT_EQ(filedata(UserPath()).GetInt("[soln]", "soln_index"), 2);
    EXPECT_EQ(pages.requests.back(), PAGE_ZERO);
    EXPECT_EQ(pages.ChosenSolutionIndex(), 1);
    // This choice takes its constants from the default solution, so not even the water is measured
    // here.
    EXPECT_EQ(view.averagings, 0);
}

// A session without calibration: USER CALIBRATION asks for the user's
// stored constants and never leaves k1 = k2 = 0 (every O.D. NaN); SKIP with
// ZERO ONLY gives the default before SCAN SETUP.
TEST_F(CalibrationProcedure, SessionWithoutCalibrationNeverGetsAnEmptyRecord) {
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        SetUp();
        // SetUp's session already has constants, so it is replaced by one that never had
        // SetCalibration called; the ASSERT below confirms the starting point.
        pages.session = std::make_shared<instrument::AcquisitionSession>(dir, 77, 9600, false, nullptr, false, 2, 0,
                                                                         &sessionServices);
        ASSERT_FALSE(pages.session->GetCalibration());
        Calibrate2Page page(context);
        // The two loads are called directly in place of Show, so both solutions are there before a
        // choice is made and SKIP is pressed.
        page.LoadSolution(0);
        page.LoadDefaultSolution();
        page.SelectChoice(choice);
        EXPECT_TRUE(page.Navigate(Calibrate2Page::kIdSkip));
        EXPECT_EQ(pages.requests.back(), PAGE_SCAN_SETUP);
        if (choice == 0) {
            EXPECT_EQ(pages.calibrationsLoaded, std::vector<std::string>{"ann"});
        }
        const K k = SessionK();
        // These two would catch an empty record even if the default solution were itself empty,
        // which the comparison below could not.
        EXPECT_GT(k[K::kK1A], 0.0);
        EXPECT_GT(k[K::kK2A], 0.0);
        EXPECT_EQ(k, page.GetDefaultSolution()->constants) << "the test context loads nothing stored";
    }
}

// "Calibration complete" only after the user's file took the constants: a
// save that fails keeps the session's old calibration.
TEST_F(CalibrationProcedure, FailedSaveIsNoCompletion) {
    view.typed = [](CalSolution& s) {
        s.name = "Std";
        s.constants[K::kOd260] = 1.0;
    };
    // The same good readings as in the first test, so that only the save can be the reason for
    // failure.
    view.readings = {Readings(500, 1000), Readings(50, 1000)};
    Calibrate2Page page(context);
    page.Show();
    const std::string fileBefore = UserText();
    // Armed only now, because SetUp writes the user's file through the same call, and disarmed
    // straight after the run so that later saves work again.
    platform::SetAtomicReplaceFailureForTest(10);  // a full disk
    const Outcome outcome = page.RunCalibration(view);
    platform::SetAtomicReplaceFailureForTest(-1);
    EXPECT_EQ(outcome, Outcome::kFailed);
    EXPECT_TRUE(pages.Asked("Error, unable to save the calibration; the previous calibration is kept."));
    EXPECT_FALSE(pages.Asked("Calibration complete"));
    // Holds only if the file is written before the session is given the new constants.
    EXPECT_EQ(SessionK(), before);
    EXPECT_EQ(UserText(), fileBefore);
    EXPECT_EQ(view.ends, 0);
}
