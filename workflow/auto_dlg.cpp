/*
 * Builds and runs the settings page for the automatic routines: check boxes, a descent time and
 * three rows of small edit boxes. m_page holds the data; ShowSettings loads it into the controls
 * on the first show, and ReadControls must copy the controls back before m_page saves or
 * navigates. The boxes live in m_boxes, and BuildRows, InsertBox and DeleteBox change them and
 * then call LayOutRows. Mouse and key events of the boxes pass through eventFilter, which opens
 * the box menu or adds a box while the user types.
 */
#include "workflow/auto_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "data/auto_settings.h"
#include "pages/page_context.h"
#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "shell/ui_clock.h"

namespace {

// The selection rows of template 207 (dialog units), top to bottom.
struct SelectionRow {
    int checkId, nameId, descriptionId;
    const char* name;
    const char* description;
    int y;
};
// The routine rows are found in this table by their description id, not by position, so entries
// can be reordered; changing a description id also means changing kRowDescription.
constexpr SelectionRow kSelections[] = {
    {CAutoDlg::kIdCheckA1, 1720, 1721, "A-1", "Dry", 36},
    {CAutoDlg::kIdCheckA2, 1728, 1729, "A-2", "Adjusting the air pressure", 58},
    {CAutoDlg::kIdCheckA3, 1722, 1723, "A-3", "Air during descent   + ", 80},
    {CAutoDlg::kIdCheckG1, 1724, 1725, "G-1", "Gilson to gutter = END on Gilson", 102},
    {CAutoDlg::kIdCheckC1, 1726, 1727, "C-1", "Pre / Post run cleaning", 124},
    {CAutoDlg::kIdCheckR3, 1730, 1731, "R-3", "Rinse jolt", 146},
};
// The description beside each routine row (dry, before run, test) and its arrow.
constexpr int kRowDescription[3] = {1721, 1727, 1729};
// Same order as kRowDescription, m_boxes and the rows of m_page: index 0 is dry, 1 before run, 2
// the test. A change of order has to be made in all of them.
constexpr int kRowArrow[3] = {CAutoDlg::kIdArrowDry, CAutoDlg::kIdArrowBeforeRun, CAutoDlg::kIdArrowTest};
constexpr int kRoutineColumn = 206;  // dialog units: the left edge of edit 1662

constexpr const char* kInstructions =
    "Click on any box to delete it, insert another box or change the Air or Rinse on time. Add an Air step with the "
    "letter 'A' followed by a number in seconds. Add a Rinse step with the letter 'R' followed by a number in "
    "seconds.";

QLabel* Label(QWidget* parent, int id, const char* text, const QRect& rect) {
    auto* label = new QLabel(text, parent);
    shell::SetControlId(*label, id);
    label->setGeometry(rect);
    return label;
}

}  // namespace

CAirRinseEdit::CAirRinseEdit(int rowId, QWidget* parent) : QLineEdit(parent), m_rowId(rowId) {
    setMaxLength(kMaxChars);
    setAlignment(Qt::AlignCenter);
    // Letters as upper case.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Qt sends textEdited for the user's typing and not for setText, so the correction below
        // does not call this handler again.
        if (text != text.toUpper()) {
            const int at = cursorPosition();
            setText(text.toUpper());
            // setText moves the cursor to the end; putting it back lets the user go on typing in
            // the middle of the text.
            setCursorPosition(at);
        }
    });
}

// A point counts as near within 3 pixels of an edge. In a box 75 wide and 20 high the right edge
// is x = 74, so (71, 10) is near and (70, 10) is not.
bool CAirRinseEdit::IsNearBorder(const QPoint& p) const {
    const QRect r = rect();
    const bool inSpanX = p.x() >= r.left() && p.x() <= r.right();
    const bool inSpanY = p.y() >= r.top() && p.y() <= r.bottom();
    const bool nearTopBottom = std::abs(p.y() - r.top()) <= 3 || std::abs(p.y() - r.bottom()) <= 3;
    const bool nearLeftRight = std::abs(p.x() - r.left()) <= 3 || std::abs(p.x() - r.right()) <= 3;
    return (nearTopBottom && inSpanX) || (nearLeftRight && inSpanY);
}

