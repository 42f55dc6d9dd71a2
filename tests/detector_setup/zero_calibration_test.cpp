// The zero calibration's settings, its stability rule and final zero, and
// the ZERO page's states, with a clock the test moves.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "detector_setup/zero_cal_page.h"
#include "detector_setup/zero_cal_settings.h"
#include "detector_setup/zero_settings_dlg.h"
#include "detector_setup/zero_stability.h"
#include "pages/page_code.h"
#include "pages/page_zero_routines.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/support/modal_driver.h"
#include "tests/support/mode_number.h"
#include "tests/support/qt_app.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"

namespace {

// Checks the zero calibration from its settings up to the page, without a detector and without
// waiting. The settings are read from and written to a prefs.cfg in a scratch folder. The
// stability rule takes readings stamped by a clock that the test moves, and from them judges the
// O.D. and computes the final zero. The page tests join it all: a fake detector side hands
// readings to the page through a link, the page posts work to a queue, and the test drains that
// queue as the GUI thread would.
std::string FreshFolder() {
    const std::string dir = TestScratchDir();
    platform::RemoveFolderTree(dir);
    EXPECT_TRUE(platform::MakeFolders(dir));
    return dir;
}

// The text replaces the whole file, so a key left out of it is missing afterwards.
void WritePrefs(const std::string& dir, const std::string& text) {
    ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(dir, "prefs.cfg"), platform::ToDiskText(text)));
}

// The file is opened anew on each call, so the value is what is on disk. "(missing)" keeps an
// absent key apart from an empty one.
std::string PrefsValue(const std::string& dir, const char* key) {
    filedata prefs(platform::JoinPath(dir, "prefs.cfg"));
    return prefs.GetString("[prefs]", key).value_or("(missing)");
}

}  // namespace

// ---------------------------------------------------------------- settings

TEST(ZeroCalSettings, MissingOrNonPositiveValuesGiveTheDefaults) {
    const std::string dir = FreshFolder();
    ZeroCalSettings s;
    EXPECT_FALSE(LoadZeroCalSettings(dir, nullptr));
    // Starting from values that are not the defaults proves that loading writes both fields. There
    // is no prefs.cfg yet, and loading still succeeds.
    s = {1, 1};
    ASSERT_TRUE(LoadZeroCalSettings(dir, &s));
    EXPECT_EQ(s.verificationTime, 15);
    EXPECT_EQ(s.odTolerance, 0.001);
    WritePrefs(dir, "[prefs]\nzero_cal_time -4\nzero_od_tolerance -0.5\n");
    ASSERT_TRUE(LoadZeroCalSettings(dir, &s));
    EXPECT_EQ(s.verificationTime, 15);
    EXPECT_EQ(s.odTolerance, 0.001);
    WritePrefs(dir, "[prefs]\nzero_cal_time 30\nzero_od_tolerance 0.002500\n");
    ASSERT_TRUE(LoadZeroCalSettings(dir, &s));
    EXPECT_EQ(s.verificationTime, 30);
    EXPECT_EQ(s.odTolerance, 0.0025);
}

