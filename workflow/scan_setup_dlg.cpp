/*
 * Builds the SCAN SETUP page's controls in code and keeps them in step with m_page, which holds
 * the values and the rules. Typing, arrows, resets and slider moves go to m_page first, and
 * ShowPage then copies the result back, so one edit can change several fields. The controls are
 * made in the constructor but filled at the first show, when the page knows whether it works with
 * the detector only and is rearranged for that. GoToGraph and Navigate ask m_page before they
 * close the dialog, and a refusal keeps the page up.
 */
#include "workflow/scan_setup_dlg.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "platform/clock.h"
#include "platform/dialog_units.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/check_box.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/dual_slider_ctrl.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "workflow/measuring_max_tube_dist_dlg.h"
#include "workflow/scan_setup_fractions.h"

namespace {

constexpr int kWidthDu = 420;
constexpr int kHeightDu = 280;
// A volume over the maximum is reported this long after it turned red,
// unless corrected meanwhile.
constexpr int kVolumeWarningMs = 5000;

// The parent owns the label, as Qt deletes children with their parent. Position and size are in
// dialog units.
QLabel* AddLabel(QWidget* parent, const platform::DialogUnits& du, const char* text, int x, int y, int w, int h = 10) {
    auto* label = new QLabel(text, parent);
    du.Place(*label, x, y, w, h);
    return label;
}

// The id must be set here, because the tooltips and other lookups find the edit by it. Each edit
// is 12 units high, which the arrow pairs beside it rely on.
QLineEdit* AddEdit(QWidget* parent, const platform::DialogUnits& du, int id, int x, int y, int w, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    shell::SetControlId(*edit, id);
    edit->setReadOnly(readOnly);
    du.Place(*edit, x, y, w, 12);
    return edit;
}

}  // namespace

// Makes the controls but reads no settings; the values come with the first OnShowWindow.
CScanSetupDlg3::CScanSetupDlg3(PageContext& context, QWidget* parent)
    : FSDialog(kTemplateId, parent), m_page(context) {
    setWindowTitle("SCAN SETUP");
    m_page.SetDialogParent(this);
    BuildControls();
    m_volumeTimer = new QTimer(this);
    m_volumeTimer->setSingleShot(true);
    connect(m_volumeTimer, &QTimer::timeout, this, [this] { VolumeWarningDue(); });
    // The bar's SAVE SETTINGS leads to SAVE SETTINGS AS on this page.
    auto* bar = new CNavButtons(kNavIndex, this);
    if (QPushButton* save = bar->Button(CNavButtons::kSaveSettings)) save->show();
}

CScanSetupDlg3::~CScanSetupDlg3() = default;

