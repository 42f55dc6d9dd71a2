/*
 * Builds a page's navigation bar from a table of buttons, arranges it for the page it belongs to
 * and turns clicks into calls on that page. Showing the bar lays it out first and then sets fonts
 * and enabled states. A click passes Prologue, which may drop it, and then goes on to a handler
 * that picks the page's method by page index. The rectangles recorded while building are the base
 * of later layouts, except on the GRAPH page, whose buttons are moved once into a single row at
 * the top.
 */
#include "shell/nav_buttons.h"

#include <algorithm>

#include <QMenuBar>

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QFontMetrics>
#include <QPushButton>
#include <cmath>

#include "platform/dialog_units.h"
#include "platform/gdi_style.h"
#include "shell/control_id.h"
#include "shell/fs_dialog.h"
#include "shell/logical_font_height.h"
#include "shell/nav_settings_hooks.h"
#include "shell/page_services.h"
#include "shell/ui_clock.h"

namespace {

// One row of the button table. The shown flag is only the state at construction; LayOut and
// showEvent change it later.
struct TemplateButton {
    int id;
    const char* text;
    int x, y, width, height;  // dialog units
    bool shown;
};

// Template 205: the workflow buttons above, the page buttons in workflow
// order below; it fits the smallest window size (800 pixels).
constexpr int kBarWidth = 456;
constexpr int kBarHeight = 34;
// One unit more than a page button's width, which leaves a gap of one unit. The last button starts
// at 4 + 13 * 32 = 420 and ends at 452, 4 units short of the bar's width.
constexpr int kPageButtonStep = 32;
const TemplateButton kTemplate[] = {
    {CNavButtons::kRestart, "RESTART", 4, 2, 56, 14, true},
    {CNavButtons::kSaveSettings, "SAVE SETTINGS", 282, 2, 74, 14, false},
    {CNavButtons::kSkip, "SKIP", 360, 2, 44, 14, false},
    {CNavButtons::kNext, "NEXT", 408, 2, 44, 14, true},
    {CNavButtons::kUser, "USER", 4 + 0 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kStart, "START", 4 + 1 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kRinse, "RINSE", 4 + 2 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kDrop, "DROP", 4 + 3 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kRa, "RA", 4 + 4 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kMode, "MODE", 4 + 5 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kLed, "LED", 4 + 6 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kZero, "ZERO", 4 + 7 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kAuto, "AUTO", 4 + 8 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kScan, "SCAN", 4 + 9 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kPreRun, "PRE-RUN", 4 + 10 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kGraph, "GRAPH", 4 + 11 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kPostRun, "POST-RUN", 4 + 12 * kPageButtonStep, 18, 31, 14, true},
    {CNavButtons::kShutdown, "SHUTDOWN", 4 + 13 * kPageButtonStep, 18, 32, 14, true},
};

// Membership decides which buttons get the small font, are put back in place by LayOut and are
// disabled by showEvent. The list is only searched or walked as a whole, so its order does not
// matter.
constexpr int kPageButtons[] = {
    CNavButtons::kUser,  CNavButtons::kMode,   CNavButtons::kLed,  CNavButtons::kAuto,    CNavButtons::kScan,
    CNavButtons::kGraph, CNavButtons::kStart,  CNavButtons::kRinse, CNavButtons::kDrop,   CNavButtons::kRa,
    CNavButtons::kPreRun, CNavButtons::kZero, CNavButtons::kPostRun, CNavButtons::kShutdown,
};

// The current-page button of each NavPageIndex (0 = none).
constexpr int kCurrentButton[15] = {
    CNavButtons::kUser,  CNavButtons::kMode,   0,
    CNavButtons::kLed,   CNavButtons::kAuto,   CNavButtons::kScan,
    CNavButtons::kGraph, CNavButtons::kStart,  CNavButtons::kRinse,
    CNavButtons::kDrop,  CNavButtons::kRa,     CNavButtons::kPreRun,
    CNavButtons::kPostRun, CNavButtons::kZero, CNavButtons::kShutdown,
};

bool IsPageButton(int id) {
    for (int page : kPageButtons)
        if (page == id) return true;
    return false;
}

bool In(int id, std::initializer_list<int> ids) {
    for (int i : ids)
        if (i == id) return true;
    return false;
}

}  // namespace