TEST(ZeroCalSettings, TheDialogShowsTimesOnItsListOrTyped) {
    EXPECT_EQ(ZeroTimeChoices().size(), 120u);
    EXPECT_EQ(ZeroTimeChoices().front(), "5");
    EXPECT_EQ(ZeroTimeChoices().back(), "600");
    // The list runs from 5 to 600 in steps of 5, so a time on it has index time / 5 - 1, rounded
    // down: 17 gives 2, which is "15", and 604 gives 119, which is "600". Below 5 and from 605 up
    // the index is -1 and the number is shown as typed text.
    const struct {
        int time;
        int index;
        const char* typed;
    } cases[] = {{15, 2, ""}, {17, 2, ""}, {5, 0, ""}, {604, 119, ""}, {3, -1, "3"}, {900, -1, "900"}, {605, -1, "605"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const ZeroTimeShown shown = ShowZeroTime(c.time);
        EXPECT_EQ(shown.listIndex, c.index);
        EXPECT_EQ(shown.editText, c.typed);
    }
}

// Four decimals are the least shown, so 0.001 gets a trailing zero. More are used when four would
// change the value.
TEST(ZeroCalSettings, ToleranceIsShownWithDigitsEnoughToReadBack) {
    EXPECT_EQ(FormatZeroTolerance(0.001), "0.0010");
    EXPECT_EQ(FormatZeroTolerance(0.0025), "0.0025");
    // "%.4f" alone would show 0.0000, and OK would refuse it.
    EXPECT_EQ(FormatZeroTolerance(0.00002), "0.00002");
    EXPECT_EQ(FormatZeroTolerance(0.000012345), "0.000012345");
}

TEST(ZeroCalSettings, OkChecksBothValuesBeforeStoringEither) {
    const struct {
        const char* time;
        const char* tolerance;
        const char* error;
    } cases[] = {
        {"abc", "0.001", "Error, invalid zero calibration time."},
        {"0", "0.001", "Error, invalid zero calibration time."},
        {"20", "0", "Error, invalid OD tolerance, must be greater than 0."},
        {"20", "abc", "Error, invalid OD tolerance, must be greater than 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + c.tolerance);
        const ZeroSettingsCheck check = CheckZeroSettings(c.time, c.tolerance);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.error, c.error);
    }
    const ZeroSettingsCheck good = CheckZeroSettings("45", "0.0005");
    ASSERT_TRUE(good.ok);
    EXPECT_EQ(good.settings.verificationTime, 45);
    EXPECT_EQ(good.settings.odTolerance, 0.0005);
}

TEST(ZeroCalSettings, DialogStoresNothingWhenTheToleranceIsRefused) {
    EnsureQtApp();
    const std::string dir = FreshFolder();
    WritePrefs(dir, "[prefs]\nzero_cal_time 17\nzero_od_tolerance 0.001000\n");
    std::vector<std::string> boxes;
    // The refusal opens a modal box that waits for an answer, so the driver must be in place
    // before OnOK. It closes only message boxes and leaves the settings dialog alone.
    ModalDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
            boxes.push_back(box->m_text);
            box->FirstButton()->click();
        }
    });
    CZeroSettingsDlg dialog(dir);
    dialog.show();
    EXPECT_EQ(dialog.TimeBox()->currentText().toStdString(), "15") << "17 shows the largest multiple of 5 below";
    EXPECT_EQ(dialog.ToleranceEdit()->text().toStdString(), "0.0010");
    // The time is valid and the tolerance is not, so a dialog that stored each value as soon as it
    // was checked would write 40 here.
    dialog.TimeBox()->setEditText("40");
    dialog.ToleranceEdit()->setText("abc");
    dialog.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error, invalid OD tolerance, must be greater than 0.");
    EXPECT_EQ(PrefsValue(dir, "zero_cal_time"), "17") << "the time waits for a valid tolerance";
    EXPECT_TRUE(dialog.isVisible());

    // A tolerance below what six decimals hold is stored so that it reads back.
    dialog.ToleranceEdit()->setText("0.0000004");
    // The time box still holds the 40 typed before the refusal, and this press stores it together
    // with the new tolerance.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ZeroCalSettings read;
    ASSERT_TRUE(LoadZeroCalSettings(dir, &read));
    EXPECT_EQ(read.verificationTime, 40);
    EXPECT_EQ(read.odTolerance, 0.0000004);
    EXPECT_EQ(dialog.Settings().odTolerance, 0.0000004);
}

// ---------------------------------------------------------------- stability rule

namespace {

// The default counts give channel A a ratio of 400 / 300 and channel B 200 / 100. Tests further
// down expect these as the final zero.
SampleRecord Reading(double odA, double odB = 0, double sampleA = 400, double sourceA = 300) {
    SampleRecord s;
    s[kSlotSampleA] = sampleA;
    s[kSlotSourceA] = sourceA;
    s[kSlotSampleB] = 200;
    s[kSlotSourceB] = 100;
    s[kSlotOdA] = odA;
    s[kSlotOdB] = odB;
    return s;
}

// Time moves only when a test changes now. The function returned by Clock() points back to this
// object, so the object must stay in place and outlive the rule, and is declared before it.
struct Clocked {
    uint32_t now = 100000;
    std::function<uint32_t()> Clock() {
        return [this] { return now; };
    }
};

}  // namespace

