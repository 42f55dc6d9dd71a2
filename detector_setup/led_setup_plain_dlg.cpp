/*
 * Builds the LED setup window and relays between its widgets and PlainLedSetupPage, which holds
 * the logic. User edits go from Qt signals to the page's handlers, and the page answers through
 * the PlainLedSetupView calls such as ShowFields and ShowCounts. Calls from the poll worker and
 * the blink tick reach the GUI thread through m_post, so both have to end before the window does.
 * m_writing marks the time when the page itself fills the widgets, which keeps those changes from
 * coming back as user edits.
 */
#include "detector_setup/led_setup_plain_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "detector_setup/led_setup_widgets.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"

namespace {

constexpr int kPageWidth = 1000;
constexpr int kPageHeight = 640;

using led_setup_widgets::Q;
using led_setup_widgets::Static;

// The items go in before BuildControls connects any signal, so filling a list doesn't reach the
// page.
QComboBox* List(QWidget* parent, const std::vector<std::string>& items, const QRect& rect, bool editable, int id) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->setGeometry(rect);
    for (const std::string& item : items) combo->addItem(Q(item));
    shell::SetControlId(*combo, id);
    return combo;
}

QPushButton* Button(QWidget* parent, const QString& text, const QRect& rect, int id, const QString& tip = {}) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(rect);
    shell::SetControlId(*button, id);
    if (!tip.isEmpty()) button->setToolTip(tip);
    return button;
}

}  // namespace

// m_post is declared ahead of m_page because the page's poster is taken from it while m_page is
// being constructed.
CLEDSetupDlg::CLEDSetupDlg(PageContext& context, QWidget* parent)
    : CUIDlg(kTemplateId, 2, parent), m_context(context),
      m_page(context, *this, [poster = m_post.Poster()](std::function<void()> fn) { poster.Post(std::move(fn)); }) {
    setWindowTitle("LED Setup");
    resize(kPageWidth, kPageHeight);
    BuildControls();
}

CLEDSetupDlg::~CLEDSetupDlg() {
    // The poll worker is joined first, since it posts through this window. The blink thread calls
    // the OnBlink override and must end here, before the base destructor takes over.
    m_page.StopPoll();
    m_post.Revoke();
    StopBlinkThread();
}

