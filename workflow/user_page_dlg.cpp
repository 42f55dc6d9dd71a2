/*
 * Builds the page's controls in code and keeps them a mirror of the UserPage member, which holds
 * the state. A choice in a combo box or typed text goes to m_page first, and ShowPageState then
 * rewrites the controls from what it holds afterwards. The constructor makes the plain controls;
 * OnShowWindow adds the skinned check box, the fonts and the navigation bar once, but fills the
 * page on each show. The bar's page buttons meet in Leave, which ends the dialog only when m_page
 * agrees.
 */
#include "workflow/user_page_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/check_box.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/logical_font_height.h"
#include "shell/my_combo_box.h"
#include "shell/nav_buttons.h"
#include "workflow/choice_lists.h"

namespace {

constexpr int kPageWidth = 460;
constexpr int kPageHeight = 260;

// Qt stacks override cursors, so each set needs its own restore; the destructor gives it whichever
// way the scope is left.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CIntroDlg::CIntroDlg(PageContext& context, UserPageHost& host, QWidget* parent)
    : FSDialog(kTemplateId, parent), m_page(context, host) {
    setWindowTitle("USER");
    BuildTemplate();
}

CIntroDlg::~CIntroDlg() = default;

QWidget* CIntroDlg::Control(int id) const {
    for (QWidget* child : findChildren<QWidget*>())
        if (shell::ControlId(*child) == id) return child;
    return nullptr;
}

void CIntroDlg::BuildTemplate() {
    platform::DialogUnits du;
    setFont(du.Font());
    resize(du.Size(kPageWidth, kPageHeight));
    auto label = [&](int id, const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (id) shell::SetControlId(*l, id);
        du.Place(*l, x, y, w, h);
        return l;
    };
    m_version = label(kIdVersion, "Nivora version x.xx", 20, 8, 420, 42);
    m_version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_instruction = label(kIdInstruction, "", 20, 56, 420, 26);
    m_instruction->setWordWrap(true);
    m_instruction->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label(kIdUserLabel, "User Name:", 40, 98, 96, 12)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_user = new CMyComboBox(this);
    m_user->setEditable(true);
    // Without this, Enter in the edit would add the typed name to the list, which is to hold the
    // page's users alone.
    m_user->setInsertPolicy(QComboBox::NoInsert);
    shell::SetControlId(*m_user, kIdUserName);
    du.Place(*m_user, 140, 96, 150, 14);
    // A plain box that holds the place and the id; OnShowWindow attaches the CCheckBox to it by
    // kIdCoreUser.
    auto* core = new QCheckBox(this);
    shell::SetControlId(*core, kIdCoreUser);
    du.Place(*core, 300, 95, 16, 16);
    label(0, "CORE USER", 320, 98, 80, 12);
    label(kIdCoreUserNote, "(avoids all but 6 main pages)", 300, 113, 140, 10);
    label(kIdMakerLabel, "Rotor Manufacturer:", 40, 134, 96, 12)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_maker = new CMyComboBox(this);
    shell::SetControlId(*m_maker, kIdMaker);
    du.Place(*m_maker, 140, 132, 150, 14);
    label(kIdModelLabel, "Rotor:", 40, 156, 96, 12)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_model = new CMyComboBox(this);
    shell::SetControlId(*m_model, kIdModel);
    du.Place(*m_model, 140, 154, 150, 14);

    // Keys reach the combo box (its edit's focus proxy), which hands them on
    // to the edit directly: both are watched for the key-typed flag.
    m_user->installEventFilter(this);
    m_user->lineEdit()->installEventFilter(this);
    connect(m_user, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_page.OnUserNameSelChange(index);
        ShowPageState();
    });
    // Choosing an entry changes the edit text too, so a change is passed on only after a key
    // press. The flag is used up first, so that later changes do not count as typing.
    connect(m_user, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_keyTyped) return;
        m_keyTyped = false;
        m_page.OnUserNameEditChange(text.toStdString());
        ShowPageState();
    });
    connect(m_maker, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_page.OnManufacturerSelChange(index);
        ShowPageState();
    });
    connect(m_model, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_page.OnModelSelChange(index);
        ShowPageState();
    });
}

void CIntroDlg::OnShowWindow(bool show, int status) {
    if (!show) return FSDialog::OnShowWindow(show, status);
    if (!m_coreUser) {
        m_coreUser = std::make_unique<CCheckBox>(CCheckBox::kSkinId, CCheckBox::kCellSize, nullptr);
        m_coreUser->Attach(kIdCoreUser, this);
        if (QAbstractButton* box = m_coreUser->Control())
            connect(box, &QAbstractButton::clicked, this, [this] {
                m_page.OnCoreUserClicked(TypedName(), m_coreUser->GetCheck());
                if (CNavButtons* bar = NavButtons()) bar->Redraw();
            });
    }
    if (!m_fontsMade) {
        m_fontsMade = true;
        if (QWidget* note = Control(kIdCoreUserNote)) {
            // The cast drops the fraction: a height of 21 gives 12.6 and so 12.
            const int height = static_cast<int>(static_cast<float>(shell::LogicalHeight(font())) * 0.6f);
            note->setFont(shell::WithLogicalHeight(font(), height));
        }
        QFont bold = font();
        bold.setWeight(static_cast<QFont::Weight>(800));
        m_version->setFont(bold);
    }
    m_page.FillPage();
    ShowPageState();
    // The move adds 20 pixels to the present position, so without m_rotorMoved each further show
    // would push the name lower.
    if (m_page.RotorHidden() && !m_rotorMoved) {
        // A time-based setup has no rotor: the user name sits a little lower.
        m_rotorMoved = true;
        for (int id : {int(kIdUserName), int(kIdUserLabel)})
            if (QWidget* w = Control(id)) w->move(w->x(), w->y() + 20);
    }
    for (int id : {int(kIdMakerLabel), int(kIdModelLabel), int(kIdMaker), int(kIdModel)})
        if (QWidget* w = Control(id)) w->setVisible(!m_page.RotorHidden());
    // ShowPageState above found no bar on the first show, so the new bar gets its highlight here.
    if (!NavButtons()) {
        auto* bar = new CNavButtons(0, this);
        bar->show();
        bar->SetHighlight(m_page.CoreUserChecked());
        update();
    }
    FSDialog::OnShowWindow(show, status);
}