TEST(ZeroStability, AReadingAboveHalfTheToleranceIsUnstableAndExactlyHalfIsStable) {
    // With a tolerance of 0.001 a reading may lie up to 0.0005 from the newest one, in either
    // direction.
    const struct {
        double deviation;
        bool stable;
    } cases[] = {{0.0, true}, {0.0005, true}, {0.0006, false}, {-0.0006, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviation);
        Clocked clock;
        ZeroStability rule(clock.Clock());
        rule.SetSettings({15, 0.001});
        rule.SetVerifying(true);
        // 161 readings 0.1 s apart span 16 s, more than the 15 s needed, so the rule gives a
        // verdict.
        for (int i = 0; i <= 160; ++i) {
            // The deviating reading lies 3 s before the newest, inside the window.
            rule.Add(Reading(i == 130 ? c.deviation : 0.0), ModeNumber(0), nullptr);
            clock.now += 100;
        }
        const ZeroEvaluation e = rule.Evaluate(ModeNumber(0));
        EXPECT_TRUE(e.spanned);
        EXPECT_EQ(e.stableA, c.stable);
        EXPECT_EQ(e.stable, c.stable);
    }
}

TEST(ZeroStability, NothingIsJudgedBeforeTheReadingsSpanTheVerificationTime) {
    Clocked clock;
    ZeroStability rule(clock.Clock());
    rule.SetSettings({15, 0.001});
    rule.SetVerifying(true);
    // The last of the 140 readings comes 13.9 s after the first. The O.D. is flat, so only the
    // missing time can keep the channel from being stable.
    for (int i = 0; i < 140; ++i, clock.now += 100) rule.Add(Reading(0.2), ModeNumber(0), nullptr);
    EXPECT_FALSE(rule.Evaluate(ModeNumber(0)).spanned);
    EXPECT_FALSE(rule.Evaluate(ModeNumber(0)).stableA);
}

TEST(ZeroStability, ListKeepsOnlyTheVerificationTimeAndAMargin) {
    Clocked clock;
    ZeroStability rule(clock.Clock());
    rule.SetSettings({15, 0.001});
    rule.SetVerifying(true);
    // 300 s of readings go in, but the rule must drop the old ones as it goes. It may keep a
    // margin beyond the 15 s, and 0.2 s more allows for two reading intervals. Dropping too much
    // would leave less than the verification time, and nothing could be judged.
    for (int i = 0; i < 3000; ++i, clock.now += 100) rule.Add(Reading(0.2), ModeNumber(0), nullptr);
    EXPECT_LE(rule.Span(), 15 + ZeroStability::kKeepMarginSeconds + 0.2);
    EXPECT_GE(rule.Span(), 15.0);
    EXPECT_LE(rule.Size(), 175u);
    // Outside a verification the list holds nothing.
    rule.SetVerifying(false);
    // Both the readings kept so far and this new one must be gone.
    rule.Add(Reading(0.2), ModeNumber(0), nullptr);
    EXPECT_EQ(rule.Size(), 0u);
}

TEST(ZeroStability, RefreshesArePostedAtMostTwiceASecondWithThePlotCopy) {
    Clocked clock;
    ZeroStability rule(clock.Clock());
    rule.SetSettings({5, 0.002});
    rule.SetVerifying(true);
    int posts = 0;
    ZeroPlot plot;
    // Add returns true when a refresh is due, and the plot is then filled. 300 readings 10 ms
    // apart last 3 s, which at two a second makes five or six refreshes.
    for (int i = 0; i < 300; ++i, clock.now += 10) posts += rule.Add(Reading(0.1 + i * 1e-6, 0.3), ModeNumber(2), &plot) ? 1 : 0;
    EXPECT_GE(posts, 5);
    EXPECT_LE(posts, 6) << "3 s of readings every 10 ms";
    // Two-channel UV: channel A around +tolerance/2, B around -tolerance/2,
    // relative to the newest reading.
    ASSERT_FALSE(plot.x.empty());
    EXPECT_TRUE(plot.dual);
    // The tolerance is 0.002, so the curves are shifted by 0.001 up and down. The newest point
    // lies exactly on that offset, whether the O.D. is 0.1 or 0.3.
    EXPECT_DOUBLE_EQ(plot.yA.back(), 0.001);
    EXPECT_DOUBLE_EQ(plot.yB.back(), -0.001);
    EXPECT_EQ(plot.span, 5);
}

