// The USER page in the program as app/ builds it, against the simulator:
// the connection dialog runs it, the user it makes or chooses carries into
// the GRAPH page's run header, and the GRAPH page's USER button opens it.
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPainter>

#include "graphpage/run/connection_watch.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/control_id.h"
#include "shell/filedata.h"
#include "shell/my_combo_box.h"
#include "shell/nav_buttons.h"
#include "tests/app/program_session.h"
#include "tests/support/layout_check.h"
#include "tests/support/scan_user.h"

using platform::JoinPath;

namespace {

std::string ShotFolder() {
    const std::string dir = JoinPath(TEST_OUTPUT_DIR, "layout");
    platform::MakeFolders(dir);
    return dir;
}

class UserPageProgram : public ProgramSessionTest {
protected:
    std::string LastUser() {
        filedata prefs(JoinPath(folder_, "prefs.cfg"));
        return prefs.GetString("[prefs]", "lastuser").value_or("");
    }
};

}  // namespace

// A new user typed on the USER page while connecting: its folder and file
// are made, it becomes the last user and the run's user, and the program
// goes on to the GRAPH page (through the switcher's word on the MODE page).
TEST_F(UserPageProgram, ConnectingMakesTheTypedUserAndGoesOnToTheGraphPage) {
    ASSERT_TRUE(platform::AtomicReplace(JoinPath(folder_, "Users/bob.txt"), "[user_settings]\r\n"));
    std::vector<std::string> listed;
    std::vector<std::string> problems;
    onUserPage_ = [&](CIntroDlg& page) {
        for (int i = 0; i < page.UserBox()->count(); ++i) listed.push_back(page.UserBox()->itemText(i).toStdString());
        for (QSize size : {QSize(1600, 1000), QSize(1024, 738), QSize(800, 600)}) {
            page.showNormal();
            page.resize(size);
            platform::PumpEvents(100);
            const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
            page.grab().save(QString::fromStdString(JoinPath(ShotFolder(), "user_page_" + name + ".png")));
            for (const std::string& p : layout_check::LayoutProblems(page, name)) problems.push_back(p);
        }
        // The user list open over the page, as the user sees it.
        page.UserBox()->showPopup();
        platform::PumpEvents(100);
        QPixmap shot = page.grab();
        if (QWidget* popup = page.UserBox()->view()->window(); popup && popup->isVisible()) {
            QPainter painter(&shot);
            painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - page.mapToGlobal(QPoint(0, 0)), popup->grab());
        }
        shot.save(QString::fromStdString(JoinPath(ShotFolder(), "user_page_list.png")));
        page.UserBox()->hidePopup();
    };
    userAtConnect_ = "nina";
    ASSERT_TRUE(StartProgram());
    EXPECT_TRUE(userPageLeft_);
    // bob.txt moved into its folder when the list was read.
    EXPECT_EQ(listed, (std::vector<std::string>{"Demo", "bob"}));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);

    EXPECT_TRUE(platform::FileExists(JoinPath(folder_, "Users/nina/settings.txt")));
    EXPECT_EQ(LastUser(), "nina");
    std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->userName, "nina");
    EXPECT_EQ(header->manufacturer, "Beckman");
    // A new name keeps the rotor shown (the last user's).
    EXPECT_EQ(header->model, "SW32");
    EXPECT_EQ(page_->NextPage(), PAGE_GRAPH);
    EXPECT_TRUE(page_->Window()->isVisible());
    // Nothing chosen on MODE: the new user runs single UV on LED1 alone, and
    // LED Setup (passed with NEXT) left the other two dark.
    EXPECT_EQ(header->wavelength_type, DetectionMode::kSingleUv);
    EXPECT_FALSE(header->led1_off);
    EXPECT_TRUE(header->led2_off);
    EXPECT_TRUE(header->led3_off);
    EXPECT_GT(sim_->Detector().led1Ms, 0);
    EXPECT_EQ(sim_->Detector().led2Ms, 0);
    EXPECT_EQ(sim_->Detector().led3Ms, 0);
    filedata nina(JoinPath(folder_, "Users/nina/settings.txt"));
    EXPECT_EQ(nina.GetInt("[user_settings]", "led2_off"), 1);
    EXPECT_EQ(nina.GetInt("[user_settings]", "led3_off"), 1);
}

// From the GRAPH page RESTART (its USER) opens the page; the shipped user's
// rotor comes from its settings with the rotor table's volume per mm.
TEST_F(UserPageProgram, GraphPageUserButtonChoosesTheShippedUsersRotor) {
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(LastUser(), "Demo");
    userAtConnect_.clear();
    ASSERT_TRUE(RestartWalk());
    std::optional<RunHeader> header = page_->Run().RunHeaderSnapshot();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->userName, "Demo");
    EXPECT_EQ(header->manufacturer, "Beckman");
    EXPECT_EQ(header->model, "SW32");
    EXPECT_EQ(header->rotormodel_index, 0);
    EXPECT_DOUBLE_EQ(header->volume_per_mm, 0.491);
    EXPECT_NE(page_->PageObject(PAGE_USER), nullptr);
}

// The USER page says the controller is connected only while it is: with its
// cable out the page asks for the user alone.
TEST_F(UserPageProgram, InstructionSaysTheControllerIsConnectedOnlyWhileItIs) {
    ScanUser user(folder_, "none.csv");  // answers the loss box
    auto instruction = [](CIntroDlg& page) {
        auto* line = qobject_cast<QLabel*>(shell::FindControl(&page, CIntroDlg::kIdInstruction));
        return line ? line->text().toStdString() : std::string("(no line)");
    };
    std::vector<std::string> instructions;
    onUserPage_ = [&](CIntroDlg& page) {
        if (instructions.empty()) instructions.push_back(instruction(page));
    };
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(sim_->Unplug(Index(station_sim::SimDevice::Controller)));
    ASSERT_TRUE(GuiWait([&] { return !page_->Connection()->IsConnected() && !QApplication::activeModalWidget(); },
                        30000))
        << ::testing::PrintToString(user.boxes);
    // RESTART on the GRAPH page: the USER page again, read and left with
    // its close box's Cancel.
    bool seen = false;
    const auto poll = WhenModalShows<CIntroDlg>(seen, [&](CIntroDlg& page) {
        instructions.push_back(instruction(page));
        page.done(0);
    });
    ASSERT_TRUE(PressNavButton(*page_->PageWindow(), CNavButtons::kRestart));
    EXPECT_TRUE(GuiWait([&] { return seen && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(instructions,
              (std::vector<std::string>{"USB connection to the Vek established. Please enter your USER name, ROTOR, "
                                        "CORE USER if applicable, then press NEXT.",
                                        "Please enter your user name and press NEXT: "}));
}