void CLEDSetupDlg::BuildControls() {
    const int left = 40;
    const int listX = 260;
    int y = 40;
    Static(this, "Samples/mm", QRect(left, y, 200, 30));
    m_perMm = List(this, PlainLedSetupPage::PerMmItems(), QRect(listX, y, 100, 30), false, 1415);
    m_perMm->setToolTip("The desired number of samples per mm during the scan of the tube.");
    y += 46;
    Static(this, "Piston Speed", QRect(left, y, 200, 30));
    m_speed = List(this, PlainLedSetupPage::SpeedItems(), QRect(listX, y, 100, 30), true, 1552);
    m_speed->setToolTip("The speed at which the piston is moved down through the tube during a scan.");
    Static(this, "mm/sec", QRect(listX + 108, y, 90, 30));
    y += 46;
    Static(this, "Pulse Time", QRect(left, y, 200, 30));
    m_pulse = List(this, PlainLedSetupPage::PulseItems(), QRect(listX, y, 100, 30), true, 1414);
    m_pulse->setToolTip("The time in milliseconds required to sample both channels of data.");
    Static(this, "milliseconds", QRect(listX + 108, y, 120, 30));
    y += 56;
    m_timeToScanLabel = Static(this, "Time to scan ##### mm gradient", QRect(left, y, 300, 30));
    m_timeToScan = new QLineEdit(this);
    m_timeToScan->setReadOnly(true);
    m_timeToScan->setGeometry(left + 310, y, 90, 30);
    m_timeToScan->setToolTip("The estimated length of time in minutes required to complete the scan.");
    shell::SetControlId(*m_timeToScan, 1417);
    y += 42;
    m_pointsLabel = Static(this, "Data points per ##### mm gradient", QRect(left, y, 300, 30));
    m_points = new QLineEdit(this);
    m_points->setReadOnly(true);
    m_points->setGeometry(left + 310, y, 90, 30);
    m_points->setToolTip("The estimated number of data points per complete scan.");
    shell::SetControlId(*m_points, 1419);
    y += 56;
    Static(this, "pot", QRect(left, y, 60, 30));
    m_pc = List(this, PlainLedSetupPage::PcItems(), QRect(listX, y, 100, 30), false, 1301);
    m_pc->setToolTip("pC value used for controlling gain of output. Lower pC values correspond to more gain.");
    Static(this, "pC", QRect(listX + 108, y, 60, 30));

    // Counts on the right.
    const int countX = 560;
    QFont bold = font();
    bold.setPixelSize(18);
    bold.setBold(true);
    Static(this, "Channel A", QRect(countX, 40, 300, 30))->setFont(bold);
    Static(this, "Sample:", QRect(countX, 80, 100, 30));
    Static(this, "Source:", QRect(countX, 120, 100, 30));
    m_channelBLabels[0] = Static(this, "Channel B", QRect(countX, 170, 300, 30));
    m_channelBLabels[0]->setFont(bold);
    // The order is A sample, A source, B sample, B source; ids, tips, m_counts and the array given
    // to ShowCounts use the same indexes.
    const QRect countRects[4] = {QRect(countX + 110, 80, 200, 30), QRect(countX + 110, 120, 200, 30),
                                 QRect(countX + 110, 210, 200, 30), QRect(countX + 110, 250, 200, 30)};
    const int ids[4] = {1234, 1235, 1236, 1237};
    const char* tips[4] = {"Channel A sample output in counts.", "Channel A source output in counts.",
                           "Channel B sample output in counts.", "Channel B sourcee output in counts."};
    for (int i = 0; i < 4; ++i) {
        QLabel* count = Static(this, "0", countRects[i]);
        count->setFont(bold);
        count->setToolTip(tips[i]);
        shell::SetControlId(*count, ids[i]);
        m_counts[static_cast<size_t>(i)] = count;
    }
    m_instruction = Static(this, "", QRect(countX, 300, 400, 120));
    m_instruction->setWordWrap(true);
    shell::SetControlId(*m_instruction, 1276);

    m_refresh = Button(this, "REFRESH", QRect(countX, 440, 160, 40), 1249);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_page.OnRefresh(); });
    auto* user = Button(this, "USER", QRect(left, 540, 160, 44), 1244, "Go back to the user summary page.");
    auto* calibrate = Button(this, "CALIBRATE", QRect(left + 200, 540, 200, 44), 1245,
                             "Go forwards to the calibration setup page.");
    auto* scan = Button(this, "SCAN SETUP (with default calibration)", QRect(left + 440, 540, 360, 44), 1246,
                        "Go forwards to the scan setup page.");
    connect(user, &QPushButton::clicked, this, [this] { Leave(PAGE_MODE); });
    connect(calibrate, &QPushButton::clicked, this, [this] { Leave(PAGE_CALIBRATE); });
    connect(scan, &QPushButton::clicked, this, [this] { Leave(PAGE_SCAN_SETUP); });

    // currentIndexChanged and currentTextChanged also fire when code sets the value, so without
    // the m_writing test ShowFields would call back into the page in the middle of its own update.
    connect(m_perMm, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_writing) m_page.OnPerMmChanged(index);
    });
    connect(m_pulse, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_writing) m_page.OnPulseText(text.toStdString());
    });
    // activated fires for a user's pick only, while editTextChanged follows typing; a pick that
    // alters the text reaches the page by both ways.
    connect(m_speed, &QComboBox::activated, this, [this](int index) {
        if (!m_writing) m_page.OnSpeedIndex(index);
    });
    connect(m_speed, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_writing) m_page.OnSpeedText(text.toStdString());
    });
    // activated also fires when the user picks the entry already selected, which lets the same
    // gain be sent to the controller again.
    connect(m_pc, &QComboBox::activated, this, [this](int index) {
        if (!m_writing) m_page.OnPcChanged(index);
    });

    for (QComboBox* list : {m_perMm, m_speed, m_pulse, m_pc}) list->installEventFilter(this);

    // Every control that acts forms row 0.
    for (QWidget* control : std::initializer_list<QWidget*>{m_perMm, m_speed, m_pulse, m_pc, m_timeToScan, m_points,
                                                            m_refresh, user, calibrate, scan})
        AddRowControl(0, control);
}

void CLEDSetupDlg::OnShowWindow(bool show, int status) {
    CUIDlg::OnShowWindow(show, status);
    if (!show) return;
    UnlockRow(0);
    ActivateRow(0);
    // Channel B's label and its two counts are hidden on each showing; ShowCounts goes on filling
    // them unseen.
    m_channelBLabels[0]->hide();
    m_counts[2]->hide();
    m_counts[3]->hide();
    m_instruction->setText(
        "Manually adjust the position of the source LED for each channel to match the SAMPLE value as closely as "
        "possible. When finished press 'OK'.");
    // From the page's own loop: a button pressed while the settings go out
    // then ends that loop, not one that has not started yet.
    m_post.Poster().Post([this] {
        // The window may have been closed again before this post is run.
        if (isVisible()) m_page.OnShow();
    });
}

