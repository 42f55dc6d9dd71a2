/*
 * Builds and paints the LED setup page and hands what the user does to m_page, which does the work
 * and calls back through the Show, slider and message methods. Edits travel from a widget's signal
 * to m_page and return as a whole set of fields through ShowFields; m_writing is raised meanwhile
 * so the page's own writes are not taken for typing. Controls are built once in the constructor,
 * and each showing chooses the column count before m_page fills them. The grid and slider scale
 * are painted around the widgets' real geometry, while the connections diagram is drawn from
 * layout constants and scaled.
 */
#include "detector_setup/led_setup_tamsel_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "detector_setup/connections_diagram.h"
#include "detector_setup/led_setup_widgets.h"
#include "pages/page_context.h"
#include "instrument/pelko_device.h"
#include "pages/preset_path.h"
#include "platform/c_locale.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/tool_tip_place.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"
#include "shell/fancy_slider.h"
#include "shell/my_spin_button_ctrl.h"
#include "shell/nav_buttons.h"
#include "shell/ui_clock.h"

using instrument::PelkoDevice;

namespace {

// The page as laid out before the full-screen scaling (pixels): the
// connections diagram across the top, the settings on the left, the
// on-time slider, the reading grid on the right.
constexpr int kPageWidth = 1150;
constexpr int kPageHeight = 700;
constexpr int kDiagramTitleBottom = 45;
constexpr int kSocketTop = kDiagramTitleBottom + 25;
constexpr int kSocketWidth = 72;
constexpr int kSocketHeight = 30;
// The diagram stacks from the title down: sockets at 45 + 25 = 70, parts at 70 + 30 + 8 = 108,
// ending at 173, which leaves room above the settings at 200.
constexpr int kPartTop = kSocketTop + kSocketHeight + 8;
constexpr int kPartHeight = 65;
constexpr int kSettingsTop = 200;
constexpr int kGridLeft = 575;
// The pitch leaves 5 pixels between columns; three columns from 575 end at 575 + 2 * 185 + 180 =
// 1125, inside the page width of 1150.
constexpr int kColumnPitch = 185;
constexpr int kColumnWidth = 180;
constexpr int kLabelTop = kSettingsTop;
constexpr int kSampleTop = kLabelTop + 44;
constexpr int kSourceTop = kSampleTop + 48;
constexpr int kRowHeight = 40;
constexpr QRect kSliderRect(440, kSettingsTop + 40, 40, 320);
constexpr uint32_t kArrowShortMs = 500;
// Sets how often a held arrow key is looked at, not how far it moves; the distance comes from the
// time elapsed since the press.
constexpr int kArrowRepeatMs = 250;

using led_setup_widgets::Q;
using led_setup_widgets::Static;

// The parent widget owns the edit and deletes it, so callers keep a plain pointer.
QLineEdit* Edit(QWidget* parent, const QRect& rect, bool readOnly, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(rect);
    edit->setReadOnly(readOnly);
    shell::SetControlId(*edit, id);
    return edit;
}

// Works on a copy, so the base font is unchanged; the size is in pixels to fit rectangles that are
// laid out in pixels.
QFont Bold(const QFont& base, int pixels) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(800));
    return f;
}

}  // namespace

// m_page receives this object as its view while the widgets do not exist yet, so its construction
// must not call back into the view. m_post must already be constructed when m_page is, because the
// callback takes its poster.
CLEDSetupTamselDlg::CLEDSetupTamselDlg(PageContext& context, QWidget* parent)
    : CUIDlg(kTemplateId, 2, parent), m_context(context),
      m_page(context, *this, [poster = m_post.Poster()](std::function<void()> fn) { poster.Post(std::move(fn)); }) {
    setWindowTitle("LED Setup");
    resize(kPageWidth, kPageHeight);
    BuildControls();
    m_arrowRepeat.setInterval(kArrowRepeatMs);
    connect(&m_arrowRepeat, &QTimer::timeout, this, [this] { OnArrowRepeat(); });
}

CLEDSetupTamselDlg::~CLEDSetupTamselDlg() {
    // The workers end before the page does; nothing they posted arrives later.
    m_page.CancelAutoSet();
    m_page.StopBackgroundThreads();
    // Comes after the workers have stopped, so they can post nothing more, and while the members a
    // queued callback might touch still exist.
    m_post.Revoke();
    StopBlinkThread();
}