TEST(ZeroStability, FinalZeroUsesTheNewestFiveSecondsAsRatiosOfSums) {
    // The number of readings needed is 5000 ms divided by the integration time: 50 at 100 ms and
    // 20 at 250 ms.
    const struct {
        int integrationMs;
        int readings;
    } cases[] = {{100, 50}, {250, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.integrationMs);
        Clocked clock;
        ZeroStability rule(clock.Clock());
        rule.SetSettings({5, 0.001});
        rule.SetVerifying(true);
        // Older readings with another ratio; the newest N are 1:3 and 3:5 in turns.
        for (int i = 0; i < 30; ++i, clock.now += c.integrationMs) rule.Add(Reading(0.2, 0, 900, 100), ModeNumber(2), nullptr);
        // Both counts are even, so the two kinds of reading come equally often and the mean source
        // is (3 + 5) / 2 = 4. A single older reading of 900 over 100 in the sums would spoil the
        // exact 0.5.
        for (int i = 0; i < c.readings; ++i, clock.now += c.integrationMs)
            rule.Add(i % 2 ? Reading(0.2, 0, 1, 3) : Reading(0.2, 0, 3, 5), ModeNumber(2), nullptr);
        const ZeroFinal zero = rule.ComputeZero(c.integrationMs, ModeNumber(2));
        EXPECT_EQ(zero.needed, c.readings);
        ASSERT_EQ(zero.status, ZeroFinal::Status::kStored);
        // Sum 4 over sum 8, not the mean of 1/3 and 3/5.
        EXPECT_DOUBLE_EQ(zero.ratioA, 0.5);
        EXPECT_DOUBLE_EQ(zero.meanSourceA, 4.0);
        EXPECT_DOUBLE_EQ(zero.ratioB, 2.0);
    }
}

TEST(ZeroStability, FinalZeroRefusesTooFewReadingsAZeroSourceAndAnOddRatio) {
    Clocked clock;
    ZeroStability rule(clock.Clock());
    rule.SetSettings({5, 0.001});
    rule.SetVerifying(true);
    // The same ten readings serve three calls, which do not use them up. At 100 ms they are too
    // few, as 50 are needed. At 0 ms no number can be worked out, which has its own status. At 500
    // ms ten are just enough, and their ratio of 1200 / 100 = 12 is refused.
    for (int i = 0; i < 10; ++i, clock.now += 100) rule.Add(Reading(0.2, 0, 1200, 100), ModeNumber(0), nullptr);
    EXPECT_EQ(rule.ComputeZero(100, ModeNumber(0)).status, ZeroFinal::Status::kTooFew);
    EXPECT_EQ(rule.ComputeZero(0, ModeNumber(0)).status, ZeroFinal::Status::kNoIntegration);
    const ZeroFinal odd = rule.ComputeZero(500, ModeNumber(0));
    EXPECT_EQ(odd.status, ZeroFinal::Status::kRatioOutOfRange);
    EXPECT_DOUBLE_EQ(odd.ratioA, 12.0);
    rule.Restart();
    rule.SetVerifying(true);
    // Twelve readings are more than the ten needed at 500 ms, so the status comes from the zero
    // source and not from their number.
    for (int i = 0; i < 12; ++i, clock.now += 500) rule.Add(Reading(0.2, 0, 10, 0), ModeNumber(0), nullptr);
    EXPECT_EQ(rule.ComputeZero(500, ModeNumber(0)).status, ZeroFinal::Status::kSourceZero);
}

// ---------------------------------------------------------------- the page

