#include "workflow/user_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/page_code.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"

using platform::JoinPath;

namespace {

class TestUserHost : public UserPageHost {
public:
    bool core = false;
    std::optional<RunHeader>* header = nullptr;
    int lastDataFolderClears = 0;
    int quits = 0;

    bool CoreUserFlag() override { return core; }
    void SetCoreUserFlag(bool on) override { core = on; }
    void ClearLastDataFolder() override { ++lastDataFolderClears; }
    void ReplaceRunHeader(const RunHeader& h) override { *header = h; }
    double RotorVolumePerMm(const std::string& maker, const std::string& model) override {
        return maker == "Beckman" && model == "SW41Ti" ? 0.0711 : 0.5;
    }
    std::string RotorRowProblem(const std::string&, const std::string&) override { return {}; }
    bool IsTimeBasedRun() override { return false; }
    std::string SoftwareVersion() override { return "2.01B"; }
    void CheckDetectorFirmware(bool, float) override {}
    void LoadAutoSettings(const std::string&) override {}
    void Quit() override { ++quits; }
};

std::string Read(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(platform::AtomicReplace(path, text)); }

class UserPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TestScratchDir();
        Write(JoinPath(dir_, "prefs.cfg"), "[prefs]\r\nlastuser Nobody\r\n");
        host_.header = &services_.header;
    }
    std::string Users(const std::string& rest = {}) const {
        return rest.empty() ? JoinPath(dir_, "Users") : JoinPath(JoinPath(dir_, "Users"), rest);
    }
    std::string LastUser() {
        filedata prefs(JoinPath(dir_, "prefs.cfg"));
        return prefs.GetString("[prefs]", "lastuser").value_or("");
    }
    void MakeUser(const std::string& name, const std::string& settings) {
        ASSERT_TRUE(platform::MakeFolders(Users(name)));
        Write(Users(name + "/settings.txt"), settings);
    }

    std::string dir_;
    TestPageServices services_;
    TestUserHost host_;
    PageContext context_ = services_.Context("");
};

}  // namespace

// A start folder without Users: the folder is made and the list is empty;
// the new user anna gets Users/anna/settings.txt (two empty lines), the log
// line, prefs.cfg's last user, a run header with the first rotor, and the
// MODE page is asked for.
TEST_F(UserPageTest, NewUserGetsFolderSettingsFileAndLastUser) {
    context_.startDir = dir_;
    UserPage page(context_, host_);
    page.FillPage();
    EXPECT_TRUE(platform::FolderExists(Users()));
    EXPECT_TRUE(page.Users().empty());
    EXPECT_EQ(page.Maker(), 0);
    EXPECT_EQ(page.Model(), 0);
    EXPECT_EQ(page.Instruction(), "Please enter your user name and press NEXT: ");
    EXPECT_EQ(page.VersionText(), "Nivora software version 2.01B\nFractionator firmware version ");

    ASSERT_TRUE(page.ValidateUser("anna"));
    EXPECT_EQ(Read(Users("anna/settings.txt")), "\n\n");  // two empty lines
    ASSERT_TRUE(page.Leave(CNavButtons::kMode, "anna"));
    filedata settings(Users("anna/settings.txt"));
    EXPECT_EQ(settings.GetString("[user_settings]", "manufacturer"), "0");
    EXPECT_EQ(settings.GetString("[user_settings]", "rotor_type"), "0");
    EXPECT_NE(Read(JoinPath(dir_, "pressKeyLog.txt")).find("Created empty user file."), std::string::npos);
    EXPECT_NE(Read(JoinPath(dir_, "pressKeyLog.txt")).find("MODE button pressed on INTRO page."), std::string::npos);
    EXPECT_EQ(LastUser(), "anna");
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
    ASSERT_TRUE(services_.header);
    EXPECT_EQ(services_.header->userName, "anna");
    EXPECT_EQ(services_.header->manufacturer, "Beckman");
    EXPECT_EQ(services_.header->model, "SW32");
    EXPECT_DOUBLE_EQ(services_.header->temperature, 4.0);
    EXPECT_TRUE(services_.messages.empty());
}

