/*
 * Runs the MODE page: it builds the controls from a table, copies them into a form held by m_page,
 * and shows that form again after an action. An action normally passes through Act, which collects
 * the controls, calls m_page and refreshes the page, so the decisions lie in m_page and not in the
 * widgets. The skinned check boxes, the navigation bar and the larger fonts are added on the first
 * show. In column mode a StandalonePanel takes over part of the same controls.
 */
#include "workflow/summary_info_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

#include "detector_setup/fluorescence_settings_dlg.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "platform/dialog_units.h"
#include "platform/file_dialog_columns.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/check_box.h"
#include "shell/control_id.h"
#include "shell/logical_font_height.h"
#include "shell/my_combo_box.h"
#include "shell/my_edit.h"
#include "shell/nav_buttons.h"
#include "workflow/choice_lists.h"
#include "workflow/standalone_panel.h"

using namespace mode_ids;

namespace {

constexpr int kWidthDu = 520;
constexpr int kHeightDu = 334;

// Labels that the column panel relabels, moves or hides need an id of their own, or the page could
// not find them. With the panel up an id no longer matches its content: kSpeed then holds the
// column matrix and kW2t the first eluant.
constexpr int kUserCombo = 1079, kDate = 1080, kTime = 1082, kSpeed = 1085, kSpinTime = 1086, kGradient = 1087,
    kW2t = 1088, kW2tExponent = 1090, kSpinTimeLabel = 1089, kVolume = 1227, kPct1 = 1229, kPct2 = 1230,
    kUnits = 1231, kTubes = 1232, kTemperature = 1482, kDegrees = 1483, kModeGroup = 1595,
    kGradientsTitle = 1673, kW2tLabel = 1696, kW2tExponentLabel = 1697, kVolumeLabel = 1689, kVolumeUnit = 1690,
    kTemperatureLabel = 1691, kSizeLabel = 1692, kSizeUnit = 1693, kMatrixLabel = 1694, kPctDashLabel = 1695,
    kRpmLabel = 1698, kTubesLabel = 1699;

// The FPLC/LC panel takes these controls over, in its order; the rest of
// the rotor run data hides behind it.
constexpr int kStandaloneIds[StandalonePanel::kControlCount] = {
    kGradientsTitle, kSizeLabel, kPct2, kPct1, kSizeUnit, kTemperatureLabel, kTemperature, kDegrees, kMatrixLabel,
    kSpeed, kVolumeLabel, kVolume, kVolumeUnit, kW2tLabel, kW2tExponentLabel, kW2t, kW2tExponent};
// Hidden once, when the panel is made. ShowForm applies m_page.Visibility() after that, so an id
// listed there takes its visibility from the page instead.
constexpr int kHiddenByStandalone[] = {kSpinTimeLabel, kSpinTime, kGradient, kUnits, kTubes,
                                       kPctDashLabel, kRpmLabel, kTubesLabel};

enum class Kind { kLabel, kEdit, kCombo, kEditCombo, kButton, kCheck, kRadio, kDate, kTime, kGroup, kReadOnly };

// One row of the page's control table. The text goes to labels, buttons, check boxes, radios and
// the group; the other kinds ignore it. Positions and sizes are dialog units, turned into pixels
// when the control is placed.
struct TemplateItem {
    int id;  // 0: a label without behaviour
    Kind kind;
    const char* text;
    int x, y, width, height;
};

// Template 135, in dialog units.
const TemplateItem kTemplate[] = {
    {0, Kind::kLabel, "Name:", 10, 10, 28, 10},
    {kUserCombo, Kind::kEditCombo, "", 40, 8, 130, 14},
    {0, Kind::kLabel, "Date:", 186, 10, 24, 10},
    {kDate, Kind::kDate, "", 212, 8, 70, 14},
    {0, Kind::kLabel, "Time:", 292, 10, 24, 10},
    {kTime, Kind::kTime, "", 318, 8, 60, 14},
    {kGradientsTitle, Kind::kLabel, "Gradients", 14, 30, 60, 12},
    {kSizeLabel, Kind::kLabel, "Gradient:", 16, 50, 40, 10},
    {kGradient, Kind::kEdit, "", 60, 48, 110, 14},
    {kPct1, Kind::kEdit, "", 174, 48, 24, 14},
    {kPctDashLabel, Kind::kLabel, "% -", 200, 50, 14, 10},
    {kPct2, Kind::kEdit, "", 216, 48, 24, 14},
    {kSizeUnit, Kind::kLabel, "%", 242, 50, 8, 10},
    {kUnits, Kind::kEditCombo, "", 252, 48, 44, 14},
    {kMatrixLabel, Kind::kLabel, "Speed:", 16, 70, 40, 10},
    {kSpeed, Kind::kEdit, "", 60, 68, 40, 14},
    {kRpmLabel, Kind::kLabel, "kRPM", 102, 70, 24, 10},
    {kSpinTimeLabel, Kind::kLabel, "Time:", 130, 70, 24, 10},
    {kSpinTime, Kind::kEdit, "", 156, 68, 40, 14},
    {kW2tLabel, Kind::kLabel, "w2t:", 204, 70, 20, 10},
    {kW2t, Kind::kEdit, "", 226, 68, 40, 14},
    {kW2tExponentLabel, Kind::kLabel, "x10^", 268, 70, 20, 10},
    {kW2tExponent, Kind::kEdit, "", 290, 68, 20, 14},
    {kVolumeLabel, Kind::kLabel, "Sample Vol:", 16, 90, 44, 10},
    {kVolume, Kind::kEdit, "", 60, 88, 40, 14},
    {kVolumeUnit, Kind::kLabel, "ml", 102, 90, 12, 10},
    {kTemperatureLabel, Kind::kLabel, "Temperature:", 122, 90, 50, 10},
    {kTemperature, Kind::kEdit, "", 174, 88, 30, 14},
    {kDegrees, Kind::kLabel, "deg C", 206, 90, 22, 10},
    {kTubesLabel, Kind::kLabel, "No. of tubes:", 232, 90, 50, 10},
    {kTubes, Kind::kEditCombo, "", 284, 88, 30, 14},
    {CSummaryInfoDlg::kAddPresetButton, Kind::kButton, "Add Preset Run", 336, 44, 90, 14},
    {kPresetRadio1, Kind::kRadio, "Preset Run #1", 336, 62, 170, 11},
    {kPresetRadio1 + 1, Kind::kRadio, "Preset Run #2", 336, 74, 170, 11},
    {kPresetRadio1 + 2, Kind::kRadio, "Preset Run #3", 336, 86, 170, 11},
    {kPresetRadio1 + 3, Kind::kRadio, "Preset Run #4", 336, 98, 170, 11},
    {kPresetRadio1 + 4, Kind::kRadio, "Preset Run #5", 336, 110, 170, 11},
    {kModeGroup, Kind::kGroup, "MODE SELECT", 10, 130, 500, 150},
    {kLed1Box, Kind::kCheck, "", 20, 146, 18, 16},
    {kLed1BoxLabel, Kind::kLabel, "LED1 On/Off", 40, 149, 50, 10},
    {kLed1Label, Kind::kLabel, "LED1 Wavelength: ", 94, 147, 114, 14},
    {kLed1List, Kind::kEditCombo, "", 210, 144, 80, 18},
    {kLed2Box, Kind::kCheck, "", 20, 176, 18, 16},
    {kLed2BoxLabel, Kind::kLabel, "LED2 On/Off", 40, 179, 50, 10},
    {kLed2Label, Kind::kLabel, "LED2 Wavelength: ", 94, 177, 114, 14},
    {kLed2List, Kind::kEditCombo, "", 210, 174, 112, 18},
    {kEditFluor1, Kind::kButton, "EDIT FLUOR SETTINGS", 328, 175, 90, 16},
    {kFluor1Label, Kind::kLabel, "", 422, 178, 38, 10},
    {kFluor1Name, Kind::kLabel, "", 460, 177, 48, 12},
    {kFluor1Text, Kind::kLabel, "", 210, 194, 296, 10},
    {kLed3Box, Kind::kCheck, "", 20, 212, 18, 16},
    {kLed3BoxLabel, Kind::kLabel, "LED3 On/Off", 40, 215, 50, 10},
    {kLed3Label, Kind::kLabel, "LED3 Wavelength: ", 94, 213, 114, 14},
    {kLed3Edit, Kind::kReadOnly, "", 210, 210, 112, 18},
    {kEditFluor2, Kind::kButton, "EDIT FLUOR SETTINGS", 328, 211, 90, 16},
    {kFluor2Label, Kind::kLabel, "", 422, 214, 38, 10},
    {kFluor2Name, Kind::kLabel, "", 460, 213, 48, 12},
    {kFluor2Text, Kind::kLabel, "", 210, 230, 296, 10},
    {kDeviceType1, Kind::kCheck, "", 20, 256, 18, 16},
    {kDeviceType1Label, Kind::kLabel, "Nivora-1", 40, 259, 50, 10},
    {kDeviceType2, Kind::kCheck, "", 100, 256, 18, 16},
    {kDeviceType2Label, Kind::kLabel, "Nivora-2", 120, 259, 50, 10},
    {CSummaryInfoDlg::kLedPowerButton, Kind::kButton, "LED POWER", 10, 290, 80, 16},
    {CSummaryInfoDlg::kCalibrateButton, Kind::kButton, "CALIBRATE", 96, 290, 80, 16},
    {CSummaryInfoDlg::kScanSetupButton, Kind::kButton, "SCAN SETUP (with default calibration)", 182, 290, 150, 16},
    {CSummaryInfoDlg::kGoToGraphButton, Kind::kButton, "GO TO GRAPH", 338, 290, 80, 16},
    {CSummaryInfoDlg::kCompareButton, Kind::kButton, "COMPARE DATA SETS", 424, 290, 86, 16},
};

// Index i here belongs to m_boxes[i], so the two must have the same number of entries.
constexpr int kCheckIds[5] = {kLed1Box, kLed2Box, kLed3Box, kDeviceType1, kDeviceType2};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Selects the entry whose text matches exactly, case included. Text that is not in the list goes
// into the edit field, which works only for an editable box.
void SetComboText(QComboBox* box, const std::string& text) {
    if (!box) return;
    const int index = box->findText(Q(text));
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(Q(text));
}

}  // namespace

