/*
 * Builds the three preparation steps on top of each other and shows one group at a time, as
 * m_page's step number says. The OK buttons advance that number, and the space bar goes through
 * OnSpace, where m_page decides whether the pressure test starts, stops or is left alone. The
 * running test is a modeless dialog owned by m_test. DONE, SKIP and the navigation bar stop it
 * before they ask for another page.
 */
#include "workflow/prep_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "shell/control_id.h"
#include "shell/nav_buttons.h"
#include "workflow/air_rinse_dlg.h"

namespace {

// One step's picture, title and text lines, each with the control id it can be found by. The
// picture path is relative to the start folder.
struct StepTemplate {
    int pictureId;
    const char* picture;
    int titleId;
    const char* title;
    std::vector<std::pair<int, const char*>> lines;
};

// The position in this table is the step number less one: kSteps[0] fills the group that Group(1)
// returns.
const StepTemplate kSteps[3] = {
    {1714,
     "Images/Rinse toggle.png",
     1715,
     "RESERVOIR",
     {{1716, "1. Fill reservoir with filtered pure water."},
      {1717, "2. Toggle down, rinse 2 seconds."},
      {1718, "3. Toggle up, rinse 5 seconds."}}},
    {1720,
     "Images/AirPressureAdjust.PNG",
     1719,
     "ADJUST AIR DRYING PRESSURE - collector on and in gutter",
     {{1722, "Adjust pressure for 1 d/sec, 10 sec to empty + 5 sec to dry."}}},
    {1721,
     "Images/RinseAdaptor.PNG",
     1726,
     "PRESS SPACE BAR TO START, STOP OR RESTART THE PRESSURE TEST",
     {{1727,
       "Adjust brass pressure  valve in front of piston until flow = ~1 drop/sec during AIR.  Turn on PC speakers to "
       "hear 1 Hz beeps to help with timing of drops."}}},
};

}  // namespace

CPrepDlg::CPrepDlg(PageContext& context, QWidget* parent)
    : LeavingPage(kTemplateId, parent), m_context(context), m_page(context) {
    BuildTemplate();
}

// The test's finish callback holds a pointer to this page, so the test is deleted while the page's
// other members still exist.
CPrepDlg::~CPrepDlg() { m_test.reset(); }

QPushButton* CPrepDlg::Button(int id) const { return qobject_cast<QPushButton*>(shell::FindControl(this, id)); }

void CPrepDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    // Lifts any size limits so that the page can be resized after the template size was applied.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("INSTRUMENT PREP");
    QFont extraBold = font();
    extraBold.setWeight(static_cast<QFont::Weight>(800));

    // Every step stands in the same place; only the current one shows.
    for (int s = 0; s < 3; ++s) {
        const StepTemplate& t = kSteps[s];
        std::vector<QWidget*>& group = m_groups[static_cast<size_t>(s)];
        auto* picture = new QLabel(this);
        shell::SetControlId(*picture, t.pictureId);
        const QPixmap pixmap(QString::fromStdString(platform::JoinPath(m_context.startDir, t.picture)));
        picture->setPixmap(pixmap);
        picture->setGeometry(du.Rect(10, 10, 180, 180));
        picture->setAlignment(Qt::AlignCenter);
        // Without a picture the text moves left into its place. The right edge stays at 438 either
        // way: 200 + 238 or 20 + 418.
        const int textLeft = pixmap.isNull() ? 20 : 200;
        const int textWidth = 438 - textLeft;
        auto* title = new QLabel(t.title, this);
        shell::SetControlId(*title, t.titleId);
        title->setFont(extraBold);
        title->setWordWrap(true);
        title->setGeometry(du.Rect(textLeft, 14, textWidth, 22));
        group = {picture, title};
        int y = 44;
        for (const auto& [id, text] : t.lines) {
            auto* line = new QLabel(text, this);
            shell::SetControlId(*line, id);
            line->setWordWrap(true);
            // Text of more than 70 characters gets the taller box to wrap in. Short lines stand 14
            // + 6 = 20 units apart, so the first step's three lines are at 44, 64 and 84.
            const int height = std::string(text).size() > 70 ? 36 : 14;
            line->setGeometry(du.Rect(textLeft, y, textWidth, height));
            y += height + 6;
            group.push_back(line);
        }
    }
    // Makes a button and adds it to its step's group, so that ShowGroup shows and hides it with
    // the step. Steps count from 1 here, groups from 0.
    auto button = [&](int step, int id, const char* text, int x) {
        auto* b = new QPushButton(text, this);
        shell::SetControlId(*b, id);
        b->setGeometry(du.Rect(x, 204, 50, 16));
        m_groups[static_cast<size_t>(step - 1)].push_back(b);
        return b;
    };
    connect(button(1, kIdStep1Ok, "OK", 200), &QPushButton::clicked, this, [this] { OnStep1Ok(); });
    connect(button(2, kIdStep2Ok, "OK", 200), &QPushButton::clicked, this, [this] { OnStep2Ok(); });
    connect(button(2, kIdSkip, "SKIP", 260), &QPushButton::clicked, this, [this] { OnDone(); });
    connect(button(3, kIdDone, "DONE", 200), &QPushButton::clicked, this, [this] { OnDone(); });
    // Runs after the last button was added; a control added to a group later would not pass its
    // space key to eventFilter.
    for (const auto& group : m_groups)
        for (QWidget* w : group) w->installEventFilter(this);
    ShowGroup(1);
}