// Creates each control once, at its place for a run with the fractionator. Controls without a
// meaning in a detector-only run are also collected in m_fractionatorOnly or m_tubeDiagram, so
// that LayoutStandalone can hide them together. The pointers are not owned: the dialog deletes its
// children.
void CScanSetupDlg3::BuildControls() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, kWidthDu, kHeightDu);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    m_rotor = AddLabel(this, du, "Confirm Rotor:", 10, 6, 190, 18);
    shell::SetControlId(*m_rotor, kIdRotor);
    QFont rotorFont = m_rotor->font();
    rotorFont.setBold(true);
    // A font sized in points reports a pixel size of -1, so the two kinds are enlarged separately,
    // both by 1.6: 15 pixels become 24.
    if (rotorFont.pixelSize() > 0)
        rotorFont.setPixelSize(rotorFont.pixelSize() * 8 / 5);
    else
        rotorFont.setPointSizeF(rotorFont.pointSizeF() * 1.6);
    m_rotor->setFont(rotorFont);

    // Left: what the run is (read only) and the collection settings.
    // The mode's name is long ("Dual OD With Single Fluorescence"): its
    // box starts close to its label.
    m_modeLabel = AddLabel(this, du, "Mode", 10, 32, 36);
    m_mode = AddEdit(this, du, kIdMode, 48, 30, 168, true);
    m_wavelength1Label = AddLabel(this, du, "LED1 Wavelength", 10, 48, 84);
    m_wavelength1 = AddEdit(this, du, kIdWavelength1, 95, 46, 60, true);
    m_wavelength2Label = AddLabel(this, du, "LED2 Wavelength", 10, 64, 84);
    m_wavelength2 = AddEdit(this, du, kIdWavelength2, 95, 62, 60, true);
    m_fractionatorOnly.push_back(AddLabel(this, du, "Piston Speed", 10, 80, 80));
    m_speed = AddEdit(this, du, kIdPistonSpeed, 95, 78, 40, true);
    m_fractionatorOnly.push_back(m_speed);
    m_fractionatorOnly.push_back(AddLabel(this, du, "mm/sec", 138, 80, 40));
    m_fractionatorOnly.push_back(AddLabel(this, du, "Samples/mm", 10, 96, 80));
    m_samplesPerMm = AddEdit(this, du, kIdSamplesPerMm, 95, 94, 40, true);
    m_fractionatorOnly.push_back(m_samplesPerMm);
    m_fractionatorOnly.push_back(AddLabel(this, du, "Start recording data when", 10, 116, 120));
    m_startRecording = new QComboBox(this);
    shell::SetControlId(*m_startRecording, kIdStartRecording);
    du.Place(*m_startRecording, 10, 127, 110, 14);
    m_fractionatorOnly.push_back(m_startRecording);
    // This signal comes only from a choice by the user, not from setCurrentIndex, so ShowPage can
    // set the list without calling back here.
    connect(m_startRecording, &QComboBox::activated, this, [this](int index) { m_page.SetStartRecording(index); });

    struct FieldRow {
        ScanSetupPage::Field field;
        int id;
        const char* label;
        const char* unit;
        int x, y, labelWidth;
    };
    // The x and y of a row are those of its label and edit; the other parts are offset from them.
    // The row at x = 10 has its edit from 95 to 140, its arrows from 141 to 150 and its unit from
    // 153.
    const FieldRow rows[] = {
        {ScanSetupPage::kMaxVolume, kIdMaxVolume, "Max. vol./fraction", "ml", 10, 148, 80},
        {ScanSetupPage::kTubing, kIdTubing, "Length of Tubing", "mm", 10, 164, 80},
        {ScanSetupPage::kNumber, kIdNumber, "Number of fractions", "", 220, 48, 80},
        {ScanSetupPage::kDistance, kIdDistance, "Distance/fraction", "mm", 220, 64, 80},
        {ScanSetupPage::kVolume, kIdVolume, "Volume/fraction", "ml", 220, 80, 80},
    };
    for (const FieldRow& row : rows) {
        m_rowLabels[row.field] = AddLabel(this, du, row.label, row.x, row.y + 2, row.labelWidth);
        QLineEdit* edit = AddEdit(this, du, row.id, row.x + 85, row.y, 45, false);
        // The arrays are indexed by the Field value, not by the row's position in the table, so
        // the rows can be reordered freely.
        m_edits[row.field] = edit;
        auto* up = new QToolButton(this);
        auto* down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        // Two arrows of 6 units each fill the edit's height of 12.
        du.Place(*up, row.x + 131, row.y, 9, 6);
        du.Place(*down, row.x + 131, row.y + 6, 9, 6);
        m_spins[row.field][0] = up;
        m_spins[row.field][1] = down;
        // The click handlers run long after the local table is gone, so they capture a copy of the
        // field and not the row.
        const ScanSetupPage::Field field = row.field;
        connect(up, &QToolButton::clicked, this, [this, field] {
            m_page.Spin(field, true, platform::TimeMs());
            ShowPage();
        });
        connect(down, &QToolButton::clicked, this, [this, field] {
            m_page.Spin(field, false, platform::TimeMs());
            ShowPage();
        });
        // "Number of fractions" has no unit and so no label in m_rowUnits; code that handles any
        // field's unit must check for null.
        if (*row.unit) m_rowUnits[row.field] = AddLabel(this, du, row.unit, row.x + 143, row.y + 2, 30);
    }
    m_fractionatorOnly.push_back(AddLabel(this, du, "Fractionate by:", 220, 32, 80));
    m_fractionatorOnly.push_back(AddLabel(this, du, "Select one of the three modes", 300, 32, 110));

    m_recoverBox = new QCheckBox(this);
    shell::SetControlId(*m_recoverBox, kIdRecoverDeadVolume);
    du.Place(*m_recoverBox, 10, 184, 12, 12);
    // Attach is given the control id and the page instead of the widget, so the box needs its id
    // and parent before this point.
    m_recoverCheck = std::make_unique<CCheckBox>(CCheckBox::kSkinId, CCheckBox::kCellSize, "");
    m_recoverCheck->Attach(kIdRecoverDeadVolume, this);
    m_fractionatorOnly.push_back(m_recoverBox);
    m_fractionatorOnly.push_back(AddLabel(this, du, "Recover the dead volume in an additional fraction.", 26, 186, 180));
    // Unlike the list's signal, toggled also fires when code changes the box, which is why
    // ShowPage blocks the box's signals.
    connect(m_recoverBox, &QCheckBox::toggled, this, [this](bool on) { m_page.SetRecoverDeadVolume(on); });

    auto* resetAll = new QPushButton("RESET ALL", this);
    shell::SetControlId(*resetAll, kIdResetAll);
    du.Place(*resetAll, 305, 98, 55, 14);
    m_fractionatorOnly.push_back(resetAll);
    connect(resetAll, &QPushButton::clicked, this, [this] {
        m_page.ResetAll();
        ShowPage();
    });

    // The tube diagram: slow start at the left end, bottom at the right.
    m_tubeDiagram.push_back(AddLabel(this, du, "Less Than Full Stroke Run", 265, 124, 110));
    // The distances in these two labels are placeholders until the first show writes the stored
    // scan distance. The labels are kept as members because their text changes later, so
    // LayoutStandalone hides them by name.
    m_slowStartLabel = AddLabel(this, du, "0.0 mm\nSlow start", 220, 136, 40, 18);
    m_slowStartLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_bottomLabel = AddLabel(this, du, "0.0 mm\nBottom", 365, 136, 45, 18);
    m_tubeDiagram.push_back(AddLabel(this, du, "Start", 262, 158, 30));
    // Start and Stop have no arrows and no row label, so their entries in m_spins and m_rowLabels
    // are not filled here.
    m_edits[ScanSetupPage::kStart] = AddEdit(this, du, kIdStart, 262, 168, 40, false);
    m_tubeDiagram.push_back(AddLabel(this, du, "mm", 304, 170, 15));
    m_tubeDiagram.push_back(AddLabel(this, du, "Stop", 322, 158, 30));
    m_edits[ScanSetupPage::kStop] = AddEdit(this, du, kIdStop, 322, 168, 40, false);
    m_tubeDiagram.push_back(AddLabel(this, du, "mm", 364, 170, 15));
    auto* reset = new QPushButton("RESET", this);
    m_tubeDiagram.push_back(reset);
    shell::SetControlId(*reset, kIdReset);
    du.Place(*reset, 365, 190, 40, 14);
    connect(reset, &QPushButton::clicked, this, [this] {
        m_page.Reset();
        ShowPage();
    });

    m_measure = new QPushButton("Measure MAXDIST", this);
    shell::SetControlId(*m_measure, kIdMeasureMaxDist);
    du.Place(*m_measure, 10, 204, 80, 14);
    m_measure->hide();
    connect(m_measure, &QPushButton::clicked, this, [this] { MeasureMaxDist(); });

    m_status = AddLabel(this, du, "", 220, 208, 190);
    shell::SetControlId(*m_status, kIdStatus);

    // Samples per second are set on the LED Setup page: the list stays hidden.
    auto* samplesPerSecond = new QComboBox(this);
    shell::SetControlId(*samplesPerSecond, kIdSamplesPerSecond);
    for (int i = 1; i <= 30; ++i) samplesPerSecond->addItem(QString::number(i));
    // The list begins at 1, so index 9 selects 10.
    samplesPerSecond->setCurrentIndex(9);
    samplesPerSecond->hide();
    // Goes through the existing children by id, so it must come after the controls were made and
    // given their ids. A control created later gets no tooltip from here.
    for (const auto& [id, text] : ToolTips())
        for (QWidget* control : findChildren<QWidget*>())
            if (shell::ControlId(*control) == id) control->setToolTip(text);

    // Needs an edit for every field, Start and Stop included. textEdited reports typing only, so
    // the setText calls in ShowPage do not come back as user edits.
    for (int f = 0; f < ScanSetupPage::kFieldCount; ++f) {
        const auto field = static_cast<ScanSetupPage::Field>(f);
        connect(m_edits[f], &QLineEdit::textEdited, this, [this, field] { UserEdited(field); });
    }
}