// BuildTemplate has to run before Connect, which looks the controls up by id and passes over those
// it does not find. The form's values are not shown until OnShowWindow.
CSummaryInfoDlg::CSummaryInfoDlg(PageContext& context, QWidget* parent)
    : FSDialog(kTemplateId, parent), m_context(context), m_page(context) {
    setWindowTitle("MODE");
    BuildTemplate();
    Connect();
}

CSummaryInfoDlg::~CSummaryInfoDlg() = default;

// Every control is the page's own child (the MODE SELECT group holds none).
QWidget* CSummaryInfoDlg::Control(int id) const { return shell::FindControl(this, id); }

void CSummaryInfoDlg::BuildTemplate() {
    const platform::DialogUnits du;
    du.ApplyToDialog(*this, kWidthDu, kHeightDu);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (const TemplateItem& c : kTemplate) {
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::kLabel: w = new QLabel(c.text, this); break;
        case Kind::kEdit: w = new CMyEdit(this); break;
        case Kind::kReadOnly: {
            auto* edit = new CMyEdit(this);
            edit->setReadOnly(true);
            w = edit;
            break;
        }
        case Kind::kCombo:
        case Kind::kEditCombo: {
            auto* combo = new CMyComboBox(this);
            combo->setEditable(c.kind == Kind::kEditCombo);
            // Enter in the edit field would otherwise add the typed text to the list.
            combo->setInsertPolicy(QComboBox::NoInsert);
            w = combo;
            break;
        }
        case Kind::kButton: w = new QPushButton(c.text, this); break;
        case Kind::kCheck: w = new QCheckBox(c.text, this); break;
        case Kind::kRadio: {
            auto* radio = new QRadioButton(c.text, this);
            // The page decides which is selected (a click on the selected one clears it).
            radio->setAutoExclusive(false);
            // A right click then raises customContextMenuRequested, which Connect answers with the
            // delete menu.
            radio->setContextMenuPolicy(Qt::CustomContextMenu);
            w = radio;
            break;
        }
        case Kind::kDate: {
            auto* date = new QDateEdit(this);
            date->setDisplayFormat("yyyy-MM-dd");
            w = date;
            break;
        }
        case Kind::kTime: {
            auto* time = new QTimeEdit(this);
            time->setDisplayFormat("HH:mm:ss");
            w = time;
            break;
        }
        case Kind::kGroup: w = new QGroupBox(c.text, this); break;
        }
        du.Place(*w, c.x, c.y, c.width, c.height);
        if (c.id) shell::SetControlId(*w, c.id);
        // The group is a sibling of the LED controls, not their parent, so it goes to the bottom
        // of the stacking order; above them it would cover them and take their clicks.
        if (c.kind == Kind::kGroup) w->lower();
    }
    FillGradientUnitList(ControlAs<QComboBox>(kUnits));
    FillTubeCountList(ControlAs<QComboBox>(kTubes));
    // The literal is split because C is a hex digit: written in one piece, \xB0C would be read as
    // a single escape.
    if (auto* degrees = ControlAs<QLabel>(kDegrees)) degrees->setText(QString::fromUtf8("\xC2\xB0" "C"));
    const double standard[] = {260.0, 280.0};
    FillWavelengthList(ControlAs<QComboBox>(kLed1List), 2, standard);
    FillWavelengthList(ControlAs<QComboBox>(kLed2List), 2, standard);
    if (auto* led2 = ControlAs<QComboBox>(kLed2List)) led2->addItem("Fluorescence");
}

