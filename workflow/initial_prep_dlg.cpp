/*
 * Runs one preparation step as a window: it picks the layout and buttons for the step, drives the
 * air-pressure adjustment, and sends the clean and rinse commands. Texts, picture paths and
 * navigation come from the page logic in m_page, while this class owns the widgets, the beeper and
 * the pressure test. The navigation bar is created on the first showing, so layout that depends on
 * it waits until then. Next, Skip and the other ways of leaving pass through StopAdjusting before
 * the next page is requested.
 */
#include "workflow/initial_prep_dlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "data/auto_settings.h"
#include "instrument/acquisition_session.h"
#include "platform/dialog_units.h"
#include "shell/big_message_box.h"
#include "shell/control_id.h"
#include "shell/logical_font_height.h"
#include "shell/nav_buttons.h"
#include "workflow/air_rinse_dlg.h"

namespace {

// Without a primary screen the height is 0, which falls under the 1000 pixel limit and so selects
// the small pictures.
int ScreenHeight() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

QPushButton* NewButton(QWidget* parent, int id, const char* text, const QRect& rect) {
    auto* button = new QPushButton(text, parent);
    shell::SetControlId(*button, id);
    button->setGeometry(rect);
    return button;
}

}  // namespace

CInitialPrepDlg::CInitialPrepDlg(PageContext& context, int pageCode, QWidget* parent)
    : LeavingPage(kTemplateId, parent),
      m_context(context),
      m_page(context, InitialPrepPage::StepOfPage(pageCode),
             PrepStepsSettings(InitialPrepPage::UserSettingsPath(context))) {
    BuildTemplate();
}

CInitialPrepDlg::~CInitialPrepDlg() {
    // The test's valves stop with the page, whichever way it went.
    m_test.reset();
    m_beeper.Stop(AdjustBeeper::kStopWaitMs);
}

QPushButton* CInitialPrepDlg::Button(int id) const {
    return qobject_cast<QPushButton*>(shell::FindControl(this, id));
}

void CInitialPrepDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    // Lifts the size limits so that the page can be resized away from its template size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int step = m_page.CurrentStep();
    setWindowTitle(InitialPrepPage::Title(step));

    m_title = new QLabel(InitialPrepPage::Title(step), this);
    shell::SetControlId(*m_title, kIdTitle);
    QFont titleFont = font();
    titleFont.setWeight(static_cast<QFont::Weight>(800));
    // The title is 1.3 times the height of the base font: 20 becomes 26.
    m_title->setFont(shell::WithLogicalHeight(titleFont, shell::LogicalHeight(titleFont) * 13 / 10));
    m_title->setGeometry(du.Rect(10, 6, 438, 16));

    m_text = new QPlainTextEdit(this);
    shell::SetControlId(*m_text, kIdText);
    m_text->setReadOnly(true);
    m_text->setPlainText(QString::fromStdString(InitialPrepPage::Text(step)).replace("\r\n", "\n"));

    m_picture = new QLabel(this);
    shell::SetControlId(*m_picture, kIdPicture);
    const QPixmap picture(QString::fromStdString(
        InitialPrepPage::PicturePath(step, m_context.startDir, ScreenHeight())));
    m_picture->setPixmap(picture);
    m_picture->setVisible(!picture.isNull());
    AddFixedSizeControl(m_picture);
    // On the rinse-system step the picture goes below the text; on the other steps it goes to the
    // left of it.
    m_pictureBeside = step != InitialPrepPage::kRinseSystem;

    // Without its picture a step's text takes the picture's room too.
    const int textBottom = step == InitialPrepPage::kAirPressure ? 196 : 206;
    // The text ends higher on the air-pressure step, at 196 instead of 206, because START sits at
    // 204.
    if (picture.isNull()) {
        m_text->setGeometry(du.Rect(20, 28, 418, textBottom - 28));
    } else if (m_pictureBeside) {
        m_picture->setGeometry(QRect(du.Rect(10, 28, 0, 0).topLeft(), picture.size()));
        // The text takes what the picture leaves, up to 448 dialog units. A picture at x 20 and
        // 300 pixels wide has right() 319, so the text starts at 329.
        const int left = m_picture->geometry().right() + 10;
        m_text->setGeometry(left, du.Y(28), du.X(448) - left, du.Y(textBottom - 28));
    } else {
        m_text->setGeometry(du.Rect(100, 28, 258, 60));
        m_picture->setGeometry(QRect(du.Rect(100, 94, 0, 0).topLeft(), picture.size()));
    }

    // All three buttons exist on every step and are merely hidden where they don't apply, so
    // Button finds them whatever the step.
    QPushButton* adjust = NewButton(this, kIdAdjust, "START", du.Rect(240, 204, 60, 16));
    adjust->setVisible(step == InitialPrepPage::kAirPressure);
    connect(adjust, &QPushButton::clicked, this, [this] { OnAdjust(); });
    QPushButton* clean = NewButton(this, kIdClean, "CLEAN", du.Rect(160, 212, 60, 16));
    QPushButton* rinse = NewButton(this, kIdRinse, "RINSE", du.Rect(238, 212, 60, 16));
    clean->setVisible(step == InitialPrepPage::kRinseSystem);
    rinse->setVisible(step == InitialPrepPage::kRinseSystem);
    connect(clean, &QPushButton::clicked, this, [this] { OnClean(); });
    connect(rinse, &QPushButton::clicked, this, [this] { OnRinse(); });

    if (step == InitialPrepPage::kAirPressure) {
        // The knob picture is only sized here; its position depends on the window width and is set
        // in LayOutStep. If the file can't be loaded, m_knob stays null and the layout skips it.
        const QPixmap knob(QString::fromStdString(InitialPrepPage::KnobPicturePath(m_context.startDir, ScreenHeight())));
        if (!knob.isNull()) {
            m_knob = new QLabel(this);
            shell::SetControlId(*m_knob, kIdKnobPicture);
            m_knob->setPixmap(knob);
            m_knob->resize(knob.size());
            AddFixedSizeControl(m_knob);
        }
    }
}

