/*
 * Builds the CALIBRATE window, passes its clicks and keys to the page logic in m_page, and redraws
 * the rows from what that logic then holds. The constructor lays out empty cells; the first show
 * event lets the page load its data and fills them. During a calibration the page calls back
 * through the Calibrate2View methods to prepare the instrument, open the solution editor and
 * average samples. m_busy is set for the length of such a run, and the handlers for clicks,
 * navigation and closing refuse to act while it is.
 */
#include "detector_setup/calibrate2_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "detector_setup/edit_cal2_val_dlg.h"
#include "detector_setup/get_averaged_samples_dlg.h"
#include "detector_setup/solution_edit_dlg.h"
#include "pages/navigation_table.h"
#include "pages/page_context.h"
#include "instrument/pelko_device.h"
#include "platform/modal.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/fs_dialog.h"
#include "shell/log_key_press.h"
#include "shell/my_led.h"

namespace {

// The four instruction labels take consecutive ids from here, 1342 to 1345.
constexpr int kIdFirstInstruction = 1342;
constexpr const char* kInstructions[4] = {
    "1. Choose USER CALIBRATION to calibrate with pure water and your own standard, or ZERO ONLY to use the factory "
    "calibration and take a new zero.",
    "2. Have a syringe of distilled water and a syringe of your calibration standard ready.",
    "3. Press OK and connect each syringe to the special calibration tip when asked.",
    "4. Click a blue value to change your standard's name, concentration or O.D.",
};

// A click on a user-row cell edits this value kind (-1: none).
int CellKind(int id) {
    // Of the user row's six cells the ratio, 1502, has no kind, so it is neither blue nor
    // clickable. 1330 and 1333 are not cells of the row, but OnValueClicked accepts them as ids
    // too.
    switch (id) {
        case 1322: case 1323: return CalValueEditor::kName;
        case 1326: return CalValueEditor::kConcentration;
        case 1334: case 1335: return CalValueEditor::kOd260;
        case 1337: case 1338: return CalValueEditor::kOd280;
        case 1330: case 1331: case 1333: return CalValueEditor::kMgPer100ml;
        default: return -1;
    }
}

}  // namespace

