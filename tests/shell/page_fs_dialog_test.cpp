// The full-screen page base: recording, rescaling from dialog units at the
// window-size presets and two screen sizes, fixed-size controls,
// grandchildren, the navigation bar and the status lamp.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/dialog_units.h"
#include "shell/fs_dialog.h"
#include "shell/logical_font_height.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"
#include "shell/window_sizer.h"
#include "tests/shell/page_test_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

// Position and size in dialog units, counted from the top-left corner of the parent widget. Pixels
// appear when Place or Template converts them.
struct TemplateControl {
    int x, y, w, h;
};
// A page template in dialog units: label, edit, button, fixed-size button,
// a group with a control inside.
constexpr TemplateControl kLabel{10, 10, 100, 12};
constexpr TemplateControl kEdit{120, 10, 80, 14};
constexpr TemplateControl kButton{300, 200, 60, 16};
// Registered through AddFixedSizeControl, so a rescale may move it but must leave its width and
// height alone.
constexpr TemplateControl kFixed{250, 100, 50, 20};
constexpr TemplateControl kGroup{10, 60, 200, 100};
// Counted from the group's corner, not the page's, because this control is a child of the group.
constexpr TemplateControl kInner{10, 20, 80, 14};

// A page with one control for each scaling rule. The widgets belong to their Qt parents, so the
// raw pointers are valid as long as the page is and must not be deleted.
struct TestPage : FSDialog {
    platform::DialogUnits du;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* button;
    QPushButton* fixed;
    QGroupBox* group;
    QLineEdit* inner;
    TestPage(int templateId, QWidget* parent) : FSDialog(templateId, parent) {
        du.ApplyToDialog(*this, 400, 250);
        // The size limits are opened fully so that the resize in MaximizeTo gets the size it asks
        // for instead of a clamped one.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label = new QLabel("Label", this);
        edit = new QLineEdit(this);
        button = new QPushButton("Button", this);
        fixed = new QPushButton("Fixed", this);
        group = new QGroupBox("Group", this);
        // The group is the parent, which makes this a grandchild of the page: the sixth recorded
        // control, though it is not rescaled.
        inner = new QLineEdit(group);
        Place(label, kLabel);
        Place(edit, kEdit);
        Place(button, kButton);
        Place(fixed, kFixed);
        Place(group, kGroup);
        Place(inner, kInner);
        AddFixedSizeControl(fixed);
    }
    void Place(QWidget* w, TemplateControl t) { du.Place(*w, t.x, t.y, t.w, t.h); }
    QRect Template(TemplateControl t) const { return du.Rect(t.x, t.y, t.w, t.h); }
    // Shows the page, then lays it out as a maximize to w x h would.
    void MaximizeTo(int w, int h) {
        // Leaves any maximized state first, then sizes the page and calls OnSize by hand, so the
        // layout sees the width and height of the test and not those of the screen it runs on.
        showNormal();
        resize(w, h);
        OnSize(kSizeMaximized, w, h);
    }
};

int Scale(int v, float f) { return static_cast<int>(std::trunc(static_cast<float>(v) * f + 0.5f)); }

