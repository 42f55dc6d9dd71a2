/*
 * Lays out rows of a value label with "-", "+" and RESET buttons over borrowed data sets and turns
 * presses into new values. A press goes from OnButtonPressed to Press, which reads the stored
 * value, asks the derived class for the new one, stores and shows it, and has the host redraw. The
 * press also starts a poll timer, whose ticks reach Repeat until the mouse button is up, the panel
 * is hidden or the focus leaves the window. Repeat shares the held button and the last step time
 * with Press but counts on from the shown text.
 */
#include "graph/adjustment_panel.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QLabel>
#include <QPointer>
#include <QFontMetrics>
#include <QPushButton>
#include <QTimer>

#include "graph/adjustment_panel_host.h"
#include "platform/clock.h"

AdjustmentPanel::AdjustmentPanel(QWidget* page, const std::array<DataSet*, kRows>& dataSets,
                                 AdjustmentPanelHost& host, const std::string& title, const std::string& subtitle,
                                 bool valueColumn, const char* widestValue)
    : QFrame(page), m_dataSets(dataSets), m_host(host), m_widestValue(widestValue) {
    m_repeatTimer.setInterval(kPollMs);
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] { OnAutoRepeat(); });
    // Another window taking the focus may swallow the release: the repeat
    // ends with the focus.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        // A null focus, when no window of the program has the keyboard, counts as a loss too.
        const QWidget* top = window();
        if (!focus || !top || focus != top->windowHandle()) StopRepeat();
    });
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    if (page) setFont(page->font());
    auto* grid = new QGridLayout(this);
    // Compact: the four panels stand in one column beside the graph.
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(0);
    int line = 0;
    m_title = new QLabel(QString::fromStdString(title), this);
    m_title->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_title, line++, 0, 1, valueColumn ? 5 : 4);
    if (!subtitle.empty()) {
        auto* sub = new QLabel(QString::fromStdString(subtitle), this);
        sub->setAlignment(Qt::AlignCenter);
        grid->addWidget(sub, line, 0, 1, 4);
    }
    if (valueColumn) {
        m_valueHeader = new QLabel("Value", this);
        m_valueHeader->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_valueHeader, line, 4);
    }
    if (!subtitle.empty() || valueColumn) ++line;
    QFont bold = font();
    bold.setBold(true);
    for (int r = 0; r < kRows; ++r, ++line) {
        const size_t k = static_cast<size_t>(r);
        // The "0" is a placeholder: StoredValue and the format hooks belong to the derived class
        // and cannot be called during this constructor. Refresh puts in the real values.
        m_values[k] = new QLabel("0", this);
        m_values[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_minus[k] = new QPushButton("-", this);
        m_plus[k] = new QPushButton("+", this);
        m_reset[k] = new QPushButton("RESET", this);
        m_reset[k]->setFlat(true);
        for (QPushButton* b : {m_minus[k], m_plus[k]}) {
            b->setFlat(true);
            b->setFont(bold);
            // A click on these buttons does not move the keyboard focus to them.
            b->setFocusPolicy(Qt::NoFocus);
        }
        m_reset[k]->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(m_values[k], line, 0);
        grid->addWidget(m_minus[k], line, 1);
        grid->addWidget(m_plus[k], line, 2);
        grid->addWidget(m_reset[k], line, 3);
        if (valueColumn) {
            m_readouts[k] = new QLabel(QString(), this);
            m_readouts[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(m_readouts[k], line, 4);
        }
        // The press acts at once (and starts the repeat); the release only
        // gives the keyboard back to the page.
        connect(m_plus[k], &QPushButton::pressed, this, [this, r] { OnButtonPressed(r + 1); });
        // A button number is the row plus one with a sign, since row 0 could not carry a minus:
        // the "-" of row 2 is -3, which RowOf turns back into 2.
        connect(m_minus[k], &QPushButton::pressed, this, [this, r] { OnButtonPressed(-(r + 1)); });
        for (QPushButton* b : {m_minus[k], m_plus[k]}) {
            connect(b, &QPushButton::released, this, [this] { StopRepeat(); });
            connect(b, &QPushButton::clicked, this, [this] { ResetButtonStyles(); });
        }
        connect(m_reset[k], &QPushButton::clicked, this, [this, r] { ResetRow(r); });
    }
}

AdjustmentPanel::~AdjustmentPanel() = default;

void AdjustmentPanel::FitToFont() {
    // The page's font as its window size has it, bold on the +/- buttons.
    {
        const QFont font = m_host.PanelFont();
        QFont bold = font;
        bold.setBold(true);
        setFont(font);
        // This also overwrites the bold of the +/- buttons; the loop after it puts that back
        // before the sizes are measured.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setFont(font);
        for (int r = 0; r < kRows; ++r) {
            m_minus[static_cast<size_t>(r)]->setFont(bold);
            m_plus[static_cast<size_t>(r)]->setFont(bold);
        }
    }
    for (int r = 0; r < kRows; ++r) {
        const size_t k = static_cast<size_t>(r);
        for (QPushButton* b : {m_minus[k], m_plus[k], m_reset[k]}) {
            const QFontMetrics fm(b->font());
            // The size is fixed from the font the button has now, so the fonts must be set first.
            // It holds the text, two average characters and 4 pixels.
            b->setFixedSize(fm.horizontalAdvance(b->text()) + fm.averageCharWidth() * 2 + 4, fm.height() + 4);
        }
        // m_widestValue is a sample text, such as "-00000", that keeps the column from changing
        // width with the digits of the value. A longer value can still widen it.
        m_values[k]->setMinimumWidth(QFontMetrics(m_values[k]->font()).horizontalAdvance(
                                         QString::fromStdString(m_widestValue)) + 4);
        if (m_readouts[k])
            m_readouts[k]->setMinimumWidth(QFontMetrics(m_readouts[k]->font()).horizontalAdvance("-0.000000E+00") + 4);
    }
    adjustSize();
}

QPushButton* AdjustmentPanel::Button(int button) const {
    if (button == 0 || button > kRows || button < -kRows) return nullptr;
    const size_t k = static_cast<size_t>(RowOf(button));
    return button > 0 ? m_plus[k] : m_minus[k];
}

// Visibility and texts come first and FitToFont last, because the layout leaves hidden widgets out
// when adjustSize takes the panel's size. A row with a data set but no buttons still shows its
// value.
void AdjustmentPanel::Refresh() {
    for (int r = 0; r < kRows; ++r) {
        const size_t k = static_cast<size_t>(r);
        DataSet* set = m_dataSets[k];
        const bool buttons = set && RowHasButtons(r);
        m_values[k]->setVisible(set != nullptr);
        if (m_readouts[k]) m_readouts[k]->setVisible(set != nullptr);
        for (QWidget* w : {static_cast<QWidget*>(m_minus[k]), static_cast<QWidget*>(m_plus[k]),
                           static_cast<QWidget*>(m_reset[k])})
            w->setVisible(buttons);
        if (set) m_values[k]->setText(QString::fromStdString(FormatShown(StoredValue(*set))));
    }
    ResetButtonStyles();
    FitToFont();
}

bool AdjustmentPanel::RowShown(int row) const {
    // isHidden tells of a hide of the label itself, so the answer does not depend on the panel
    // being on screen.
    return row >= 0 && row < kRows && !m_values[static_cast<size_t>(row)]->isHidden();
}

bool AdjustmentPanel::RowButtonsShown(int row) const {
    return row >= 0 && row < kRows && !m_plus[static_cast<size_t>(row)]->isHidden();
}

std::string AdjustmentPanel::ValueText(int row) const {
    if (row < 0 || row >= kRows) return std::string();
    return m_values[static_cast<size_t>(row)]->text().toStdString();
}

QRect AdjustmentPanel::RowRect(int row) const {
    if (row < 0 || row >= kRows) return QRect();
    const QLabel* value = m_values[static_cast<size_t>(row)];
    return value->isHidden() ? QRect() : QRect(value->mapTo(this, QPoint(0, 0)), value->size());
}

std::string AdjustmentPanel::Title() const { return m_title->text().toStdString(); }

void AdjustmentPanel::SetTitleText(const std::string& text) { m_title->setText(QString::fromStdString(text)); }

void AdjustmentPanel::SetValueText(int row, const std::string& text) {
    if (row < 0 || row >= kRows) return;
    m_values[static_cast<size_t>(row)]->setText(QString::fromStdString(text));
}

void AdjustmentPanel::Changed() {
    // Refilled before the redraw, so that the repainted page shows the readouts for the new value.
    m_host.RefillDisplayRings();
    m_host.RedrawPage();
}

bool AdjustmentPanel::Press(int button, uint32_t now) {
    if (button == 0 || button > kRows || button < -kRows) return false;
    const int row = RowOf(button);
    DataSet* set = m_dataSets[static_cast<size_t>(row)];
    if (!set) return false;
    // Has to run before m_lastPressTime is set: derived classes compare now with LastPressTime to
    // spot a quick second press.
    const double value = PressValue(button, StoredValue(*set), now);
    m_lastPressTime = now;
    Store(*set, value);
    SetValueText(row, FormatPress(value));
    // Stays set after the release; what ends the repeat is the stopped timer.
    m_heldButton = button;
    Changed();
    return true;
}

bool AdjustmentPanel::Repeat(uint32_t now) {
    // The unsigned subtraction stays right when the millisecond count wraps. After a press at 1000
    // a tick at 1500 is too early (500 is not more than 500) and one at 1501 acts.
    if (m_heldButton == 0 || now - m_lastPressTime <= kRepeatMs) return false;
    // Moved on before the text is parsed, so a text that does not parse is tried again only after
    // another full wait.
    m_lastPressTime = now;
    const int row = RowOf(m_heldButton);
    DataSet* set = m_dataSets[static_cast<size_t>(row)];
    double value = 0.0;
    // The step starts from the shown, rounded text and not from the stored value.
    if (!set || !RepeatValue(m_heldButton, ValueText(row), value)) return false;
    SetValueText(row, FormatRepeat(value));
    Store(*set, value);
    Changed();
    return true;
}

void AdjustmentPanel::ResetRow(int row) {
    if (row < 0 || row >= kRows) return;
    DataSet* set = m_dataSets[static_cast<size_t>(row)];
    if (!set) return;
    // ResetValue sets both the data set and the row's text; the held button and the last press
    // time stay as they are.
    ResetValue(*set, row);
    Changed();
}

bool AdjustmentPanel::IsLeftButtonDown() const {
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

void AdjustmentPanel::OnButtonPressed(int button) {
    // A row without a data set starts no timer. The time must come from the same clock as in
    // OnAutoRepeat, since Repeat subtracts one from the other.
    if (!Press(button, platform::TimeMs())) return;
    // One poll runs at a time, whatever number of presses started it.
    m_repeatTimer.start();
}

void AdjustmentPanel::OnAutoRepeat() {
    // The repeat ends with the button's release, wherever the pointer is.
    if (!IsLeftButtonDown() || !isVisible()) {
        StopRepeat();
        return;
    }
    // Most ticks change nothing: the step comes with the first poll after more than 500 ms.
    Repeat(platform::TimeMs());
}

void AdjustmentPanel::hideEvent(QHideEvent* event) {
    // Ends the repeat at once instead of at the next poll.
    StopRepeat();
    QFrame::hideEvent(event);
}

// Runs after a click on "+" or "-" and in each Refresh, so both hand the keyboard to the page if
// the host has one.
void AdjustmentPanel::ResetButtonStyles() {
    for (int r = 0; r < kRows; ++r) {
        m_plus[static_cast<size_t>(r)]->setDefault(false);
        m_minus[static_cast<size_t>(r)]->setDefault(false);
    }
    if (QWidget* page = m_host.PanelPage()) page->setFocus();
    update();
}

void AdjustmentPanel::keyPressEvent(QKeyEvent* event) {
    // The flag is true for Left and false for Right. The event goes on to the base class in either
    // case.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        m_host.StepActiveDataMarker(event->key() == Qt::Key_Left);
    QFrame::keyPressEvent(event);
}