// Wires up the user's actions. The signals used for them (clicked, activated, textEdited) are not
// raised by setChecked, setCurrentIndex or setText, so refreshing the form does not start another
// action.
void CSummaryInfoDlg::Connect() {
    auto button = [this](int id, std::function<void()> action) {
        if (auto* b = ControlAs<QAbstractButton>(id))
            connect(b, &QAbstractButton::clicked, this, [this, action] { Act(action); });
    };
    button(kLedPowerButton, [this] { m_page.LedPower(); });
    button(kCalibrateButton, [this] { m_page.SaveAndSwitch(kCalibrateButton); });
    button(kScanSetupButton, [this] { m_page.SaveAndSwitch(kScanSetupButton); });
    button(kGoToGraphButton, [this] { m_page.GoToGraph(0); });
    button(kCompareButton, [this] { m_page.CompareDataSets(); });
    // Qt has toggled the box by the time clicked is raised, so Collect inside Act already stores
    // the new state before OnLedBox runs.
    for (int led = 1; led <= 3; ++led)
        button(led == 1 ? kLed1Box : led == 2 ? kLed2Box : kLed3Box, [this, led] { m_page.OnLedBox(led); });
    button(kDeviceType1, [this] { m_page.OnDeviceType(1); });
    button(kDeviceType2, [this] { m_page.OnDeviceType(2); });
    for (int i = 0; i < kMaxShownPresets; ++i) {
        // Presets count from 0: "Preset Run #1" has id kPresetRadio1 and passes 0. Collect does
        // not read the radios; OnPresetRadio gets just the index, and ShowForm then checks the
        // radio that the form names.
        button(kPresetRadio1 + i, [this, i] { m_page.OnPresetRadio(i); });
        if (auto* radio = ControlAs<QRadioButton>(kPresetRadio1 + i))
            connect(radio, &QWidget::customContextMenuRequested, this, [this, radio, i](const QPoint& at) {
                QMenu menu(this);
                QAction* remove = menu.addAction("Delete Preset Run");
                // exec gives null when the menu is dismissed, so nothing is deleted then.
                if (menu.exec(radio->mapToGlobal(at)) == remove) Act([this, i] { m_page.DeletePreset(i); });
            });
    }
    // This button and the two fluorescence buttons are not wrapped in Act, since each opens a
    // dialog between collecting the controls and showing the form.
    if (auto* add = ControlAs<QPushButton>(kAddPresetButton))
        connect(add, &QPushButton::clicked, this, [this] { AddPresetRun(); });
    if (auto* b = ControlAs<QPushButton>(kEditFluor1)) connect(b, &QPushButton::clicked, this, [this] { EditFluor(0); });
    if (auto* b = ControlAs<QPushButton>(kEditFluor2)) connect(b, &QPushButton::clicked, this, [this] { EditFluor(1); });
    for (int led : {1, 2}) {
        // Only the user's choices: the page's own filling says nothing.
        if (auto* list = ControlAs<QComboBox>(led == 1 ? kLed1List : kLed2List))
            connect(list, &QComboBox::activated, this, [this, led] { Act([this, led] { m_page.OnLedWavelengthChanged(led); }); });
    }
    if (auto* users = ControlAs<QComboBox>(kUserCombo)) {
        connect(users, &QComboBox::activated, this,
                [this, users](int index) { Act([this, users, index] { m_page.OnSelChangeUser(users->itemText(index).toStdString()); }); });
        connect(users->lineEdit(), &QLineEdit::textEdited, this,
                [this](const QString& text) { Act([this, text] { m_page.OnEditChangeUser(text.toStdString()); }); });
    }
}