// Folders and old-style files both list; a file's extension is cut, a name
// whose only dot leads it stays whole.
TEST_F(UserPageTest, ListsFoldersAndOldUserFiles) {
    context_.startDir = dir_;
    ASSERT_TRUE(platform::MakeFolders(Users("anna")));
    ASSERT_TRUE(platform::MakeFolders(Users(".cfg")));
    Write(Users("bob.txt"), "notes\r\n");
    UserPage page(context_, host_);
    page.FillPage();
    EXPECT_EQ(page.Users(), (std::vector<std::string>{".cfg", "anna", "bob"}));
    // prefs.cfg's last user is not listed: nothing selected, nothing written.
    EXPECT_EQ(page.SelectedUser(), -1);
    EXPECT_FALSE(platform::FolderExists(Users("Nobody")));
}

// Names that cannot be a folder are refused with a message before anything
// is made; the run header and prefs.cfg stay as they were.
TEST_F(UserPageTest, RefusedNamesMakeNothing) {
    context_.startDir = dir_;
    UserPage page(context_, host_);
    page.FillPage();
    services_.messages.clear();
    const char* names[] = {"a/b", "..", ".", "a\\b", "con", "LPT1.txt", "tab\tname", "a:b", "what?", "trailing."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        services_.messages.clear();
        EXPECT_FALSE(page.Leave(CNavButtons::kMode, name));
        ASSERT_EQ(services_.messages.size(), 1u);
        EXPECT_EQ(services_.messages[0].rfind("Error|Error, the user name ", 0), 0u) << services_.messages[0];
    }
    services_.messages.clear();
    EXPECT_FALSE(page.Leave(CNavButtons::kStart, ""));
    EXPECT_EQ(services_.messages,
              std::vector<std::string>{"Select a user name|Please select an existing user name, or type a new one."});
    EXPECT_TRUE(platform::ListFolder(Users()).empty());
    EXPECT_TRUE(services_.requests.empty());
    EXPECT_FALSE(services_.header);
    EXPECT_EQ(LastUser(), "Nobody");
}

// The core-user mark of a name that is no user yet waits: nothing is
// written until leaving the page makes the user, then the mark is stored.
TEST_F(UserPageTest, CoreUserMarkWaitsUntilTheUserExists) {
    context_.startDir = dir_;
    UserPage page(context_, host_);
    page.FillPage();
    page.OnCoreUserClicked("carl", true);
    EXPECT_TRUE(host_.core);
    EXPECT_FALSE(platform::FolderExists(Users("carl")));
    ASSERT_TRUE(page.Leave(CNavButtons::kMode, "carl"));
    filedata settings(Users("carl/settings.txt"));
    EXPECT_EQ(settings.GetInt("[user_settings]", "core_user"), 1);
}

// A stored user: typing an existing name selects it and loads its rotor,
// core mark and detection mode; the rotor-dependent temperature gives the
// new header's temperature.
TEST_F(UserPageTest, ExistingUserBringsRotorCoreMarkAndTemperature) {
    context_.startDir = dir_;
    MakeUser("hana", "[user_settings]\r\nmanufacturer 2\r\nrotor_type 14\r\ncore_user 1\r\nwavelength_type 3\r\n"
                     "temperature_02-14-02 -15.000000\r\n");
    UserPage page(context_, host_);
    page.FillPage();
    EXPECT_EQ(page.SelectedUser(), -1);
    page.OnUserNameEditChange("hana");
    EXPECT_EQ(page.SelectedUser(), 0);
    EXPECT_EQ(page.Maker(), 2);
    EXPECT_EQ(page.Models()[static_cast<size_t>(page.Model())], "RPS5S");
    EXPECT_TRUE(page.CoreUserChecked());
    EXPECT_TRUE(host_.core);
    ASSERT_TRUE(services_.header);
    EXPECT_EQ(services_.header->wavelength_type, DetectionMode::kDualUv);

    ASSERT_TRUE(page.Leave(CNavButtons::kLed, "hana"));
    EXPECT_EQ(services_.TakeForwardRequest(), kForwardLed);
    EXPECT_EQ(services_.TakeForwardRequest(), -1);
    EXPECT_EQ(services_.requests, std::vector<int>{PAGE_MODE});
    EXPECT_EQ(services_.header->manufacturer, "Hitachi");
    EXPECT_EQ(services_.header->model, "RPS5S");
    EXPECT_EQ(services_.header->manufacturer_index, 2);
    EXPECT_EQ(services_.header->rotormodel_index, 14);
    EXPECT_DOUBLE_EQ(services_.header->temperature, 10.0);
    EXPECT_DOUBLE_EQ(services_.header->volume_per_mm, 0.5);
    EXPECT_EQ(services_.header->wavelength_type, DetectionMode::kSingleUv) << "a new rotor header carries no detection mode";
}

