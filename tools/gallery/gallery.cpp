#include "tools/gallery/gallery.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "instrument_dialogs/cm3_debug_dlg.h"
#include "instrument_dialogs/cmd0_debug_dlg.h"
#include "instrument_dialogs/cmd1_debug_dlg.h"
#include "instrument_dialogs/cmd2_debug_dlg.h"
#include "instrument_dialogs/connect_dlg.h"
#include "instrument_dialogs/connect_host.h"
#include "instrument_dialogs/device_manager_instruct_dlg.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "instrument_dialogs/restart_instructions_dlg.h"
#include "instrument_dialogs/select_com_port_dlg.h"
#include "instrument_dialogs/select_debug_dlg.h"
#include "instrument_dialogs/select_ftdi_dlg.h"
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"
#include "instrument_dialogs/waiting_for_frac_dlg.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "shell/about_dlg.h"
#include "shell/big_message_box.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/check_box.h"
#include "shell/click_move_button.h"
#include "shell/control_id.h"
#include "shell/dual_slider_ctrl.h"
#include "shell/fancy_slider.h"
#include "shell/my_combo_box.h"
#include "shell/my_edit.h"
#include "shell/my_led.h"
#include "shell/my_spin_button_ctrl.h"
#include "shell/nav_buttons.h"
#include "shell/page_services.h"
#include "shell/screen_res_warning_dlg.h"
#include "shell/window_sizer.h"

namespace gallery {
namespace {

// Id of the first check box; the others count up from it. The page and the board can use the same
// ids because each looks them up under its own parent.
constexpr int kCheckBoxIdBase = 3000;

// Stands in for the main window: a detector that streams, so the pages show
// their status lamp.
class Host : public QWidget, public PageServices {
public:
    // Public so that SaveScreenshots can choose the user kind before it builds a page; both
    // setters below change it too.
    bool coreUser = false;
    bool HasDetector() override { return true; }
    bool IsDetectorStreaming() override { return true; }
    void SetStatusLamps(bool on) override {
        // The search goes through all levels of children, so it also reaches lamps on pages that
        // have this host as parent.
        for (auto* lamp : findChildren<CMyLED*>()) lamp->SetState(on);
    }
    bool IsCoreUser() override { return coreUser; }
    void SetCoreUserFlag(bool on) override { coreUser = on; }
    std::string RunHeaderUserName() override { return "gallery"; }
    void SetCoreUser(const std::string&, bool flag) override { coreUser = flag; }
    void SnapshotZeroPageIfVisible() override {}
    bool FilterGraphPageKey(QKeyEvent*) override { return false; }
};

QCheckBox* AddCheckBoxControl(QWidget* parent, int id, const QString& text, const QRect& rect) {
    auto* control = new QCheckBox(text, parent);
    // The id has to be set before a CCheckBox is attached, because Attach is given the id and
    // parent and not the control.
    shell::SetControlId(*control, id);
    control->setGeometry(rect);
    return control;
}

// Puts check box number i into the look of CheckBoxState i.
void ShowState(CCheckBox& box, QAbstractButton* control, int state) {
    // The comparisons rely on the order of CheckBoxState: plain states first, then pressed, then
    // disabled. State 3 is unchecked and then set to the pressed look; state 5 is unchecked and
    // its control is disabled, with no SetState call.
    box.SetCheck(state == kCheckBoxChecked || state == kCheckBoxCheckedPressed || state == kCheckBoxCheckedDisabled);
    if (state >= kCheckBoxCheckedDisabled) control->setEnabled(false);
    else if (state >= kCheckBoxCheckedPressed) box.SetState(static_cast<CheckBoxState>(state));
}

// Must stay in the order of CheckBoxState, because the same index picks the caption, the look and
// the screenshot's file name.
const char* const kStateNames[6] = {"checked", "unchecked", "checked_pressed", "unchecked_pressed",
                                    "checked_disabled", "unchecked_disabled"};

}  // namespace

SamplePage::SamplePage(int navIndex, QWidget* parent) : FSDialog(300, parent) {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 420, 280);
    // Lifts the limits on the window's size, so that LayOutAt can make the page smaller or larger
    // than its template.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("Sample page");
    auto* title = new QLabel("SCAN SETUP", this);
    du.Place(*title, 10, 6, 200, 14);
    auto* distanceLabel = new QLabel("Scan distance (mm):", this);
    du.Place(*distanceLabel, 10, 30, 90, 12);
    auto* distance = new CMyEdit(this);
    distance->setText("45.0");
    du.Place(*distance, 104, 28, 50, 14);
    auto* spin = new CMySpinButtonCtrl(true, 1, 0.5, this);
    // The edit ends at 104 + 50 = 154 units, so the spin button stands one unit to its right.
    du.Place(*spin, 155, 28, 10, 14);
    spin->SetBuddyEdit(distance);
    auto* speedLabel = new QLabel("Speed:", this);
    du.Place(*speedLabel, 10, 50, 90, 12);
    auto* speed = new CMyComboBox(this);
    speed->addItems({"0.30 mm/s", "0.50 mm/s", "1.00 mm/s"});
    // A Windows dialog template counts the dropped list in a combo box's height, here 60 units.
    // The Qt widget is just the closed box, so it is cut back to 14 units, the height of the edit
    // above.
    du.Place(*speed, 104, 48, 74, 60);
    speed->resize(speed->width(), du.Y(14));
    auto* group = new QGroupBox("Fractions", this);
    du.Place(*group, 200, 26, 200, 70);
    // The group box is the parent, so these units count from its corner: (10, 16) here is (210,
    // 42) on the page.
    auto* fractions = new QLineEdit("20", group);
    du.Place(*fractions, 10, 16, 40, 14);
    AddCheckBoxControl(this, kCheckBoxIdBase, "Use preset", du.Rect(10, 110, 120, 16));
    AddCheckBoxControl(this, kCheckBoxIdBase + 1, "Rinse after run", du.Rect(10, 130, 120, 16));
    // Runs after both check boxes exist, since they are found by id. The skins are not owned by
    // Qt, so the page keeps them for as long as it lives; the first starts checked and the second
    // unchecked.
    for (int i = 0; i < 2; ++i) {
        auto box = std::make_unique<CCheckBox>(CCheckBox::kSkinId, CCheckBox::kCellSize, "x");
        box->Attach(kCheckBoxIdBase + i, this);
        box->SetCheck(i == 0);
        m_checkBoxes.push_back(std::move(box));
    }
    new CDualSliderCtrl(0, 100, 20, 70, du.Rect(200, 110, 200, 14), this);
    m_bar = new CNavButtons(navIndex, this);
}

