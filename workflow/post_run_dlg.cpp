/*
 * Shows the three post-run questions and forwards each answer to the page object, which alone
 * decides what follows. The window keeps no stage of its own: after an answer that stays on the
 * page it reads the stage back and enables the matching row. Answers that lead elsewhere hide the
 * window once the page object has asked for the next page.
 */
#include "workflow/post_run_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "platform/dialog_units.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/logical_font_height.h"
#include "shell/nav_buttons.h"

namespace {

struct Row {
    int stage;
    int label, yes, no;
    const char* text;
    int y;  // dialog units
};

// The stage in each row ties its three controls to one question of the page logic; SetStage
// compares against it. The enum skips 1, so rows must be matched by this value and not by their
// index.
constexpr Row kRows[] = {
    {PostRunPage::kSaveRun, CPostRunDlg::kIdSaveRun, CPostRunDlg::kIdSaveYes, CPostRunDlg::kIdSaveNo, "1. Save Run", 50},
    {PostRunPage::kLastRun, CPostRunDlg::kIdLastRun, CPostRunDlg::kIdLastYes, CPostRunDlg::kIdLastNo,
     "2. Was this the last run?", 90},
    {PostRunPage::kAnotherRun, CPostRunDlg::kIdAnotherRun, CPostRunDlg::kIdAnotherYes, CPostRunDlg::kIdAnotherNo,
     "3. Another identical run?", 130},
};

}  // namespace

CPostRunDlg::CPostRunDlg(PageContext& context, QWidget* parent)
    : GuardedPage(kTemplateId, parent), m_context(context), m_page(context) {
    BuildTemplate();
}

QPushButton* CPostRunDlg::Button(int id) const { return qobject_cast<QPushButton*>(shell::FindControl(this, id)); }

void CPostRunDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("POST-RUN");
    QFont rowFont = font();
    rowFont.setWeight(static_cast<QFont::Weight>(800));
    // Multiplied before the integer division, so a height of 13 gives 39 / 2 = 19; writing 3 / 2
    // first would leave it at 13.
    rowFont = shell::WithLogicalHeight(rowFont, shell::LogicalHeight(rowFont) * 3 / 2);
    for (const Row& row : kRows) {
        auto* label = new QLabel(QString::fromLatin1(row.text), this);
        shell::SetControlId(*label, row.label);
        label->setFont(rowFont);
        label->setGeometry(du.Rect(60, row.y, 200, 20));
        auto* yes = new QPushButton("YES", this);
        shell::SetControlId(*yes, row.yes);
        yes->setGeometry(du.Rect(270, row.y, 50, 20));
        auto* no = new QPushButton("NO", this);
        shell::SetControlId(*no, row.no);
        no->setGeometry(du.Rect(330, row.y, 50, 20));
    }
    // The buttons are looked up by control id, so these connections have to come after the loop
    // that creates them and sets the ids.
    connect(Button(kIdSaveYes), &QPushButton::clicked, this, [this] { OnSaveRunYes(); });
    connect(Button(kIdSaveNo), &QPushButton::clicked, this, [this] { OnSaveRunNo(); });
    connect(Button(kIdLastYes), &QPushButton::clicked, this, [this] { OnBnClickedLastRunYes(); });
    connect(Button(kIdLastNo), &QPushButton::clicked, this, [this] { OnLastRunNo(); });
    connect(Button(kIdAnotherYes), &QPushButton::clicked, this, [this] { OnAnotherRunYes(); });
    connect(Button(kIdAnotherNo), &QPushButton::clicked, this, [this] { OnAnotherRunNo(); });
    // The page may already start at the second question when no run is recorded, so the first row
    // is not assumed.
    SetStage(m_page.Stage());
}

void CPostRunDlg::SetStage(int stage) {
    // Every row is visited, so moving on also disables the row just answered. A stage that matches
    // no row disables them all.
    for (const Row& row : kRows)
        for (int id : {row.label, row.yes, row.no})
            if (QWidget* control = shell::FindControl(this, id)) control->setEnabled(row.stage == stage);
}

void CPostRunDlg::OnShowWindow(bool show, int status) {
    if (!show) return;
    // The navigation bar is made at the first showing and kept for later ones.
    if (!m_bar) {
        m_bar = new CNavButtons(12, this);
        m_bar->show();
        update();
    }
    FSDialog::OnShowWindow(show, status);
    SetStage(m_page.Stage());
}

void CPostRunDlg::OnSaveRunYes() {
    // The result is not needed: after a cancelled or failed save the stage is unchanged, and
    // reading it back leaves the same row enabled.
    m_page.OnSaveRunYes();
    SetStage(m_page.Stage());
}

void CPostRunDlg::OnSaveRunNo() {
    m_page.OnSaveRunNo();
    SetStage(m_page.Stage());
}

// Hides without a condition, since the page logic requests the shutdown page whatever the stage
// is.
void CPostRunDlg::OnBnClickedLastRunYes() {
    m_page.OnLastRunYes();
    hide();
}

void CPostRunDlg::OnLastRunNo() {
    m_page.OnLastRunNo();
    SetStage(m_page.Stage());
}

void CPostRunDlg::OnAnotherRunYes() {
    // False means the third question was not the current one; no page was requested then, so the
    // window must stay.
    if (m_page.OnAnotherRunYes()) hide();
}

void CPostRunDlg::OnAnotherRunNo() {
    if (m_page.OnAnotherRunNo()) hide();
}

void CPostRunDlg::OnClose() {
    // Declining the confirmation leaves the page open and the run pages untouched.
    if (!ConfirmExit()) return;
    if (m_context.runPages) m_context.runPages->Quit();
}

void CPostRunDlg::Leave(int button) {
    // A button without a route from this page returns false, and hiding then would leave no page
    // in its place.
    if (m_page.Navigate(button)) hide();
}
