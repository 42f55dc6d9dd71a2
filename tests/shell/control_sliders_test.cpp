// The two-thumb range slider and the value-box slider.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <vector>

#include "platform/modal.h"
#include "shell/dual_slider_ctrl.h"
#include "shell/fancy_slider.h"
#include "shell/fancy_slider_page.h"
#include "shell/ui_clock.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

// The installed lambda holds this object's address, so the clock has to outlive the widgets that
// read it; tests declare it ahead of their fixture. The destructor installs an empty function
// before `now` goes.
struct TestClock {
    uint32_t now = 500000;
    TestClock() {
        shell::SetUiClockForTest([this] { return now; });
    }
    ~TestClock() { shell::SetUiClockForTest({}); }
};

// A base is built before the members, and `parent` is a QWidget, which needs a QApplication to
// exist; the EnsureQtApp call in the body comes after it. `parent` owns the slider and deletes it.
struct DualFixture : ui_events::QtAppFirst {
    QWidget parent;
    CDualSliderCtrl* slider;
    std::vector<int> moved;
    DualFixture(double low, double high) {
        EnsureQtApp();
        parent.resize(400, 100);
        slider = new CDualSliderCtrl(0, 100, low, high, QRect(50, 20, 200, 30), &parent);
        QObject::connect(slider, &CDualSliderCtrl::Moved, [this](int which) { moved.push_back(which); });
        parent.show();
        QApplication::processEvents();
        // Showing the slider posts both values, and processEvents has just delivered them; without
        // this line they would precede the posts that the tests compare.
        moved.clear();
    }
};

// With a range of 10 to 20, a low of 5 is raised to 10 while a high of 25 stays above the maximum.
// Moved carries 1 for the low value and 0 for the high one.
TEST(control_DualSlider, ConstructionClampsLowAndShowingPostsBothValues) {
    EnsureQtApp();
    QWidget parent;
    CDualSliderCtrl slider(10, 20, 5, 25, QRect(0, 0, 100, 20), &parent);
    EXPECT_EQ(slider.Low(), 10);
    EXPECT_EQ(slider.High(), 25) << "high is stored as given";
    std::vector<int> moved;
    QObject::connect(&slider, &CDualSliderCtrl::Moved, [&](int which) { moved.push_back(which); });
    parent.show();
    QApplication::processEvents();
    EXPECT_EQ(moved, (std::vector<int>{1, 0}));
}

TEST(control_DualSlider, LowThumbStopsATenthShortOfTheHighOne) {
    TestClock clock;
    DualFixture f(20, 60);
    // The 200 px width spans 100 units, so two pixels make one unit: 20 and 60 put the thumbs at
    // 40 and 120.
    ASSERT_EQ(f.slider->LowX(), 40);
    ASSERT_EQ(f.slider->HighX(), 120);
    ui_events::Press(f.slider, {40, 10});
    EXPECT_TRUE(f.slider->IsDraggingLow());
    clock.now += 150;
    ui_events::Move(f.slider, {80, 10});
    EXPECT_DOUBLE_EQ(f.slider->Low(), 40);
    // Just 50 ms have passed since the move that was taken. Had the next one counted, x = 100
    // would have made the low value 50.
    clock.now += 50;
    ui_events::Move(f.slider, {100, 10});
    EXPECT_DOUBLE_EQ(f.slider->Low(), 40) << "moves within 100 ms are skipped";
    clock.now += 10;
    // This comes 60 ms after the last accepted move, when a further move would be dropped. x = 115
    // means 57.5, but the high value is 60, so the low one ends at 50.
    ui_events::Release(f.slider, {115, 10});
    EXPECT_DOUBLE_EQ(f.slider->Low(), 50) << "a button-up is always taken; 10 % gap kept";
    EXPECT_FALSE(f.slider->IsDraggingLow());
    QApplication::processEvents();
    EXPECT_EQ(f.moved, (std::vector<int>{1, 1}));
}

