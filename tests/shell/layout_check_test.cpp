// The layout walker names a text cut off by its control, in each kind of
// control it measures, and a control outside its window; fitting controls
// and hidden ones give nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "platform/dialog_units.h"
#include "platform/gdi_style.h"
#include "shell/check_box.h"
#include "shell/control_id.h"
#include "shell/multi_line_button.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_app.h"

namespace {

// The maker gives its control to the window as a child, so destroying the window deletes it. The
// name is also passed to the walker, which must repeat it in the problem text.
struct Case {
    const char* name;
    std::function<QWidget*(QWidget& window)> make;  // one control in a 400 x 300 window
    const char* expected;                           // part of the one problem; null: none
};

QWidget* Button(QWidget& w, const char* text, QRect r) {
    auto* b = new QPushButton(text, &w);
    b->setGeometry(r);
    return b;
}

TEST(LayoutCheck, NamesCutOffTextsAndControlsOutsideTheWindow) {
    EnsureQtApp();
    const Case cases[] = {
        {"button wide enough", [](QWidget& w) { return Button(w, "START SCAN (F1)", QRect(10, 10, 200, 30)); }, nullptr},
        {"button too narrow", [](QWidget& w) { return Button(w, "GO TO UPPER LIMIT", QRect(10, 10, 60, 30)); },
         "\"GO TO UPPER LIMIT\": text"},
        {"button too low for its font",
         [](QWidget& w) {
             QWidget* b = Button(w, "RESET", QRect(10, 10, 200, 30));
             // The width stays ample; only the font, set on the button itself, makes 30 pixels too
             // low.
             b->setFont(platform::FontFromPoints("Arial", 40));
             return b;
         },
         "\"RESET\": text"},
        {"check box label beside the indicator",
         [](QWidget& w) {
             auto* c = new QCheckBox("Show Event Marks", &w);
             // Two pixels more than the text alone needs, so the label is cut off only if the room
             // taken by the indicator is counted.
             c->setGeometry(10, 10, QFontMetrics(c->font()).horizontalAdvance(c->text()) + 2, 20);
             return c;
         },
         "QCheckBox"},
        {"label cut off", [](QWidget& w) {
             auto* l = new QLabel("POSITION", &w);
             l->setGeometry(10, 10, 20, 20);
             return l;
         }, "QLabel"},
        {"wrapped label fits on two lines", [](QWidget& w) {
             auto* l = new QLabel("Y-axis Maximum", &w);
             l->setWordWrap(true);
             // Just wider than the longer word, so the text breaks between its two words, and 60
             // pixels of height hold both lines.
             l->setGeometry(10, 10, QFontMetrics(l->font()).horizontalAdvance("Maximum") + 2, 60);
             return l;
         }, nullptr},
        {"wrapped label with a word longer than its line", [](QWidget& w) {
             auto* l = new QLabel("Y-axis Maximum", &w);
             l->setWordWrap(true);
             // Four pixels narrower than the longer word: wrapping cannot help, however high the
             // label is.
             l->setGeometry(10, 10, QFontMetrics(l->font()).horizontalAdvance("Maximum") - 4, 60);
             return l;
         }, "\"Y-axis Maximum\": text"},
        {"edit too short for its value", [](QWidget& w) {
             auto* e = new QLineEdit("1234567890", &w);
             e->setGeometry(10, 10, 30, 24);
             return e;
         }, "QLineEdit"},
        {"multi-line button wraps its text", [](QWidget& w) {
             auto* b = new CMultiLineButton("STOP SCAN, GO TO UPPER LIMIT", &w);
             // The width holds the text up to "GO TO" plus 12 pixels, which sends "UPPER LIMIT" to
             // a second line.
             b->setGeometry(10, 10, QFontMetrics(b->font()).horizontalAdvance("STOP SCAN, GO TO") + 12, 60);
             return b;
         }, nullptr},
        {"multi-line button too low for two lines", [](QWidget& w) {
             auto* b = new CMultiLineButton("STOP SCAN, GO TO UPPER LIMIT", &w);
             // Same width and same line break as the case before; only the height of 18 pixels
             // makes it fail.
             b->setGeometry(10, 10, QFontMetrics(b->font()).horizontalAdvance("STOP SCAN, GO TO") + 12, 18);
             return b;
         }, "CMultiLineButton"},
        {"control reaching past the right edge", [](QWidget& w) { return Button(w, "STOP", QRect(350, 10, 100, 30)); },
         "lies outside the window 400x300"},
        {"hidden control outside and cut off",
         [](QWidget& w) {
             QWidget* b = Button(w, "GO TO UPPER LIMIT", QRect(350, 10, 20, 30));
             // This test does not show the window, so a control that is merely not visible yet
             // must still be measured. The explicit hide() is what sets this one apart.
             b->hide();
             return b;
         },
         nullptr},
        {"control inside a group reaching past the bottom",
         [](QWidget& w) {
             auto* group = new QWidget(&w);
             // The button's place is relative to the group: 200 + 80 puts its top at 280 in the
             // window, and its height of 30 takes it to 310, past the bottom at 300. The expected
             // text holds window coordinates, so the walker has to add up the offsets of the
             // parents.
             group->setGeometry(0, 200, 400, 100);
             return Button(*group, "OK", QRect(10, 80, 100, 30));
         },
         "at (10,280)"},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(400, 300);
        // Set before the control is made: the child inherits this font, and the makers measure
        // their texts with it to choose a width.
        window.setFont(platform::DialogUnits().Font());
        c.make(window);
        const std::vector<std::string> problems = layout_check::LayoutProblems(window, c.name);
        if (!c.expected) {
            EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems.front());
            continue;
        }
        // Exactly one problem: a control must not be reported twice. ASSERT ends the test here, as
        // front() below needs an element; the remaining cases then do not run.
        ASSERT_EQ(problems.size(), 1u) << c.name << ": " << ::testing::PrintToString(problems);
        EXPECT_NE(problems.front().find(c.name), std::string::npos) << problems.front();
        EXPECT_NE(problems.front().find(c.expected), std::string::npos) << problems.front();
    }
}

TEST(LayoutCheck, SkinnedCheckBoxIsMeasuredBesideItsSkin) {
    EnsureQtApp();
    QWidget window;
    window.resize(400, 300);
    window.setFont(platform::DialogUnits().Font());
    auto* control = new QCheckBox("Sample A", &window);
    // Attach() below is given this number and the window, not the control, so the id must be set
    // first.
    shell::SetControlId(*control, 1006);
    // Room for the text beside the style's small indicator, not beside the 26-pixel skin.
    const int text = QFontMetrics(window.font()).horizontalAdvance("Sample A");
    // The 24 pixels beside the text are fewer than the 26 of the skin, so the same geometry passes
    // before the skin is attached and fails after it.
    control->setGeometry(10, 10, text + 24, 30);
    ASSERT_TRUE(layout_check::LayoutProblems(window).empty()) << "fits as a plain check box";
    CCheckBox box(CCheckBox::kSkinId, CCheckBox::kCellSize, "x");
    box.Attach(1006, &window);
    ASSERT_TRUE(box.IsAttached());
    const auto problems = layout_check::LayoutProblems(window);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().find("QCheckBox 1006 \"Sample A\""), std::string::npos) << problems.front();
    // Widening the control alone clears the problem, which shows that the report came from the
    // lack of room and not from the attached skin as such.
    control->resize(text + CCheckBox::kCellSize + 8, 30);
    EXPECT_TRUE(layout_check::LayoutProblems(window).empty());
}

}  // namespace