// The buttons must exist before the page is given the bar, because LayOut uses them without
// looking whether they are there.
CNavButtons::CNavButtons(NavPageIndex index, FSDialog* page) : QWidget(page), m_index(index), m_page(page) {
    shell::SetControlId(*this, kTemplateId);
    BuildTemplate();
    if (m_page) m_page->SetNavButtons(this);
}

// The page holds the bar through a guarded pointer, so the bar needs not
// (and, while the page is being torn down, must not) call back into it.
CNavButtons::~CNavButtons() = default;

void CNavButtons::BuildTemplate() {
    platform::DialogUnits du;
    setFont(du.Font());
    m_templateSize = du.Size(kBarWidth, kBarHeight);
    resize(m_templateSize);
    for (const TemplateButton& t : kTemplate) {
        auto* button = new QPushButton(QString::fromLatin1(t.text), this);
        shell::SetControlId(*button, t.id);
        du.Place(*button, t.x, t.y, t.width, t.height);
        // Page buttons are narrow: their labels use a smaller, condensed face.
        if (IsPageButton(t.id)) {
            // A logical height of -11 becomes -44 / 5 = -8, that is 8 pixels; the sign survives
            // the integer division.
            QFont small = shell::WithLogicalHeight(du.Font(), shell::LogicalHeight(du.Font()) * 4 / 5);
            small.setStretch(QFont::SemiCondensed);
            button->setFont(small);
        }
        button->setFocusPolicy(Qt::StrongFocus);
        if (t.id == kNext || t.id == kRestart) button->setDefault(true);
        button->setVisible(t.shown);
        // Lets eventFilter see the key presses of a focused button before the button does.
        button->installEventFilter(this);
        const int id = t.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        m_buttons[t.id] = button;
        // Recorded before anything moves the button, so LayOut can start from the same place each
        // time.
        m_templateRects[t.id] = button->geometry();
    }
}

QPushButton* CNavButtons::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Index 2 has no button of its own; it gives 0, as an index outside 0 to 14 does, and
// GetCurrentPageButton then returns null.
int CNavButtons::CurrentPageButtonId() const { return m_index >= 0 && m_index < 15 ? kCurrentButton[m_index] : 0; }

QPushButton* CNavButtons::GetCurrentPageButton() const { return Button(CurrentPageButtonId()); }

bool CNavButtons::CoreUser() const {
    PageServices* services = m_page ? m_page->Services() : nullptr;
    return services && services->IsCoreUser();
}

void CNavButtons::SetHighlight(bool flag) {
    if (PageServices* services = m_page ? m_page->Services() : nullptr) services->SetCoreUserFlag(flag);
    update();
}

// Covers the current page's button with a bold blue copy of its text. The label takes the button's
// geometry and font as they are now, so this has to run again after the button is moved.
void CNavButtons::RebuildLabel() {
    delete m_label;
    m_label = nullptr;
    QPushButton* current = GetCurrentPageButton();
    if (!current) return;
    m_label = new QLabel(current->text(), this);
    shell::SetControlId(*m_label, kLabelId);
    m_label->setAlignment(Qt::AlignCenter);
    // Clicks go through the label to the button beneath it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setGeometry(current->geometry().adjusted(2, 2, -2, -2));
    QFont font = current->font();
    font.setWeight(static_cast<QFont::Weight>(800));
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, platform::ToQColor(platform::Rgb(0, 0, 255)));
    m_label->setPalette(palette);
    // Without a filled background the button's own text would show through beneath the label.
    m_label->setAutoFillBackground(true);
    m_label->show();
    m_label->raise();
}

