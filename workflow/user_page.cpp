/*
 * Holds the choices of the USER page: the user name, the core user mark and the rotor's maker and
 * model. FillPage lists the users and brings back the last one with the rotor from that user's
 * settings file, and the On... handlers follow the changes made on the page. Leaving or saving
 * runs ValidateUser first, which makes a new user if needed, and then SaveRotorSelection, which
 * writes the rotor to the file and puts a fresh run header in force. A page change is requested
 * after both succeed, except for SHUTDOWN, which goes ahead regardless.
 */
#include "workflow/user_page.h"

#include <algorithm>

#include "data/rotor_settings.h"
#include "data/user_settings.h"
#include "pages/navigation_table.h"
#include "pages/page_context.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/name_check.h"
#include "shell/nav_buttons.h"
#include "shell/prefs_file.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"
#include "workflow/choice_lists.h"

namespace {

constexpr const char* kUserSection = user_keys::kSection;

// An old-style user file (bob.txt) lists as its name; a name whose only dot
// leads it (.cfg) stays whole.
std::string ListedName(const std::string& entry) {
    // Only the last dot counts, so a.b.txt lists as a.b.
    const size_t dot = entry.rfind('.');
    return dot != std::string::npos && dot > 0 ? entry.substr(0, dot) : entry;
}

}  // namespace

std::string UserPage::SettingsPath(const std::string& userName) const {
    return GetUserSettingsPath(m_context.startDir, userName);
}

// The name is checked before a path is built from it. An empty settings file counts as no user, so
// nothing is read from or stored in it.
bool UserPage::UserExists(const std::string& userName) const {
    if (!CheckTypedName(userName)) return false;
    const std::string path = SettingsPath(userName);
    return !path.empty() && platform::FileSize(path) > 0;
}

void UserPage::ShowError(const std::string& caption, const std::string& text, unsigned type) {
    m_context.messages.ShowMessage(caption, text, type);
}

void UserPage::Log(const char* text) { LogKeyPress(m_context.startDir, text); }

// Starts from an empty list, and m_filled turns true only once the Users folder is there. If it
// cannot be made, the method returns early and the version text, rotor lists and last user are
// left as they were.
void UserPage::FillPage() {
    m_users.clear();
    m_selectedUser = -1;
    m_filled = false;
    const std::string usersDir = GetUsersFolder(m_context.startDir);
    if (platform::FolderExists(usersDir)) {
        for (const platform::FolderEntry& entry : platform::ListFolder(usersDir)) {
            const std::string name = ListedName(entry.name);
            // A folder bob and an old file bob.txt give the same name, which is listed once.
            if (std::find(m_users.begin(), m_users.end(), name) == m_users.end()) m_users.push_back(name);
        }
    } else {
        int error = 0;
        if (!platform::MakeFolder(usersDir, &error)) {
            ShowError("Error", platform::CFormat("Error %u trying to create Users folder.", unsigned(error)),
                      MB_ICONSTOP);
            return;
        }
    }
    m_filled = true;

    {
        // The devices' drivers stay valid while the session is held.
        std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
        instrument::PelkoDevice* detector = session ? m_context.devices.Detector() : nullptr;
        instrument::VekDevice* controller = session ? m_context.devices.Controller() : nullptr;
        // With the rotor hidden, ChosenRotorProblem reports nothing, so a missing table row does
        // not hold up a time-based run.
        m_rotorHidden = m_host.IsTimeBasedRun();
        m_versionText = platform::CFormat("Nivora software version %s\n", m_host.SoftwareVersion().c_str());
        if (detector)
            m_versionText += platform::CFormat("Pelko PCB firmware version %.2f\n", detector->GetFirmwareVersion());
        if (!m_rotorHidden)
            m_versionText += "Fractionator firmware version " + (controller ? controller->FirmwareVersionText() : "");
        if (detector)
            m_host.CheckDetectorFirmware(detector->IsNewFirmware(), static_cast<float>(detector->GetFirmwareVersion()));
        // A controller whose cable is out is no connection to it, whatever
        // the session still holds.
        const bool connected = session && !(controller && controller->IsUnplugged());
        m_instruction = connected ? "USB connection to the Vek established. Please enter your USER name, ROTOR, "
                                    "CORE USER if applicable, then press NEXT."
                                  : "Please enter your user name and press NEXT: ";
    }

    // The first maker and model are the starting choice. SelectUser replaces them when the last
    // user is listed and has a valid rotor stored.
    m_maker = 0;
    m_models = choice_lists::RotorModels(0);
    m_model = 0;

    PrefsFile prefs(m_context.startDir);
    if (std::optional<std::string> last = prefs.GetString(prefs_keys::kLastUser)) m_userName = *last;
    SelectUser();
}