// Defined here and not in the header, where CCheckBox is just declared: the unique_ptrs need the
// full type to delete it. ControlBoard's destructor is here for the same reason.
SamplePage::~SamplePage() = default;

void SamplePage::LayOutAt(int width, int height) {
    // A maximized window has to be restored before it can take a given size. OnSize is then called
    // directly, so the maximized layout is used without asking the window manager to maximize.
    showNormal();
    resize(width, height);
    OnSize(kSizeMaximized, width, height);
}

ControlBoard::ControlBoard(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Control gallery");
    // The fixed positions below are meant for this smallest starting point, preset 0.
    resize(CWindowSizer::PresetWidth(0), CWindowSizer::PresetHeight(0));
    auto caption = [this](const char* text, int x, int y) {
        auto* label = new QLabel(text, this);
        label->setGeometry(x, y, 300, 20);
    };
    caption("Check box: each state", 20, 10);
    // One row for each state, 40 pixels apart, from y 35 to y 235. The index is the state, which
    // is why CheckBox(state) can look a box up by it.
    for (int i = 0; i < 6; ++i) {
        QCheckBox* control = AddCheckBoxControl(this, kCheckBoxIdBase + i, kStateNames[i], QRect(20, 35 + 40 * i, 260, 30));
        auto box = std::make_unique<CCheckBox>(CCheckBox::kSkinId, CCheckBox::kCellSize, "x");
        box->Attach(kCheckBoxIdBase + i, this);
        ShowState(*box, control, i);
        m_checkBoxes.push_back(std::move(box));
    }
    caption("Status lamp: on, off", 320, 10);
    auto* on = new CMyLED(this);
    on->setGeometry(320, 35, 40, 60);
    on->SetState(true);
    auto* off = new CMyLED(this);
    off->setGeometry(380, 35, 40, 60);
    caption("Range slider", 320, 110);
    new CDualSliderCtrl(0, 100, 25, 75, QRect(320, 135, 300, 24), this);
    caption("Value slider", 680, 10);
    auto* slider = new CFancySlider(this);
    slider->setGeometry(680, 35, 70, 300);
    slider->Configure(0, 100, 100, 40, 0, 3100, nullptr);
    caption("Spin button", 320, 180);
    auto* buddy = new QLineEdit("120", this);
    buddy->setGeometry(320, 205, 80, 26);
    auto* spin = new CMySpinButtonCtrl(true, 0, 1, this);
    // The edit covers x 320 to 400, so the spin button starts at 401, right beside the edit it is
    // tied to.
    spin->setGeometry(401, 205, 18, 26);
    spin->SetBuddyEdit(buddy);
    caption("Combo and edit: enabled, disabled", 320, 250);
    // The left pair, at index 0, is enabled; the right pair, 150 pixels further on, is disabled.
    for (int i = 0; i < 2; ++i) {
        auto* combo = new CMyComboBox(this);
        combo->addItems({"260 nm", "280 nm"});
        combo->setGeometry(320 + 150 * i, 275, 130, 26);
        combo->setEnabled(i == 0);
        auto* edit = new CMyEdit(this);
        edit->setText(i == 0 ? "enabled" : "disabled");
        edit->setGeometry(320 + 150 * i, 310, 130, 26);
        edit->setEnabled(i == 0);
    }
    caption("Movable button", 320, 350);
    auto* move = new CClickMoveButton("DRAG ME", this);
    move->setGeometry(320, 375, 120, 32);
    // Made last, when the controls are all in place at preset 0, so the sizer starts from the
    // complete layout.
    m_sizer = std::make_unique<CWindowSizer>(this);
}