// Docks the bar and brings back the buttons its page uses. It may run any number of times, as
// sizes and positions are computed from the template or, on the GRAPH page, from the finished row.
void CNavButtons::LayOut() {
    if (!m_page) return;
    const bool graph = m_index == kGraphIndex;
    // The size comes from the template (two pixels taller off the GRAPH page
    // for the current-page frame), so laying out again never grows the bar.
    QSize size = graph ? this->size() : QSize(m_templateSize.width(), m_templateSize.height() + 2);
    const QRect client = m_page->rect();
    if (graph && m_graphRowLayoutDone) {
        // The GRAPH row is laid out once; showing the bar again after a run
        // keeps it at the top instead of dropping it to the bottom edge.
        PlaceGraphRow();
    } else {
        // Centred at the bottom edge: on a page of 1000 by 700 a bar of 800 by 62 goes to x = 500
        // - 400 = 100 and y = 638.
        setGeometry(client.width() / 2 - size.width() / 2, client.height() - size.height(), size.width(),
                    size.height());
    }
    show();
    for (int id : {kUser, kMode, kLed, kAuto, kScan, kGraph, kShutdown}) {
        // USER stays hidden once the GRAPH row holds RESTART in its place.
        if (id == kUser && graph && m_graphRowLayoutDone) continue;
        m_buttons[id]->show();
    }
    if (graph) {
        m_buttons[kNext]->hide();
    } else {
        for (int id : kPageButtons) {
            // Moved down by the two pixels the bar gained in height. Starting from the template
            // rectangle keeps repeated layouts from adding up.
            m_buttons[id]->setGeometry(m_templateRects[id].translated(0, 2));
            m_buttons[id]->show();
        }
        // NEXT keeps the state its page gave it: a rescale after the showing
        // must not light POST-RUN's NEXT (which leads nowhere) or the NEXT an
        // INITIAL PREP step holds off while its adjusting runs.
    }
    RebuildLabel();
    // Pages 3, 4 and 5 (LED, AUTO, SCAN) keep the button as it stands; on the others each layout
    // hides it again, even if it was shown in between.
    if (m_index != 3 && m_index != 4 && m_index != 5) m_buttons[kSaveSettings]->hide();
    update();
}

// Folds the two rows into one for the GRAPH page. It runs once only, because it measures the
// distance between the rows from the template positions, which it then changes.
void CNavButtons::GraphRowLayout() {
    if (m_graphRowLayoutDone) return;
    m_graphRowLayoutDone = 1;
    // Read before the moves below, since the row's height is worked out from the old position.
    const int modeTop = m_buttons[kMode]->y();
    for (int id : {kAuto, kLed, kGraph, kMode, kScan, kDrop, kRa, kZero, kPreRun, kPostRun, kShutdown})
        m_buttons[id]->move(m_buttons[id]->x(), 3);
    for (int id : {kUser, kStart, kRinse}) m_buttons[id]->hide();
    // RESTART just left of the row: the page's top-left caption (Y-axis
    // Maximum) stays readable beside it.
    int rowLeft = m_buttons[kDrop]->x();
    // Looks for the leftmost button that stays in the row; the three just hidden do not count.
    for (int id : {kAuto, kLed, kGraph, kMode, kScan, kRa, kZero, kPreRun, kPostRun, kShutdown})
        rowLeft = std::min(rowLeft, m_buttons[id]->x());
    // With the row starting at 150 and RESTART 90 wide, it goes to 150 - 90 - 4 = 56; where there
    // is no such room it stops at 0.
    m_buttons[kRestart]->move(std::max(0, rowLeft - m_buttons[kRestart]->width() - 4), m_buttons[kRestart]->y());
    // The bar loses as much height as the buttons moved up: 60 high with MODE at 31 leaves 60 - 28
    // = 32.
    m_graphRowHeight = height() - (modeTop - 3);
    PlaceGraphRow();
    RebuildLabel();
}