// The core user mark is shown for any remembered name, but the run header, rotor and auto settings
// follow only for a name in the list.
void UserPage::SelectUser() {
    if (m_userName.empty()) return;
    ShowCoreUser(m_userName, UserExists(m_userName) && IsCoreUser(m_context.startDir, m_userName));
    auto it = std::find(m_users.begin(), m_users.end(), m_userName);
    if (it == m_users.end()) return;
    m_selectedUser = static_cast<int>(it - m_users.begin());
    // Comes before LoadRotorSelection, which puts the detection mode only into a run header that
    // exists, whereas this call makes one if there is none.
    SetRunHeaderUser(m_userName);
    LoadRotorSelection();
    if (UserExists(m_userName)) m_host.LoadAutoSettings(SettingsPath(m_userName));
}

void UserPage::LoadRotorSelection() {
    if (!UserExists(m_userName)) return;
    filedata settings(SettingsPath(m_userName));
    const UserSettings user = ReadUserSettings(settings);
    const int maker = user.manufacturer;
    // A stored maker outside 0 to 3 leaves the present maker and its model list standing, and the
    // stored model is then checked against that list.
    if (maker >= 0 && maker <= 3) {
        m_maker = maker;
        m_models = choice_lists::RotorModels(maker);
    }
    const int model = user.rotorType;
    // The model is an index into the list just chosen: with five models 0 to 4 are kept, while 5
    // or a negative number becomes -1, no choice.
    m_model = model >= 0 && model < static_cast<int>(m_models.size()) ? model : -1;
    if (std::optional<RunHeader> header = m_context.run.RunHeaderCopy()) {
        header->wavelength_type =
            ModeFromWavelengthType(settings.GetInt(kUserSection, kWavelengthTypeKey), ModeKeyFile::UserSettings);
        m_host.ReplaceRunHeader(*header);
    }
}

void UserPage::StoreCoreUser(const std::string& userName, bool flag) {
    // Nothing goes into a user that does not exist yet: leaving the page
    // makes the user and stores the mark then.
    if (!UserExists(userName)) return;
    filedata settings(SettingsPath(userName));
    settings.SetInt(user_keys::kCoreUser, flag ? 1 : 0);
}

// Keeps the page, the host and the user's file in step. It also runs when a user is merely
// selected, in which case the value just read from the file is written back.
void UserPage::ShowCoreUser(const std::string& userName, bool flag) {
    m_coreChecked = flag;
    m_host.SetCoreUserFlag(flag);
    StoreCoreUser(userName, flag);
}

// Changes only the name in a copy of the current header, so its other fields survive. Without a
// header it starts from a default one.
void UserPage::SetRunHeaderUser(const std::string& userName) {
    RunHeader header = m_context.run.RunHeaderCopy().value_or(RunHeader{});
    header.userName = userName;
    m_host.ReplaceRunHeader(header);
}

void UserPage::OnUserNameSelChange(int index) {
    // An index of -1, no selection, changes nothing.
    if (index < 0 || index >= static_cast<int>(m_users.size())) return;
    m_selectedUser = index;
    m_userName = m_users[static_cast<size_t>(index)];
    if (!m_userName.empty()) {
        m_host.ClearLastDataFolder();
        ShowCoreUser(m_userName, UserExists(m_userName) && IsCoreUser(m_context.startDir, m_userName));
    }
    SetRunHeaderUser(m_userName);
    LoadRotorSelection();
}

void UserPage::OnUserNameEditChange(const std::string& text) {
    // A typed name is checked before it reaches the file system; a new name
    // is made only when the page is left.
    auto it = std::find(m_users.begin(), m_users.end(), text);
    // Typing a listed name in full acts like picking it. The folder must exist too: bob listed
    // only because of an old bob.txt has none, so the text is treated as typed and m_selectedUser
    // becomes -1.
    if (CheckTypedName(text) && it != m_users.end() &&
        platform::FolderExists(platform::JoinPath(GetUsersFolder(m_context.startDir), text))) {
        OnUserNameSelChange(static_cast<int>(it - m_users.begin()));
        return;
    }
    // Any other text is no listed user: it stays as typed whatever is chosen
    // next on the page (the rotor), and leaving the page takes it.
    m_selectedUser = -1;
    m_userName = text;
}

void UserPage::OnManufacturerSelChange(int maker) {
    if (maker < 0 || maker > 3) return;
    m_maker = maker;
    m_models = choice_lists::RotorModels(maker);
    // The old index belonged to the other maker's list, so the choice returns to the first model.
    m_model = 0;
    // The message is only a warning and the choice stays. SaveRotorSelection refuses it if it is
    // still there when the page is left or saved.
    if (const std::string problem = ChosenRotorProblem(); !problem.empty())
        ShowError("Error", problem, MB_ICONEXCLAMATION);
}