namespace {

// The flags and the button text hold the last state the page asked for, while countdowns, messages
// and the plot count gather over the test.
class FakeView : public ZeroCalView {
public:
    std::string startText;
    bool startEnabled = true, settingsEnabled = true, pressNext = false, graph = false, countdownShown = false;
    bool hidden = false, visible = true;
    std::vector<std::string> countdowns;  // each text shown
    int plots = 0;
    std::vector<std::string> messages;
    void ShowStartButton(const std::string& text, bool enabled) override {
        startText = text;
        startEnabled = enabled;
    }
    void EnableZeroSettings(bool enabled) override { settingsEnabled = enabled; }
    void ShowPressNext(bool show) override { pressNext = show; }
    void ShowGraph(bool show) override { graph = show; }
    void ShowCountdownText(bool show, const std::string& text) override {
        countdownShown = show;
        if (show) countdowns.push_back(text);
    }
    void ShowPlot(const ZeroPlot&) override { ++plots; }
    void Refresh() override {}
    // Answers at once, so a message never holds up the page.
    int Message(const std::string& caption, const std::string& text, unsigned) override {
        messages.push_back(caption + "|" + text);
        return 1;
    }
    // hidden stays true even if the page is brought up again, so a test can tell that it was
    // hidden at some time.
    void HidePage() override { hidden = true, visible = false; }
    void BringUp() override { visible = true; }
    bool IsPageVisible() override { return visible; }
};

// Plays the detector side for the page. The link is the page's end of the connection: countdowns,
// the report of a finished zero and the readings reach the page through it.
class FakeRoutines : public PageZeroRoutines {
public:
    std::shared_ptr<ZeroPageLink> link;
    bool takeZero = true;
    bool buttonActive = false;
    int integrationMs = 100;
    int zeroCalls = 0;
    std::vector<double> stored;
    bool closedPosted = false;
    std::vector<bool> suspended;
    // What the averaging shows on the page while it runs.
    std::vector<double> countdownDuringZero;

    void AttachZeroPage(std::shared_ptr<ZeroPageLink> l) override { link = std::move(l); }
    // Detaches only the link that is attached now, so a page that closes late cannot cut off one
    // attached after it.
    void DetachZeroPage(const ZeroPageLink* l) override {
        if (link.get() == l) link.reset();
    }
    // The countdown and the report of the finished zero arrive while the page is still inside its
    // own call, before this returns. A declined zero reports nothing and returns false.
    bool ZeroOD(int, bool) override {
        ++zeroCalls;
        for (double s : countdownDuringZero)
            if (link) link->ShowCountdown(true, s);
        if (takeZero && link) link->OnZeroStepDone();
        return takeZero;
    }
    bool IsDeviceReaderRunning() override { return true; }
    bool StartDeviceReaderThread() override { return true; }
    void SetDisplaySuspended(bool s) override { suspended.push_back(s); }
    void Refresh() override {}
    bool IsZeroButtonActive() override { return buttonActive; }
    int DetectorIntegrationMs() override { return integrationMs; }
    // stored stays empty until the page stores a zero, which is how the tests check that none was.
    bool StoreZero(double a, double b, double c, double d) override {
        stored = {a, b, c, d};
        return true;
    }
    void PostZeroPageClosed() override { closedPosted = true; }
};

class ZeroPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = FreshFolder();
        WritePrefs(dir_, "[prefs]\nzero_cal_time 15\nzero_od_tolerance 0.001000\n");
        context_ = std::make_unique<PageContext>(services_.Context(dir_));
        context_->zero = &routines_;
        // Work the page posts waits in posted_ until Drain runs it, and the page's time is now_,
        // so nothing happens between the steps of a test.
        page_ = std::make_unique<ZeroCalPage>(
            *context_, view_, [this](std::function<void()> fn) { posted_.push_back(std::move(fn)); },
            [this] { return now_; });
        page_->OnShow();
    }

    // Runs what the reader posted, as the GUI thread would.
    void Drain() {
        // Each function leaves the queue before it runs, because it may post more. The loop goes
        // on until that is done too.
        while (!posted_.empty()) {
            auto fn = std::move(posted_.front());
            posted_.pop_front();
            fn();
        }
    }

    // One reading every 100 ms for the given seconds; the page handles its
    // posts as the GUI thread would. Returns the seconds until acceptance,
    // or -1.
    double Feed(double seconds, const std::function<double(double)>& od) {
        const uint32_t start = now_;
        // The time handed to od starts at 0 in every call. The link is looked at on each pass, as
        // leaving the page removes it. The seconds returned include the 0.1 s step after the last
        // reading.
        for (double t = 0; t < seconds; t += 0.1) {
            if (routines_.link) routines_.link->AddSample(Reading(od(t)), services_.detectionMode);
            now_ += 100;
            Drain();
            if (page_->State() == ZeroPageState::kAccepted) return (now_ - start) / 1000.0;
        }
        return -1;
    }

    std::string dir_;
    TestPageServices services_;
    FakeRoutines routines_;
    FakeView view_;
    std::unique_ptr<PageContext> context_;
    std::deque<std::function<void()>> posted_;
    uint32_t now_ = 50000;
    // Declared last so that it is destroyed first, while the view, the routines, the context and
    // the queue it works with still exist.
    std::unique_ptr<ZeroCalPage> page_;
};

}  // namespace