// The page logic gets the context alone; the window is handed to it as the view with each run.
CCalibrate2Dlg::CCalibrate2Dlg(PageContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_page(context) {
    setWindowTitle("CALIBRATE");
    Build();
}

// Grid row 0 holds the headings, rows 1 and 2 the two choices; column 0 holds the radios and
// columns 1 to 6 the cells. The cells stay blank until ShowRows fills them.
void CCalibrate2Dlg::Build() {
    auto* page = new QVBoxLayout(this);
    auto* title = new QLabel("CALIBRATE", this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    title->setFont(big);
    page->addWidget(title);

    auto* heading = new QLabel("INSTRUCTIONS", this);
    shell::SetControlId(*heading, 1341);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    page->addWidget(heading);
    for (int i = 0; i < 4; ++i) {
        m_instructions[i] = new QLabel(kInstructions[i], this);
        m_instructions[i]->setWordWrap(true);
        shell::SetControlId(*m_instructions[i], kIdFirstInstruction + i);
        page->addWidget(m_instructions[i]);
    }
    page->addSpacing(12);

    auto* grid = new QGridLayout;
    const char* columns[4] = {"Solution", "Concentration", "", "260/280 Ratio"};
    for (int c = 0; c < 4; ++c) {
        m_columnHeadings[c] = new QLabel(columns[c], this);
        m_columnHeadings[c]->setFont(bold);
    }
    shell::SetControlId(*m_columnHeadings[3], kIdRatioHeading);
    grid->addWidget(m_columnHeadings[0], 0, 1);
    // Spans the mM and the mg/100 ml columns, which is why the third heading text is empty and
    // that label is not put in the grid.
    grid->addWidget(m_columnHeadings[1], 0, 2, 1, 2);
    for (int c = 0; c < 2; ++c) {
        m_odHeading[c] = new QLabel(this);
        m_odHeading[c]->setFont(bold);
        grid->addWidget(m_odHeading[c], 0, 4 + c);
    }
    shell::SetControlId(*m_odHeading[0], kIdOdHeading);
    grid->addWidget(m_columnHeadings[3], 0, 6);
    const char* radios[2] = {"USER CALIBRATION", "ZERO ONLY"};
    const int radioIds[2] = {Calibrate2Page::kIdUserChoice, Calibrate2Page::kIdZeroOnlyChoice};
    for (int row = 0; row < 2; ++row) {
        m_radio[row] = new QRadioButton(radios[row], this);
        shell::SetControlId(*m_radio[row], radioIds[row]);
        grid->addWidget(m_radio[row], row + 1, 0);
        // The clicked signal comes from the user's click and not from setChecked, so ShowRows can
        // set the radios without coming back into OnChoice.
        connect(m_radio[row], &QRadioButton::clicked, this, [this, row] { OnChoice(row); });
        for (int cell = 0; cell < 6; ++cell) {
            auto* label = new QLabel(this);
            // The cell index is the same one Calibrate2Page::RowText takes, so the order of both
            // id tables must follow its cells.
            shell::SetControlId(*label, row == 0 ? kUserCells[cell] : kDefaultCells[cell]);
            if (row == 0 && CellKind(kUserCells[cell]) >= 0) {
                // Values the user can change: blue, with the hand cursor.
                label->setStyleSheet("color: rgb(0, 0, 255);");
                label->setCursor(Qt::PointingHandCursor);
                label->installEventFilter(this);
            }
            m_cells[row][cell] = label;
            grid->addWidget(label, row + 1, cell + 1);
        }
    }
    m_radio[0]->setToolTip(QString());
    grid->setHorizontalSpacing(18);
    page->addLayout(grid);
    page->addSpacing(12);

    auto* actions = new QHBoxLayout;
    m_ok = new QPushButton("OK", this);
    shell::SetControlId(*m_ok, Calibrate2Page::kIdOk);
    m_zeroWithSaved = new QPushButton("Zero only with saved USER CALIBRATION", this);
    shell::SetControlId(*m_zeroWithSaved, Calibrate2Page::kIdZeroWithSaved);
    actions->addWidget(m_ok);
    actions->addWidget(m_zeroWithSaved);
    actions->addStretch();
    page->addLayout(actions);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_zeroWithSaved, &QPushButton::clicked, this, [this] { OnZeroWithSavedCalibration(); });
    page->addStretch();

    auto* nav = new QHBoxLayout;
    const std::pair<int, const char*> buttons[5] = {{kIdCalibrateSkipButton, "SKIP"},
                                                     {kIdCalibrateUserButton, "USER"},
                                                     {kIdCalibrateLedPowerButton, "LED POWER"},
                                                     {kIdCalibrateScanSetupButton, "SCAN SETUP"},
                                                     {kIdCalibrateGraphButton, "GRAPH"}};
    for (const auto& [id, text] : buttons) {
        auto* button = new QPushButton(text, this);
        // A push button in a dialog is auto-default unless told otherwise; with this off, Enter
        // does not leave the page by a navigation button.
        button->setAutoDefault(false);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QString(text)) + 32);
        shell::SetControlId(*button, id);
        nav->addWidget(button);
        // The id is copied into the lambda: the binding refers to the local array, which is gone
        // by the time a click comes.
        connect(button, &QPushButton::clicked, this, [this, id = id] { OnNavigate(id); });
    }
    nav->addStretch();
    m_lamp = new CMyLED(this);
    // The id the program's lamps are found by: it follows the streaming.
    shell::SetControlId(*m_lamp, FSDialog::kStatusLampId);
    m_lamp->setFixedSize(40, 60);
    m_lamp->hide();
    nav->addWidget(m_lamp);
    page->addLayout(nav);
}

// Gives null when the id belongs to a widget that is not a label; Button does the same for push
// buttons.
QLabel* CCalibrate2Dlg::Control(int id) const { return qobject_cast<QLabel*>(shell::FindControl(this, id)); }
QPushButton* CCalibrate2Dlg::Button(int id) const {
    return qobject_cast<QPushButton*>(shell::FindControl(this, id));
}