void CNavButtons::PlaceGraphRow() {
    QWidget* parent = parentWidget();
    const int parentWidth = parent ? parent->width() : width();
    // A page's menu bar lies inside its client area here: the row goes below it.
    const QMenuBar* menu = parent ? parent->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // QRect::bottom() is the last row inside the rectangle, so a menu of 22 pixels at the top has
    // bottom 21 and the row starts at 22.
    const int top = menu && menu->isVisible() ? menu->geometry().bottom() + 1 : 0;
    setGeometry(0, top, parentWidth, m_graphRowHeight);
}

// The layout comes first, as it shows buttons and rebuilds the label; the hiding and disabling at
// the end then has the last word for this showing.
void CNavButtons::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LayOut();
    const bool graph = m_index == kGraphIndex;
    if (!graph) {
        // Made once only: NEXT carries the enlarged font after the first showing, and deriving
        // from it again would enlarge it by half each time.
        if (!m_boldFontMade) {
            QFont font = m_buttons[kNext]->font();
            font.setWeight(static_cast<QFont::Weight>(800));
            // The cast cuts towards zero: -11 * 1.5 = -16.5 becomes -16.
            const int height = static_cast<int>(static_cast<float>(shell::LogicalHeight(font)) * 1.5f);
            m_boldFont = shell::WithLogicalHeight(font, height);
            m_boldFontMade = true;
        }
        for (int id : {kNext, kSkip, kRestart}) m_buttons[id]->setFont(m_boldFont);
        // SAVE SETTINGS has twice their text: bold too, no taller than fits.
        QPushButton* save = m_buttons[kSaveSettings];
        QFont saveFont = m_boldFont;
        const int logical = shell::LogicalHeight(m_boldFont);
        const int sign = logical < 0 ? -1 : 1;  // the sign says cell or character height
        // Tries the full size first and takes off one pixel at a time until the text fits the
        // button's width less 10, or the height is down to 6.
        for (int height = std::abs(logical);
             height > 6 && QFontMetrics(saveFont).horizontalAdvance(save->text()) > save->width() - 10; --height)
            saveFont = shell::WithLogicalHeight(m_boldFont, sign * (height - 1));
        save->setFont(saveFont);
    } else {
        // On the first showing LayOut has still docked the bar at the bottom; this moves it to the
        // top, and later calls return at once.
        GraphRowLayout();
    }
    // Hidden anew at each showing, so SKIP appears only where it is shown after this.
    m_buttons[kSkip]->hide();
    if (m_index == 12) m_buttons[kNext]->setEnabled(false);
    // RESTART leads to the USER page, so it is off on that page itself (index 0).
    m_buttons[kRestart]->setEnabled(m_index != 0);
    // Leaves only SHUTDOWN and, by the next step, the current page's button enabled; the others
    // stay off until code outside this method enables them.
    for (int id : kPageButtons)
        if (id != kShutdown) m_buttons[id]->setEnabled(false);
    if (QPushButton* current = GetCurrentPageButton()) current->setEnabled(true);
    PageServices* services = m_page ? m_page->Services() : nullptr;
    // Remembered for OnSkip, which compares it with the user name at the time of the click.
    m_prepUser = services ? services->RunHeaderUserName() : std::string();
    update();
}

// The frames are painted on the bar, and the buttons, being its children, cover the inner half of
// each line: a 10-pixel pen shows 5 pixels around a button.
void CNavButtons::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor blue = platform::ToQColor(platform::Rgb(0, 0, 255));
    const QColor red = platform::ToQColor(platform::Rgb(255, 0, 0));
    const bool core = CoreUser();
    p.setBrush(Qt::NoBrush);
    if (core) {
        p.setPen(QPen(red, 10));
        for (int id : {kUser, kMode, kLed, kZero, kScan, kGraph})
            if (m_buttons[id]->isVisible()) p.drawRect(m_buttons[id]->geometry());
    }
    if (QPushButton* current = GetCurrentPageButton()) {
        // For a core user the blue line is thinner, so red still shows outside it when the current
        // button has both frames.
        p.setPen(QPen(blue, core ? 5 : 10));
        p.drawRect(current->geometry());
    }
}