void UserPage::OnModelSelChange(int model) {
    // Stored unchecked, since SaveRotorSelection tests it before it is used as an index.
    m_model = model;
    if (const std::string problem = ChosenRotorProblem(); !problem.empty())
        ShowError("Error", problem, MB_ICONEXCLAMATION);
}

// Returns "" when there is nothing to complain about, which includes a hidden rotor and a model
// that cannot be chosen. That test must stay ahead of the lookups, because maker and model index
// the lists directly.
std::string UserPage::ChosenRotorProblem() const {
    if (m_rotorHidden || !choice_lists::IsChoosableRotorModel(m_maker, m_model)) return {};
    return m_host.RotorRowProblem(choice_lists::RotorMakers()[static_cast<size_t>(m_maker)],
                                  choice_lists::RotorModels(m_maker)[static_cast<size_t>(m_model)]);
}

// Works on the name as typed, which may not be a user yet. The mark is then kept in m_coreChecked
// until ValidateUser has made the file.
void UserPage::OnCoreUserClicked(const std::string& typedName, bool checked) { ShowCoreUser(typedName, checked); }

// More than a check: on success the user exists on disk, the run header carries the name and the
// preferences remember it as the last user. Each failure tells the user and returns before the
// header and the preferences are touched.
bool UserPage::ValidateUser(const std::string& typedName) {
    m_userName = typedName;
    if (m_userName.empty()) {
        ShowError("Select a user name", "Please select an existing user name, or type a new one.", MB_ICONEXCLAMATION);
        return false;
    }
    std::string why;
    if (!CheckTypedName(m_userName, &why, kUserNameWhat)) {
        ShowError("Error", why, MB_ICONEXCLAMATION);
        return false;
    }
    m_host.ClearLastDataFolder();
    const std::string path = SettingsPath(m_userName);
    // A file that is there but cannot be read (empty, not a regular file) is
    // told as it is read, and never replaced.
    if (!platform::PathExists(path)) {
        // CreateUserFolder tells the user itself when Users cannot be made.
        if (!CreateUserFolder(m_userName, m_context.startDir)) {
            Log("Error, could not create user folder.\n");
            // Avoids a second message: when Users itself is missing, the user has already been
            // told.
            if (platform::FolderExists(GetUsersFolder(m_context.startDir)))
                ShowError("Error", "Error, could not create user folder.", MB_ICONSTOP);
            return false;
        }
        if (!CreateEmptyUserFile(path)) {
            Log("Error, could not create empty user file.\n");
            ShowError("Error", "Error, could not create empty user file.", MB_ICONSTOP);
            return false;
        }
        Log("Created empty user file.\n");
        // The mark chosen before the user existed.
        if (m_coreChecked) StoreCoreUser(m_userName, true);
    }
    SetRunHeaderUser(m_userName);
    // Written last, so a name whose folder or file could not be made is never remembered.
    PrefsFile prefs(m_context.startDir);
    prefs.SetString(prefs_keys::kLastUser, m_userName);
    return true;
}

// Needs m_userName to be set, which ValidateUser or TakeLastUser does beforehand. A maker and a
// choosable model are required even when the rotor is hidden, and only the table row check is
// waived then.
bool UserPage::SaveRotorSelection() {
    const int maker = m_maker;
    const int model = m_model;
    if (maker < 0 || maker > 3) {
        ShowError("Choose a rotor manufacturer", "Please choose a rotor manufacturer.", MB_ICONEXCLAMATION);
        return false;
    }
    if (!choice_lists::IsChoosableRotorModel(maker, model)) {
        ShowError("Choose a rotor model", "Please choose a rotor model.", MB_ICONEXCLAMATION);
        return false;
    }
    // A rotor without its row would scan with a volume and a tube top of 0:
    // the user chooses another here, not pages later.
    if (const std::string problem = ChosenRotorProblem(); !problem.empty()) {
        ShowError("Error", problem, MB_ICONEXCLAMATION);
        return false;
    }
    // A fresh header for the run, in force only once the checks have passed.
    RunHeader header;
    header.temperature = 4.0;
    const std::string makerName = choice_lists::RotorMakers()[static_cast<size_t>(maker)];
    const std::string modelName = choice_lists::RotorModels(maker)[static_cast<size_t>(model)];
    header.manufacturer = makerName;
    header.model = modelName;
    header.manufacturer_index = maker;
    header.rotormodel_index = model;
    header.volume_per_mm = m_host.RotorVolumePerMm(makerName, modelName);
    header.userName = m_userName;
    if (UserExists(m_userName)) {
        filedata settings(SettingsPath(m_userName));
        DetectionMode mode =
            ModeFromWavelengthType(settings.GetInt(kUserSection, kWavelengthTypeKey), ModeKeyFile::UserSettings);
        {
            // The session is held just for this block, long enough to ask the detector for its
            // firmware. Without a detector the flag passed on is false.
            std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
            instrument::PelkoDevice* detector = session ? m_context.devices.Detector() : nullptr;
            mode = ModeForDetector(mode, detector && !detector->IsNewFirmware());
        }
        const RotorSettings rotor = ReadRotorSettings(settings, RotorId{maker, model, mode});
        // The file keeps the temperature as an offset from 25: a stored -21 gives 4.0, the same as
        // the default used when nothing is stored.
        if (rotor.temperature) header.temperature = *rotor.temperature + 25.0;
        // Read, changed and written as a whole, so the user's other settings are kept.
        UserSettings user = ReadUserSettings(settings);
        user.manufacturer = maker;
        user.rotorType = model;
        WriteUserSettings(settings, user);
    }
    m_host.ReplaceRunHeader(header);
    return true;
}