TEST(control_DualSlider, HighThumbMirrorsAndReleaseOutsideClamps) {
    TestClock clock;
    DualFixture f(20, 60);
    ui_events::Press(f.slider, {120, 10});
    ASSERT_TRUE(f.slider->IsDraggingHigh());
    clock.now += 200;
    // x = 30 means 15, below the low value of 20, so the high value stops at 20 + 10.
    ui_events::Move(f.slider, {30, 10});
    EXPECT_DOUBLE_EQ(f.slider->High(), 30) << "stays 10 above the low value";
    // Released far right of the control: the high value goes to the maximum.
    ui_events::Release(f.slider, {260, 10});
    EXPECT_DOUBLE_EQ(f.slider->High(), 100);
    EXPECT_FALSE(f.slider->IsDraggingHigh());

    // Low thumb released far left of the control: the minimum.
    ui_events::Press(f.slider, {f.slider->LowX(), 10});
    ASSERT_TRUE(f.slider->IsDraggingLow());
    ui_events::Release(f.slider, {-100, 10});
    EXPECT_DOUBLE_EQ(f.slider->Low(), 0);
}

TEST(control_DualSlider, EndDragAtKeepsTheGapWithinTheRange) {
    TestClock clock;
    DualFixture f(85, 95);
    // Low thumb dropped past the high one near the top of the range.
    ui_events::Press(f.slider, {f.slider->LowX(), 10});
    ASSERT_TRUE(f.slider->IsDraggingLow());
    // The position is on the same axis as the rect, whose left edge is 50, so the drop is 199 px
    // into the control, about 99.5. The gap brings the low value back to 95 - 10 = 85.
    f.slider->EndDragAt(50 + 199, QRect(50, 20, 200, 30));
    EXPECT_DOUBLE_EQ(f.slider->Low(), 85);
    EXPECT_DOUBLE_EQ(f.slider->High(), 95);
    f.moved.clear();
    DualFixture g(2, 8);
    ui_events::Press(g.slider, {g.slider->LowX(), 10});
    ASSERT_TRUE(g.slider->IsDraggingLow());
    // Ten pixels mean 5, yet staying 10 below the high value of 8 would need -2. The low value
    // takes the minimum and the high one is pushed up to 10.
    g.slider->EndDragAt(50 + 10, QRect(50, 20, 200, 30));
    EXPECT_DOUBLE_EQ(g.slider->Low(), 0) << "low would fall below the minimum";
    EXPECT_DOUBLE_EQ(g.slider->High(), 10);
    QApplication::processEvents();
    // A single post for the low value, though the high value changed as well; a listener that
    // needs both has to read High() too.
    EXPECT_EQ(g.moved, (std::vector<int>{1}));
}

// At 0 the low thumb can neither go down nor pass the high one, so a press there must pick the
// high thumb; at 100 the reverse holds. The other choice would leave the slider stuck.
TEST(control_DualSlider, ThumbsOnTopOfEachOtherAtTheEdges) {
    {
        DualFixture f(0, 0);
        ui_events::Press(f.slider, {5, 10});
        EXPECT_TRUE(f.slider->IsDraggingHigh()) << "at the left edge the high thumb moves";
        ui_events::Release(f.slider, {5, 10});
    }
    {
        DualFixture f(100, 100);
        ui_events::Press(f.slider, {195, 10});
        EXPECT_TRUE(f.slider->IsDraggingLow()) << "at the right edge the low thumb moves";
        ui_events::Release(f.slider, {195, 10});
    }
    {
        DualFixture f(20, 60);
        ui_events::Press(f.slider, {80, 10});
        EXPECT_FALSE(f.slider->IsDraggingLow() || f.slider->IsDraggingHigh()) << "between the thumbs";
    }
}

TEST(control_DualSlider, PaintsBands) {
    // The thumbs are at x = 50 and 150, so the samples at 20, 100 and 180 fall below, between and
    // above them. Reading pixels by widget coordinates presumes a device pixel ratio of 1.
    DualFixture f(25, 75);
    QImage image = f.slider->grab().toImage();
    EXPECT_EQ(image.pixel(20, 15), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(100, 15), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(180, 15), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 15), qRgb(0, 0, 0)) << "frame";
}

// Logs the slider's calls as text in one list, so a test can check their order as well as their
// arguments. `haveDetector` and `mode` are the answers the slider gets back.
struct RecordingPage : FancySliderPage {
    bool haveDetector = true;
    DetectionMode mode = DetectionMode::kDualUv;
    std::vector<std::string> calls;
    void SetStreamingHold(bool hold) override { calls.push_back(hold ? "hold" : "release"); }
    bool StopDetectorStreaming() override {
        calls.push_back("stop");
        return haveDetector;
    }
    DetectionMode GetDetectionMode() override { return mode; }
    void SendLedOnTime(int code, double onTime) override {
        // The cast drops the fraction: 24.5 would be logged as 24.
        calls.push_back("send " + std::to_string(code) + " " + std::to_string(static_cast<int>(onTime)));
    }
    void RestartStreaming() override { calls.push_back("restart"); }
    void CommitSliderEdit() override { calls.push_back("commit"); }
    void SetActiveSliderId(int id) override { calls.push_back("active " + std::to_string(id)); }
};