TEST(page_FSDialog, RescalesFromDialogUnitsAtEveryWindowAndScreenSize) {
    EnsureQtApp();
    PageTestHost host;
    TestPage page(300, &host);
    page.show();
    // Scaling works from what the showing recorded, so the test stops here if the count is off
    // rather than failing at each size below.
    ASSERT_EQ(page.RecordedControlCount(), 6u) << "five children and one grandchild";
    const QSize initial = page.du.Size(400, 250);
    ASSERT_EQ(page.InitialClientRect().size(), initial);
    // Logical heights are negative in this test, which is why the sign is turned before scaling
    // and turned back after it.
    const int initialFont = shell::LogicalHeight(page.du.Font());

    const QSize sizes[] = {
        {CWindowSizer::PresetWidth(0), CWindowSizer::PresetHeight(0)},
        {CWindowSizer::PresetWidth(1), CWindowSizer::PresetHeight(1)},
        {CWindowSizer::PresetWidth(2), CWindowSizer::PresetHeight(2)},
        {1280, 1024},
        {1920, 1080},
    };
    // One page goes through the sizes in turn without a reset. Each layout therefore has to start
    // from the recorded rectangles; starting from the previous layout would multiply the factors
    // together.
    for (QSize size : sizes) {
        page.MaximizeTo(size.width(), size.height());
        const float wf = static_cast<float>(size.width()) / initial.width();
        const float hf = static_cast<float>(size.height()) / initial.height();
        EXPECT_FLOAT_EQ(page.WidthFactor(), wf);
        EXPECT_FLOAT_EQ(page.HeightFactor(), hf);
        // The fixed-size button and the control inside the group follow other rules and are
        // checked after this loop.
        for (auto [control, t] : {std::pair<QWidget*, TemplateControl>{page.label, kLabel},
                                  {page.edit, kEdit}, {page.button, kButton}, {page.group, kGroup}}) {
            const QRect r = page.Template(t);
            EXPECT_EQ(control->geometry(),
                      QRect(Scale(r.left(), wf), Scale(r.top(), hf), Scale(r.width(), wf), Scale(r.height(), hf)))
                << size.width() << "x" << size.height();
            // Fonts follow the tighter factor, rounded down, so a text keeps
            // fitting its control.
            const float ff = std::min(wf, hf);
            // A font of height -11 at factor 1.5 gives 16.5, floored to 16, so -16. The added
            // 0.001 keeps a product such as 15.9999, short of 16 by float error alone, from
            // dropping to 15.
            const int expectedHeight = -static_cast<int>(std::floor(ff * static_cast<float>(-initialFont) + 1e-3f));
            EXPECT_EQ(shell::LogicalHeight(control->font()), expectedHeight);
        }
        const QRect fixed = page.Template(kFixed);
        EXPECT_EQ(page.fixed->geometry(), QRect(Scale(fixed.left(), wf), Scale(fixed.top(), hf), fixed.width(),
                                                fixed.height()))
            << "a fixed-size control moves but keeps its size";
        // The group around it was scaled, but the inner control keeps its template rectangle
        // within the group, and its template font too.
        EXPECT_EQ(page.inner->geometry(), page.Template(kInner)) << "grandchildren keep their place";
        EXPECT_EQ(shell::LogicalHeight(page.inner->font()), initialFont);
    }
}

// At the template's own size both factors are 1, so rounding must give back the same rectangles
// and the same font height, with no pixel lost.
TEST(page_FSDialog, TemplateSizedPageKeepsTheTemplateFonts) {
    EnsureQtApp();
    PageTestHost host;
    TestPage page(300, &host);
    page.show();
    const QSize initial = page.InitialClientRect().size();
    page.MaximizeTo(initial.width(), initial.height());
    EXPECT_EQ(page.label->geometry(), page.Template(kLabel));
    EXPECT_EQ(shell::LogicalHeight(page.label->font()), shell::LogicalHeight(page.du.Font()));
}

TEST(page_FSDialog, RestoreLaysThePageOutAgainMinimizeDoesNot) {
    EnsureQtApp();
    PageTestHost host;
    TestPage page(300, &host);
    page.show();
    const QSize initial = page.InitialClientRect().size();
    page.MaximizeTo(1920, 1080);
    // Makes sure the maximized layout really differs from the template; otherwise the restore
    // check below could pass without any new layout.
    ASSERT_GT(page.button->geometry().right(), initial.width()) << "the maximized layout reaches past the template";
    // Restored to its own size, the page is its template again: nothing
    // stays outside the window.
    page.OnSize(FSDialog::kSizeRestored, initial.width(), initial.height());
    EXPECT_EQ(page.button->geometry(), page.Template(kButton));
    EXPECT_EQ(shell::LogicalHeight(page.button->font()), shell::LogicalHeight(page.du.Font()));
    const QRect before = page.button->geometry();
    // A minimize reports 0 x 0. Scaling by that would shrink the controls to nothing, so the page
    // has to ignore it and keep its last layout.
    page.OnSize(FSDialog::kSizeMinimized, 0, 0);
    EXPECT_EQ(page.button->geometry(), before);
}

struct ClickCountingPage : TestPage {
    int presses = 0;
    using TestPage::TestPage;
    // The base handler is not called, so a press is counted and has no other effect.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(page_FSDialog, MaximizeSendsNoClickAndLeavesThePointer) {
    EnsureQtApp();
    PageTestHost host;
    ClickCountingPage page(300, &host);
    page.show();
    const QPoint pointer = QCursor::pos();
    page.MaximizeTo(1024, 738);
    // Delivers what is still queued, so a press posted during the maximize would be counted before
    // the check.
    QApplication::processEvents();
    EXPECT_EQ(page.presses, 0);
    EXPECT_EQ(QCursor::pos(), pointer);
}