// y runs down the left side as rows are added, so a changed step moves every row below it.
// Controls put into m_distanceControls are the ones ApplyTimeBasedLayout hides; a new row that has
// meaning only with piston travel belongs there too.
void CLEDSetupTamselDlg::BuildControls() {
    const int left = 30;
    const int editX = 200;
    int y = kSettingsTop;
    auto* settings = Static(this, "SETTINGS", QRect(left, y, 200, 26));
    settings->setFont(Bold(font(), 18));
    y += 40;
    m_distanceControls.push_back(Static(this, "Piston Speed", QRect(left, y, 160, 28)));
    m_speed = new QComboBox(this);
    m_distanceControls.push_back(m_speed);
    m_speed->setEditable(true);
    m_speed->setGeometry(editX, y, 90, 28);
    shell::SetControlId(*m_speed, 1622);
    // Entries run from 0.01 to 1.00 with two decimals. ShowFields looks a speed up by its text, so
    // both must keep the same format.
    for (int i = 1; i <= 100; ++i) m_speed->addItem(Q(platform::CFormat("%.2f", i / 100.0)));
    m_distanceControls.push_back(Static(this, "mm/sec", QRect(editX + 96, y, 70, 28)));
    // This signal fires for a picked entry, for typing and for writes by the program; m_writing
    // filters out the last kind.
    connect(m_speed, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_writing) m_page.OnSpeedText(text.toStdString());
    });
    y += 40;
    m_distanceControls.push_back(Static(this, "Data points/mm", QRect(left, y, 160, 28)));
    m_perMm = Edit(this, QRect(editX, y, 70, 28), false, 1633);
    auto* perMmSpin = new CMySpinButtonCtrl(false, 1, 1.0, this);
    m_distanceControls.push_back(m_perMm);
    m_distanceControls.push_back(perMmSpin);
    perMmSpin->setGeometry(editX + 72, y, 18, 28);
    perMmSpin->SetBuddyEdit(m_perMm);
    perMmSpin->SetStepRule([](double v, bool up, bool quick) {
        // Edits that do not hold a positive number are left alone.
        return v > 0 ? LedSetupPage::PerMmSpinStep(v, up, quick) : v;
    });
    connect(m_perMm, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_writing) m_page.OnPerMmText(text.toStdString());
    });
    y += 40;
    m_integrationLabel = Static(this, "integration time", QRect(left, y, 160, 28));
    // Read-only here, where it shows a result; ApplyTimeBasedLayout makes it editable. The text
    // handler is connected in both cases and relies on m_writing to ignore the page's own updates.
    m_integration = Edit(this, QRect(editX, y, 90, 28), true, 1688);
    m_integrationUnit = Static(this, "ms", QRect(editX + 96, y, 40, 28));
    connect(m_integration, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_writing) m_page.OnIntegrationText(text.toStdString());
    });
    y += 34;
    QFont small = font();
    small.setPixelSize(11);
    Static(this, "Lowering data pts/mm or piston speed increases integration time", QRect(left, y, 390, 18))
        ->setFont(small);
    Static(this, "Increasing integration time reduces noise", QRect(left, y + 18, 390, 18))->setFont(small);
    y += 46;
    Static(this, "Samples to average", QRect(left, y, 160, 28));
    m_average = Edit(this, QRect(editX, y, 70, 28), false, 1676);
    auto* averageSpin = new CMySpinButtonCtrl(false, 0, 1.0, this);
    averageSpin->setGeometry(editX + 72, y, 18, 28);
    averageSpin->SetBuddyEdit(m_average);
    averageSpin->SetMinimum(true, 1);
    averageSpin->SetMaximum(true, LedSetupPage::kMaxAverage);
    connect(m_average, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_writing) m_page.OnAverageText(text.toStdString());
    });
    y += 44;
    // The ##### text is a placeholder that stays until ShowFields brings a label that is not
    // empty.
    m_timeToScanLabel = Static(this, "Time to scan ##### mm gradient", QRect(left, y, 260, 28));
    m_distanceControls.push_back(m_timeToScanLabel);
    m_distanceControls.push_back(Static(this, "=", QRect(left + 262, y, 14, 28)));
    m_timeToScan = Edit(this, QRect(left + 280, y, 70, 28), true, 1625);
    m_distanceControls.push_back(m_timeToScan);
    // Ends before the slider: its value box rides down beside this row.
    m_distanceControls.push_back(Static(this, "minutes", QRect(left + 354, y, 56, 28)));
    y += 36;
    m_pointsLabel = Static(this, "Data points per ##### mm gradient", QRect(left, y, 260, 28));
    m_distanceControls.push_back(m_pointsLabel);
    m_distanceControls.push_back(Static(this, "=", QRect(left + 262, y, 14, 28)));
    m_points = Edit(this, QRect(left + 280, y, 70, 28), true, 1627);
    m_distanceControls.push_back(m_points);
    y += 44;
    // Hidden at every showing; its action stays (REFRESH).
    m_refresh = new QPushButton("REFRESH", this);
    m_refresh->setGeometry(left, y, 120, 32);
    shell::SetControlId(*m_refresh, 1639);
    m_refresh->hide();
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        platform::WaitCursor wait;
        m_page.OnRefresh();
    });

    auto* onTimeLabel = Static(this, "LED On Time\n(ms)", QRect(kSliderRect.left() - 40, kSettingsTop - 4, 120, 40),
                               Qt::AlignHCenter);
    onTimeLabel->setFont(Bold(font(), 14));
    m_slider = new CFancySlider(this);
    m_slider->setGeometry(kSliderRect);
    shell::SetControlId(*m_slider, 1659);
    AddFixedSizeControl(m_slider);

    const QFont readingFont = Bold(font(), 17);
    // All three column headings are created whatever the mode, so later code can use them without
    // null checks; ShowLabels decides whether the third appears.
    for (int c = 0; c < 3; ++c) {
        m_ledLabels[static_cast<size_t>(c)] =
            Static(this, Q(platform::CFormat("LED%d", c + 1)),
                   QRect(kGridLeft + c * kColumnPitch, kLabelTop, kColumnWidth, 34), Qt::AlignHCenter);
        m_ledLabels[static_cast<size_t>(c)]->setFont(Bold(font(), 15));
    }
    // The three tables share one index, the same cell order that ShowReadings uses. Index 3, for
    // example, is column 1 in the source row: x = 575 + 185 = 760, y = 292. An id of 0 means the
    // cell gets no control id.
    const int cellColumn[kCellCount] = {0, 1, 0, 1, 2, 2};
    const int cellTop[kCellCount] = {kSampleTop, kSampleTop, kSourceTop, kSourceTop, kSampleTop, kSourceTop};
    const int ids[kCellCount] = {1631, 1632, 1637, 1638, 0, 0};
    for (int c = 0; c < kCellCount; ++c) {
        QLabel* cell = Static(this, "0", QRect(kGridLeft + cellColumn[c] * kColumnPitch, cellTop[c], kColumnWidth,
                                               kRowHeight),
                              Qt::AlignHCenter);
        cell->setFont(readingFont);
        if (ids[c]) shell::SetControlId(*cell, ids[c]);
        m_readings[static_cast<size_t>(c)] = cell;
    }
    m_ledLabels[2]->hide();
    m_readings[kLed3First]->hide();
    m_readings[kLed3Second]->hide();
    const int hintTop = kSourceTop + kRowHeight + 10;
    // h / 2 picks the column and h % 2 the line: h = 3 gives column 1, second line, at x = 760 and
    // 20 pixels below hintTop. ShowLabels fills the hints in this same order.
    for (int h = 0; h < 4; ++h) {
        // Sample A, source A under column A; sample B, source B under B.
        m_hints[static_cast<size_t>(h)] = Static(this, "", QRect(kGridLeft + (h / 2) * kColumnPitch,
                                                                 hintTop + (h % 2) * 20, kColumnWidth, 20),
                                                 Qt::AlignHCenter);
        m_hints[static_cast<size_t>(h)]->setFont(small);
    }
    Static(this, "Note: 1044175 = saturation", QRect(kGridLeft, hintTop + 50, 400, 24))->setFont(Bold(font(), 16));
    m_twoPds = new QCheckBox(this);
    m_twoPds->setGeometry(kGridLeft, hintTop + 88, 26, 26);
    shell::SetControlId(*m_twoPds, 1677);
    m_twoPdsLabel = Static(this, "USE 2 PDs FOR FLUORESCENCE", QRect(kGridLeft + 32, hintTop + 88, 400, 26));
    m_twoPdsLabel->setFont(Bold(font(), 16));
    // clicked comes from the user, not from setChecked, so ShowLabels can set the tick without
    // m_writing.
    connect(m_twoPds, &QCheckBox::clicked, this, [this](bool ticked) { m_page.OnTwoPdsTicked(ticked); });
    m_rinseNote = Static(this, "Apply Rinse Adapter and inject water before adjusting ON time.",
                         QRect(kGridLeft, hintTop + 126, 560, 48));
    m_rinseNote->setWordWrap(true);
    m_rinseNote->setFont(Bold(font(), 16));
    m_rinseNote->setStyleSheet("color: red");

    m_autoSet = new QPushButton("Auto-set", this);
    m_autoSet->setGeometry(kGridLeft, hintTop + 184, 140, 36);
    m_autoSet->setFont(Bold(font(), 15));
    shell::SetControlId(*m_autoSet, 1690);
    connect(m_autoSet, &QPushButton::clicked, this, [this] {
        m_autoSet->setEnabled(false);  // one press at a time; the page enables it again
        m_page.OnAutoSet();
        m_autoSet->setEnabled(true);
    });
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(kGridLeft + 156, hintTop + 190, 300, 24);
    m_progress->setRange(0, 100);
    shell::SetControlId(*m_progress, 1670);
    m_progress->hide();
}

