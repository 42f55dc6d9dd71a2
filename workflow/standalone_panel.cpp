/*
 * Turns a set of borrowed page controls into a two-row entry form for column runs. The constructor
 * adds one label of its own and lays the form out; ShowSettings then writes a settings record into
 * the edits, and ReadSettings takes their texts back through the conversion in
 * standalone_panel_fields. Controls are reached through one array indexed by the Control enum, and
 * a null entry is passed over.
 */
#include "workflow/standalone_panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "shell/app_main_window.h"
#include "shell/big_message_box.h"
#include "workflow/standalone_panel_fields.h"

namespace {

constexpr int kByLabelId = 200;

// Takes a null control or another widget type without complaint: qobject_cast then gives null in
// each branch and nothing is set.
void SetText(QWidget* control, const std::string& text) {
    const QString q = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(q);
    else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(q);
    else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(q);
}

std::string Text(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
    return {};
}

// Where a control goes: its row (1 or 2), whether it is an edit, x and width
// in pixels of the parent's client area.
struct Place {
    StandalonePanel::Control control;
    int row;
    bool edit;
    int x, width;
};

// The row is an index into labelTop and editTop, whose entry 0 is a filler. Title has no entry, so
// it gets new text but keeps its place.
constexpr Place kPlaces[] = {
    {StandalonePanel::SizeLabel, 1, false, 25, 90},        {StandalonePanel::WidthEdit, 1, true, 115, 50},
    {StandalonePanel::LengthEdit, 1, true, 188, 50},       {StandalonePanel::SizeUnit, 1, false, 241, 30},
    {StandalonePanel::TemperatureLabel, 1, false, 311, 90}, {StandalonePanel::TemperatureEdit, 1, true, 404, 50},
    {StandalonePanel::TemperatureUnit, 1, false, 457, 30},  {StandalonePanel::MatrixLabel, 2, false, 25, 90},
    {StandalonePanel::MatrixEdit, 2, true, 115, 95},       {StandalonePanel::VolumeLabel, 2, false, 230, 90},
    {StandalonePanel::VolumeEdit, 2, true, 323, 50},       {StandalonePanel::VolumeUnit, 2, false, 376, 30},
    {StandalonePanel::EluantLabel, 2, false, 426, 45},     {StandalonePanel::Eluant1Edit, 2, true, 471, 95},
    {StandalonePanel::EluantToLabel, 2, false, 569, 90},   {StandalonePanel::Eluant2Edit, 2, true, 659, 95},
};

}  // namespace

StandalonePanel::StandalonePanel(const Controls& controls, QWidget* parent)
    : m_controls(controls), m_parent(parent) {
    m_by = new QLabel(parent);
    m_by->setObjectName(QString::number(kByLabelId));
    m_by->setText("by");
    m_by->setAlignment(Qt::AlignCenter);
    LayOut();
}

// The QPointer reads null if the parent has already deleted the label, and deleting null does
// nothing.
StandalonePanel::~StandalonePanel() { delete m_by.data(); }

void StandalonePanel::LayOut() {
    const std::pair<Control, const char*> texts[] = {
        {Title, "FPLC/LC"},         {SizeLabel, "Column size:"},  {SizeUnit, "cm"},
        {TemperatureLabel, "Run temperature:"}, {TemperatureUnit, "\u00b0C"}, {MatrixLabel, "Column matrix:"},
        {VolumeLabel, "Sample volume:"}, {VolumeUnit, "ml"},  {EluantLabel, "Eluant:"},
        {EluantToLabel, "(if gradient) to"}};
    for (const auto& [control, text] : texts) SetText(m_controls[control], text);
    if (auto* to = qobject_cast<QLabel*>(m_controls[EluantToLabel])) to->setAlignment(Qt::AlignCenter);

    // Both rows take their tops from where the page put the sample-volume
    // and eluant controls, read before anything moves.
    auto geometry = [&](Control c) { return m_controls[c] ? m_controls[c]->geometry() : QRect(); };
    const int labelHeight = geometry(VolumeLabel).height();
    const int editHeight = geometry(VolumeEdit).height();
    // Row 1 takes the volume label's top, yet that label itself ends up in row 2. The tops
    // therefore hold only for controls still where the page put them.
    const int labelTop[3] = {0, geometry(VolumeLabel).top(), geometry(EluantLabel).top()};
    const int editTop[3] = {0, geometry(VolumeEdit).top(), geometry(Eluant1Edit).top()};
    for (const Place& p : kPlaces) {
        QWidget* control = m_controls[p.control];
        if (!control) continue;
        control->setGeometry(p.x, p.edit ? editTop[p.row] : labelTop[p.row], p.width,
                             p.edit ? editHeight : labelHeight);
        control->show();
    }
    if (m_by) {
        if (m_controls[SizeLabel]) m_by->setFont(m_controls[SizeLabel]->font());
        // The label fills the gap between the two size edits: the width edit ends at 115 + 50 =
        // 165, the length edit starts at 188, and this runs from 168 to 188.
        m_by->setGeometry(168, labelTop[1], 188 - 168, labelHeight);
        m_by->show();
    }
    if (m_parent) m_parent->update();
}

void StandalonePanel::ShowSettings(const StandaloneSettings& settings) {
    const StandalonePanelTexts t = StandalonePanelShownTexts(settings);
    SetText(m_controls[WidthEdit], t.width);
    SetText(m_controls[LengthEdit], t.length);
    SetText(m_controls[TemperatureEdit], t.temperature);
    SetText(m_controls[MatrixEdit], t.matrix);
    SetText(m_controls[VolumeEdit], t.sampleVolume);
    SetText(m_controls[Eluant1Edit], t.eluant1);
    SetText(m_controls[Eluant2Edit], t.eluant2);
}

std::optional<StandaloneSettings> StandalonePanel::ReadSettings() {
    const StandalonePanelTexts t{Text(m_controls[WidthEdit]),  Text(m_controls[LengthEdit]),
                                 Text(m_controls[TemperatureEdit]), Text(m_controls[MatrixEdit]),
                                 Text(m_controls[VolumeEdit]), Text(m_controls[Eluant1Edit]),
                                 Text(m_controls[Eluant2Edit])};
    // The checks stop at the first bad field, so the user gets one message per attempt. The main
    // window owns the box, or the panel's parent when there is no main window.
    StandalonePanelRead read = ReadStandalonePanelTexts(t);
    if (!read.settings) {
        AppMainWindow* main = GetAppMainWindow();
        BigMessageBox("Error", read.error, MB_ICONSTOP, main ? main->Window() : m_parent, 0);
    }
    // settings is a member of read, so a plain return would copy it.
    return std::move(read.settings);
}