// The page's call comes first because it loads the default solution if none is held, and the mass
// can be worked out only from a loaded one.
void CCalibrate2Dlg::ApplyDefaultCalibration() {
    m_page.ApplyDefaultCalibration();
    m_page.RecomputeDefaultMgPer100ml();
    ShowRows();
}

QString CCalibrate2Dlg::ShownCell(int cell) const { return RowCell(Calibrate2Page::kDefaultRow, cell); }

QString CCalibrate2Dlg::RowCell(int row, int cell) const {
    if (row < 0 || row > 1 || cell < 0 || cell >= 6) return QString();
    return m_cells[row][cell]->text();
}

void CCalibrate2Dlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    // Later shows return above, so hiding and showing the window again does not reload the rows
    // over the user's edits. The mark is set before m_page.Show(), which can put up an error
    // message, so that a show event arriving meanwhile does not start a second load.
    m_shown = true;
    // False means the run measures fluorescence alone: the rows are not filled and the lamp stays
    // hidden.
    if (!m_page.Show()) {
        ShowFluorescenceOnlyLayout();
        return;
    }
    if (instrument::PelkoDevice* detector = instrument::DetectorBoard(m_context.devices.Detector())) {
        m_lamp->SetState(detector->IsStreaming());
        m_lamp->show();
    }
    ShowRows();
}

void CCalibrate2Dlg::ShowFluorescenceOnlyLayout() {
    m_ok->setText("ZERO");
    for (QRadioButton* radio : m_radio) radio->hide();
    // The sixth cell, the ratio, is not hidden; it is blank as long as ShowRows has not filled it.
    for (auto& row : m_cells)
        for (int cell = 0; cell < 5; ++cell) row[cell]->hide();
    for (QLabel* heading : m_columnHeadings) heading->hide();
    for (QLabel* heading : m_odHeading) heading->hide();
    m_zeroWithSaved->hide();
    m_instructions[0]->setText("1. Take the zero of the fluorescence channels against pure water.");
    m_instructions[1]->setText("2. Prepare a plastic vessel with pure water in it.");
    m_instructions[2]->setText(
        "3. Connect syringes with pure water to special calibration tip and force 5 ml of liquid through nivora, then "
        "press OK.");
    m_instructions[3]->hide();
}

// Takes every text, mark and tooltip from the page and keeps nothing of its own, so it is the call
// to make after any change to the page's solutions or choice.
void CCalibrate2Dlg::ShowRows() {
    for (int row = 0; row < 2; ++row) {
        const bool chosen = m_page.Choice() == row;
        for (int cell = 0; cell < 6; ++cell) {
            QLabel* label = m_cells[row][cell];
            label->setText(QString::fromStdString(m_page.RowText(row, cell)));
            QFont font = label->font();
            font.setBold(chosen && cell < 5);
            label->setFont(font);
        }
        // The two radios exclude each other, and Qt ignores unchecking the marked one; the mark
        // moves when the chosen row is checked.
        m_radio[row]->setChecked(chosen);
        m_radio[row]->setToolTip(QString::fromStdString(m_page.ChoiceToolTip(row)));
    }
    for (int c = 0; c < 2; ++c) m_odHeading[c]->setText(QString::fromStdString(m_page.OdHeading(c)));
    // The mode is asked as well as the choice, so that a redraw in the fluorescence layout does
    // not bring the button back.
    m_zeroWithSaved->setVisible(m_page.Choice() == 0 && !m_page.FluorescenceOnly());
}

void CCalibrate2Dlg::OnChoice(int choice) {
    if (m_busy) return;
    // Also stores the choice in the settings files at once; there is no later save on OK.
    m_page.SelectChoice(choice);
    ShowRows();
}