// Takes over the remembered user and rotor without input on the page. Every check before
// m_userName is set returns false with the page's choices untouched.
bool UserPage::TakeLastUser() {
    const std::string last = PrefsFile(m_context.startDir).GetString(prefs_keys::kLastUser).value_or("");
    if (!UserExists(last)) return false;
    int maker = -1, model = -1;
    {
        // Closed at the end of this block, because ShowCoreUser and SaveRotorSelection open the
        // same file again to write it.
        filedata settings(SettingsPath(last));
        const UserSettings user = ReadUserSettings(settings);
        maker = user.manufacturer;
        model = user.rotorType;
    }
    if (maker < 0 || maker > 3 || !choice_lists::IsChoosableRotorModel(maker, model)) return false;
    // A rotor the table has no row for: the USER page asks for another.
    if (!m_host.IsTimeBasedRun() &&
        !m_host.RotorRowProblem(choice_lists::RotorMakers()[static_cast<size_t>(maker)],
                                choice_lists::RotorModels(maker)[static_cast<size_t>(model)])
             .empty())
        return false;
    // Name, maker and model must be in place before SaveRotorSelection, which reads all three from
    // the members. ValidateUser is not needed, as UserExists has already passed this name.
    m_userName = last;
    ShowCoreUser(last, IsCoreUser(m_context.startDir, last));
    m_maker = maker;
    m_models = choice_lists::RotorModels(maker);
    m_model = model;
    m_host.LoadAutoSettings(SettingsPath(last));
    return SaveRotorSelection();
}

// False means the page stays: the button has no route from here, or the user or rotor was refused,
// in which case a message has been shown.
bool UserPage::Leave(int button, const std::string& typedName) {
    const NavRoute* route = FindNavRoute(PAGE_USER, button);
    if (!route) return false;
    if (button == CNavButtons::kShutdown) {
        // Through the MODE page when its checks pass, which loads the user's
        // settings; the GRAPH page then runs its own SHUTDOWN. Otherwise
        // straight to the shutdown page, the forward request dropped.
        if (route->logText) Log(route->logText);
        // Both requests are placed before the MODE route is tried, so they are waiting when that
        // page opens. With an empty name, the inner call shows its message and returns false, the
        // forward request is taken back and the shutdown page is requested directly. The result is
        // true either way, so a bad name cannot block SHUTDOWN.
        m_context.pages.SetForwardRequest(kForwardGraph);
        m_context.pages.SetGraphFollowUp(CNavButtons::kShutdown);
        if (!Leave(CNavButtons::kMode, typedName)) {
            m_context.pages.TakeForwardRequest();
            m_context.pages.RequestPage(route->next);
        }
        return true;
    }
    if (route->logText) Log(route->logText);
    // The order matters: the rotor goes into the user's file, which ValidateUser may only just
    // have made. The page is requested after both, so the next one finds the new run header.
    if (!ValidateUser(typedName) || !SaveRotorSelection()) return false;
    RequestNavRoute(m_context.pages, *route);
    return true;
}

bool UserPage::SaveSettings(const std::string& typedName) {
    Log("Save Settings button on USER page clicked.\n");
    // Stores the same things as leaving the page does, but requests no other page.
    if (!ValidateUser(typedName) || !SaveRotorSelection()) return false;
    ShowError("Settings saved", "Settings saved.", MB_ICONINFORMATION);
    return true;
}