// Notes a space press for Prologue and, on the GRAPH page, offers each key to the services first;
// returning true keeps the key from the button.
bool CNavButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) m_spaceDown = 1;
        if (m_index == kGraphIndex) {
            PageServices* services = m_page ? m_page->Services() : nullptr;
            if (services && services->FilterGraphPageKey(key)) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Acts as a real click, so Prologue still applies. True means that the button was clicked, not
// that the click had an effect.
bool CNavButtons::Click(int id) {
    QPushButton* button = Button(id);
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    button->click();
    return true;
}

// Steps run before every button; false when the click is to be dropped.
bool CNavButtons::Prologue(int id) {
    if (id == kNext) {
        const uint32_t now = shell::UiTimeMs();
        // A dropped click does not restart the 500 ms: of clicks at 0, 300 and 600 ms the second
        // is dropped and the third accepted. The flag lets the first click through whatever the
        // clock reads.
        if (m_nextAccepted && now - m_lastNextTime < 500) return false;
        m_nextAccepted = true;
        m_lastNextTime = now;
    }
    // The first click after a space press uses up the note, and on the GRAPH page it is dropped,
    // so pressing space on a focused button does not trigger it there.
    if (m_spaceDown) {
        m_spaceDown = 0;
        if (m_index == kGraphIndex) return false;
    }
    PageServices* services = m_page ? m_page->Services() : nullptr;
    // Has to come before the dispatch, while the ZERO page can still be visible. RESTART arrives
    // under its own id, not as USER, and is in neither list.
    if (services && In(id, {kAuto, kDrop, kGraph, kShutdown, kNext, kPostRun, kPreRun, kRa, kRinse, kScan, kStart,
                            kZero}))
        services->SnapshotZeroPageIfVisible();
    // NEXT is left out here, and OnNext on the USER page goes by the core user state as it stands.
    if (services && In(id, {kAuto, kDrop, kShutdown, kPostRun, kPreRun, kRa, kRinse, kStart})) {
        const std::string user = services->RunHeaderUserName();
        if (!user.empty()) services->SetCoreUser(user, false);
    }
    return true;
}

void CNavButtons::OnButton(int id) {
    if (!Prologue(id)) return;
    if (id == kNext) OnNext();
    else if (id == kSkip) OnSkip();
    else if (id == kSaveSettings) OnSaveSettings();
    else DispatchPageButton(id == kRestart ? kUser : id);
}

// The cases that depend on the current page are tested first and return; what is left goes through
// the common switch.
void CNavButtons::DispatchPageButton(int id) {
    FSDialog* page = m_page;
    if (!page) return;
    if (id == CurrentPageButtonId()) {
        // START on its own page (7) still calls the page; any other button of the current page
        // only repaints the label.
        if (m_index == 7 && id == kStart) page->OnNavStart();
        else if (m_label) m_label->update();
        return;
    }
    // From the SHUTDOWN page no other page button leads on, and neither does RESTART, which
    // arrives here as USER.
    if (m_index == 14) return;
    // The page without a button of its own answers to these three only; RESTART has no effect
    // there either.
    if (m_index == 2) {
        if (id == kAuto) page->OnNavAuto();
        else if (id == kGraph) page->OnNavGraph();
        else if (id == kScan) page->OnNavScan();
        return;
    }
    // These four have handlers of their own on the GRAPH page; the other buttons go on to the
    // common switch.
    if (m_index == kGraphIndex) {
        if (id == kLed) return page->OnBnClickedGoToLedPage();
        if (id == kMode) return page->OnBnClickedGoToUserPage();
        if (id == kScan) return page->OnBnClickedGoToScanSetup();
        if (id == kZero) return page->OpenZeroCalibration();
    }
    if (m_index == 5 && id == kGraph) return page->GoToGraph();
    if (m_index == 12 && id == kShutdown) return page->OnBnClickedLastRunYes();
    switch (id) {
    case kUser: return page->OnNavUser();
    case kMode: return page->OnNavMode();
    case kLed: return page->OnNavLed();
    case kAuto: return page->OnNavAuto();
    case kScan: return page->OnNavScan();
    case kGraph: return page->OnNavGraph();
    case kStart: return page->OnNavStart();
    case kRinse: return page->OnNavRinse();
    case kDrop: return page->OnNavDrop();
    case kRa: return page->OnNavRa();
    case kPreRun: return page->OnNavPreRun();
    case kPostRun: return page->OnNavPostRun();
    case kZero: return page->OnNavZero();
    case kShutdown: return page->OnNavShutdown();
    default: return;
    }
}

// Walks the workflow by page index. For a core user starting at USER the calls are MODE, LED,
// ZERO, SCAN, PRE-RUN, GRAPH and POST-RUN; other users go from USER to START and then RINSE.
void CNavButtons::OnNext() {
    FSDialog* page = m_page;
    if (!page) return;
    switch (m_index) {
    case 0:
        if (CoreUser()) page->OnNavMode();
        else page->OnNavStart();
        return;
    case 1: return page->OnNavLed();
    case 3: return page->OnNavZero();
    case 4: return page->OnNavMode();
    case 5: return page->OnNavPreRun();
    case 6:
        if (page->isVisible()) page->OnNavPostRun();
        return;
    case 7: return page->OnNavRinse();
    case 8:
    case 9:
    case 10: return page->OnNavNext();
    case 11: return page->OnNavGraph();
    case 13: return page->OnNavScan();
    default: return;
    }
}

// Records the step as hidden for the user, then moves on. With no user name or no hook nothing is
// recorded, but the page is skipped all the same.
void CNavButtons::OnSkip() {
    PageServices* services = m_page ? m_page->Services() : nullptr;
    const std::string user = services ? services->RunHeaderUserName() : std::string();
    const auto& hide = GetNavSettingsHooks().hidePrepStep;
    auto hideStep = [&](const std::string& who, PrepStep step) {
        if (!who.empty() && hide) hide(who, step);
    };
    switch (m_index) {
    case 4:
        hideStep(user, PrepStep::kAutoSettings);
        // Goes through OnButton, so the 500 ms limit on NEXT holds for SKIP here as well.
        OnButton(kNext);
        return;
    case 8:
    case 9:
    case 10:
        hideStep(user, m_index == 8 ? PrepStep::kFillReservoir
                      : m_index == 9 ? PrepStep::kCheckAirPressure
                                     : PrepStep::kRinseAdaptor);
        // These three steps leave through the page's own skip handler instead of NEXT.
        if (m_page) m_page->OnBnClickedSkip();
        return;
    case 11:
        hideStep(user, PrepStep::kPreRun);
        // The bar's own record, loaded when it was shown.
        if (m_prepUser != user) hideStep(m_prepUser, PrepStep::kPreRun);
        OnButton(kNext);
        return;
    // The ZERO page (13) records nothing, so SKIP is the same as NEXT.
    case 13:
        OnButton(kNext);
        return;
    default:
        return;
    }
}

void CNavButtons::OnSaveSettings() {
    FSDialog* page = m_page;
    if (!page) return;
    switch (m_index) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6: return page->OnNavSaveSettings();
    // On the ZERO page this button calls the GRAPH handler rather than the one for saving.
    case 13: return page->OnNavGraph();
    default: return;
    }
}