bool CSummaryInfoDlg::Checked(int id) const {
    auto* box = ControlAs<QAbstractButton>(id);
    return box && box->isChecked();
}

void CSummaryInfoDlg::SetChecked(int id, bool on) {
    auto* box = ControlAs<QAbstractButton>(id);
    if (!box) return;
    if (CCheckBox* skinned = CCheckBox::Of(*box))
        skinned->SetCheck(on ? 1 : 0);
    else
        box->setChecked(on);
}

// Copies the controls into m_page's form as raw text, without checking them. It has to run before
// an action, or the action would work on the values of the last refresh. The LED3 wavelength is
// not read back, being a read-only field.
void CSummaryInfoDlg::Collect() {
    ModeForm& f = m_page.Form();
    auto text = [this](int id) {
        if (auto* edit = ControlAs<QLineEdit>(id)) return edit->text().toStdString();
        if (auto* combo = ControlAs<QComboBox>(id)) return combo->currentText().toStdString();
        return std::string();
    };
    f.user = text(kUserCombo);
    if (auto* date = ControlAs<QDateEdit>(kDate)) {
        f.when.year = date->date().year();
        f.when.month = date->date().month();
        f.when.day = date->date().day();
    }
    if (auto* time = ControlAs<QTimeEdit>(kTime)) {
        f.when.hour = time->time().hour();
        f.when.minute = time->time().minute();
        f.when.second = time->time().second();
    }
    ModeRunFields& r = f.run;
    r.speed = text(kSpeed);
    r.spinTime = text(kSpinTime);
    r.gradient = text(kGradient);
    r.w2t = text(kW2t);
    r.w2tExponent = text(kW2tExponent);
    r.volume = text(kVolume);
    r.pct1 = text(kPct1);
    r.pct2 = text(kPct2);
    r.temperature = text(kTemperature);
    r.tubes = text(kTubes);
    if (auto* units = ControlAs<QComboBox>(kUnits)) r.gradientUnit = units->currentIndex();
    const int boxes[] = {kLed1Box, kLed2Box, kLed3Box};
    for (int i = 0; i < 3; ++i) f.leds.led[i].used = Checked(boxes[i]);
    f.leds.led[0].text = text(kLed1List);
    f.leds.led[1].text = text(kLed2List);
    f.deviceType1 = Checked(kDeviceType1);
    f.deviceType2 = Checked(kDeviceType2);
    // With the panel up, the same seven edits are read twice: a matrix of "gel" in the speed edit
    // lands in r.speed above and in t.matrix here. The standalone texts are the ones ShowForm
    // writes last.
    if (m_standalone) {
        StandalonePanelTexts& t = f.standalone;
        t.width = text(kPct1);
        t.length = text(kPct2);
        t.temperature = text(kTemperature);
        t.matrix = text(kSpeed);
        t.sampleVolume = text(kVolume);
        t.eluant1 = text(kW2t);
        t.eluant2 = text(kW2tExponent);
    }
}