TEST_F(ZeroPageTest, FlatOdIsAcceptedAboutSixteenSecondsAfterTheZero) {
    EXPECT_EQ(page_->State(), ZeroPageState::kIdle);
    EXPECT_EQ(page_->Settings().verificationTime, 15);
    // The countdown is rounded to whole seconds: 4.6 is shown as 5 and 4.4 as 4.
    routines_.countdownDuringZero = {4.6, 4.4};
    page_->OnStartZeroOd();
    EXPECT_EQ(routines_.zeroCalls, 1);
    EXPECT_EQ(view_.countdowns, (std::vector<std::string>{":05 sec", ":04 sec"}));
    EXPECT_FALSE(view_.countdownShown) << "hidden once the zero was taken";
    EXPECT_FALSE(view_.settingsEnabled) << "ZERO SETTINGS waits for the buttons' reset";
    EXPECT_EQ(page_->State(), ZeroPageState::kVerifying);
    EXPECT_EQ(view_.startText, "Stop Zero OD (UV)");
    EXPECT_TRUE(view_.startEnabled);
    EXPECT_TRUE(view_.graph);

    const double accepted = Feed(30, [](double) { return 0.1234; });
    EXPECT_GE(accepted, 15.9);
    EXPECT_LE(accepted, 16.8);
    EXPECT_EQ(page_->State(), ZeroPageState::kAccepted);
    EXPECT_TRUE(page_->m_stable);
    EXPECT_TRUE(view_.pressNext);
    // At two refreshes a second, some 16 s bring about 32 plots, so 20 leaves room.
    EXPECT_GT(view_.plots, 20);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0], "Calibrated|Zero Calculated.");
    ASSERT_EQ(routines_.stored.size(), 4u);
    // The stored values come from the counts, which Reading sets to 400 and 300, and not from the
    // O.D. of 0.1234.
    EXPECT_DOUBLE_EQ(routines_.stored[0], 400.0 / 300.0);
    EXPECT_DOUBLE_EQ(routines_.stored[1], 300.0);
    EXPECT_EQ(view_.startText, "Start Zero OD (UV)");
    EXPECT_TRUE(view_.settingsEnabled);
    EXPECT_FALSE(view_.graph);
}

TEST_F(ZeroPageTest, AChannelThatDriftsAfterItsMarkLosesItAndIsNotAccepted) {
    page_->OnStartZeroOd();
    // Flat for 15.2 s (the mark is set), then a steady drift.
    EXPECT_LT(Feed(15.2, [](double) { return 0.05; }), 0);
    EXPECT_TRUE(page_->StableA());
    // The O.D. rises by 0.0005 a second, so a reading more than 1 s older than the newest is
    // already beyond half the tolerance of 0.001. A negative result from Feed means that nothing
    // was accepted.
    EXPECT_LT(Feed(20, [](double t) { return 0.05 + 0.0005 * t; }), 0);
    EXPECT_FALSE(page_->StableA());
    EXPECT_EQ(page_->State(), ZeroPageState::kVerifying);
    EXPECT_TRUE(routines_.stored.empty());
}

TEST_F(ZeroPageTest, ReadingsFromBeforeTheZeroNeverCount) {
    page_->OnStartZeroOd();
    // The reading in flight when the zero was stored carries the old
    // constants (far off); it is not kept.
    routines_.link->AddSample(Reading(0.9), ModeNumber(0));
    EXPECT_EQ(page_->Stability().Size(), 0u);
    // Had the reading of 0.9 been kept, it would lie far outside the tolerance beside these zeros.
    const double accepted = Feed(30, [](double) { return 0.0; });
    EXPECT_GT(accepted, 0);
}