struct FancyFixture : ui_events::QtAppFirst {
    QWidget page;
    CFancySlider* slider;
    RecordingPage recorder;
    FancyFixture(double minimum = 0, double maximum = 100) {
        EnsureQtApp();
        page.resize(200, 400);
        slider = new CFancySlider(&page);
        slider->setGeometry(50, 20, 60, 300);
        page.show();
        slider->Configure(minimum, maximum, 100, 50, 0, 1500, &recorder);
        recorder.calls.clear();
    }
};

TEST(control_FancySlider, OddWholeValuesStepDown) {
    FancyFixture f;
    f.slider->SetValue(7, false);
    EXPECT_DOUBLE_EQ(f.slider->Value(), 6);
    // The whole part decides: 7 is odd, so 7.5 loses one and keeps its half.
    f.slider->SetValue(7.5, false);
    EXPECT_DOUBLE_EQ(f.slider->Value(), 6.5);
    f.slider->SetValue(150, false);
    EXPECT_DOUBLE_EQ(f.slider->Value(), 100);
    EXPECT_EQ(f.slider->sliderPosition(), 0) << "the maximum sits at position 0";
    f.slider->SetValue(0, false);
    EXPECT_EQ(f.slider->sliderPosition(), 100);
    EXPECT_EQ(f.slider->GetEdit()->text(), "0");
    EXPECT_TRUE(f.recorder.calls.empty()) << "a change not made by the user sends nothing";

    FancyFixture g(7, 20);
    // 7 is odd and would step down to 6, but that is below the minimum of 7, so it stays.
    g.slider->SetValue(7, false);
    EXPECT_DOUBLE_EQ(g.slider->Value(), 7) << "never below the minimum";
}

TEST(control_FancySlider, UserChangeSendsTheLedsOfTheMode) {
    using M = DetectionMode;
    struct Case {
        M mode;
        std::vector<std::string> expected;
    };
    // The lists fix the order too: the LED times go out between the stop and the release, and the
    // restart comes last. The 25 set below is sent as 24, because odd whole values step down.
    const Case cases[] = {
        {M::kSingleUv, {"hold", "stop", "send 0 24", "release", "restart"}},
        {M::kDualUv, {"hold", "stop", "send 0 24", "send 2 24", "release", "restart"}},
        {M::kUvDualFluorescence, {"hold", "stop", "send 0 24", "send 2 24", "send 4 24", "release", "restart"}},
        {M::kFret, {"hold", "stop", "send 0 24", "release", "restart"}},
        {M::kDualUvSingleFluorescence,
         {"hold", "stop", "send 0 24", "send 2 24", "send 4 24", "release", "restart"}},
    };
    for (const Case& c : cases) {
        FancyFixture f;
        f.recorder.mode = c.mode;
        f.slider->SetValue(25, true);
        EXPECT_EQ(f.recorder.calls, c.expected) << "mode " << StoredMode(c.mode);
    }
    FancyFixture f;
    f.recorder.haveDetector = false;
    f.slider->SetValue(30, true);
    EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"hold", "stop", "release", "restart"}))
        << "a stop that fails sends nothing, and the hold is let go so the live counts go on";
}

TEST(control_FancySlider, TypedNumberIsAppliedThreeSecondsAfterTheLastKey) {
    TestClock clock;
    FancyFixture f;
    QLineEdit* box = f.slider->GetEdit();
    box->setFocus();
    ui_events::Type(box, "2");
    EXPECT_TRUE(f.slider->IsTyping());
    EXPECT_EQ(box->text(), "2") << "the first key clears the box";
    clock.now += 2000;
    ui_events::Type(box, "5");
    QApplication::processEvents();
    EXPECT_TRUE(f.slider->IsIdleWaitRunning());
    clock.now += 2500;  // 4.5 s after the first key, 2.5 s after the last
    // Real time passes here while the test clock stands still, so a wait counted from the first
    // key would show itself by applying the number.
    platform::PumpEvents(700);
    EXPECT_DOUBLE_EQ(f.slider->Value(), 50) << "a later key postpones the apply";
    // The clock is now 3.1 s past the last key. The typed 25 becomes 24 by the same rule as in
    // SetValue.
    clock.now += 600;
    EXPECT_TRUE(platform::PumpEvents(2000, [&] { return !f.slider->IsIdleWaitRunning(); }));
    EXPECT_DOUBLE_EQ(f.slider->Value(), 24);
    EXPECT_FALSE(f.slider->IsTyping());
    const auto& calls = f.recorder.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "send 0 24"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "active 1500"), calls.end());
}