void CLEDSetupDlg::Leave(int next) {
    // The page may refuse to leave when its settings can't be applied, and then the window stays.
    // The base reject is named outright because this class's override would run Escape on top.
    if (m_page.Leave(next)) CUIDlg::reject();
}

void CLEDSetupDlg::reject() {
    // Escape: the page ends; the next page stays as it was.
    CUIDlg::reject();
    // Runs after the base has closed the window and walks the controller to its setup menu without
    // applying the fields.
    m_page.Escape();
}

void CLEDSetupDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp) return Leave(PAGE_MODE);
    CUIDlg::keyPressEvent(event);
}

bool CLEDSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_PageUp) {
        Leave(PAGE_MODE);
        return true;
    }
    return CUIDlg::eventFilter(watched, event);
}

void CLEDSetupDlg::closeEvent(QCloseEvent* event) {
    // Ignored up front so that a NO keeps the window open; after a YES done() closes it, since
    // reject() would go through Escape and talk to the controller.
    event->ignore();
    if (!ConfirmExit()) return;
    m_page.Quit();
    done(platform::kIdCancel);
}

// The tick thread: the frame blinks as the base draws it, and saturated
// counts blink with the same phase.
void CLEDSetupDlg::OnBlink() {
    CUIDlg::OnBlink();
    // The phase is read here on the tick thread and travels with the post, so the page blanks
    // counts by the phase of this tick even if the post runs late.
    m_post.Poster().Post([this, phase = BlinkPhase()] { m_page.OnBlinkTick(phase); });
}

void CLEDSetupDlg::SetPcFrame(PcFrame frame) {
    switch (frame) {
    case PcFrame::kNone: StopBlinkingAndClearFrames(); break;
    case PcFrame::kBlinking:
        // Old frames are cleared before the blinking one is added, so a repeated call starts
        // afresh. The steady case clears nothing: OnPcChanged has already asked for kNone through
        // StopLive.
        ClearFrames();
        SetBlinkControl(m_pc);
        AddBlinkingFrame(m_pc);
        break;
    case PcFrame::kSteady: AddSteadyFrame(m_pc); break;
    }
    update();
}

// The count labels repaint themselves when their text changes.
void CLEDSetupDlg::KeepBlinkTick() { StartBlinkTick(); }

void CLEDSetupDlg::ShowFields(const PlainLedSetupFields& f) {
    m_writing = true;
    m_perMm->setCurrentIndex(f.perMmIndex);
    // Unchanged text is left alone, which keeps the cursor in place while the user types, as each
    // keystroke leads back here. A text found in the list is selected by index; 0.25 is an entry,
    // while 0.255 is not and goes in as free text.
    if (m_speed->currentText() != Q(f.speedText)) {
        const int index = m_speed->findText(Q(f.speedText));
        if (index >= 0)
            m_speed->setCurrentIndex(index);
        else
            m_speed->setEditText(Q(f.speedText));
    }
    if (m_pulse->currentText() != Q(f.pulseText)) {
        const int index = m_pulse->findText(Q(f.pulseText));
        if (index >= 0)
            m_pulse->setCurrentIndex(index);
        else
            m_pulse->setEditText(Q(f.pulseText));
    }
    m_pc->setCurrentIndex(f.pcIndex);
    // Empty label strings leave the ##### wording from BuildControls in place.
    if (!f.timeToScanLabel.empty()) m_timeToScanLabel->setText(Q(f.timeToScanLabel));
    if (!f.pointsLabel.empty()) m_pointsLabel->setText(Q(f.pointsLabel));
    m_timeToScan->setText(Q(f.timeToScanText));
    m_points->setText(Q(f.pointsText));
    m_writing = false;
}

void CLEDSetupDlg::ShowCounts(const std::array<std::string, 4>& counts) {
    // An empty string blanks its label; that is how a saturated count blinks.
    for (size_t i = 0; i < 4; ++i) m_counts[i]->setText(Q(counts[i]));
}

int CLEDSetupDlg::Message(const std::string& caption, const std::string& text, unsigned type) {
    return BigMessageBox(caption, text, type, this, 0);
}
