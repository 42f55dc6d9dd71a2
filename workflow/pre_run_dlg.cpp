/*
 * Builds the checklist shown before a run, adapts it to the kind of run, and hands routines, the
 * run name and navigation to the page object. The layout is first built in full and then shortened
 * or closed up in place. While a zero check is running, a timer refreshes the stability line;
 * otherwise the line gets one fixed text when the page is shown. Painting reads the zero state
 * afresh, so the red frame follows the same check as the text.
 */
#include "workflow/pre_run_dlg.h"

#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "data/air_rinse_routine.h"
#include "platform/dialog_units.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/logical_font_height.h"
#include "shell/nav_buttons.h"

namespace {

struct Line {
    int id;
    const char* text;
    int x, y, width, height;  // dialog units
};

// Template 221, top to bottom.
constexpr Line kLines[] = {
    {CPreRunDlg::kIdStability, "1. Zero stability criteria met X of the last Y times.", 40, 40, 380, 12},
    {CPreRunDlg::kIdRemoveAdaptor, "2. Remove Rinse Adaptor", 40, 60, 380, 12},
    {CPreRunDlg::kIdBlow, "3. Blow the system", 40, 82, 90, 12},
    {CPreRunDlg::kIdA1, "(A-1)", 132, 82, 30, 12},
    {CPreRunDlg::kIdOr, "or", 218, 82, 14, 12},
    {CPreRunDlg::kIdC1, "(C-1) if not clean.", 290, 82, 130, 12},
    {CPreRunDlg::kIdBlot, "4. Blot the valve and apply a clean, dry piston tip.", 40, 104, 380, 12},
    {CPreRunDlg::kIdGradient,
     "5. Apply  the cap to the gradient, insert it in the holder and mount the holder under the piston, facing front.",
     40, 124, 380, 22},
    {CPreRunDlg::kIdNameRun, "6. Name the run", 40, 154, 80, 12},
    {CPreRunDlg::kIdPressNext, "7. Press NEXT to go to the GRAPH", 40, 176, 380, 12},
};

}  // namespace

CPreRunDlg::CPreRunDlg(PageContext& context, QWidget* parent)
    : GuardedPage(kTemplateId, parent), m_context(context), m_page(context) {
    BuildTemplate();
    // Only the interval is set here; polling starts when the page is shown during a zero check.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { OnStability(); });
}

CPreRunDlg::~CPreRunDlg() { m_poll.stop(); }

QWidget* CPreRunDlg::Control(int id) const { return shell::FindControl(this, id); }

void CPreRunDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("PRE-RUN");

    auto* title = new QLabel("PRE-RUN TASKS", this);
    shell::SetControlId(*title, kIdTitle);
    QFont titleFont = font();
    titleFont.setWeight(static_cast<QFont::Weight>(800));
    title->setFont(shell::WithLogicalHeight(titleFont, shell::LogicalHeight(titleFont) * 2));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    title->setGeometry(du.Rect(10, 8, 438, 24));

    for (const Line& line : kLines) {
        auto* label = new QLabel(QString::fromLatin1(line.text), this);
        shell::SetControlId(*label, line.id);
        label->setGeometry(du.Rect(line.x, line.y, line.width, line.height));
        // Only the gradient line, 22 units high, has room for a second row of text; the 12-unit
        // lines stay single.
        label->setWordWrap(line.height > 12);
    }
    // Kept as a member because the poll and the painting both use it. It can be fetched only after
    // the loop has created the labels and set their ids.
    m_stability = static_cast<QLabel*>(Control(kIdStability));
    auto* dry = new QPushButton("DRY", this);
    shell::SetControlId(*dry, kIdDry);
    dry->setGeometry(du.Rect(166, 80, 48, 16));
    connect(dry, &QPushButton::clicked, this, [this] { OnDry(); });
    auto* rinse = new QPushButton("RINSE", this);
    shell::SetControlId(*rinse, kIdRinse);
    rinse->setGeometry(du.Rect(236, 80, 48, 16));
    connect(rinse, &QPushButton::clicked, this, [this] { OnRinse(); });
    m_runName = new QLineEdit(this);
    shell::SetControlId(*m_runName, kIdRunName);
    m_runName->setGeometry(du.Rect(124, 152, 200, 14));
    // Lets eventFilter see the mouse releases in the name box.
    m_runName->installEventFilter(this);

    // The checklist as this run needs it; the page is made afresh for
    // every showing, so its layout is fixed before the page records it.
    m_runName->setText(QString::fromStdString(m_page.InitialRunName()));
    auto setText = [this](int id, const char* text) {
        if (auto* label = qobject_cast<QLabel*>(Control(id))) label->setText(QString::fromLatin1(text));
    };
    // The short list hides the stability line and the blow step with its buttons, then renumbers
    // the remaining steps by replacing their texts. Hiding the stability line also suppresses its
    // red frame, as paintEvent tests its visibility.
    if (m_page.ShortChecklist()) {
        for (int id : {kIdStability, kIdBlow, kIdA1, kIdOr, kIdC1, kIdDry, kIdRinse, kIdPressNext})
            Control(id)->hide();
        setText(kIdRemoveAdaptor, "1. Remove, clean and dry the piston tip.");
        setText(kIdBlot, "2. Blot the bottom of the valve cap.");
        QWidget* blot = Control(kIdBlot);
        // Centres the blot step between its neighbours now that the blow step is gone: with
        // template rows at 60 and 124 it lands at about 92.
        blot->move(blot->x(), (Control(kIdRemoveAdaptor)->y() + Control(kIdGradient)->y()) / 2);
        setText(kIdGradient, "3. Load the next gradient.");
        setText(kIdNameRun, "4. NAME THE RUN");
    }
    // Runs after the short list is applied, because both the distance and the texts depend on it.
    // The blot step goes and everything below moves up by the gap it left: 124 - 104 = 20 units in
    // the full list, so the gradient line takes row 104 and the name row goes from 154 to 134.
    // After the short list the gap is about 124 - 92 = 32.
    if (m_page.TimeBased()) {
        QWidget* blot = Control(kIdBlot);
        const int d = Control(kIdGradient)->y() - blot->y();
        blot->hide();
        for (int id : {kIdGradient, kIdNameRun, kIdPressNext, kIdRunName}) {
            QWidget* control = Control(id);
            control->move(control->x(), control->y() - d);
            // The name box is in the list too but is no label, so it moves without having its text
            // renumbered.
            if (auto* label = qobject_cast<QLabel*>(control))
                label->setText(QString::fromStdString(PreRunPage::Renumbered(label->text().toStdString())));
        }
    }
}