ControlBoard::~ControlBoard() = default;

// The main window as the connection dialogs see it, without devices.
struct ProgramDialogs::StandIn : instrument::ConnectHost {
    QWidget window;
    QWidget* MainWindowWidget() override { return &window; }
    std::string VersionText() override { return "2.01B"; }
    bool TestMode() override { return true; }
    int InterByteDelay() override { return 0; }
    void SetControllerComPort(int) override {}
    void SelectComPort(int) override {}
    int SelectNextComPort() override { return 0; }
    // There is no session, and BuildSession below makes none, so a dialog that asks for one gets
    // null.
    std::shared_ptr<instrument::AcquisitionSession> GetSession() override { return nullptr; }
    void BuildSession(int, int, bool, std::unique_ptr<platform::FtdiLink>, int) override {}
    void DeleteSession() override {}
    bool StopReaderThreads() override { return true; }
    void CheckKnobPosition() override {}
    void GoToUpperLimit(bool) override {}
};

ProgramDialogs::ProgramDialogs(const std::string& startDir) : m_standIn(std::make_unique<StandIn>()) {
    QWidget* main = &m_standIn->window;
    auto add = [this](const char* name, QWidget* window) { m_dialogs.push_back({name, std::unique_ptr<QWidget>(window)}); };
    add("about", new CAboutDlg("2.01B"));
    add("screen_warning", new CScreenResWarningDlg(startDir, 1024, 700));
    auto* box = new CBigMsgBoxDlg();
    box->m_caption = "Question";
    box->m_text = "Are you sure you wish to exit?";
    box->m_type = MB_YESNO;
    // The dialog is not shown here, so the handler is called by hand, after the caption, text and
    // type it needs are set.
    box->OnShowWindow();
    add("message_box", box);
    add("select_com_port", new instrument::CSelectCOMPortDlg(startDir, main, nullptr));
    add("connect", new instrument::CConnectDlg(startDir, 1, 9600, 0, 2, *m_standIn));
    add("reset_frac_power", new instrument::CResetFracPowerDlg(*m_standIn, startDir));
    add("restart_instructions", new instrument::CRestartInstructionsDlg(main, startDir));
    add("device_manager_instructions", new instrument::CDeviceManagerInstructDlg(main));
    add("serial_trouble_shooting", new instrument::CSerportTroubleShootingDlg(main));
    add("select_ftdi", new instrument::CSelectFTDIDlg(main));
    add("waiting_for_fraction", new instrument::CWaitingForFracDlg("Waiting for the fraction collector...", main));
    add("select_debug", new instrument::CSelectDebugDlg(main));
    add("debug_cmd0", new instrument::CCMD0DebugDlg(1, nullptr, main));
    add("debug_cmd1", new instrument::CCMD1DebugDlg(1, nullptr, main));
    add("debug_cmd2", new instrument::CCMD2DebugDlg(1, nullptr, main));
    add("debug_cm3", new instrument::CCM3DebugDlg(2, main));
}