TEST(control_FancySlider, TextThatIsNotANumberIsIgnored) {
    TestClock clock;
    FancyFixture f;
    QLineEdit* box = f.slider->GetEdit();
    ui_events::Type(box, "ab");
    QApplication::processEvents();
    clock.now += 3100;
    EXPECT_TRUE(platform::PumpEvents(2000, [&] { return !f.slider->IsIdleWaitRunning(); }));
    EXPECT_DOUBLE_EQ(f.slider->Value(), 50);
    EXPECT_FALSE(f.slider->IsTyping());
    // ReadEditValue answers 0 for a number, which it limits to the range (250 gives 100), -2 for
    // text that is no number and -1 for a slider that was never configured.
    double value = 0;
    EXPECT_EQ(f.slider->ReadEditValue(&value), 0) << "the box shows the value again";
    EXPECT_DOUBLE_EQ(value, 50);
    box->setText("ab");
    EXPECT_EQ(f.slider->ReadEditValue(&value), -2);
    box->setText("250");
    EXPECT_EQ(f.slider->ReadEditValue(&value), 0);
    EXPECT_DOUBLE_EQ(value, 100);
    CFancySlider bare;
    EXPECT_EQ(bare.ReadEditValue(&value), -1);
}

TEST(control_FancySlider, EnterCommitsAndDraggingTheBoxChangesTheValue) {
    FancyFixture f;
    QLineEdit* box = f.slider->GetEdit();
    ui_events::KeyDown(box, Qt::Key_Return, "\r");
    EXPECT_EQ(f.recorder.calls.front(), "commit");
    EXPECT_EQ(box->text(), "50") << "Enter alone keeps the value shown";
    EXPECT_FALSE(f.slider->IsTyping());
    f.recorder.calls.clear();

    ui_events::Press(box, {10, 10});
    EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"commit", "active 1500"}));
    // Dragging down lowers the value: (maximum - minimum) / (channel - 26) per pixel.
    ui_events::Move(box, {10, 40});
    // The exact value depends on the channel length, so the checks cover the direction and an even
    // whole part; the cast drops the fraction, which stepping down keeps.
    const double afterDrag = f.slider->Value();
    EXPECT_LT(afterDrag, 50);
    EXPECT_EQ(static_cast<int>(afterDrag) % 2, 0);
    ui_events::Release(box, {10, 40});
    EXPECT_EQ(f.recorder.calls.back(), "commit");
    // A click on the track itself does not move the thumb.
    const int position = f.slider->sliderPosition();
    ui_events::Press(f.slider, {30, 290});
    EXPECT_EQ(f.slider->sliderPosition(), position);
}

}  // namespace

namespace {

// A page that notes the keys that reach it.
class KeyPage : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Qt passes a key event on to the parent when the child ignores it, so an entry here shows
    // that the slider left the key alone.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

}  // namespace

// The arrows, Page Up/Down, Home and End and the wheel never move the thumb
// on their own: the keys go on to the page the slider sits on.
TEST(control_FancySlider, KeysAndTheWheelLeaveTheThumbToThePage) {
    EnsureQtApp();
    KeyPage page;
    page.resize(200, 400);
    auto* slider = new CFancySlider(&page);
    slider->setGeometry(50, 20, 60, 300);
    page.show();
    RecordingPage recorder;
    slider->Configure(0, 100, 100, 50, 0, 1500, &recorder);
    const int position = slider->sliderPosition();
    const std::vector<int> keys = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                   Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End};
    for (int key : keys) ui_events::KeyDown(slider, key);
    EXPECT_EQ(page.keys, keys);
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(QPointF(30, 150), slider->mapToGlobal(QPointF(30, 150)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->sliderPosition(), position);
    EXPECT_DOUBLE_EQ(slider->Value(), 50);
    EXPECT_EQ(slider->GetEdit()->text(), "50");
}