// Writes the form to the controls, the reverse of Collect, then applies enabled states and
// visibility. What m_page changed in the form during an action appears on the page through this
// call.
void CSummaryInfoDlg::ShowForm() {
    const ModeForm& f = m_page.Form();
    // Clearing and refilling the list changes its current entry and text. The blocker keeps the
    // box silent until ShowForm returns.
    const QSignalBlocker blockUsers(Control(kUserCombo));
    if (auto* users = ControlAs<QComboBox>(kUserCombo)) {
        users->clear();
        for (const std::string& name : f.users) users->addItem(Q(name));
        SetComboText(users, f.user);
    }
    if (auto* date = ControlAs<QDateEdit>(kDate)) date->setDate(QDate(f.when.year, f.when.month, f.when.day));
    if (auto* time = ControlAs<QTimeEdit>(kTime)) time->setTime(QTime(f.when.hour, f.when.minute, f.when.second));
    auto setText = [this](int id, const std::string& text) {
        if (auto* edit = ControlAs<QLineEdit>(id)) edit->setText(Q(text));
        else if (auto* label = ControlAs<QLabel>(id)) label->setText(Q(text));
        else if (auto* combo = ControlAs<QComboBox>(id)) SetComboText(combo, text);
    };
    const ModeRunFields& r = f.run;
    setText(kSpeed, r.speed);
    setText(kSpinTime, r.spinTime);
    setText(kGradient, r.gradient);
    setText(kW2t, r.w2t);
    setText(kW2tExponent, r.w2tExponent);
    setText(kVolume, r.volume);
    setText(kPct1, r.pct1);
    setText(kPct2, r.pct2);
    setText(kTemperature, r.temperature);
    setText(kTubes, r.tubes);
    if (auto* units = ControlAs<QComboBox>(kUnits)) units->setCurrentIndex(r.gradientUnit);
    // Has to follow the run fields: both write to the same edits, and in column mode the panel's
    // texts must win. For example, kPct1 first gets r.pct1 and then the column width.
    if (f.standalonePanel) ShowStandalonePanel(f.standalone);
    setText(kLed1List, f.leds.led[0].text);
    setText(kLed2List, f.leds.led[1].text);
    setText(kLed3Edit, f.led3Text);
    setText(kFluor1Label, f.fluor1Label);
    setText(kFluor1Name, f.fluor1Name);
    setText(kFluor1Text, f.fluor1Text);
    setText(kFluor2Label, f.fluor2Label);
    setText(kFluor2Name, f.fluor2Name);
    setText(kFluor2Text, f.fluor2Text);
    const int boxes[] = {kLed1Box, kLed2Box, kLed3Box};
    for (int i = 0; i < 3; ++i) SetChecked(boxes[i], f.leds.led[i].used);
    SetChecked(kDeviceType1, f.deviceType1);
    SetChecked(kDeviceType2, f.deviceType2);
    for (int i = 0; i < kMaxShownPresets; ++i)
        if (auto* radio = ControlAs<QRadioButton>(kPresetRadio1 + i)) {
            // Radios are set one by one because automatic exclusion is off. A presetRadio that
            // matches no index leaves them all clear.
            radio->setChecked(f.presetRadio == i);
            // An empty name leaves the text the radio has now.
            if (!f.presetNames[static_cast<size_t>(i)].empty()) radio->setText(Q(f.presetNames[static_cast<size_t>(i)]));
        }
    if (QWidget* add = Control(kAddPresetButton)) add->setEnabled(f.addPresetEnabled);
    for (int id : {kLedPowerButton, kGoToGraphButton, kCompareButton})
        if (QWidget* b = Control(id)) b->setEnabled(f.runButtonsEnabled);
    for (const auto& [id, shown] : m_page.Visibility()) {
        QWidget* control = Control(id);
        if (!control) continue;
        if (auto* box = qobject_cast<QAbstractButton*>(control); box && CCheckBox::Of(*box)) {
            if (shown) CCheckBox::Of(*box)->Show();
            else CCheckBox::Of(*box)->Hide();
            continue;
        }
        control->setVisible(shown);
    }
    update();
}