void CLEDSetupTamselDlg::ShowAutoSetState(const std::string& buttonText, bool progressShown, int percent) {
    m_autoSet->setText(Q(buttonText));
    // Text and value are set before the bar is made visible, so it does not appear with the
    // percentage of an earlier run. Values outside 0 to 100 are held to that range.
    m_progress->setValue(std::clamp(percent, 0, 100));
    m_progress->setVisible(progressShown);
}

void CLEDSetupTamselDlg::EnableAutoSet(bool enabled) { m_autoSet->setEnabled(enabled); }

// Calls the base class directly: this class's own reject would first ask m_page to cancel, and
// could keep the page open.
void CLEDSetupTamselDlg::EndPage() { CUIDlg::reject(); }

// Two empty texts end the waiting state, which restores only the cursor; the cells keep the
// waiting text until ShowReadings writes new ones. If just one text is given, the cells of the
// other row go blank.
void CLEDSetupTamselDlg::ShowWaiting(const std::string& sampleText, const std::string& sourceText) {
    const bool waiting = !sampleText.empty() || !sourceText.empty();
    if (waiting) {
        for (int c : {kSampleA, kSampleB, kLed3First, kSourceA, kSourceB, kLed3Second}) {
            const bool sample = c == kSampleA || c == kSampleB || c == kLed3First;
            QLabel* label = m_readings[static_cast<size_t>(c)];
            label->setText(Q(sample ? sampleText : sourceText));
            QPalette palette = label->palette();
            // A cell left red by a saturated count would otherwise show the waiting text in red.
            palette.setColor(QPalette::WindowText, QColor(Qt::black));
            label->setPalette(palette);
        }
        // The page still takes every click: the cursor of work going on.
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void CLEDSetupTamselDlg::OnShowWindow(bool show, int status) {
    if (show) {
        m_fillPromptShown = false;
        PelkoDevice* detector = m_context.devices.Detector();
        // Three columns need new firmware and a mode with more than two LEDs; without a detector
        // it is two. This is settled before m_page.OnShow because ShowLabels reads m_ledColumns.
        m_ledColumns = detector && detector->IsNewFirmware() &&
                               GetModeLedCount(m_page.DetectionMode(), true) > 2
                           ? 3
                           : 2;
        m_refresh->hide();
        m_page.OnShow();
        // The spin doubles as the mark that the layout was already changed. A second pass would
        // move the integration edit another 40 pixels to the left and create a second spin.
        if (m_page.TimeBased() && !m_integrationSpin) ApplyTimeBasedLayout();
        ApplyToolTips();
    }
    CUIDlg::OnShowWindow(show, status);
    FSDialog::OnShowWindow(show, status);
    // The bar is created at the first showing and found again by NavButtons at later ones.
    if (show && !NavButtons()) {
        auto* nav = new CNavButtons(kNavIndex, this);
        nav->show();
        // The page's SAVE SETTINGS AS is reached through the bar.
        if (QPushButton* save = nav->Button(CNavButtons::kSaveSettings)) save->show();
    }
    if (show && !m_countdownStarted) {
        // The rinse note blinks twice, then stays (in black).
        m_countdownStarted = true;
        // The four shots fall at 1, 2, 3 and 4 seconds. m_countdownStarted is not reset on a later
        // showing, so the blinking happens once per dialog.
        for (int tick = 1; tick <= 4; ++tick) QTimer::singleShot(1000 * tick, this, [this, tick] { OnCountdown(tick); });
    }
    if (show && m_slider) m_slider->setFocus();
    if (show && ModeIsFluorescenceOnly(m_page.DetectionMode()) && !m_fillPromptShown) {
        m_fillPromptShown = true;
        const bool newFirmware = m_page.NewFirmware();
        const DetectionMode mode = m_page.DetectionMode();
        // A zero delay lets this show handler return before the modal box opens. Mode and firmware
        // are captured by value, so the text matches the state at the time of showing. Since the
        // flag is cleared at the top of each showing, the prompt returns every time the page is
        // shown.
        QTimer::singleShot(0, this, [this, mode, newFirmware] {
            BigMessageBox("Instructions", led_setup::FillPromptText(mode, newFirmware), 64, this, 0);
        });
    }
}

void CLEDSetupTamselDlg::ApplyToolTips() {
    const DetectionMode mode = m_page.DetectionMode();
    // Ids without a control on this page are skipped, so the list may name more than the page
    // holds.
    for (int id : led_setup::ToolTipIds())
        if (QWidget* control = shell::FindControl(this, id)) {
            control->setToolTip(Q(led_setup::ToolTipText(id, mode)));
            shell::ShowToolTipBesideControl(*control);
        }
    // The slider's value box shares its text.
    if (QLineEdit* box = m_slider ? m_slider->GetEdit() : nullptr) {
        box->setToolTip(Q(led_setup::ToolTipText(1659, mode)));
        shell::ShowToolTipBesideControl(*box);
    }
}

// Turns the page into its time-based form, where integration time is typed instead of following
// from speed and points per mm. It changes existing widgets for good and must run once;
// OnShowWindow sees to that.
void CLEDSetupTamselDlg::ApplyTimeBasedLayout() {
    for (QWidget* control : m_distanceControls) control->hide();
    // The integration row closes up to its label and gets a spin of its own.
    constexpr int kCloser = 40;
    // In unscaled layout the edit moves from x = 200 to 160 and ends at 249, so the label narrows
    // to 160 - 30 - 4 = 126, the spin starts at 250 and the unit at 275. All three are derived
    // from this rectangle, so they stay together when it changes.
    const QRect edit = m_integration->geometry().translated(-kCloser, 0);
    m_integrationLabel->resize(edit.left() - m_integrationLabel->x() - 4, m_integrationLabel->height());
    m_integration->setGeometry(edit);
    m_integration->setReadOnly(false);
    m_integrationSpin = new CMySpinButtonCtrl(true, 0, 2.0, this);
    m_integrationSpin->setGeometry(edit.right() + 1, edit.top(), 20, edit.height());
    shell::SetControlId(*m_integrationSpin, 100);
    m_integrationSpin->SetBuddyEdit(m_integration);
    m_integrationSpin->SetMaximum(true, LedSetupPage::kMaxIntegrationMs);
    m_integrationSpin->SetMinimum(true, 2);
    m_integrationSpin->show();
    m_integrationUnit->move(edit.right() + 26, m_integrationUnit->y());
}

void CLEDSetupTamselDlg::OnNavSaveSettings() {
    platform::WaitCursor wait;
    m_page.SaveRunParametersAs(PresetFileDialog(this));
}

void CLEDSetupTamselDlg::OnCountdown(int tick) {
    if (!m_rinseNote) return;
    if (tick == 1) m_rinseNote->setStyleSheet("color: black");
    // Hidden at tick 1, shown at 2, hidden at 3 and shown at 4, where it stays. The colour changes
    // during the first hidden phase.
    m_rinseNote->setVisible(tick == 2 || tick == 4);
}

void CLEDSetupTamselDlg::Leave(int button) { m_page.Navigate(button); }

void CLEDSetupTamselDlg::CommitSliderEdit() {
    if (m_points) m_points->setFocus(Qt::OtherFocusReason);
    if (!m_slider) return;
    m_slider->update();
    // The slider takes the typed text before m_page commits, so the page works with the value the
    // user last entered.
    m_slider->CommitTyped();
    m_page.CommitSliderEdit();
}

void CLEDSetupTamselDlg::ShowFields(const LedSetupFields& f) {
    // The setters below emit their change signals before they return, so the flag has to cover the
    // whole block. Without it each write would go back to m_page as user input, with the other
    // fields still half updated.
    m_writing = true;
    if (m_speed->currentText() != Q(f.speedText)) {
        // A speed missing from the list, such as 2.50 when the list ends at 1.00, is written as
        // free text.
        const int index = m_speed->findText(Q(f.speedText));
        if (index >= 0)
            m_speed->setCurrentIndex(index);
        else
            m_speed->setEditText(Q(f.speedText));
    }
    auto put = [](QLineEdit* edit, const std::string& text) {
        // Equal text is not written again, which would move the cursor of someone typing in that
        // edit.
        if (edit->text() != Q(text)) edit->setText(Q(text));
    };
    put(m_perMm, f.perMmText);
    put(m_integration, f.integrationText);
    put(m_average, f.averageText);
    put(m_timeToScan, f.timeToScanText);
    put(m_points, f.pointsText);
    // An empty label means no new one, and the previous text stays.
    if (!f.timeToScanLabel.empty()) m_timeToScanLabel->setText(Q(f.timeToScanLabel));
    if (!f.pointsLabel.empty()) m_pointsLabel->setText(Q(f.pointsLabel));
    m_writing = false;
}

void CLEDSetupTamselDlg::ConfigureSlider(double value, double maximum, int steps) {
    // A step count of zero or less becomes 1, so the slider is given at least one step.
    m_slider->Configure(0, maximum, std::max(steps, 1), value, 0, kSliderValueBoxId, this);
}

void CLEDSetupTamselDlg::SetSliderValue(double value, bool userChange) { m_slider->SetValue(value, userChange); }

std::optional<double> CLEDSetupTamselDlg::SliderValue() {
    double v = 0;
    // Any result but 0 counts as unreadable text, and the caller gets no value instead of the
    // initial 0.
    if (m_slider->ReadEditValue(&v) != 0) return std::nullopt;
    return v;
}

void CLEDSetupTamselDlg::ShowReadings(const led_setup::ReadingCells& cells) {
    // This order must match the cell indices of m_readings, since one index c addresses both.
    const led_setup::ReadingCell* all[kCellCount] = {&cells.sampleA,  &cells.sampleB,   &cells.sourceA,
                                                      &cells.sourceB,  &cells.led3First, &cells.led3Second};
    for (int c = 0; c < kCellCount; ++c) {
        QLabel* label = m_readings[static_cast<size_t>(c)];
        // A cell without text keeps what it shows, while its count and colour are still updated;
        // that lets text and saturation change separately.
        if (all[c]->text) label->setText(Q(*all[c]->text));
        m_counts[static_cast<size_t>(c)] = all[c]->count;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         led_setup::IsSaturatedCount(all[c]->count) ? QColor(255, 0, 0) : QColor(Qt::black));
        label->setPalette(palette);
    }
}

void CLEDSetupTamselDlg::ShowLabels(const led_setup::LedColumnLabels& l, const led_setup::ReadingHints& h,
                                    bool twoPdsShown, bool twoPdsTicked) {
    if (l.led1) m_ledLabels[0]->setText(Q(*l.led1));
    if (l.led2) m_ledLabels[1]->setText(Q(*l.led2));
    if (l.led3) m_ledLabels[2]->setText(Q(*l.led3));
    m_ledLabels[1]->setVisible(l.led2Shown);
    const bool singleFluorescence = IsMode(m_page.DetectionMode(), DetectionMode::kSingleFluorescence);
    // Single fluorescence shows sample B even when the second LED heading is hidden; source B has
    // no such exception.
    m_readings[kSampleB]->setVisible(l.sampleBShown && (l.led2Shown || singleFluorescence));
    m_readings[kSourceA]->setVisible(l.sourceAShown);
    m_readings[kSourceB]->setVisible(l.sourceBShown && l.led2Shown);
    const bool third = m_ledColumns == 3;
    m_ledLabels[2]->setVisible(third);
    m_readings[kLed3First]->setVisible(third);
    m_readings[kLed3Second]->setVisible(third);
    m_hints[0]->setText(Q(h.sampleA));
    m_hints[1]->setText(Q(h.sourceA));
    m_hints[2]->setText(Q(h.sampleB));
    m_hints[3]->setText(Q(h.sourceB));
    m_twoPds->setVisible(twoPdsShown);
    m_twoPdsLabel->setVisible(twoPdsShown);
    m_twoPds->setChecked(twoPdsTicked);
    // FRET on new firmware fixes the choice, so the box shows its state but cannot be changed.
    const bool forced = IsMode(m_page.DetectionMode(), DetectionMode::kFret) && m_page.NewFirmware();
    m_twoPds->setEnabled(!forced);
    // The grid lines and the diagram are painted, not widgets, so they need a repaint to follow
    // the new labels and tick.
    update();
}

void CLEDSetupTamselDlg::ArmTimer() {
    // At most one shot is pending; further calls within that second are absorbed by it.
    if (m_timerArmed) return;
    m_timerArmed = true;
    QTimer::singleShot(1000, this, [this] {
        // Cleared before the call, so OnTimer can arm the next second itself.
        m_timerArmed = false;
        m_page.OnTimer();
    });
}

int CLEDSetupTamselDlg::Message(const std::string& caption, const std::string& text, unsigned type) {
    return BigMessageBox(caption, text, type, this, 0);
}

void CLEDSetupTamselDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool comboHasFocus = m_speed && m_speed->hasFocus();
    // Handled ahead of the base class, so these keys leave the page whichever child passed the
    // event up.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) return Leave(kNavZero);
    if (key == Qt::Key_PageUp) return Leave(kNavMode);
    QWidget* focus = focusWidget();
    // Left and Right leave the page just when focus is on nothing, the page, the points edit or
    // the slider; in other edits they are needed to move the cursor.
    if ((key == Qt::Key_Right || key == Qt::Key_Left) &&
        (focus == nullptr || focus == this || focus == m_points || focus == m_slider))
        return Leave(key == Qt::Key_Right ? kNavZero : kNavMode);
    // The speed list keeps Up and Down for itself while it has focus.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !comboHasFocus) {
        // The key's own repeats change nothing: while it is held the repeat
        // timer steps the on-time.
        if (event->isAutoRepeat() || m_arrowHeld != 0) return;
        // Holds the direction, with 0 for no key held. A second arrow pressed meanwhile is ignored
        // by the check above, so the direction cannot flip during a hold.
        m_arrowHeld = key == Qt::Key_Up ? 1 : -1;
        m_arrowPressedAt = shell::UiTimeMs();
        m_arrowAccumulated = 0;
        m_arrowRepeat.start();
        return;
    }
    CUIDlg::keyPressEvent(event);
}