// Sets the visibility of all three groups, then hides the current step's picture label again if it
// has neither text nor pixmap.
void CPrepDlg::ShowGroup(int step) {
    for (int s = 1; s <= 3; ++s)
        for (QWidget* w : Group(s)) w->setVisible(s == step);
    // A picture that did not load leaves its place empty.
    for (QWidget* w : Group(step))
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text().isEmpty() && label->pixmap().isNull())
            label->hide();
    update();
}

void CPrepDlg::OnShowWindow(bool show, int status) {
    if (!show) return;
    // The bar is made at the first show only. Its buttons can take the focus too, so they get the
    // same space bar filter as the steps' controls.
    if (!m_bar) {
        m_bar = new CNavButtons(2, this);
        m_bar->show();
        for (int id : {CNavButtons::kAuto, CNavButtons::kGraph, CNavButtons::kScan, CNavButtons::kNext})
            if (QPushButton* b = m_bar->Button(id)) b->installEventFilter(this);
    }
    FSDialog::OnShowWindow(show, status);
}

// NextStep stops at 3, and the group shown is read back from m_page, so the window and the page
// logic cannot disagree on the step.
void CPrepDlg::OnStep1Ok() {
    m_page.NextStep();
    ShowGroup(m_page.Step());
}

void CPrepDlg::OnStep2Ok() {
    m_page.NextStep();
    ShowGroup(m_page.Step());
}

// False also for a test dialog that still exists but has ended or used up its time; the next space
// press then starts a new test instead of stopping the old one.
bool CPrepDlg::IsPressureTestRunning() const { return m_test && m_test->IsRunningWithTimeLeft(); }

// Does nothing without a test, so callers need not check first. The test is stopped and waited for
// before its dialog is deleted.
void CPrepDlg::StopPressureTest() {
    if (!m_test) return;
    m_test->StopAndWait();
    m_test.reset();
}

void CPrepDlg::OnSpace() {
    switch (m_page.OnSpace(IsPressureTestRunning())) {
        case PrepPage::SpaceAction::kStopTest: StopPressureTest(); return;
        case PrepPage::SpaceAction::kStartTest:
            // A test whose worker ended by itself (no controller) is replaced.
            StopPressureTest();
            m_test = MakeAirRinseDialog(m_context, kRoutinePressureTest, this, false);
            if (!m_test) return;
            // The test runs modeless so that this page still gets the space bar that stops it.
            // When it finishes, the callback clears m_test.
            m_test->SetModeless([this] { OnAirRinseFinished(); });
            m_test->setWindowFlag(Qt::WindowStaysOnTopHint);
            m_test->show();
            return;
        case PrepPage::SpaceAction::kNothing: return;
    }
}

void CPrepDlg::OnDone() {
    StopPressureTest();
    m_page.GoToLedSetup();
}

void CPrepDlg::Leave(int button) {
    // The test stops even if the button then turns out to lead nowhere.
    StopPressureTest();
    m_page.Navigate(button);
}

// Sees the key before the focused control does. Returning true ends the event there, so one press
// does not reach keyPressEvent as well and toggle the test twice. Auto-repeat is left out, or a
// held key would start and stop the test over and over.
bool CPrepDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        OnSpace();
        return true;  // a focused button does not take it as a click
    }
    return FSDialog::eventFilter(watched, event);
}

// Takes the space bar when the page itself has the focus rather than one of the filtered controls.
void CPrepDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        OnSpace();
        return;
    }
    FSDialog::keyPressEvent(event);
}