// Makes the panel on the first call; later calls just refresh its texts. The texts go into the
// edits as they stand, without parsing, so a half-typed value survives a refresh.
void CSummaryInfoDlg::ShowStandalonePanel(const StandalonePanelTexts& texts) {
    if (!m_standalone) {
        StandalonePanel::Controls controls{};
        // The position in kStandaloneIds is the Control value, so the two orders must agree.
        // LengthEdit comes before WidthEdit in the enum, which is why kPct2 stands before kPct1 in
        // the table: index 2 is the length, index 3 the width.
        for (size_t i = 0; i < controls.size(); ++i) controls[i] = Control(kStandaloneIds[i]);
        m_standalone = std::make_unique<StandalonePanel>(controls, this);
        for (int id : kHiddenByStandalone)
            if (QWidget* w = Control(id)) w->hide();
    }
    const std::pair<int, const std::string*> fields[] = {
        {kPct1, &texts.width},       {kPct2, &texts.length}, {kTemperature, &texts.temperature},
        {kSpeed, &texts.matrix},     {kVolume, &texts.sampleVolume}, {kW2t, &texts.eluant1},
        {kW2tExponent, &texts.eluant2}};
    for (const auto& [id, text] : fields)
        if (auto* edit = ControlAs<QLineEdit>(id)) edit->setText(Q(*text));
}