// The first show fills the page; later shows go straight to the base class, so values the user has
// changed are not loaded again.
void CScanSetupDlg3::OnShowWindow(bool show, int status) {
    if (show && !m_filled) {
        m_filled = true;
        // Must come first: the list's items, the slider's range and the layout below all depend on
        // what Fill has loaded.
        m_page.Fill();
        m_startRecording->clear();
        for (const char* item : m_page.DetectorOnly() ? ScanSetupPage::kStartRecordingItemsDetectorOnly
                                                      : ScanSetupPage::kStartRecordingItems)
            m_startRecording->addItem(item);
        if (!m_page.DetectorOnly() && !m_slider) {
            platform::DialogUnits du;
            const double D = m_page.StoredDefaultScanDistance();
            // An unreadable Start counts as 0 and an unreadable Stop as the whole distance, so
            // empty fields give a slider spanning the full tube.
            const double start = scan_setup::ReadNumber(m_page.Text(ScanSetupPage::kStart)).value_or(0);
            const double stop = scan_setup::ReadNumber(m_page.Text(ScanSetupPage::kStop)).value_or(D);
            m_slider = new CDualSliderCtrl(0.0, D, start, stop, du.Rect(262, 138, 100, 14), this);
            connect(m_slider, &CDualSliderCtrl::Moved, this, [this](int lowThumb) { OnSliderMoved(lowThumb); });
            m_slowStartLabel->setText(QString::asprintf("%.1f mm\nSlow start", 0.0));
            m_bottomLabel->setText(QString::asprintf("%.1f mm\nBottom", D));
        }
        // The layout moves and hides whole groups, ShowFractionSection then takes away what this
        // run does not offer, and ShowPage fills in the texts last.
        if (m_page.DetectorOnly()) LayoutStandalone();
        ShowFractionSection();
        AddFixedSizeControl(m_startRecording);
        ShowPage();
        // Handed a preset run by the MODE page: its settings are saved and
        // the GRAPH page comes up without waiting for the user; a failing
        // save keeps the page up with its message.
        if (m_page.PassThrough()) QTimer::singleShot(0, this, [this] { GoToGraph(); });
    }
    FSDialog::OnShowWindow(show, status);
}