// Rewrites the boxes with their signals blocked, so that the refresh is not taken for user input.
// Text and cursor are read before clear(), which empties the edit.
void CIntroDlg::ShowPageState() {
    const QSignalBlocker blockUser(m_user), blockMaker(m_maker), blockModel(m_model);
    const UserPage& p = m_page;
    const QString typed = m_user->currentText();
    const int cursor = m_user->lineEdit() ? m_user->lineEdit()->cursorPosition() : 0;
    m_user->clear();
    for (const std::string& name : p.Users()) m_user->addItem(Text(name));
    m_user->setCurrentIndex(p.SelectedUser());
    // A selected user wins, then the name the page holds; with neither, a half-typed "An" stays in
    // the box as it was.
    const QString shown = p.SelectedUser() >= 0 ? Text(p.Users()[static_cast<size_t>(p.SelectedUser())])
                          : p.UserName().empty() ? typed
                                                 : Text(p.UserName());
    m_user->setEditText(shown);
    // Typing goes on where the user typed.
    if (shown == typed && m_user->lineEdit()) m_user->lineEdit()->setCursorPosition(cursor);
    // The makers are filled in once, the models anew each time because they depend on the maker.
    // Index -1 leaves a box without a choice.
    if (m_maker->count() == 0) FillRotorMakerList(m_maker);
    m_maker->setCurrentIndex(p.Maker());
    FillRotorModelList(m_model, p.Maker());
    m_model->setCurrentIndex(p.Model());
    // An unfilled page leaves the version, instruction and core mark as they were; the boxes above
    // are already up to date.
    if (!p.Filled()) return;
    m_version->setText(Text(p.VersionText()));
    m_instruction->setText(Text(p.Instruction()));
    if (m_coreUser) m_coreUser->SetCheck(p.CoreUserChecked() ? 1 : 0);
    if (CNavButtons* bar = NavButtons()) bar->SetHighlight(p.CoreUserChecked());
}

std::string CIntroDlg::TypedName() const { return m_user->currentText().toStdString(); }

bool CIntroDlg::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the edit handles the key, so the flag is up when editTextChanged
    // comes. The event itself is passed on.
    if (event->type() == QEvent::KeyPress) m_keyTyped = true;
    return FSDialog::eventFilter(watched, event);
}

// The inner block gives the cursor back before the dialog ends or is refreshed. A refusal redraws
// the controls, since the checks may have changed what m_page holds.
void CIntroDlg::Leave(int button) {
    bool left = false;
    {
        WaitCursor wait;
        left = m_page.Leave(button, TypedName());
    }
    if (left) done(platform::kIdOk);
    else ShowPageState();
}

void CIntroDlg::OnNavMode() { Leave(CNavButtons::kMode); }
void CIntroDlg::OnNavLed() { Leave(CNavButtons::kLed); }
void CIntroDlg::OnNavScan() { Leave(CNavButtons::kScan); }
void CIntroDlg::OnNavGraph() { Leave(CNavButtons::kGraph); }
void CIntroDlg::OnNavAuto() { Leave(CNavButtons::kAuto); }
void CIntroDlg::OnNavZero() { Leave(CNavButtons::kZero); }
void CIntroDlg::OnNavPreRun() { Leave(CNavButtons::kPreRun); }
void CIntroDlg::OnNavPostRun() { Leave(CNavButtons::kPostRun); }
void CIntroDlg::OnNavStart() { Leave(CNavButtons::kStart); }
void CIntroDlg::OnNavRinse() { Leave(CNavButtons::kRinse); }
void CIntroDlg::OnNavDrop() { Leave(CNavButtons::kDrop); }
void CIntroDlg::OnNavRa() { Leave(CNavButtons::kRa); }
void CIntroDlg::OnNavShutdown() { Leave(CNavButtons::kShutdown); }

void CIntroDlg::OnNavSaveSettings() {
    m_page.SaveSettings(TypedName());
    ShowPageState();
}

// Declining the question leaves the page open. Otherwise the program is told to quit first, and
// done() then ends the dialog.
void CIntroDlg::OnClose() {
    if (!ConfirmExit()) return;
    m_page.Quit();
    done(platform::kIdCancel);
}

void CIntroDlg::closeEvent(QCloseEvent* event) {
    // An accepted event would make Qt close the window even when the user declines to exit;
    // OnClose ends the dialog itself.
    event->ignore();
    OnClose();
}

// The base accept() is not called, so a failed check in Leave keeps the dialog open.
void CIntroDlg::accept() { OnNavMode(); }

// The framework's cancel (Escape, a quit signal's dismissal): no question.
void CIntroDlg::reject() { done(platform::kIdCancel); }