TEST(page_FSDialog, ParentOpeningRecordsNothing) {
    EnsureQtApp();
    PageTestHost host;
    TestPage page(300, &host);
    // Called directly in place of show(), to pass the status that says the parent is opening and
    // not the page itself.
    page.OnShowWindow(true, FSDialog::kParentOpening);
    EXPECT_EQ(page.RecordedControlCount(), 0u);
    EXPECT_FALSE(page.isMaximized());
    // With no recorded controls there is nothing to scale, so even a maximize leaves the button at
    // its template place.
    page.OnSize(FSDialog::kSizeMaximized, 1089, 768);
    EXPECT_EQ(page.button->geometry(), page.Template(kButton)) << "nothing recorded, nothing scaled";
}

TEST(page_FSDialog, NavigationBarIsDockedNotScaled) {
    EnsureQtApp();
    PageTestHost host;
    TestPage page(300, &host);
    // Created before the page is shown. The page already knows the bar through NavButtons(),
    // without a separate registration in the test.
    auto* bar = new CNavButtons(1, &page);
    EXPECT_EQ(page.NavButtons(), bar);
    page.show();
    for (QSize size : {QSize(1089, 768), QSize(800, 577), QSize(1280, 1024)}) {
        page.MaximizeTo(size.width(), size.height());
        const QSize barSize = bar->size();
        // QRect::bottom() is y + height - 1, so a bar that touches the lower edge of a page 768
        // high has bottom 767; the + 1 makes up for that.
        EXPECT_EQ(bar->geometry().bottom() + 1, size.height()) << "bottom edge on the page's bottom edge";
        // The two halves are cut to whole pixels separately: on a page 1089 wide, a bar 301 wide
        // would sit at 544 - 150 = 394.
        EXPECT_EQ(bar->x(), size.width() / 2 - barSize.width() / 2);
    }
    // Taken after the 1280 x 1024 layout and compared after two layouts at 1089 x 768, so the
    // bar's size must depend neither on the page's size nor on the number of layouts.
    const QSize first = bar->size();
    page.MaximizeTo(1089, 768);
    page.MaximizeTo(1089, 768);
    EXPECT_EQ(bar->size(), first) << "laying out again does not grow the bar";
}

TEST(page_FSDialog, StatusLampOnlyWithADetectorAndNeverOnTheGraphPage) {
    EnsureQtApp();
    {
        PageTestHost host;
        TestPage page(300, &host);
        page.show();
        // Without a detector the lamp object still exists and is merely hidden, so callers have to
        // look at its visibility and not just at the pointer.
        ASSERT_NE(page.StatusLamp(), nullptr);
        EXPECT_FALSE(page.StatusLamp()->isVisible()) << "no detector: no lamp window";
        EXPECT_TRUE(host.calls.empty());
    }
    {
        PageTestHost host;
        host.detector = true;
        host.streaming = true;
        TestPage page(300, &host);
        page.show();
        CMyLED* lamp = page.StatusLamp();
        ASSERT_NE(lamp, nullptr);
        EXPECT_TRUE(lamp->isVisible());
        // The lamp is 40 x 60, placed 60 left of the right edge and 135 above the bottom edge. At
        // 800 x 577 that puts it at 740, 442.
        EXPECT_EQ(lamp->geometry(), QRect(page.width() - 60, page.height() - 135, 40, 60));
        EXPECT_EQ(host.calls, (std::vector<std::string>{"lamps on"}));
        page.MaximizeTo(800, 577);
        EXPECT_EQ(lamp->geometry(), QRect(800 - 60, 577 - 135, 40, 60)) << "not scaled, kept in its corner";
    }
    {
        PageTestHost host;
        host.detector = true;
        // A detector is present, so it is the template id that keeps the lamp from being created:
        // here the pointer is null, not a hidden lamp.
        TestPage page(FSDialog::kGraphPageTemplate, &host);
        page.show();
        EXPECT_EQ(page.StatusLamp(), nullptr);
        EXPECT_TRUE(host.calls.empty());
    }
}

}  // namespace