CAutoDlg::CAutoDlg(PageContext& context, QWidget* parent)
    : LeavingPage(kTemplateId, parent), m_context(context), m_page(context) {
    BuildTemplate();
    if (m_context.routines)
        m_context.routines->SetOpenAutoPageSave([this] {
            ReadControls();
            return m_page.SaveAutoPage();
        });
}

CAutoDlg::~CAutoDlg() {
    // The callback holds a pointer to this page, so it has to be taken back before the page goes.
    if (m_context.routines) m_context.routines->SetOpenAutoPageSave({});
}

void CAutoDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    // Lifts the size limits so that the page can grow and shrink; LayOutRows then fits the boxes
    // to the new width.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("AUTOmatic");
    QFont extraBold = font();
    extraBold.setWeight(static_cast<QFont::Weight>(800));

    auto header = [&](int id, const char* text, int x, int width) {
        QLabel* label = Label(this, id, text, du.Rect(x, 20, width, 10));
        label->setFont(extraBold);
    };
    header(1716, "Select", 8, 30);
    header(1717, "Name", 44, 30);
    header(1718, "Description", 80, 120);
    header(1719, "RINSE / AIR", kRoutineColumn, 80);

    for (const SelectionRow& row : kSelections) {
        auto* check = new QCheckBox(this);
        shell::SetControlId(*check, row.checkId);
        check->setGeometry(du.Rect(16, row.y, 12, 12));
        Label(this, row.nameId, row.name, du.Rect(44, row.y + 1, 30, 10));
        QLabel* description = Label(this, row.descriptionId, row.description, du.Rect(80, row.y + 1, 122, 10));
        // Keeps the labels of the three routine rows, because LayOutRows takes each row's height
        // on the page from its label.
        for (int r = 0; r < 3; ++r)
            if (kRowDescription[r] == row.descriptionId) m_rowDescriptions[static_cast<size_t>(r)] = description;
    }
    m_descent = new QLineEdit(this);
    shell::SetControlId(*m_descent, kIdDescentEdit);
    m_descent->setGeometry(du.Rect(kRoutineColumn, 79, 24, 12));
    m_descent->setFont(extraBold);
    Label(this, 1737, "sec after stop", du.Rect(kRoutineColumn + 28, 81, 70, 10));
    auto* startDelay = new QLineEdit(this);
    shell::SetControlId(*startDelay, kIdStartDelayEdit);
    startDelay->setGeometry(du.Rect(kRoutineColumn, 145, 24, 12));
    Label(this, 1738, "sec after slow START", du.Rect(kRoutineColumn + 28, 147, 90, 10));
    // R-3 and its start delay cannot be changed here.
    for (int id : {static_cast<int>(kIdCheckR3), 1730, 1731, static_cast<int>(kIdStartDelayEdit), 1738})
        shell::FindControl(this, id)->hide();

    auto* show = new QCheckBox(this);
    shell::SetControlId(*show, kIdShowDialogCheck);
    show->setGeometry(du.Rect(16, 150, 12, 12));
    Label(this, 1751, "Show air / rinse dialog on screen", du.Rect(44, 151, 160, 10));

    m_instructions = Label(this, kIdInstructions, kInstructions, du.Rect(14, 172, 430, 40));
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    for (int r = 0; r < 3; ++r) {
        auto* arrow = new QToolButton(this);
        shell::SetControlId(*arrow, kRowArrow[r]);
        arrow->setArrowType(Qt::DownArrow);
        arrow->setAutoRaise(true);
        arrow->setGeometry(du.Rect(kRoutineColumn, 0, 10, 10));
        arrow->hide();
        connect(arrow, &QToolButton::clicked, this, [this, r] {
            // The arrow acts on the last box of its row. The test for an empty row is needed
            // because back() on an empty vector is undefined.
            if (!m_boxes[static_cast<size_t>(r)].empty()) ShowBoxMenu(m_boxes[static_cast<size_t>(r)].back());
        });
        m_arrows[static_cast<size_t>(r)] = arrow;
    }
    auto* save = new QPushButton("Save Changes", this);
    shell::SetControlId(*save, kIdSaveChanges);
    save->setGeometry(du.Rect(380, 150, 64, 14));
    save->hide();

    // clicked comes from the user and not from setChecked, so loading the settings does not count
    // as a click on the pressure test.
    connect(Check(kIdCheckA2), &QCheckBox::clicked, this, [this](bool checked) {
        m_page.OnPressureTestClicked(checked);
    });
}