// The bar must exist before LayOutStep, which measures it, and is kept for later showings. Its
// page number is 8 plus the step, so 8 to 10.
void CInitialPrepDlg::OnShowWindow(bool show, int status) {
    if (!show) return;
    if (!m_bar) {
        m_bar = new CNavButtons(8 + m_page.CurrentStep(), this);
        m_bar->show();
    }
    FSDialog::OnShowWindow(show, status);
    LayOutStep();
    m_bar->setFocus();
}

void CInitialPrepDlg::OnSize(int type, int cx, int cy) {
    FSDialog::OnSize(type, cx, cy);
    LayOutStep();
}

// Called on showing and on each resize; a resize before the first showing does nothing, as there
// is no bar yet.
void CInitialPrepDlg::LayOutStep() {
    if (!m_bar) return;
    const QRect bar = m_bar->geometry();
    if (QPushButton* adjust = Button(kIdAdjust); adjust && m_page.CurrentStep() == InitialPrepPage::kAirPressure) {
        // Centred at 57 % of the bar, its bottom 25 pixels above it.
        const int centre = bar.left() + bar.width() * 57 / 100;
        adjust->move(centre - adjust->width() / 2, bar.top() - 25 - adjust->height());
    }
    if (m_knob) {
        // Starts at three quarters of the width, but moves left if the picture would be cut off:
        // in a window 1000 wide, a 300 pixel picture goes to 700 instead of 750.
        const int x = std::min(width() * 3 / 4, width() - m_knob->width());
        m_knob->move(x, m_text->geometry().bottom() + 10);
    }
}

// Covers just NEXT and SKIP; other bar buttons stay usable during the adjustment, and Leave stops
// it for them.
void CInitialPrepDlg::EnableLeaving(bool on) {
    if (!m_bar) return;
    for (int id : {CNavButtons::kNext, CNavButtons::kSkip})
        if (QPushButton* button = m_bar->Button(id)) button->setEnabled(on);
}

// One button serves as START and DONE, and the beeper's running state decides which press this is.
// The pressure test is optional: without routines, with the setting off, or when no dialog is
// made, the beeper runs alone.
void CInitialPrepDlg::OnAdjust() {
    QPushButton* adjust = Button(kIdAdjust);
    if (!m_beeper.Running()) {
        m_beeper.Start(m_context.startDir);
        adjust->setText("DONE");
        adjust->setEnabled(true);
        EnableLeaving(false);
        if (m_context.routines && m_context.routines->Auto().pressureTest) {
            m_test = MakeAirRinseDialog(m_context, kRoutinePressureTest, this);
            if (m_test) {
                m_test->SetModeless([this] { OnAirRinseFinished(); });
                m_test->setWindowFlag(Qt::WindowStaysOnTopHint);
                m_test->move(0, 0);
                m_test->show();
            }
        }
        return;
    }
    // Blocks further presses while the stop below waits; StopAdjusting enables the button again.
    adjust->setEnabled(false);
    StopAdjusting();
}

// Also called when nothing is running, so it must stay harmless in that case. The test is stopped
// and waited for before its dialog is destroyed, and leaving is allowed again only at the end.
void CInitialPrepDlg::StopAdjusting() {
    if (m_test) {
        m_test->StopAndWait();
        m_test.reset();
    }
    m_beeper.Stop(AdjustBeeper::kStopWaitMs);
    if (QPushButton* adjust = Button(kIdAdjust)) {
        adjust->setText("START");
        adjust->setEnabled(true);
    }
    EnableLeaving(true);
}

void CInitialPrepDlg::OnAirRinseFinished() { StopAdjusting(); }

// The cleaning routine runs only if the automatic settings enable it; otherwise the press does no
// more than return the focus to the bar.
void CInitialPrepDlg::OnClean() {
    if (m_context.routines && m_context.routines->Auto().cleaning) m_context.routines->RunCleaningRoutine(false);
    if (m_bar) m_bar->setFocus();
}

void CInitialPrepDlg::OnRinse() {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    if (!session || !session->HasVekDevice()) return;
    QPushButton* rinse = Button(kIdRinse);
    // The valve opens for 2 s by the controller's timer; the button waits
    // that long without holding up the page.
    const bool started = m_rinseJobs.Start(
        [session](std::stop_token stop) {
            SessionValves valves(session);
            return valves.OpenValve(kStepRinse, kRinseSeconds, stop) == AirRinseValves::Sent::kSent;
        },
        [this](shell::JobOutcome<bool> outcome) {
            if (!outcome.Done() || !*outcome.value)
                m_context.messages.ShowMessage("Error", "Error sending rinse command", MB_ICONSTOP);
        },
        shell::JobOptions::kDefaultLimitMs);
    // If the job was not accepted, the button stays enabled for another press.
    if (!started) return;
    rinse->setEnabled(false);
    // The hold runs from the start of the job, whatever its outcome. With the button as the
    // timer's context, the callback is dropped if the button is destroyed first.
    QTimer::singleShot(kRinseHoldMs, rinse, [rinse] { rinse->setEnabled(true); });
}

void CInitialPrepDlg::OnNavNext() {
    StopAdjusting();
    m_page.OnNavNext();
}

void CInitialPrepDlg::OnBnClickedSkip() {
    StopAdjusting();
    m_page.OnSkip();
}

// The adjustment stops even if the button turns out to have no route from this page.
void CInitialPrepDlg::Leave(int button) {
    StopAdjusting();
    m_page.Navigate(button);
}