// Rearranges the page for a detector-only run: the fractionator's controls go, and the remaining
// fields are enlarged and stacked from the top, each block placed from the bottom edge of the one
// before. It runs once, at the first show, after Fill, because the widths are measured from the
// page's texts.
void CScanSetupDlg3::LayoutStandalone() {
    using F = ScanSetupPage::Field;
    for (QWidget* w : m_fractionatorOnly) w->hide();
    for (QWidget* w : m_tubeDiagram) w->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_rotor), static_cast<QWidget*>(m_slowStartLabel),
                       static_cast<QWidget*>(m_bottomLabel), static_cast<QWidget*>(m_measure),
                       static_cast<QWidget*>(m_edits[F::kStart]), static_cast<QWidget*>(m_edits[F::kStop]),
                       static_cast<QWidget*>(m_rowLabels[F::kMaxVolume]), static_cast<QWidget*>(m_edits[F::kMaxVolume]),
                       static_cast<QWidget*>(m_rowUnits[F::kMaxVolume])})
        if (w) w->hide();
    for (QWidget* spin : m_spins[F::kMaxVolume])
        if (spin) spin->hide();
    // The three fraction rows are reused here under other names: number holds the run time,
    // distance the flow rate and volume the fraction volume. Code that handles these fields must
    // keep both meanings in mind.
    m_rowLabels[F::kNumber]->setText("Run time (HH:MM)");
    m_rowLabels[F::kDistance]->setText("Flow rate");
    m_rowLabels[F::kVolume]->setText("Fraction volume");
    if (m_rowUnits[F::kDistance]) m_rowUnits[F::kDistance]->setText("ml/min");

    // Fewer fields: each in a larger font, with room to match.
    QFont big = font();
    if (big.pixelSize() > 0)
        big.setPixelSize(std::lround(big.pixelSize() * 1.3));
    else
        big.setPointSizeF(big.pointSizeF() * 1.3);
    // Widths are measured with the enlarged font before any control has it; the dialog's own font
    // would give widths too small for the text.
    const QFontMetrics metrics(big);
    platform::DialogUnits du;
    // In pixels, unlike the distances that go through du.
    const int left = 100;
    const int labelHeight = std::lround(du.Y(10) * 1.35);
    const int editHeight = std::lround(du.Y(12) * 1.3);
    const int gap = du.Y(3);
    // The wider of the given minimum and the text plus 12 pixels: a text of 150 with a minimum of
    // 120 gives 162.
    auto widthFor = [&](const QString& text, int minimum) {
        return std::max(minimum, metrics.horizontalAdvance(text) + 12);
    };
    auto placeLabel = [&](QLabel* label, int x, int y, int width) {
        label->setFont(big);
        label->setGeometry(x, y, width, labelHeight);
    };
    auto placeEdit = [&](QLineEdit* edit, int x, int y, int width) {
        edit->setFont(big);
        edit->setGeometry(x, y, width, editHeight);
    };
    // A field: its label, under it the edit with its arrows and its unit.
    auto placeField = [&](F field, int x, int y, int labelWidth) {
        placeLabel(m_rowLabels[field], x, y, labelWidth);
        const int editTop = y + labelHeight + gap;
        const int editWidth = std::lround(du.X(45) * 1.3);
        placeEdit(m_edits[field], x, editTop, editWidth);
        int right = x + editWidth + 2;
        if (m_spins[field][0]) {
            m_spins[field][0]->setGeometry(right, editTop, du.X(9), editHeight / 2);
            // The lower arrow takes what the halving leaves over, so an odd height is filled too:
            // 31 splits into 15 and 16.
            m_spins[field][1]->setGeometry(right, editTop + editHeight / 2, du.X(9), editHeight - editHeight / 2);
            right += du.X(9) + 3;
        }
        // The unit label is less high than the edit or nearly so; half the difference centres it
        // beside the edit.
        if (QLabel* unit = m_rowUnits[field])
            placeLabel(unit, right, editTop + (editHeight - labelHeight) / 2, widthFor(unit->text(), du.X(20)));
        // The bottom edge goes back to the caller, which starts the next block below it.
        return editTop + editHeight;
    };

    // The wavelengths: LED1 on the left, LED2 (when the mode has it) centred.
    const int pageWidth = width();
    const QString led1 = QString::fromStdString(m_page.Wavelength1Label());
    const QString led2 = QString::fromStdString(m_page.Wavelength2Label());
    const int top = du.Y(30);
    // LED1's caption must be placed before LED2's position is worked out, because that reads this
    // label's right edge.
    placeLabel(m_wavelength1Label, left, top, widthFor(led1, du.X(84)));
    const int wavelengthEdit = widthFor(QString::fromStdString(m_page.Wavelength1Text()), du.X(60));
    placeEdit(m_wavelength1, left, top + labelHeight + gap, wavelengthEdit);
    const int led2Label = widthFor(led2, du.X(84));
    const int led2Edit = widthFor(QString::fromStdString(m_page.Wavelength2Text()), du.X(60));
    // The fluorescence modes' longer captions push LED2 right of centre
    // rather than under LED1's caption.
    const int led2Left = std::max(pageWidth / 2 - led2Label / 2, m_wavelength1Label->geometry().right() + du.X(8));
    placeLabel(m_wavelength2Label, led2Left, top, led2Label);
    // The edit is centred by its own width but does not start left of its caption.
    placeEdit(m_wavelength2, std::max(pageWidth / 2 - led2Edit / 2, led2Left), top + labelHeight + gap, led2Edit);
    const int led1Bottom = top + labelHeight + gap + editHeight;

    // The tubing under them, the run's three fields in a row under that.
    const int tubingBottom = placeField(F::kTubing, left, led1Bottom + du.Y(8), widthFor("Length of Tubing", du.X(80)));
    // All three fields get the same column width whatever their captions. If 80 units are 120
    // pixels and 8 units are 12, a column is 162 wide and the fields start at 100, 274 and 448.
    const int column = std::lround(du.X(80) * 1.35);
    int x = left, fractionsBottom = 0;
    for (F field : {F::kNumber, F::kDistance, F::kVolume}) {
        fractionsBottom = placeField(field, x, tubingBottom + du.Y(12), column);
        x += column + du.X(8);
    }

    // The mode well below, out of the way of the fields, yet clear of the
    // navigation bar at the page's foot.
    int modeTop = led1Bottom + 260;
    if (CNavButtons* bar = NavButtons())
        modeTop = std::min(modeTop, height() - bar->height() - 2 - du.Y(6) - labelHeight - gap - editHeight);
    // Clearing the fields comes last and so wins over clearing the bar. With LED1 ending at 140
    // the mode would start at 400; a bar limit of 380 pulls it up to 380, and fields that end at
    // 390 with a gap of 18 push it down to 408.
    modeTop = std::max(modeTop, fractionsBottom + du.Y(12));
    placeLabel(m_modeLabel, left, modeTop, widthFor("Mode", du.X(36)));
    placeEdit(m_mode, left, modeTop + labelHeight + gap, std::lround(du.X(168) * 1.3));
}