// The frame around an action: the form takes what the screen shows, the action works on it, and
// the screen takes the result. Skipping the first step would lose what the user has just typed, as
// ShowForm would write the older values over it.
void CSummaryInfoDlg::Act(const std::function<void()>& action) {
    Collect();
    action();
    ShowForm();
}

void CSummaryInfoDlg::CreateCheckBoxes() {
    if (m_boxes[0]) return;
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i] = std::make_unique<CCheckBox>(CCheckBox::kSkinId, CCheckBox::kCellSize, nullptr);
        m_boxes[i]->Attach(kCheckIds[i], this);
    }
}

void CSummaryInfoDlg::CreateNavBar() {
    if (m_bar) return;
    // The bar replaces these buttons. OnNavLed and OnNavGraph, for instance, call m_page just as
    // LED POWER and GO TO GRAPH do.
    for (int id : {kGoToGraphButton, kCalibrateButton, kCompareButton, kLedPowerButton, kScanSetupButton})
        if (QWidget* b = Control(id)) b->hide();
    m_bar = new CNavButtons(kNavIndex, this);
    m_bar->show();
}

void CSummaryInfoDlg::OnShowWindow(bool show, int status) {
    // Hiding needs no work here. m_showing turns away a show that arrives while one is still being
    // handled; in both cases the base class is not called.
    if (!show || m_showing) return;
    m_showing = true;
    // The factors multiply the font the control has now, so a second pass would enlarge it again:
    // 1.6 twice gives 2.56 times the height.
    if (!m_fontsMade) {
        m_fontsMade = true;
        auto bold = [this](int id, double factor) {
            QWidget* w = Control(id);
            if (!w) return;
            // The new height is cut to a whole number: 13 at factor 1.2 is 15.6 and becomes 15.
            QFont font = shell::WithLogicalHeight(w->font(), static_cast<int>(shell::LogicalHeight(w->font()) * factor));
            font.setWeight(static_cast<QFont::Weight>(800));
            w->setFont(font);
        };
        bold(kModeGroup, 1.0);
        for (int id : {kFluor1Name, kFluor2Name, kGradientsTitle, kDeviceType1Label, kDeviceType2Label}) bold(id, 1.2);
        for (int id : {kLed1List, kLed2List, kLed3Edit, kLed1Label, kLed2Label, kLed3Label}) bold(id, 1.6);
    }
    // Comes before ShowForm, so that the check states and visibility reach the skins.
    CreateCheckBoxes();
    CreateNavBar();
    // The forward request goes on once the page has shown: posted.
    if (std::optional<int> forward = m_page.OnShow()) {
        ShowForm();
        const int action = *forward;
        // A zero timer runs once control is back in the event loop. ShowForm has to come first:
        // the posted Act begins with Collect, which would otherwise overwrite the form with what
        // the controls held before this show.
        QTimer::singleShot(0, this, [this, action] { Act([this, action] { m_page.OnModeForward(action); }); });
    } else {
        ShowForm();
    }
    FSDialog::OnShowWindow(show, status);
    m_showing = false;
}

// The list number is 0 for the button in the LED2 row and 1 for the LED3 row. After OK, Act
// collects and refreshes; after a cancel the controls are left as they were.
void CSummaryInfoDlg::EditFluor(int list) {
    Collect();
    m_page.ShowInstallNotice();
    CEditFluorSettingsDlg dialog(m_context.run.FluorLeds(), list, m_context.devices.Detector() != nullptr, this);
    if (platform::RunModal(dialog) == platform::kIdOk) Act([this, list] { m_page.OnFluorEdited(list); });
}