void CLEDSetupTamselDlg::OnArrowRepeat() {
    if (m_arrowHeld == 0) return m_arrowRepeat.stop();
    // Held: the on-time moves by the growth of the accumulated step.
    const int accumulated = LedSetupPage::HeldKeyStep(shell::UiTimeMs() - m_arrowPressedAt);
    const int growth = accumulated - m_arrowAccumulated;
    m_arrowAccumulated = accumulated;
    if (growth != 0) m_page.StepOnTime(m_arrowHeld * growth, false);
}

void CLEDSetupTamselDlg::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeat also produces release events while the key is still down; they must not end the
    // hold.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !event->isAutoRepeat() && m_arrowHeld != 0) {
        m_arrowRepeat.stop();
        const int direction = m_arrowHeld;
        m_arrowHeld = 0;
        m_arrowAccumulated = 0;
        const bool shortPress = shell::UiTimeMs() - m_arrowPressedAt < kArrowShortMs;
        // A press shorter than 500 ms moves one step. After a longer hold the timer has done the
        // moving, and the step of 0 just makes the closing call, without the false that the
        // repeats pass.
        m_page.StepOnTime(shortPress ? direction : 0);
        return;
    }
    CUIDlg::keyReleaseEvent(event);
}

void CLEDSetupTamselDlg::reject() {
    // Escape: the page ends, the detector streams on, the next page stays.
    if (!m_page.Cancel()) return;
    CUIDlg::reject();
}