// Takes away the parts this run does not offer. It only hides and does not bring anything back,
// which suits its single call at the first show.
void CScanSetupDlg3::ShowFractionSection() {
    auto hideField = [this](ScanSetupPage::Field field) {
        m_edits[field]->hide();
        for (QWidget* spin : m_spins[field])
            if (spin) spin->hide();
    };
    if (!m_page.ShowsTubing()) {
        hideField(ScanSetupPage::kTubing);
        m_rowLabels[ScanSetupPage::kTubing]->hide();
        m_rowUnits[ScanSetupPage::kTubing]->hide();
    }
    if (!m_page.ShowsFractionSection()) {
        for (ScanSetupPage::Field field : {ScanSetupPage::kMaxVolume, ScanSetupPage::kNumber,
                                           ScanSetupPage::kDistance, ScanSetupPage::kVolume})
            hideField(field);
        m_recoverBox->hide();
    }
}

void CScanSetupDlg3::OnSize(int type, int cx, int cy) {
    FSDialog::OnSize(type, cx, cy);
    // The frames in paintEvent are drawn round the edits' current geometry, so a new size needs a
    // full repaint.
    update();
}

// Copies the whole state of m_page into the widgets and changes nothing in m_page. It can
// therefore be called after any action, and it is the place where a new displayed value belongs.
void CScanSetupDlg3::ShowPage() {
    for (int f = 0; f < ScanSetupPage::kFieldCount; ++f) {
        const QString text = QString::fromStdString(m_page.Text(static_cast<ScanSetupPage::Field>(f)));
        // Writing the same text again would send the cursor to the end of the edit while the user
        // is typing in the middle.
        if (m_edits[f]->text() != text) {
            const QSignalBlocker block(m_edits[f]);
            m_edits[f]->setText(text);
        }
    }
    m_mode->setText(QString::fromStdString(m_page.ModeName()));
    m_mode->setCursorPosition(0);  // a name longer than the box shows its start
    m_wavelength1->setText(QString::fromStdString(m_page.Wavelength1Text()));
    m_wavelength2->setText(QString::fromStdString(m_page.Wavelength2Text()));
    m_wavelength1Label->setText(QString::fromStdString(m_page.Wavelength1Label()));
    m_wavelength2Label->setText(QString::fromStdString(m_page.Wavelength2Label()));
    m_wavelength2->setVisible(m_page.ShowsWavelength2());
    m_wavelength2Label->setVisible(m_page.ShowsWavelength2());
    m_speed->setText(QString::fromStdString(m_page.PistonSpeedText()));
    m_samplesPerMm->setText(QString::fromStdString(m_page.SamplesPerMmText()));
    const std::string rotor = m_page.RotorText();
    m_rotor->setText(rotor.empty() ? QString("Confirm Rotor:") : QString::fromStdString(rotor));
    m_status->setText(QString::fromStdString(m_page.StatusText()));
    {
        // Without the blockers, setChecked would send toggled and write the value straight back
        // into m_page.
        const QSignalBlocker block(m_startRecording);
        m_startRecording->setCurrentIndex(m_page.StartRecording());
        const QSignalBlocker blockBox(m_recoverBox);
        m_recoverBox->setChecked(m_page.RecoverDeadVolume());
        // The drawn check box gets its state explicitly, as the real box's signals are blocked
        // here.
        m_recoverCheck->SetCheck(m_page.RecoverDeadVolume() ? 1 : 0);
    }
    for (ScanSetupPage::Field f : {ScanSetupPage::kNumber, ScanSetupPage::kDistance, ScanSetupPage::kVolume}) {
        // Starts from the edit's own font so that only the weight changes and the larger size of
        // the detector-only layout is kept.
        QFont font = m_edits[f]->font();
        const ScanSetupPage::Active active = f == ScanSetupPage::kNumber     ? ScanSetupPage::Active::kNumber
                                             : f == ScanSetupPage::kDistance ? ScanSetupPage::Active::kDistance
                                                                             : ScanSetupPage::Active::kVolume;
        font.setBold(m_page.ActiveField() == active);
        m_edits[f]->setFont(font);
    }
    // A running timer is not restarted, so further typing does not put the warning off: a volume
    // that turns red at 0 s and is still too large after a keystroke at 3 s is reported at 5 s,
    // not at 8 s.
    if (m_page.Marks().volume && !m_volumeTimer->isActive()) m_volumeTimer->start(kVolumeWarningMs);
    if (!m_page.Marks().volume) m_volumeTimer->stop();
    update();
}