// Does by hand what Act does, because the file dialog runs in between. ShowForm is reached on each
// path: after a refusal, a cancel and a chosen file.
void CSummaryInfoDlg::AddPresetRun() {
    Collect();
    if (!m_page.CanAddPreset()) {
        ShowForm();
        return;
    }
    const QString folder = Q(platform::JoinPath(m_context.startDir, "PRESET RUNS"));
    QFileDialog dialog(this, "LOAD PRESET RUN FILE...", folder, "Text Files (*.txt);;All Files (*.*)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowFileColumnsWhole(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An accepted dialog may still be without a selection, and front() on an empty list is not
    // allowed.
    if (platform::RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_page.AddPreset(dialog.selectedFiles().front().toStdString());
    ShowForm();
}

// These handlers run through Act, so m_page has the current form before it acts. Most of them hand
// it the code of the bar button that was pressed.
void CSummaryInfoDlg::OnNavUser() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kUser); }); }
void CSummaryInfoDlg::OnNavLed() { Act([this] { m_page.LedPower(); }); }
void CSummaryInfoDlg::OnNavAuto() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kAuto); }); }
void CSummaryInfoDlg::OnNavScan() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kScan); }); }
void CSummaryInfoDlg::OnNavGraph() { Act([this] { m_page.GoToGraph(0); }); }
void CSummaryInfoDlg::OnNavStart() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kStart); }); }
void CSummaryInfoDlg::OnNavRinse() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kRinse); }); }
void CSummaryInfoDlg::OnNavDrop() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kDrop); }); }
void CSummaryInfoDlg::OnNavRa() { Act([this] { m_page.SaveAndSwitch(CNavButtons::kRa); }); }
// These four go by way of GoToGraph, which gets the button's code; the plain GRAPH button passes
// 0.
void CSummaryInfoDlg::OnNavPreRun() { Act([this] { m_page.GoToGraph(CNavButtons::kPreRun); }); }
void CSummaryInfoDlg::OnNavPostRun() { Act([this] { m_page.GoToGraph(CNavButtons::kPostRun); }); }
void CSummaryInfoDlg::OnNavZero() { Act([this] { m_page.GoToGraph(CNavButtons::kZero); }); }
void CSummaryInfoDlg::OnNavShutdown() { Act([this] { m_page.GoToGraph(CNavButtons::kShutdown); }); }
void CSummaryInfoDlg::OnNavSaveSettings() { Act([this] { m_page.SaveSettings(); }); }

// Does not close the page itself. The window's close is posted so that this call returns first,
// and with the window as the timer's context the request is dropped if the window is destroyed
// before then.
void CSummaryInfoDlg::reject() {
    // The GRAPH page's close asks the exit question and ends this page too.
    if (QWidget* window = m_context.window) QTimer::singleShot(0, window, [window] { window->close(); });
}

void CSummaryInfoDlg::keyPressEvent(QKeyEvent* event) {
    // Page Down does the same as the LED POWER button and is not passed on; other keys go to the
    // base class.
    if (event->key() == Qt::Key_PageDown) {
        Act([this] { m_page.LedPower(); });
        return;
    }
    FSDialog::keyPressEvent(event);
}

void CSummaryInfoDlg::paintEvent(QPaintEvent* event) {
    FSDialog::paintEvent(event);
    // The frame around the run data, from the "Gradients" title round.
    QWidget* title = Control(kGradientsTitle);
    QWidget* led = Control(kModeGroup);
    if (!title || !led) return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    // The top line runs at the title's mid-height and is drawn in two parts, so it does not cross
    // the text. With a title from x = 20 to 109, one part starts at 114 and the other ends at 15.
    const int y = title->geometry().center().y();
    const int left = 11, right = width() - 11;
    const int bottom = led->geometry().top() - 4;
    painter.drawLine(title->geometry().right() + 5, y, right, y);
    painter.drawLine(right, y, right, bottom);
    painter.drawLine(right, bottom, left, bottom);
    painter.drawLine(left, bottom, left, y);
    painter.drawLine(left, y, title->geometry().left() - 5, y);
}