void CLEDSetupTamselDlg::closeEvent(QCloseEvent* event) {
    // Ignored first, so the window does not close by itself; it closes through done below once the
    // exit is confirmed and m_page has quit.
    event->ignore();
    if (!ConfirmExit()) return;
    m_page.Quit();
    done(platform::kIdCancel);
}

// ---- painting ------------------------------------------------------------------

void CLEDSetupTamselDlg::PaintPage(QPainter& painter) {
    if (!m_context.run.RunHeaderCopy()) return;
    painter.save();
    // Drawn before the scaling because it takes its coordinates from the widgets, which are
    // already in real pixels. The connections use layout constants and need the scale; restore
    // removes it again for the slider scale, which also works from real geometry.
    DrawReadingGrid(painter);
    painter.scale(WidthFactor(), HeightFactor());
    DrawConnections(painter);
    painter.restore();
    DrawSliderScale(painter);
}

void CLEDSetupTamselDlg::DrawReadingGrid(QPainter& painter) {
    const DetectionMode mode = m_page.DetectionMode();
    const QRect label = m_ledLabels[0]->geometry();
    const bool oneColumn = ModeUsesOneLed(mode);
    const bool sampleRowOnly = ModeIsFluorescenceOnly(mode);
    // The frame ends at the last column in use: column A with one LED, column B with two, the
    // third with three.
    QWidget* lastColumn = oneColumn ? m_readings[kSampleA] : m_readings[kSampleB];
    if (m_ledColumns == 3 && !oneColumn) lastColumn = m_readings[kLed3First];
    const QRect sample = m_readings[kSampleA]->geometry();
    const QRect source = m_readings[kSourceA]->geometry();
    // Held 3 pixels inside the window, so the frame's thick right edge stays visible.
    const int right = std::min(lastColumn->geometry().right() + 8, width() - 3);
    const int bottom = (sampleRowOnly ? sample.bottom() : source.bottom()) + 5;
    const QRect frame(QPoint(label.left() - 7, label.top() - 7), QPoint(right, bottom));
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    if (!sampleRowOnly) painter.drawLine(frame.left(), sample.bottom() + 3, frame.right(), sample.bottom() + 3);
    painter.drawLine(frame.left(), label.bottom() + 3, frame.right(), label.bottom() + 3);
    if (!oneColumn) {
        // The dividing line runs halfway between the neighbouring cells: in unscaled layout A ends
        // at 754 and B starts at 760, which gives 757.
        const int between = (m_readings[kSampleA]->geometry().right() + m_readings[kSampleB]->geometry().left()) / 2;
        painter.drawLine(between, frame.top(), between, frame.bottom());
        if (m_ledColumns == 3) {
            const int third = (m_readings[kSampleB]->geometry().right() + m_readings[kLed3First]->geometry().left()) / 2;
            painter.drawLine(third, frame.top(), third, frame.bottom());
        }
    }
}