ProgramDialogs::~ProgramDialogs() = default;

std::vector<QSize> PageSizes() {
    // The presets come first; SaveScreenshots relies on entry 0 for its navigation bar pictures.
    return {{CWindowSizer::PresetWidth(0), CWindowSizer::PresetHeight(0)},
            {CWindowSizer::PresetWidth(1), CWindowSizer::PresetHeight(1)},
            {CWindowSizer::PresetWidth(2), CWindowSizer::PresetHeight(2)},
            {1280, 1024},
            {1920, 1080}};
}

// Only paths that were really written are returned. A picture that fails to save is skipped and
// the rest go on, so the caller can tell a partial result by the missing names.
std::vector<std::string> SaveScreenshots(const std::string& folder) {
    std::vector<std::string> written;
    if (!platform::MakeFolders(folder)) return written;
    auto save = [&](QWidget& widget, const std::string& name) {
        // Lets pending resize and layout events run first, or the picture could show the state
        // before the last change.
        QApplication::processEvents();
        const std::string path = platform::JoinPath(folder, name + ".png");
        if (widget.grab().toImage().save(QString::fromStdString(path))) written.push_back(path);
    };

    ControlBoard board;
    board.show();
    for (int index : {0, 1, 2}) {
        board.Sizer().SetSize(index);
        save(board, "board_size" + std::to_string(index));
    }
    // Back to the first preset, so the single check boxes are pictured at their starting size and
    // not at that of the last preset.
    board.Sizer().SetSize(0);
    for (int state = 0; state < 6; ++state)
        if (QWidget* control = board.CheckBox(state).Control())
            save(*control, std::string("checkbox_") + kStateNames[state]);

    // Declared before the pages that use it as parent, so they are destroyed first. The other way
    // round, the host would try to delete pages that live on the stack.
    Host host;
    const std::vector<QSize> sizes = PageSizes();
    {
        // One page is laid out again at each size in turn, so these pictures also show that it
        // adapts from the size before.
        SamplePage page(5, &host);
        page.show();
        for (QSize size : sizes) {
            page.LayOutAt(size.width(), size.height());
            save(page, "page_" + std::to_string(size.width()) + "x" + std::to_string(size.height()));
        }
    }
    struct BarCase {
        int index;
        bool core;
        const char* name;
    };
    // Dialogs that read texts take them from the current folder, so the result depends on where
    // the program is started.
    ProgramDialogs dialogs(platform::CurrentFolder());
    // The dialogs are grabbed without being shown; grab renders a hidden widget as well.
    for (const ProgramDialog& dialog : dialogs.Dialogs()) save(*dialog.window, "dialog_" + dialog.name);
    for (const BarCase& c : {BarCase{0, false, "navbar_user"}, BarCase{0, true, "navbar_user_core"},
                             BarCase{3, false, "navbar_led"}, BarCase{6, false, "navbar_graph"}}) {
        // Set before the page is built, so the navigation bar sees the right kind of user whenever
        // it asks the host.
        host.coreUser = c.core;
        SamplePage page(c.index, &host);
        page.show();
        // The whole page is laid out though just its bar is saved, so the bar has the place and
        // size it gets on a real page.
        page.LayOutAt(sizes[0].width(), sizes[0].height());
        save(*page.Bar(), c.name);
    }
    return written;
}

}  // namespace gallery