// Gives null when no check box has this id, and the callers use the result without a test. Pass
// only ids of check boxes that BuildTemplate makes.
QCheckBox* CAutoDlg::Check(int id) const { return qobject_cast<QCheckBox*>(shell::FindControl(this, id)); }

void CAutoDlg::OnShowWindow(bool show, int status) {
    if (!show) return;
    // The navigation bar doubles as the mark for the first show: hiding the routine controls for a
    // time-based run and making the bar happen once.
    if (!m_bar) {
        if (m_context.routines && m_context.routines->IsTimeBasedRun()) {
            for (int id = 1720; id <= 1731; ++id)
                if (QWidget* w = shell::FindControl(this, id)) w->hide();
            for (int id : {1719, 1737, 1738, static_cast<int>(kIdDescentEdit), static_cast<int>(kIdStartDelayEdit),
                           static_cast<int>(kIdShowDialogCheck), 1751})
                shell::FindControl(this, id)->hide();
            for (const SelectionRow& row : kSelections) Check(row.checkId)->hide();
        }
        m_bar = new CNavButtons(4, this);
        // Saving is the bar's SAVE SETTINGS (and every page change).
        if (QPushButton* save = m_bar->Button(CNavButtons::kSaveSettings)) save->show();
        m_bar->show();
    }
    FSDialog::OnShowWindow(show, status);
    m_bar->Redraw();
    // Loaded on the first show only, so that showing the page again does not overwrite edits the
    // user has not saved.
    if (!m_shown) {
        m_shown = true;
        ShowSettings();
    }
}

void CAutoDlg::ShowSettings() {
    // Load has to come before the fields are read; after that this is the reverse of ReadControls.
    // BuildRows fills the rows from the same loaded data.
    m_page.Load();
    const AutoPage::Choices& c = m_page.Fields();
    Check(kIdCheckA1)->setChecked(c.airDry);
    Check(kIdCheckA2)->setChecked(c.pressureTest);
    Check(kIdCheckA3)->setChecked(c.airDuringDescent);
    Check(kIdCheckG1)->setChecked(c.collectorEndPulse);
    Check(kIdCheckC1)->setChecked(c.cleaning);
    Check(kIdCheckR3)->setChecked(c.rinseJolt);
    Check(kIdShowDialogCheck)->setChecked(c.showDialog);
    m_descent->setText(QString::fromStdString(c.airDescentText));
    BuildRows();
}

CAirRinseEdit* CAutoDlg::NewBox(int row, const QString& text) {
    // The box gets a row number counted from 1, while m_boxes and RowOf count from 0.
    auto* box = new CAirRinseEdit(row + 1, this);
    box->setText(text);
    box->setFont(m_descent->font());
    // Without the filter a click on the border and typing into a full box would get the plain
    // behaviour of a line edit.
    box->installEventFilter(this);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box] { ShowBoxMenu(box); });
    box->show();
    return box;
}

void CAutoDlg::BuildRows() {
    for (int r = 0; r < 3; ++r) {
        // The boxes are deleted at once, so this must not be called from an event of one of them;
        // DeleteBox uses deleteLater for that case.
        for (CAirRinseEdit* box : m_boxes[static_cast<size_t>(r)]) delete box;
        m_boxes[static_cast<size_t>(r)].clear();
        for (const std::string& text : m_page.Boxes(r))
            m_boxes[static_cast<size_t>(r)].push_back(NewBox(r, QString::fromStdString(text)));
    }
    LayOutRows();
}