// A stored maker outside the list leaves the boxes as they are; an empty
// model slot cannot be left with, and the run header stays the old one.
TEST_F(UserPageTest, BadRotorChoicesKeepTheRunHeader) {
    context_.startDir = dir_;
    MakeUser("ida", "[user_settings]\r\nmanufacturer 7\r\nrotor_type 3\r\n");
    Write(JoinPath(dir_, "prefs.cfg"), "[prefs]\r\nlastuser ida\r\n");
    UserPage page(context_, host_);
    page.FillPage();
    EXPECT_EQ(page.Maker(), 0);
    EXPECT_EQ(page.Model(), 3);
    page.OnManufacturerSelChange(1);
    EXPECT_EQ(page.Models().size(), 10u);
    page.OnModelSelChange(9);
    const std::optional<RunHeader> before = services_.header;
    EXPECT_FALSE(page.Leave(CNavButtons::kMode, "ida"));
    EXPECT_EQ(services_.messages.back(), "Choose a rotor model|Please choose a rotor model.");
    EXPECT_EQ(services_.header, before);
    EXPECT_TRUE(services_.requests.empty());
}

// Making the user fails (a file stands where its folder goes): the user is
// told, not only the log.
TEST_F(UserPageTest, CreationFailureIsShown) {
    context_.startDir = dir_;
    ASSERT_TRUE(platform::MakeFolders(Users()));
    Write(Users("eve"), "in the way\r\n");
    UserPage page(context_, host_);
    page.FillPage();
    EXPECT_FALSE(page.Leave(CNavButtons::kMode, "eve"));
    EXPECT_EQ(services_.messages.back(), "Error|Error, could not create user folder.");
    EXPECT_NE(Read(JoinPath(dir_, "pressKeyLog.txt")).find("Error, could not create user folder."), std::string::npos);
    EXPECT_FALSE(services_.header);
    EXPECT_EQ(LastUser(), "Nobody");
}

// SHUTDOWN goes through MODE with the GRAPH forward request and the GRAPH
// page's SHUTDOWN to follow; SAVE SETTINGS saves and stays.
TEST_F(UserPageTest, ShutdownAndSaveSettings) {
    context_.startDir = dir_;
    UserPage page(context_, host_);
    page.FillPage();
    EXPECT_TRUE(page.SaveSettings("zoe"));
    EXPECT_EQ(services_.messages.back(), "Settings saved|Settings saved.");
    EXPECT_TRUE(services_.requests.empty());
    EXPECT_TRUE(page.Leave(CNavButtons::kShutdown, "zoe"));
    EXPECT_EQ(services_.TakeForwardRequest(), kForwardGraph);
    EXPECT_EQ(services_.TakeForwardRequest(), -1);
    EXPECT_EQ(services_.requests, (std::vector<int>{PAGE_MODE}));
    EXPECT_EQ(services_.pendingGraphFollowUp, CNavButtons::kShutdown);
}