void CLEDSetupTamselDlg::DrawConnections(QPainter& painter) {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    PelkoDevice* detector = m_context.devices.Detector();
    if (!header || !detector) return;
    const DetectionMode mode = m_page.DetectionMode();
    const bool newFirmware = detector->IsNewFirmware();
    const DetectionModeTraits& traits = ModeTraits(mode);
    const int width = kPageWidth;
    painter.setPen(QPen(Qt::black, 3));
    painter.setFont(Bold(font(), 16));
    painter.drawText(QRect(QPoint(10, 5), QPoint(width - 10, kDiagramTitleBottom)), Qt::AlignCenter,
                     ConnectionsDiagram::Title(mode));

    // Socket boxes, left to right.
    std::array<std::optional<QRect>, kSocketCount> sockets{};
    // Left to right as drawn. The loop index is a position on the page, while the sockets array is
    // filled by socket number.
    const int order[] = {kLed3, kLed2, kLed1, kPd6, kPd5, kPd4, kPd3, kPd2, kPd1};
    int x = 50;
    for (int socket : order) {
        const bool absent = !newFirmware && (socket == kLed3 || socket == kPd6 || socket == kPd5);
        // Skipped before x moves on, so an absent socket leaves no gap; its entry stays empty, and
        // the loops below pass over it.
        if (absent) continue;
        int at = x;
        if (!newFirmware) {
            if (socket == kPd3 && !(traits.uv && traits.fluorescence)) at += 10;
            // Widens the usual 50 pixel gap to 135. Since x continues from the shifted position,
            // the sockets to the right move along too.
            if (socket == kPd2) at += 135 - 50;
            if (socket == kPd1 && IsMode(mode, DetectionMode::kDualUv)) at += 10;
        }
        sockets[static_cast<size_t>(socket)] = QRect(at, kSocketTop, kSocketWidth, kSocketHeight);
        // With new firmware all nine sockets fit: the last starts at 50 + 8 * 122 = 1026 and ends
        // near 1098, inside 1150.
        x = at + kSocketWidth + 50;
    }
    painter.setFont(Bold(font(), 14));
    for (int s = 0; s < kSocketCount; ++s) {
        if (!sockets[static_cast<size_t>(s)]) continue;
        painter.drawRect(*sockets[static_cast<size_t>(s)]);
        painter.drawText(*sockets[static_cast<size_t>(s)], Qt::AlignCenter, ConnectionsDiagram::SocketName(s));
    }

    DiagramInputs inputs;
    inputs.detectionMode = mode;
    // Taken from the box itself, so the diagram follows the tick that is on screen.
    inputs.twoPhotodiodes = m_twoPds && m_twoPds->isChecked();
    inputs.newFirmware = newFirmware;
    inputs.header = header;
    inputs.fluorLeds = m_context.run.FluorLeds();
    inputs.dualUvAlternating = m_context.prefs.Prefs().dualUvAlternating;
    const ConnectionsDiagram diagram(inputs);
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    labelFont.setWeight(QFont::DemiBold);
    painter.setFont(labelFont);
    for (int s = 0; s < kSocketCount; ++s) {
        const DiagramPart& part = diagram.Part(s);
        const auto& socket = sockets[static_cast<size_t>(s)];
        if (!part.shown || !socket) continue;
        const bool led = s == kLed1 || s == kLed2 || s == kLed3;
        // LED parts are as wide as their socket. Detector parts reach 10 pixels past it on each
        // side, which still leaves 30 of the 50 pixel gap between neighbours.
        const QRect box = led ? QRect(socket->left(), kPartTop, kSocketWidth, kPartHeight)
                              : QRect(socket->left() - 10, kPartTop, kSocketWidth + 20, kPartHeight);
        painter.setPen(QPen(Qt::black, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        // The fill is inset to spare the 3 pixel border, and comes before the label so the text
        // stays on top.
        if (part.colour)
            painter.fillRect(box.adjusted(2, 2, -1, -1), QColor(part.colour->r, part.colour->g, part.colour->b));
        painter.drawText(box, Qt::AlignCenter, Q(part.label));
        painter.drawLine(socket->center().x(), box.top(), socket->center().x(), socket->bottom());
    }
}

void CLEDSetupTamselDlg::DrawSliderScale(QPainter& painter) {
    if (!m_slider) return;
    const QRect r = m_slider->geometry();
    // The top mark shows the integration time, but no more than the detector's limit; the bottom
    // mark is the slider's zero, shown as OFF.
    const double ms = std::min(m_page.IntegrationMs(), double(kMaxDetectorTimeMs));
    // Scaled with the page, as its controls are.
    const double k = std::min(WidthFactor(), HeightFactor());
    // Adding 0.5 before the cast rounds to the nearest pixel: a factor of 1.28 gives 25.6, drawn
    // as 26.
    const int box = static_cast<int>(20 * k + 0.5);
    painter.setPen(QPen(Qt::black, 2));
    // On a small window the font stops at 8 pixels: a factor of 0.5 would give 7.
    painter.setFont(Bold(font(), std::max(8, static_cast<int>(14 * k))));
    const int x = r.right() + 4;
    const int tick = static_cast<int>(20 * k + 0.5);
    painter.drawLine(x, r.top() + 13, x + tick, r.top() + 13);
    painter.drawText(QRect(x + tick + 4, r.top() + 13 - box / 2, static_cast<int>(80 * k), box),
                     Qt::AlignLeft | Qt::AlignVCenter, Q(platform::CFormat("%.0f ms", ms)));
    painter.drawLine(x, r.bottom() - 13, x + tick, r.bottom() - 13);
    painter.drawText(QRect(x + tick + 4, r.bottom() - 13 - box / 2, static_cast<int>(80 * k), box),
                     Qt::AlignLeft | Qt::AlignVCenter, "OFF");
}