void CAutoDlg::LayOutRows() {
    // A size change may come before BuildTemplate has made this edit, which gives the rows their
    // left edge, height and font.
    if (!m_descent) return;
    // Boxes 83 pixels apart, 75 wide, at the window's scale; closer where
    // the longest row would not fit the page.
    size_t longest = 8;
    // The rows share one spacing, set by the longest, so their boxes line up in columns. Starting
    // from 8 keeps the spacing steady until a row has more than 8 boxes.
    for (const auto& row : m_boxes) longest = std::max(longest, row.size());
    const int left = m_descent->x();
    // Leaves 40 pixels free at the right, where the arrow follows the last box.
    const int room = width() - left - 40;
    const double scaled = kBoxPitch * std::max(1.0f, WidthFactor());
    // With a width factor of 1, 600 pixels of room and 8 boxes, 600 / 8 = 75 is less than 83, so
    // the spacing is 75 and the box width 75 * 75 / 83 = 67. A factor below 1 counts as 1.
    const int pitch = static_cast<int>(std::min(scaled, static_cast<double>(room) / static_cast<double>(longest)));
    const int boxWidth = pitch * kBoxWidth / kBoxPitch;
    for (int r = 0; r < 3; ++r) {
        const QLabel* description = m_rowDescriptions[static_cast<size_t>(r)];
        const int top = description->y() - 3;
        const auto& boxes = m_boxes[static_cast<size_t>(r)];
        for (size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->setGeometry(left + pitch * static_cast<int>(i), top, boxWidth, m_descent->height());
            boxes[i]->setFont(m_descent->font());
        }
        QToolButton* arrow = m_arrows[static_cast<size_t>(r)];
        if (boxes.empty()) continue;
        const QRect last = boxes.back()->geometry();
        const int side = m_descent->height();
        arrow->setGeometry(last.right() + 10, last.center().y() - side / 2, side, side);
        arrow->show();
    }
    update();
}

void CAutoDlg::OnSize(int type, int cx, int cy) {
    FSDialog::OnSize(type, cx, cy);
    LayOutRows();
}

// Gives -1 for a box that is in no row, for example one that DeleteBox has taken out but Qt has
// not yet deleted. Callers test for this before using the row as an index.
int CAutoDlg::RowOf(const CAirRinseEdit* box) const {
    for (int r = 0; r < 3; ++r) {
        const auto& boxes = m_boxes[static_cast<size_t>(r)];
        if (std::find(boxes.begin(), boxes.end(), box) != boxes.end()) return r;
    }
    return -1;
}

int CAutoDlg::IndexOf(const CAirRinseEdit* box) const {
    const int r = RowOf(box);
    if (r < 0) return -1;
    const auto& boxes = m_boxes[static_cast<size_t>(r)];
    return static_cast<int>(std::find(boxes.begin(), boxes.end(), box) - boxes.begin());
}

void CAutoDlg::ReadControls() {
    AutoPage::Choices& c = m_page.Fields();
    c.airDry = Check(kIdCheckA1)->isChecked();
    c.pressureTest = Check(kIdCheckA2)->isChecked();
    c.airDuringDescent = Check(kIdCheckA3)->isChecked();
    c.collectorEndPulse = Check(kIdCheckG1)->isChecked();
    c.cleaning = Check(kIdCheckC1)->isChecked();
    // The R-3 check box is hidden but was set from the loaded data, so reading it back hands the
    // stored choice on unchanged.
    c.rinseJolt = Check(kIdCheckR3)->isChecked();
    c.showDialog = Check(kIdShowDialogCheck)->isChecked();
    c.airDescentText = m_descent->text().toStdString();
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string>& texts = m_page.Boxes(r);
        texts.clear();
        // The order in m_boxes is the order on screen from left to right, and so the order in
        // which the texts reach m_page.
        for (CAirRinseEdit* box : m_boxes[static_cast<size_t>(r)]) texts.push_back(box->text().toStdString());
    }
}

void CAutoDlg::DeleteBox(CAirRinseEdit* box) {
    const int r = RowOf(box);
    // A row keeps at least one box. The arrow, the menu and typing all start from an existing box,
    // so an empty row could not be filled again on this page.
    if (r < 0 || m_boxes[static_cast<size_t>(r)].size() <= 1) return;
    auto& boxes = m_boxes[static_cast<size_t>(r)];
    boxes.erase(boxes.begin() + IndexOf(box));
    // Deletion waits for the event loop because the call can come from a mouse event of this very
    // box, which is still being handled.
    box->deleteLater();
    LayOutRows();
}

void CAutoDlg::InsertBox(CAirRinseEdit* box, bool right) {
    const int r = RowOf(box);
    if (r < 0) return;
    auto& boxes = m_boxes[static_cast<size_t>(r)];
    if (static_cast<int>(boxes.size()) >= AutoPage::kMaxBoxes) return;
    // For the box at index 2, right inserts at 3; left inserts at 2 and moves the box itself to 3.
    const int at = IndexOf(box) + (right ? 1 : 0);
    boxes.insert(boxes.begin() + at, NewBox(r, QString()));
    LayOutRows();
}