void CCalibrate2Dlg::OnOk() {
    if (m_busy) return;
    // The run opens modal windows whose event loops still deliver clicks and keys to this code;
    // the mark keeps a second run from starting inside the first.
    m_busy = true;
    if (m_page.FluorescenceOnly())
        m_page.OnFluorescenceZero(*this);
    else
        m_page.RunCalibration(*this);
    m_busy = false;
    // The run can change whether the detector streams, so the lamp's state is read again
    // afterwards.
    if (instrument::PelkoDevice* detector = instrument::DetectorBoard(m_context.devices.Detector()))
        m_lamp->SetState(detector->IsStreaming());
}

void CCalibrate2Dlg::OnZeroWithSavedCalibration() {
    if (m_busy) return;
    m_busy = true;
    m_page.OnZeroWithSavedCalibration(*this);
    m_busy = false;
}

void CCalibrate2Dlg::OnValueClicked(int id) {
    const int kind = CellKind(id);
    if (kind < 0 || m_busy) return;
    if (id == 1330) LogKeyPress(m_context.startDir, "Clicked solute 1 conc.\n");
    if (id == 1331) LogKeyPress(m_context.startDir, "Clicked solute 2 conc.\n");
    if (id == 1333) LogKeyPress(m_context.startDir, "Clicked last user conc.\n");
    // 1333 edits slot 3, every other cell slot 0, the user row's. A click on 1331, for example,
    // logs solute 2 and edits the mass in slot 0.
    const int index = id == 1333 ? 3 : 0;
    CalSolution* record = m_page.WorkingSolution(index);
    CEditCal2ValDlg editor(m_context, record, index, kind, this);
    // The editor works apart from the record; its result is copied back on OK, and only if the
    // slot was filled.
    if (platform::RunModal(editor) == platform::kIdOk && record) *record = editor.Result();
    ShowRows();
}

void CCalibrate2Dlg::OnNavigate(int button) {
    if (m_busy) return;
    m_page.Navigate(button);
}

std::string CCalibrate2Dlg::PrepareInstrument() { return PrepareCalibrationInstrument(m_context); }

void CCalibrate2Dlg::Purge() { PurgeCalibrationInstrument(m_context); }

// On Cancel neither record nor choice is touched, and false tells the page so.
bool CCalibrate2Dlg::EditSolution(int solutionIndex, CalSolution& record, int& choice) {
    CSolutionEditDlg dialog(m_context, solutionIndex, record, this);
    if (platform::RunModal(dialog) != platform::kIdOk) return false;
    record = dialog.Editor().Result();
    choice = dialog.Editor().Choice();
    return true;
}

ZeroAveragingResult CCalibrate2Dlg::Average(const ZeroAveragingRequest& request) {
    CGetAveragedSamplesDlg window(this);
    return window.RunCalibrationAveraging(request);
}

void CCalibrate2Dlg::EndPage() {
    // A window already closed has given its result; calling done() again would replace it.
    if (isVisible()) done(platform::kIdOk);
}

void CCalibrate2Dlg::keyPressEvent(QKeyEvent* event) {
    // The keys take the same way as their buttons, so the busy check and the log line apply to
    // them too. Escape goes on to QDialog, which calls reject().
    if (event->key() == Qt::Key_PageDown) {
        OnNavigate(kIdCalibrateScanSetupButton);
        return;
    }
    if (event->key() == Qt::Key_PageUp) {
        OnNavigate(kIdCalibrateLedPowerButton);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CCalibrate2Dlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            // The filter sits on the blue cells alone, and the label's control id says which value
            // to edit. Any mouse button counts, on its release.
            OnValueClicked(shell::ControlId(*label));
            return true;
        }
    return QDialog::eventFilter(watched, event);
}

void CCalibrate2Dlg::closeEvent(QCloseEvent* event) {
    // Ignored first, so a refusal leaves the window open; when the user agrees, done() ends the
    // dialog instead of Qt's own close handling.
    event->ignore();
    if (m_busy || !ConfirmExit()) return;
    done(platform::kIdCancel);
    // The program closes as its main window's close does, without asking again.
    if (m_context.runPages) m_context.runPages->CloseProgram();
}

// Escape or a quit signal's dismissal: the page ends without a question.
void CCalibrate2Dlg::reject() {
    // Dropped during a run, since the page logic is still using this window as its view.
    if (!m_busy) done(platform::kIdCancel);
}