// Handles typing only. The text goes to m_page as it stands, and ShowPage then shows what follows
// from it in the other fields.
void CScanSetupDlg3::UserEdited(ScanSetupPage::Field field) {
    m_page.SetText(field, m_edits[field]->text().toStdString());
    // Typing in Start or Stop moves the slider's thumbs along.
    if (m_slider && (field == ScanSetupPage::kStart || field == ScanSetupPage::kStop)) {
        const double D = m_page.StoredDefaultScanDistance();
        const double start = scan_setup::ReadNumber(m_page.Text(ScanSetupPage::kStart)).value_or(0);
        const double stop = scan_setup::ReadNumber(m_page.Text(ScanSetupPage::kStop)).value_or(D);
        // The old slider's place must be read before it is deleted, since the new one takes it
        // over.
        QRect rect = m_slider->geometry();
        delete m_slider.data();
        // The thumbs are held within the tube while the typed text stays as it is: with D = 85 a
        // Stop of 120 puts the upper thumb at 85.
        m_slider = new CDualSliderCtrl(0.0, D, std::clamp(start, 0.0, D), std::clamp(stop, 0.0, D), rect, this);
        // The earlier connection went with the deleted slider, so the new one has to be connected
        // again.
        connect(m_slider, &CDualSliderCtrl::Moved, this, [this](int lowThumb) { OnSliderMoved(lowThumb); });
    }
    ShowPage();
}

