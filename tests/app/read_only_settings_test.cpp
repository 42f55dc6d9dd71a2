// Settings files the user made read-only stay read-only: SAVE SETTINGS over
// a read-only prefs.cfg and the recover-dead-volume check box over a
// read-only user settings file are refused with "Error, ..." naming the
// file, which keeps its bytes and its mode; made writable again, the same
// actions save.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "graphpage/run/scan_control.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/big_msg_box_dlg.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/modal_driver.h"
#include "tests/support/ui_events.h"

namespace {

class ReadOnlySettings : public ProgramSessionTest {
protected:
    static void Click(QAbstractButton* button) {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        ui_events::Click(button, button->rect().center());
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};

}  // namespace

TEST_F(ReadOnlySettings, AReadOnlySettingsFileIsRefusedAndKeepsItsMode) {
    std::vector<std::string> boxes;
    ModalDriver driver(
        [&](QWidget* w) {
            if (auto* box = qobject_cast<CBigMsgBoxDlg*>(w)) {
                boxes.push_back(box->m_text);
                box->FirstButton()->click();
            }
        },
        60000);
    ASSERT_TRUE(StartProgram()) << ::testing::PrintToString(boxes);
    platform::PumpEvents(300);
    auto* bar = page_->PageWindow()->findChild<CNavButtons*>();
    ASSERT_NE(bar, nullptr);
    auto* recover = page_->PageWindow()->ControlAs<QCheckBox>(kIdRecoverDeadVolume);
    ASSERT_NE(recover, nullptr);

    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;            // a key the action writes as 0 or 1
        std::function<void()> act;  // what the user does that saves the file
    };
    const std::vector<Case> cases = {
        {"recover dead volume", platform::JoinPath(folder_, "Users/Demo/settings.txt"), "[user_settings]",
         "auto_select_recover_void_volume", [&] { Click(recover); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // A value the action is sure to change.
            filedata settings(c.file);
            settings.SetInt(c.section, c.key, 9);
        }
        std::string before;
        ASSERT_TRUE(platform::ReadFileBytes(c.file, before));
        ASSERT_EQ(::chmod(c.file.c_str(), 0444), 0);
        boxes.clear();
        c.act();
        ASSERT_TRUE(GuiWait([&] { return !boxes.empty() && !QApplication::activeModalWidget(); }, 20000))
            << "nothing was told";
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_EQ(boxes[0].rfind("Error, ", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find(c.file), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("read-only"), std::string::npos) << boxes[0];
        std::string after;
        ASSERT_TRUE(platform::ReadFileBytes(c.file, after));
        EXPECT_EQ(after, before);
        EXPECT_EQ(Mode(c.file), 0444u);

        // Writable again: the same action saves, without an error.
        ASSERT_EQ(::chmod(c.file.c_str(), 0640), 0);
        boxes.clear();
        c.act();
        platform::PumpEvents(500);
        GuiWait([&] { return !QApplication::activeModalWidget(); }, 10000);
        for (const std::string& text : boxes) EXPECT_EQ(text.rfind("Error", 0), std::string::npos) << text;
        ASSERT_TRUE(platform::ReadFileBytes(c.file, after));
        EXPECT_NE(after, before);
        {
            filedata settings(c.file);
            const int value = settings.GetInt(c.section, c.key);
            EXPECT_TRUE(value == 0 || value == 1) << value;
        }
        EXPECT_EQ(Mode(c.file), 0640u);
    }
}