TEST_F(ZeroPageTest, DeclinedZeroReturnsToIdle) {
    routines_.takeZero = false;
    page_->OnStartZeroOd();
    // Since the declined zero never reports back, the page must leave its waiting state by the
    // returned value alone, and give both buttons back.
    EXPECT_EQ(page_->State(), ZeroPageState::kIdle);
    EXPECT_FALSE(page_->IsBusy());
    EXPECT_EQ(view_.startText, "Start Zero OD (UV)");
    EXPECT_TRUE(view_.startEnabled);
    EXPECT_TRUE(view_.settingsEnabled);
    // Readings while idle are not kept.
    Feed(2, [](double) { return 0.0; });
    EXPECT_EQ(page_->Stability().Size(), 0u);
}

TEST_F(ZeroPageTest, StopEndsTheVerification) {
    page_->OnStartZeroOd();
    Feed(3, [](double) { return 0.0; });
    page_->OnStartZeroOd();  // "Stop Zero OD (UV)"
    EXPECT_EQ(page_->State(), ZeroPageState::kIdle);
    EXPECT_EQ(view_.startText, "Start Zero OD (UV)");
    // The second press of the same button must stop the run and not take another zero.
    EXPECT_EQ(routines_.zeroCalls, 1);
}

TEST_F(ZeroPageTest, ZeroOfTheGraphPagesOwnButtonIsNotVerified) {
    // The report comes over the same link whichever button began the zero, so the page has to ask
    // whether the other button is active before it starts to verify.
    routines_.buttonActive = true;
    routines_.link->OnZeroStepDone();
    EXPECT_EQ(page_->State(), ZeroPageState::kIdle);
}

TEST_F(ZeroPageTest, AnOddFinalRatioIsReportedAndNotMarkedStable) {
    page_->OnStartZeroOd();
    // Feed always uses the default counts, so this test sends its own. The loop gives up after 200
    // readings, 20 s by the test's clock, if the page never finishes.
    for (int i = 0; i < 200 && page_->IsBusy(); ++i) {
        // The flat O.D. passes the stability check, so the run gets as far as the final zero and
        // fails there with a ratio of 1200 / 100.
        routines_.link->AddSample(Reading(0.3, 0, 1200, 100), ModeNumber(0));
        now_ += 100;
        Drain();
    }
    EXPECT_EQ(page_->State(), ZeroPageState::kIdle);
    EXPECT_FALSE(page_->m_stable);
    EXPECT_FALSE(view_.pressNext);
    EXPECT_TRUE(routines_.stored.empty());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_NE(view_.messages[0].find("12.000000"), std::string::npos) << view_.messages[0];
}

TEST_F(ZeroPageTest, PreRunWhileVerifyingHidesThePageAndKeepsVerifying) {
    page_->OnStartZeroOd();
    page_->Navigate(CNavButtons::kPreRun);
    EXPECT_TRUE(view_.hidden);
    ASSERT_EQ(services_.requests, std::vector<int>{PAGE_PRE_RUN});
    // The page is hidden but not closed: its link stays attached, so the readings below still
    // reach it.
    EXPECT_FALSE(routines_.closedPosted);
    EXPECT_GT(Feed(30, [](double) { return 0.0; }), 0) << "accepted in the background";
}

TEST_F(ZeroPageTest, LeavingThePageDetachesItAndAsksForTheNextPage) {
    page_->OnStartZeroOd();
    // Unlike Pre-Run, this exit closes the page even during a verification: it gives up its link,
    // reports that it has closed and leaves the display suspended.
    page_->Navigate(CNavButtons::kMode);
    EXPECT_EQ(page_->State(), ZeroPageState::kClosing);
    EXPECT_EQ(routines_.link, nullptr);
    EXPECT_TRUE(routines_.closedPosted);
    ASSERT_FALSE(routines_.suspended.empty());
    EXPECT_TRUE(routines_.suspended.back());
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
}
