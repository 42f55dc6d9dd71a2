#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <string>

#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/about_dlg.h"
#include "shell/app_main_window.h"
#include "shell/big_message_box.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/screen_res_warning_dlg.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_app.h"

using namespace platform;

namespace {

// Makes the folder on each call, so the tests can save in any order with no set-up step.
std::string ShotFolder() {
    std::string dir = JoinPath(TEST_OUTPUT_DIR, "app_screenshots");
    MakeFolders(dir);
    return dir;
}

bool Save(QWidget& w, const std::string& name) {
    return w.grab().save(QString::fromStdString(JoinPath(ShotFolder(), name)), "PNG");
}

// Registers itself as the application's main window when built and clears the registration when
// destroyed, so it has to be declared before the dialogs and outlive them. Apart from StartDir,
// its overrides do nothing.
struct ResourcesWindow : AppMainWindow {
    ResourcesWindow() { SetAppMainWindow(this); }
    ~ResourcesWindow() override { SetAppMainWindow(nullptr); }
    const std::string& StartDir() const override { return dir; }
    QWidget* Window() override { return nullptr; }
    void SetTestMode(bool) override {}
    void SetComPorts(int, int) override {}
    int RunModal() override { return 0; }
    // Member initialisers run before the constructor body, so the folder is already set when the
    // window is registered.
    std::string dir = RESOURCES_DIR;
};

}  // namespace

TEST(AppScreenshots, ScreenWarningAndAboutBoxSitWhereTheirTemplatesPutThem) {
    EnsureQtApp();
    ResourcesWindow main;
    DialogUnits du;
    {
        CScreenResWarningDlg dlg(TEST_OUTPUT_DIR, 1024, 700);
        ModalDriver driver([&](QWidget*) {
            EXPECT_EQ(dlg.size(), du.Size(214, 134));
            EXPECT_EQ(dlg.OkButton()->geometry(), du.Rect(82, 110, 50, 14));
            EXPECT_EQ(dlg.DontShowCheck()->geometry(), du.Rect(7, 80, 150, 10));
            EXPECT_EQ(dlg.ResolutionText()->geometry(), du.Rect(7, 32, 200, 8));
            EXPECT_EQ(dlg.windowTitle().toStdString(), "Tarvolin Warning");
            EXPECT_TRUE(Save(dlg, "screen_warning.png"));
            // Closing without OK writes no choice, so the output folder's prefs.cfg is not touched
            // by this test.
            dlg.close();
        });
        RunModal(dlg);
    }
    {
        CAboutDlg about("2.01B");
        ModalDriver driver([&](QWidget*) {
            EXPECT_EQ(about.size(), du.Size(235, 79));
            EXPECT_EQ(about.OkButton()->geometry(), du.Rect(178, 58, 50, 14));
            EXPECT_EQ(about.VersionLabel()->geometry(), du.Rect(40, 14, 130, 8));
            EXPECT_EQ(about.VersionLabel()->text().toStdString(), "Nivora Version 2.01B");
            EXPECT_EQ(about.windowTitle().toStdString(), "About Nivora");
            EXPECT_FALSE(about.IconLabel()->pixmap().isNull());
            EXPECT_TRUE(Save(about, "about.png"));
            // Ends the run through the button, which is why RunModal gives kIdOk below and not the
            // 0 of a closed dialog.
            about.OkButton()->click();
        });
        EXPECT_EQ(RunModal(about), kIdOk);
    }
}

TEST(AppScreenshots, MessageBoxOfEachIconType) {
    EnsureQtApp();
    ResourcesWindow main;
    // The message box is laid out in units of a 14-point font, unlike the two dialogs above, which
    // match the default units.
    DialogUnits du("MS Shell Dlg", 14);
    struct Case {
        unsigned type;
        const char* name;
        const char* text;
    } cases[] = {
        {16, "message_box_stop.png", "Error, could not open the data file."},
        {32, "message_box_question.png", "The piston is at the upper limit."},
        {48, "message_box_exclamation.png", "Please choose a serial COM port."},
        {64, "message_box_information.png", "Settings saved."},
        {4, "message_box_yes_no.png", "Are you sure you wish to exit?"},
        {1, "message_box_ok_cancel.png", "Remove the selected data sets?"},
    };
    for (const Case& c : cases) {
        ModalDriver driver([&](QWidget* w) {
            auto* box = qobject_cast<CBigMsgBoxDlg*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->size(), du.Size(207, 113));
            EXPECT_EQ(box->SecondButton()->geometry(), du.Rect(112, 92, 50, 14));
            // Types 4 and 1 name none of the icon values 16 to 64 used in the other rows, yet an
            // icon is expected for them as well.
            EXPECT_TRUE(box->HasIcon()) << c.name;
            EXPECT_TRUE(Save(*box, c.name));
            box->close();
        });
        // Closing the box gives kIdNo for every type in the table, not just for the yes/no one.
        // The call returns only after the callback has closed the box, so the picture exists by
        // the next line.
        EXPECT_EQ(BigMessageBox("Caption", c.text, c.type, nullptr, 0), kIdNo);
        EXPECT_TRUE(FileExists(JoinPath(ShotFolder(), c.name)));
    }
}