// A lowThumb of 1 means the lower thumb and sets Start; any other value sets Stop. ShowPage then
// writes the edits with setText, which does not lead to UserEdited, so the slider is not deleted
// while its own signal is being handled.
void CScanSetupDlg3::OnSliderMoved(int lowThumb) {
    if (!m_slider) return;
    m_page.SliderMoved(lowThumb == 1, lowThumb == 1 ? m_slider->Low() : m_slider->High());
    ShowPage();
}

void CScanSetupDlg3::VolumeWarningDue() {
    // The text is asked for when the time is up, not when the timer starts, so the message fits
    // the values of that moment. An empty text means there is nothing to report.
    const std::string text = m_page.VolumeWarningText();
    if (!text.empty()) BigMessageBox("Error", text, MB_ICONSTOP, this, 0);
}

// Draws the frames on the page itself, behind its child controls: red for a field in error, green
// for the one the user has made active. The base class paints first so that the frames lie over
// its background.
void CScanSetupDlg3::paintEvent(QPaintEvent* event) {
    FSDialog::paintEvent(event);
    QPainter painter(this);
    const QColor red(255, 0, 0), green(126, 170, 87);
    const ScanSetupPage::ErrorMarks& marks = m_page.Marks();
    auto box = [&](ScanSetupPage::Field field, bool error, bool active) {
        // A hidden edit keeps its geometry, so without the visibility test a frame would be drawn
        // round an empty place.
        if ((!error && !active) || !m_edits[field]->isVisible()) return;
        // Round the edit and its arrows, in the gap to the next row (a third
        // of the edit's height), so nothing of the field is covered.
        QRect around = m_edits[field]->geometry();
        for (QWidget* spin : m_spins[field])
            if (spin && spin->isVisible()) around |= spin->geometry();
        // A field 30 pixels high gets a margin of 5; very small ones get at least 2.
        const int margin = std::max(2, around.height() / 6);
        // An error takes precedence, so an active field that is wrong is framed red.
        painter.setPen(QPen(error ? red : green, 3));
        painter.drawRect(around.adjusted(-margin, -margin, margin, margin));
    };
    // In a detector-only run the number, distance and volume fields have other meanings and are
    // not framed as active; of the error frames only the volume's remains.
    const bool linked = !m_page.DetectorOnly();
    const ScanSetupPage::Active active = m_page.ActiveField();
    box(ScanSetupPage::kDistance, linked && marks.distance, linked && active == ScanSetupPage::Active::kDistance);
    box(ScanSetupPage::kNumber, linked && marks.number, linked && active == ScanSetupPage::Active::kNumber);
    box(ScanSetupPage::kVolume, marks.volume, linked && active == ScanSetupPage::Active::kVolume);
    box(ScanSetupPage::kTubing, linked && marks.tubing, false);
}

// The table is static, so the returned reference stays valid for as long as the program runs. Ids
// without an entry get no tooltip.
const std::vector<std::pair<int, const char*>>& CScanSetupDlg3::ToolTips() {
    static const std::vector<std::pair<int, const char*>> tips = {
        {kIdSamplesPerSecond, "The sample rate in samples per second. (Set on the LED Setup page.)"},
        {kIdWavelength1, "The wavelength of light to be used for LED1. (Set on the LED Setup page.)"},
        {kIdWavelength2, "The wavelength of light to be used for LED2. (Set on the LED Setup page.)"},
        {kIdPistonSpeed, "The speed of the piston in mm/sec. (Set on the LED Setup page.)"},
        {kIdTubing,
         "Select the length of tubing attached to the exit port of the ZA-1. Enter zero if you do not wish to take the "
         "length of tubing into account when determining scanning position offsets."},
        {kIdNumber,
         "Select the number of event markers being output during the scan (note: does not include the initial "
         "starting marker)."},
        {kIdDistance,
         "Select the scanning distance for each fraction (i.e. the distance between event markers) (in mm)."},
    };
    return tips;
}