void CPreRunDlg::OnShowWindow(bool show, int status) {
    if (!show) return;
    if (!m_bar) {
        m_bar = new CNavButtons(11, this);
        m_bar->show();
        update();
    }
    FSDialog::OnShowWindow(show, status);
    const PreRunPage::ZeroState zero = m_page.Zero();
    // The line is filled at once, as the first timer tick comes only after a full interval. A
    // timer already running is left alone, since starting it again would restart its interval.
    if (PreRunPage::Checking(zero)) {
        OnStability();
        if (!m_poll.isActive()) m_poll.start();
    } else {
        // Remembered for paintEvent, which frames the line when the last zero does not match this
        // run's timing. Without a mismatch the line says that the last zero is used.
        m_zeroTimingMismatch = m_page.ZeroTimingMismatch().has_value();
        m_stability->setText(QString::fromStdString(m_page.ZeroTimingMismatch().value_or(PreRunPage::kUsingLastZero)));
    }
    m_runName->setFocus();
    // The name shown is the last run's, a proposal: typing replaces it.
    m_runName->selectAll();
}

bool CPreRunDlg::eventFilter(QObject* watched, QEvent* event) {
    // The first click into the proposed name (one that drags no selection of
    // its own) selects it whole, so the new name is typed over it.
    if (watched == m_runName && event->type() == QEvent::MouseButtonRelease && !m_runNameClicked) {
        // Set on the first release even if nothing gets selected, so later clicks can place the
        // cursor normally. A name already edited or a selection made by dragging is left as it is.
        m_runNameClicked = true;
        if (!m_runName->isModified() && !m_runName->hasSelectedText()) m_runName->selectAll();
    }
    return FSDialog::eventFilter(watched, event);
}

void CPreRunDlg::OnStability() {
    // Once the check has ended the line keeps its last verdict.
    const PreRunPage::ZeroState zero = m_page.Zero();
    // The timer may still tick after the check has ended; returning here keeps those ticks from
    // overwriting the final text.
    if (!PreRunPage::Checking(zero)) return;
    m_stability->setText(QString::fromStdString(PreRunPage::StabilityText(zero)));
    update();
}

void CPreRunDlg::paintEvent(QPaintEvent* event) {
    GuardedPage::paintEvent(event);
    if (!m_stability || !m_stability->isVisible()) return;
    const PreRunPage::ZeroState zero = m_page.Zero();
    // The stored mismatch counts only while no check is running, because during a check the line
    // shows the live stability text instead.
    const bool mismatch = !PreRunPage::Checking(zero) && m_zeroTimingMismatch;
    if (!PreRunPage::FrameStabilityLine(zero) && !mismatch) return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    painter.setBrush(Qt::NoBrush);
    // Drawn 3 pixels outside the label, since the label is a child widget and paints over its
    // parent. A frame on its own edge would be partly covered.
    painter.drawRect(m_stability->geometry().adjusted(-3, -3, 3, 3));
}

void CPreRunDlg::OnDry() { m_page.RunRoutine(kRoutineDry); }

void CPreRunDlg::OnRinse() { m_page.RunRoutine(kRoutineBeforeRun); }

void CPreRunDlg::OnClose() {
    // The confirmation comes first, so declining it leaves the page open with its polling still
    // running.
    if (!ConfirmExit()) return;
    m_poll.stop();
    if (m_context.runPages) m_context.runPages->Quit();
}

void CPreRunDlg::Leave(int button) {
    // The typed name goes along with the button, so the page object can use it before leaving. If
    // it refuses, the window stays up and polling continues; the timer is stopped only once the
    // page is really left.
    if (!m_page.Navigate(button, m_runName->text().toStdString())) return;
    m_poll.stop();
    hide();
}