void CAutoDlg::ShowBoxMenu(CAirRinseEdit* box) {
    const int r = RowOf(box);
    if (r < 0) return;
    QMenu menu(this);
    QAction* remove = menu.addAction("Delete this box");
    QAction* right = menu.addAction("Insert new box right");
    QAction* left = menu.addAction("Insert new box left");
    remove->setEnabled(m_boxes[static_cast<size_t>(r)].size() > 1);
    // The menu runs its own event loop, in which the box can be deleted; the guard then turns
    // null. Closing the menu without a choice gives a null action.
    QPointer<CAirRinseEdit> guard(box);
    QAction* chosen = menu.exec(box->mapToGlobal(QPoint(box->width() + 3, -3)));
    if (!guard || !chosen) return;
    if (chosen == remove) DeleteBox(box);
    else if (chosen == right) InsertBox(box, true);
    else if (chosen == left) InsertBox(box, false);
}

void CAutoDlg::InsertBoxTyped(CAirRinseEdit* box, const QString& character) {
    const int r = RowOf(box);
    // A full row has to be turned away here: InsertBox would add nothing, and the index used below
    // for the new box could lie past the end.
    if (r < 0 || static_cast<int>(m_boxes[static_cast<size_t>(r)].size()) >= AutoPage::kMaxBoxes) return;
    const uint32_t now = shell::UiTimeMs();
    // A key that comes too soon after the last insertion is dropped, which limits how fast a held
    // key can add boxes. eventFilter consumes it all the same, so it does not land in the full box
    // either.
    if (m_typedInsertDone && now - m_lastTypedInsert < kTypedInsertGapMs) return;
    m_typedInsertDone = true;
    m_lastTypedInsert = now;
    InsertBox(box, true);
    CAirRinseEdit* added = m_boxes[static_cast<size_t>(r)][static_cast<size_t>(IndexOf(box) + 1)];
    const QChar c = character.isEmpty() ? QChar() : character.at(0).toUpper();
    // The typed character starts the new box: 'a' gives "A" and '5' gives "5", while a full stop
    // leaves the box empty.
    if (c.isDigit() || (c >= 'A' && c <= 'Z')) added->setText(QString(c));
    added->setFocus();
}

bool CAutoDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* box = dynamic_cast<CAirRinseEdit*>(watched);
    if (box && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left click near the border opens the menu and is consumed; one further inside goes on
        // to place the cursor as usual.
        if (mouse->button() == Qt::LeftButton && box->IsNearBorder(mouse->position().toPoint())) {
            ShowBoxMenu(box);
            return true;
        }
    }
    if (box && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const bool editing = k == Qt::Key_Backspace || k == Qt::Key_Tab || k == Qt::Key_Left || k == Qt::Key_Right ||
                             k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Delete;
        // Three characters fill a box: after "A12" a typed 5 opens a new box, while after "A1" a 2
        // still goes into the same one. Selected text is left to the line edit, since typing
        // replaces it.
        if (!editing && box->text().size() > 2 && !key->text().isEmpty() && !box->hasSelectedText()) {
            InsertBoxTyped(box, key->text());
            return true;
        }
    }
    return FSDialog::eventFilter(watched, event);
}

void CAutoDlg::paintEvent(QPaintEvent* event) {
    FSDialog::paintEvent(event);
    if (m_context.routines && m_context.routines->IsTimeBasedRun()) return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_instructions->geometry().adjusted(-4, -4, 4, 4));
}

void CAutoDlg::Leave(int button) {
    // Comes before Navigate so that m_page works with what is on screen and not with the values
    // last loaded or saved.
    ReadControls();
    m_page.Navigate(button);
}

void CAutoDlg::OnNavSaveSettings() {
    ReadControls();
    if (m_page.SaveAutoPage())
        m_context.messages.ShowMessage("Settings saved", "Settings saved.", MB_ICONINFORMATION);
    else
        m_context.messages.ShowMessage("Error", "Error saving settings.", MB_ICONSTOP);
}

// Escape does not leave the page: its buttons do.
void CAutoDlg::reject() {}

void CAutoDlg::closeEvent(QCloseEvent* event) {
    // Refused first, so that the window stays open when the user answers no. After a yes the page
    // is ended through done instead of this event.
    event->ignore();
    if (!ConfirmExit()) return;
    LogKeyPress(m_context.startDir, "Chose to close application on AUTO page.\n");
    if (m_context.runPages) m_context.runPages->Quit();
    done(platform::kIdCancel);
}