// The Enter key can end a dialog through accept, so this sends it the same way as the GRAPH button
// and m_page still gets to refuse.
void CScanSetupDlg3::accept() { GoToGraph(); }

void CScanSetupDlg3::closeEvent(QCloseEvent* event) {
    // The close is refused before anything is asked; the dialog ends only through done below, once
    // the user has confirmed the exit.
    event->ignore();
    if (!ConfirmExit()) return;
    LogKeyPress(m_page.Context().startDir, "Chose to close application on SCAN SETUP page.\n");
    // Quit is asked for before done ends this page, so the request to leave the program is already
    // made when the dialog returns.
    if (m_page.Context().runPages) m_page.Context().runPages->Quit();
    done(platform::kIdCancel);
}

// When m_page refuses, the dialog stays open and ShowPage brings up the marks and the status text
// that tell the user why.
void CScanSetupDlg3::GoToGraph() {
    if (m_page.GoToGraph()) done(QDialog::Accepted);
    ShowPage();
}

// Works like GoToGraph for the bar's other buttons: the dialog closes only if m_page accepts the
// move.
void CScanSetupDlg3::Navigate(int button) {
    if (m_page.Navigate(button)) {
        done(QDialog::Accepted);
        return;
    }
    ShowPage();
}

// Saves the page's settings first and then offers to write them to a preset file as well. If the
// first save fails, the file dialog does not appear.
void CScanSetupDlg3::OnNavSaveSettings() {
    LogKeyPress(m_page.Context().startDir, "Save Settings button clicked on SCAN SETUP page.\n");
    LogKeyPress(m_page.Context().startDir, "SAVE SETTINGS AS button pressed on SCAN SETUP page.\n");
    if (!m_page.Save(true)) {
        BigMessageBox("Error", "Error, unable to save settings.", MB_ICONSTOP, this, 0);
        ShowPage();
        return;
    }
    ShowPage();
    const std::string folder = m_page.Context().startDir + "/PRESET RUNS";
    // The folder must exist before the file dialog is to open in it.
    platform::MakeFolders(folder);
    const std::string proposed = m_page.ProposedPresetPath();
    QFileDialog dialog(this, "SAVE RUN PARAMETERS as...", QString::fromStdString(folder),
                       "Text Files (*.txt);;All Files (*.*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "run7" becomes "run7.txt".
    dialog.setDefaultSuffix("txt");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    if (!proposed.empty()) dialog.selectFile(QString::fromStdString(proposed));
    // Cancelling here skips only the preset file; the settings saved above stay saved.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    m_page.WritePresetFile(dialog.selectedFiles().front().toStdString());
}

// Lets the user measure the tube's scan distance anew and carries the result over to Stop and the
// Bottom label. The old distance and Stop are read before the measurement, because the decision
// about Stop compares old with new.
void CScanSetupDlg3::MeasureMaxDist() {
    LogKeyPress(m_page.Context().startDir, "Measure MAXDIST button pressed on SCAN SETUP page.\n");
    const double D = m_page.StoredDefaultScanDistance();
    std::optional<double> oldStop = scan_setup::ReadNumber(m_page.Text(ScanSetupPage::kStop));
    // Stop counts as full stroke when it cannot be read or equals the old distance. The small
    // tolerance allows for the rounding between text and number.
    const bool fullStroke = m_page.FullStroke() || !oldStop || std::fabs(*oldStop - D) < 0.0001;
    if (!m_page.Context().devices.Session()) {
        BigMessageBox("Error", "Error, not connected to Zurizidodozi ZUR.", MB_ICONSTOP, this, 0);
        return;
    }
    CMeasuringMaxTubeDistDlg dialog(m_page.Context(), this);
    dialog.exec();
    // A measurement that was not completed leaves the distance, Stop and the label as they were.
    if (!dialog.m_measured) return;
    m_page.TakeNewDefaultScanDistance();
    const double next = m_page.StoredDefaultScanDistance();
    // Stop follows the new distance if it stood at the old end or would now lie beyond the tube.
    // With an old distance of 85 and a new one of 80, a Stop of 85 or 82 becomes "80.00", while a
    // Stop of 60 stays. When there was no old Stop, fullStroke is already true, so the fallback of
    // 0 does not decide anything.
    if (fullStroke || next < oldStop.value_or(0)) m_page.SetText(ScanSetupPage::kStop, QString::asprintf("%.2f", next).toStdString());
    m_bottomLabel->setText(QString::asprintf("%.1f mm\nBottom", next));
    ShowPage();
}
