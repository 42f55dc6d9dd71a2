/*
 * Keeps the mode page's form in step with the user's settings file, the live run header and the
 * active preset. Showing the page fills the form; SaveModePage checks it, writes the files and
 * then stores the run header, and the ways to other pages go on only if that worked. The header is
 * handled as a copy, so a change counts only after StoreRunHeader. Visibility is kept in m_visible
 * by control id and texts in m_form. Choosing a preset replaces the run's values, and a later save
 * offers to write differences back to the preset.
 */
#include "workflow/mode_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/auto_settings.h"
#include "data/fluor_led_settings.h"
#include "data/preset_run_file.h"
#include "data/text_fields.h"
#include "data/user_settings.h"
#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "instrument/acquisition_session.h"
#include "instrument/pelko_device.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/text_file.h"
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

using namespace mode_ids;

namespace {
// A dual-UV-only station offers no fluorescence: its mode list's fourth entry (3) stands
// for dual UV with the LEDs alternating.
constexpr DetectionMode kAlternatingDualUvChoice = DetectionMode::kUvSingleFluorescence;

const char* const kUser = kUserSettingsSection;

// The text a wavelength list shows for a wavelength.
std::string WavelengthText(double nm) {
    // The fraction is cut off, not rounded: 279.6 gives "279 nm".
    return platform::CFormat("%d nm", static_cast<int>(nm));
}

// An empty file counts as unusable just like an empty path, so callers need no separate test
// before reading.
bool FileUsable(const std::string& path) { return !path.empty() && GetFileLength(path) > 0; }

// The preset's experiment settings into a copy. The reader would make the
// preset use the record it read into: the preset goes back to its own.
bool ReadPresetHeader(PresetRunFile& preset, RunHeader& out) {
    // The pointer is put back after a failed read too, since both callers pass a local record that
    // is gone once they return.
    RunHeader* own = preset.GetRunHeader();
    const bool read = preset.ReadExperimentSettings(&out);
    preset.SetRunHeader(own);
    return read;
}

}  // namespace

// m_ownHeader is the run header as it stood when the page was made. InitModePage fills the run
// fields from it, while the other methods take fresh copies of the live header.
ModePage::ModePage(PageContext& context) : m_context(context), m_ownHeader(context.run.RunHeaderCopy()) {
    m_form.leds.led[0].text = "260 nm";
    m_form.leds.led[1].text = "280 nm";
    for (int i = 0; i < kMaxShownPresets; ++i) m_visible[kPresetRadio1 + i] = false;
}

ModePage::~ModePage() = default;

void ModePage::Log(const std::string& text) { LogKeyPress(m_context.startDir, text); }

// The result is false whether or not the message is shown, so a save can report and refuse in one
// return statement.
bool ModePage::ShowError(bool show, const ModeSaveError& error) {
    if (show) m_context.messages.ShowMessage(error.caption, error.text, MB_ICONERROR);
    return false;
}

void ModePage::ShowInstallNotice() {
    m_context.messages.ShowMessage("Install matching LEDs and Filter Sets",
                                   "You must install the matching LEDs and Filter Sets in the Pelko to change these "
                                   "values.",
                                   MB_ICONINFORMATION);
}

std::string ModePage::UserFile(const std::string& user) const {
    return GetUserSettingsPath(m_context.startDir, user);
}

PresetListKeys ModePage::PresetKeys() const {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    // Without a run header there is no rotor to look presets up by, and -1 stands in for both
    // indexes.
    return header ? PresetListKeys{header->manufacturer_index, header->rotormodel_index} : PresetListKeys{-1, -1};
}

LedHeaderView ModePage::HeaderView() const {
    LedHeaderView view;
    if (std::optional<RunHeader> h = m_context.run.RunHeaderCopy()) {
        view.present = true;
        view.led1Off = h->led1_off;
        view.led2Off = h->led2_off;
        view.led3Off = h->led3_off;
        view.led2Wavelength = h->wavelength_b;
    }
    // What LED2's list shows decides over a header not yet saved from it.
    const std::string& led2 = m_form.leds.led[1].text;
    // With "280 nm" in the list the view gets 280 even if the header still holds 260; a text with
    // "Fluor" gives 0. Any other text leaves the header's value.
    if (const std::optional<double> nm = text_fields::LeadingNumber(led2))
        view.led2Wavelength = *nm;
    else if (led2.find("Fluor") != std::string::npos)
        view.led2Wavelength = 0.0;
    return view;
}

ModeLedFields ModePage::LedsAsShown() const {
    // m_form.leds alone is not enough for checking or saving: whether a row is shown is known from
    // m_visible, and LED3's text is kept in led3Text. Both are filled into this copy.
    ModeLedFields leds = m_form.leds;
    const int boxes[] = {kLed1Box, kLed2Box, kLed3Box};
    for (int i = 0; i < 3; ++i) leds.led[i].shown = IsShown(m_visible, boxes[i]);
    leds.led[2].text = m_form.led3Text;
    return leds;
}

DetectionMode ModePage::DetectionModeFromLeds() const {
    const ModeLedFields leds = LedsAsShown();
    // The :: picks the free function; without it the name would find this member, which takes no
    // arguments.
    return ::DetectionModeFromLeds(leds.led[0], leds.led[1], leds.led[2]);
}

// ------------------------------------------------------------------ showing

std::optional<int> ModePage::OnShow() {
    // The form is filled before a forwarded request is looked at, because the action returned for
    // it saves the page in OnModeForward.
    InitModePage();
    const int request = m_context.pages.TakeForwardRequest();
    // Indexed by the request number, so the order here must follow that of the requests: 0 gives
    // the LED action, 2 the GRAPH action.
    static constexpr int kActions[kForwardRequestCount] = {kForwardActionLed,  kForwardActionScan,
                                                          kForwardActionGraph, kForwardActionAuto,
                                                          kForwardActionZero, kForwardActionPreRun,
                                                          kForwardActionPostRun};
    if (request >= 0 && request < kForwardRequestCount) return kActions[request];
    if (std::optional<RunHeader> h = m_context.run.RunHeaderCopy()) {
        m_form.leds.led[0].used = !h->led1_off;
        m_form.leds.led[1].used = !h->led2_off;
        m_form.leds.led[2].used = !h->led3_off;
    }
    ApplyDetectorLayout();
    return std::nullopt;
}

void ModePage::ApplyDetectorLayout() {
    instrument::PelkoDevice* detector = m_context.devices.Detector();
    if (!detector) return;
    // New firmware decides the layout by itself; the stored device type is asked for only with the
    // older one.
    if (detector->IsNewFirmware()) {
        LayoutNewFirmware(m_visible, m_form.leds.led[1].text, m_form.leds.led[1].used, m_form.leds.led[2].used);
        ShowFluorLabels(2);
        return;
    }
    // Types 0 and 2 share a layout. A number outside 0 to 2 leaves both the flags and the layout
    // as they were.
    const int type = PrefsFile(m_context.startDir).GetInt(prefs_keys::kDeviceType);
    if (type == 1) {
        m_form.deviceType1 = true;
        m_form.deviceType2 = false;
        LayoutDeviceType1(m_visible);
    } else if (type == 0 || type == 2) {
        m_form.deviceType1 = false;
        m_form.deviceType2 = true;
        LayoutDeviceType2(m_visible, HeaderView());
    }
}

// Works in stages that build on each other: the user list, the user's settings, the run data or
// column panel, and last the presets. If a needed folder cannot be made, the rest is left out.
void ModePage::InitModePage() {
    // The user the connection took (the run's user until a save) and the last one saved.
    const std::optional<RunHeader> live = m_context.run.RunHeaderCopy();
    std::string connectUser = live && live->userName ? *live->userName : std::string();
    std::string lastUser =
        PrefsFile(m_context.startDir).GetString(prefs_keys::kLastUser).value_or("");

    // The users: one per folder (or older user file) in Users.
    const std::string users = GetUsersFolder(m_context.startDir);
    m_form.users.clear();
    if (!platform::FolderExists(users)) {
        int error = 0;
        if (!platform::MakeFolder(users, &error)) {
            m_context.messages.ShowMessage("Error", platform::CFormat("Error %u trying to create Users folder.",
                                                                       static_cast<unsigned>(error)),
                                           MB_ICONERROR);
            return;
        }
    }
    for (const platform::FolderEntry& entry : platform::ListFolder(users)) {
        std::string name = entry.name;
        const size_t dot = name.rfind('.');
        // A file "lab1.txt" and a folder "lab1" give the same name and are listed once. Only files
        // lose their ending; a folder "lab1.b" keeps its whole name, and so does a file whose only
        // dot comes first.
        if (!entry.isFolder && dot != std::string::npos && dot > 0) name.resize(dot);
        if (!entry.isFolder && !platform::WildcardMatch("*.txt", entry.name)) continue;
        if (!name.empty() && std::find(m_form.users.begin(), m_form.users.end(), name) == m_form.users.end())
            m_form.users.push_back(name);
    }
    std::sort(m_form.users.begin(), m_form.users.end());
    const bool connectListed =
        std::find(m_form.users.begin(), m_form.users.end(), connectUser) != m_form.users.end();
    // LoadModePage reads nothing for a user who is not in the list, so a connected user who is new
    // gets a folder, a file and a list entry before it is called.
    if (!connectUser.empty() && !connectListed) {
        std::string why;
        const std::string folder = GetUserFolder(m_context.startDir, connectUser);
        int error = 0;
        if (folder.empty() || (!platform::FolderExists(folder) && !platform::MakeFolder(folder, &error))) {
            // Asked again only for the reason: if the name itself is refused that text is shown,
            // otherwise the error number from making the folder.
            CheckTypedName(connectUser, &why, kUserNameWhat);
            m_context.messages.ShowMessage(
                "Error",
                !why.empty() ? why
                             : platform::CFormat("Error %u trying to create folder: %s", static_cast<unsigned>(error),
                                                 folder.c_str()),
                MB_ICONERROR);
            return;
        }
        CreateEmptyUserFile(UserFile(connectUser));
        m_form.users.push_back(connectUser);
        std::sort(m_form.users.begin(), m_form.users.end());
        m_form.user = connectUser;
    }

    // SaveModePage writes this time to the user file, not the moment of saving.
    m_form.when = m_ownHeader && m_ownHeader->runDateTime ? platform::LocalTimeOf(*m_ownHeader->runDateTime) : platform::Now();

    bool loaded = false;
    // The connection's user goes before the last saved one, who is used only if the connection
    // named nobody.
    if (connectUser.empty() && !lastUser.empty() && m_ownHeader) {
        LoadModePage(lastUser, true);
        loaded = true;
    } else if (!connectUser.empty()) {
        // A user without a settings section still becomes the page's user, but loaded stays false,
        // so the page falls back to single UV below.
        const bool hasSettings = HasUserSettingsSection(UserFile(connectUser));
        LoadModePage(connectUser, hasSettings);
        loaded = hasSettings;
    }
    if (!loaded && m_ownHeader) {
        m_mode = ::DetectionMode::kSingleUv;
        LayoutForMode();
    }

    std::optional<StandaloneSettings> standalone = TimeBasedRun() ? m_context.run.StandaloneCopy() : std::nullopt;
    if (m_ownHeader && standalone) {
        ShowStandalonePanel(*standalone);
        m_form.runButtonsEnabled = true;
    } else if (m_ownHeader) {
        // What the run already holds wins over what LoadModePage took from the user's file.
        // Optional values the header lacks, such as a missing speed, leave the field as loaded.
        const RunHeader& h = *m_ownHeader;
        m_form.run.gradientUnit = h.grad_units;
        // Only 3, 4 and 6 are taken over; any other count, for example 0 or 5, shows as "2".
        m_form.run.tubes = h.numtubes == 3 || h.numtubes == 4 || h.numtubes == 6 ? std::to_string(h.numtubes) : "2";
        if (h.samplevolume) m_form.run.volume = *h.samplevolume;
        // The percentages are taken only together with a gradient name, since without one they
        // describe nothing.
        if (h.gradient) {
            m_form.run.gradient = *h.gradient;
            m_form.run.pct1 = platform::CFormat("%.0f", h.grad_pct1);
            m_form.run.pct2 = platform::CFormat("%.0f", h.grad_pct2);
        }
        if (h.speed) m_form.run.speed = *h.speed;
        if (h.time_w2t) m_form.run.spinTime = *h.time_w2t;
        if (h.W2T) {
            m_form.run.w2t = *h.W2T;
            m_form.run.w2tExponent = platform::CFormat("%d", h.time_exponent);
        }
        m_form.run.temperature = platform::CFormat("%.1f", h.temperature);
        m_form.runButtonsEnabled = true;
    } else if (!m_loadedUser.empty()) {
        LoadModePage(m_loadedUser, true);
    }
    // A column run is described by its column, never by a rotor's run data:
    // without a column of the user's or the run's the panel comes empty,
    // for the user to fill in.
    if (TimeBasedRun() && !m_form.standalonePanel) {
        m_form.standalonePanel = true;
        m_form.standalone = StandalonePanelTexts{};
        // Temperature is the one field filled in, with the value a newly made header starts with.
        m_form.standalone.temperature = platform::CFormat("%.0f", RunHeader{}.temperature);
    }

    // Presets are looked up by the live header's rotor indexes, so without a header the list is
    // left alone.
    if (live) {
        if (m_loadedUser.empty())
            m_form.addPresetEnabled = false;
        else if (FileUsable(UserFile(m_loadedUser)))
            RefreshPresetRunList();
        else
            HidePresetRunButtons();
    }
}

void ModePage::OnModeForward(int action) {
    // Carries out what OnShow returned. ZERO, PRE-RUN and POST-RUN have no page change of their
    // own here: they go to the GRAPH page with their button as the follow-up.
    switch (action) {
    case kForwardActionLed: LedPower(); break;
    case kForwardActionScan: SaveAndSwitch(CNavButtons::kScan); break;
    case kForwardActionGraph: GoToGraph(0); break;
    case kForwardActionAuto: SaveAndSwitch(CNavButtons::kAuto); break;
    case kForwardActionZero: GoToGraph(CNavButtons::kZero); break;
    case kForwardActionPreRun: GoToGraph(CNavButtons::kPreRun); break;
    case kForwardActionPostRun: GoToGraph(CNavButtons::kPostRun); break;
    default: break;
    }
}

// ------------------------------------------------------------------ saving

bool ModePage::SaveModePage(bool showMessages) {
    // The order is checks, folders and file, keys, preferences, run state, and last the question
    // about the preset. A failed write returns before StoreRunHeader, so the live header then
    // keeps its old values.
    const std::string user = m_form.user;
    FluorLEDSettings* fluor = m_context.run.FluorLeds();
    const ModeLedFields leds = LedsAsShown();

    // Every check first: a refused page writes nothing anywhere.
    if (auto error = CheckUserName(user)) return ShowError(showMessages, *error);
    // Told even with showMessages off, unlike a refused user name.
    if (auto error = CheckLedFields(leds, fluor)) return ShowError(true, *error);
    // With the FPLC/LC panel its fields stand in for the rotor run data.
    std::optional<StandaloneSettings> standalone;
    if (m_form.standalonePanel) {
        // Texts that do not make valid settings come back without settings and with the reason,
        // which ends the save.
        StandalonePanelRead read = ReadStandalonePanelTexts(m_form.standalone);
        if (!read.settings) return ShowError(true, {"Error", read.error});
        standalone = std::move(read.settings);
    } else if (auto error = CheckRunFields(m_form.run)) {
        // An invalid temperature is told even with showMessages off. It is recognised by its
        // wording, so a change of that text in CheckRunFields has to be made here too.
        return ShowError(showMessages || error->text == "Error, invalid temperature.", *error);
    }

    // The user's folder and file.
    const std::string usersFolder = GetUsersFolder(m_context.startDir);
    if (!platform::FolderExists(usersFolder) && !platform::MakeFolder(usersFolder))
        return ShowError(true, {"Error", "Error, unable to find Users folder."});
    const std::string path = UserFile(user);
    const std::string folder = GetFolderPart(path);
    int error = 0;
    if (!platform::FolderExists(folder) && !platform::MakeFolder(folder, &error))
        return ShowError(true, {"Error", platform::CFormat("Error %u trying to create folder: %s",
                                                            static_cast<unsigned>(error), folder.c_str())});
    // Only a missing file is made: one that is there but cannot be read
    // (empty, not a regular file) is told as it is read and never replaced;
    // the run keeps the page's values.
    if (!platform::PathExists(path) && !platform::AtomicReplace(path, NewUserSettingsText(m_form.when)))
        return ShowError(true, {"Error", platform::CFormat("Error, could not create file: %s in Users folder.",
                                                            path.c_str())});

    // The header as the page makes it: the live one's copy (or a new one).
    std::optional<RunHeader> live = m_context.run.RunHeaderCopy();
    // Starting from the live header keeps the values this page does not show.
    RunHeader header = live ? *live : RunHeader{};
    const int maker = live ? live->manufacturer_index : -1;
    const int model = live ? live->rotormodel_index : -1;
    std::optional<bool> absB;
    {
        filedata file(path);
        const platform::LocalTime& t = m_form.when;
        // The stored settings are read and written back with a new date and time only, so that
        // what the page does not set survives the save.
        UserSettings made = ReadUserSettings(file);
        made.date = platform::CFormat("%d-%02d-%02d", t.year, t.month, t.day);
        made.time = platform::CFormat("%02d:%02d:%02d", t.hour, t.minute, t.second);
        WriteUserSettings(file, made);
        WriteLedKeys(file, leds, fluor, header, &absB);
        // WriteLedKeys has just put the mode into header. It has to come before the run data or
        // column below, which are both stored by that mode.
        m_mode = header.wavelength_type;
        if (standalone)
            standalone->SaveIndexed(&file, StoredMode(m_mode));
        else
            WriteRunKeys(file, m_form.run, maker, model, m_mode);
        // Changes still pending after Save mean that the file was not written; the test below
        // relies on that.
        file.Save();
        // A file with lines the program cannot use is left as it is (told as
        // read); the run keeps the page's values.
        if (file.IsChanged() && !file.IsHeld())
            return ShowError(true, {"Error", platform::CFormat("Error, unable to write file: %s", path.c_str())});
    }

    {
        PrefsFile prefs(m_context.startDir);
        prefs.SetString(prefs_keys::kLastUser, user);
    }
    if (m_context.prefs.Prefs().dualUvOnly) {
        // The choice goes to the file in the start folder and to the running preferences, so that
        // the two agree.
        const bool alternating = m_mode == kAlternatingDualUvChoice;
        filedata(platform::JoinPath(m_context.startDir, "dual_uv.cfg")).SetInt("[prefs]", "dualuv_alternating",
                                                                              alternating ? 1 : 0);
        m_context.prefs.SetDualUvAlternating(alternating);
    }
    // absB holds a value only if WriteLedKeys set one; otherwise the trace keeps its present
    // state.
    if (absB) m_context.prefs.SetShowTrace(5, *absB);

    header.userName = user;
    header.experimentName = std::string();
    // With a column the panel supplies the temperature, and the header's run date stays as it was;
    // only a rotor run takes the page's time.
    if (standalone) {
        m_context.run.SetStandaloneSettings(*standalone);
        header.temperature = standalone->temp;
        standalone->CopySampleVolumeTo(&header);
    } else {
        RunFieldsToHeader(m_form.run, header);
        // The rotor's names stay as the rotor's chooser gave them: they key
        // the rotor table, whose names need not be the built-in lists'.
        header.runDateTime =
            platform::MakeLocalTime(m_form.when.year, m_form.when.month, m_form.when.day, m_form.when.hour,
                                    m_form.when.minute, m_form.when.second);
    }
    // Stored before the question about the preset, so the run has the page's values whatever the
    // user answers.
    m_context.run.StoreRunHeader(header);
    m_loadedUser = user;

    PromptSavePresetChanges(header);
    if (m_context.devices.Session()) m_context.prefs.LoadUserCalibration(user);
    return true;
}

void ModePage::LoadModePage(const std::string& userName, bool readFile) {
    if (!platform::FolderExists(GetUsersFolder(m_context.startDir))) {
        m_context.messages.ShowMessage("Error", "Error, can not find users folder.", MB_ICONERROR);
        return;
    }
    // The name is taken before the list is searched: a user who is not listed becomes the current
    // one, but no settings are read.
    m_loadedUser = userName;
    m_form.user = userName;
    if (std::find(m_form.users.begin(), m_form.users.end(), userName) == m_form.users.end()) return;
    const std::string path = UserFile(userName);
    // Without reading the settings only the column of a time-based run is looked for, under the
    // mode the page already has.
    if (!readFile) {
        if (TimeBasedRun() && !path.empty()) LoadStandalone(path, m_mode);
        return;
    }
    if (path.empty()) return;
    filedata file(path);
    m_mode = ModeFromWavelengthType(file.GetInt(kUser, kWavelengthTypeKey), ModeKeyFile::UserSettings);
    // A mode without a number to store it under could not be saved again, so it becomes single UV.
    if (StoredMode(m_mode) < 0) m_mode = ::DetectionMode::kSingleUv;
    instrument::PelkoDevice* detector = m_context.devices.Detector();
    // A detector-less connection keeps the page's run data.
    if (!detector) return;
    // Settled before the header, the layout and the run data use it, since the user may have saved
    // the mode with another detector. The flag is true for older firmware.
    m_mode = ModeForDetector(m_mode, !detector->IsNewFirmware());

    std::optional<RunHeader> live = m_context.run.RunHeaderCopy();
    const UserSettings user = ReadUserSettings(file);
    if (live) {
        live->wavelength_type = m_mode;
        live->dontuse_dual_chanA = user.dontUseDualChanA;
        live->dontuse_dual_chanB = user.dontUseDualChanB;
        live->led1_off = user.led1Off;
        live->led2_off = user.led2Off;
        live->led3_off = user.led3Off;
        live->two_pds_for_fluor = user.twoPdsForFluor;
        // Has to come before LayoutForMode, which takes its own copy of the header and would
        // otherwise lay out by the former LED flags.
        m_context.run.StoreRunHeader(*live);
        m_form.leds.led[0].used = !live->led1_off;
        m_form.leds.led[1].used = !live->led2_off;
        m_form.leds.led[2].used = !live->led3_off;
    }
    LayoutForMode();
    // Comes after LayoutForMode, which may set the wavelength texts from the header and would
    // overwrite these. A stored 0 means no choice: LED1 then shows 260 nm and LED2 280 nm.
    SelectLed1Wavelength(user.wavelengthChanA == 0.0 ? 260.0 : user.wavelengthChanA);
    SelectLed2Wavelength(user.wavelengthChanB == 0.0 ? 280.0 : user.wavelengthChanB);
    if (FluorLEDSettings* fluor = m_context.run.FluorLeds()) {
        // The indexes are set before the labels are refreshed, because ShowFluorLabels reads the
        // selected rows.
        fluor->SetFluor1Index(user.fluorChan1Index);
        fluor->SetFluor2Index(user.fluorChan2Index);
    }
    ShowFluor1ForLed2();
    ShowFluorLabels(2);
    if (TimeBasedRun()) {
        LoadStandalone(path, m_mode);
    } else {
        ReadRunKeys(file, live ? live->manufacturer_index : -1, live ? live->rotormodel_index : -1, m_mode,
                    m_form.run);
        // The unit is a choice from 0 to 2; anything else in the file becomes 0.
        if (m_form.run.gradientUnit < 0 || m_form.run.gradientUnit > 2) m_form.run.gradientUnit = 0;
    }
    // The user's AUTO choices and routines come with the user.
    if (m_context.routines) m_context.routines->Auto().LoadFromUserSection(m_context.prefs.Prefs().airRinseDefaults, file);
}

bool ModePage::TimeBasedRun() const { return m_context.run.IsTimeBasedRun(); }

void ModePage::ShowStandalonePanel(const StandaloneSettings& settings) {
    // The flag also changes what a save reads: SaveModePage then takes the panel's texts and
    // leaves the rotor run fields unchecked.
    m_form.standalonePanel = true;
    m_form.standalone = StandalonePanelShownTexts(settings);
}

void ModePage::LoadStandalone(const std::string& userFile, ::DetectionMode mode) {
    // Columns are kept per detection mode, with the mode's number in the key: stored mode 2 looks
    // for column_size_width_02. That one key decides whether the mode has a column at all.
    filedata file(userFile);
    // A user who never saved a column for this mode keeps the run's.
    if (file.FindKey("[standalone_settings]", platform::CFormat("column_size_width_%02d", StoredMode(mode))) < 0) return;
    if (std::optional<StandaloneSettings> standalone = StandaloneSettings::LoadIndexed(&file, StoredMode(mode))) {
        ShowStandalonePanel(*standalone);
        // The run gets the same settings as the panel, so the two agree before the first save.
        m_context.run.SetStandaloneSettings(*standalone);
    }
}

void ModePage::OnSelChangeUser(const std::string& name) {
    // Emptied first, so that nothing typed for the former user is left where the new user's file
    // has no value.
    m_form.run = ModeRunFields{};
    m_form.run.tubes = "2";
    LoadModePage(name, true);
    LoadPresetRunList(name, true);
}

void ModePage::OnEditChangeUser(const std::string& text) {
    // Only an exact entry selects; another name becomes a user when saved.
    if (std::find(m_form.users.begin(), m_form.users.end(), text) == m_form.users.end()) {
        // The typed name goes into the form only; m_loadedUser still names the user loaded before,
        // until a save or a load changes it.
        m_form.user = text;
        return;
    }
    LoadModePage(text, true);
    LoadPresetRunList(text, true);
}

// ------------------------------------------------------------------ leaving

bool ModePage::SaveForLeaving() {
    if (!SaveModePage(true)) return false;
    // Asked after the save on purpose: answering No to the preset question there drops the preset,
    // and its graph settings must not be applied then.
    if (m_context.run.PresetActive()) m_context.run.ApplyPresetGraphSettings();
    return true;
}

bool ModePage::SaveAndSwitch(int button) {
    // A button without a route from this page does nothing, not even a save. The key press is
    // logged before saving, so it is on record even if the save is refused.
    const NavRoute* route = FindNavRoute(PAGE_MODE, button);
    if (!route) return false;
    if (route->logText) Log(route->logText);
    if (!SaveForLeaving()) return false;
    m_context.pages.RequestPage(route->next);
    return true;
}

bool ModePage::LedPower() { return SaveAndSwitch(CNavButtons::kLed); }

bool ModePage::GoToGraph(int followUpButton) {
    Log("Pressed GO TO GRAPH button on MODE page.\n");
    if (!SaveForLeaving()) return false;
    if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session())
        session->EnsureEventMarker();
    // Comes after the save, so that it can pick up what the page has just written.
    m_context.prefs.LoadUserSettings();
    // A selected radio counts only while the preset rows are shown; otherwise the GRAPH page is
    // asked for directly.
    if (m_form.presetRadio < 0 || !IsShown(m_visible, kPresetRadio1)) {
        m_context.pages.RequestGraphPage(followUpButton);
        return true;
    }
    // A preset run goes through its SCAN SETUP page first, which takes the
    // preset's fractions and then goes on with the GRAPH page's action.
    if (!SaveModePage(true)) return false;
    m_context.run.HandScanSetupToPreset(followUpButton);
    m_context.pages.RequestPage(PAGE_SCAN_SETUP_FROM_GRAPH);
    return true;
}

bool ModePage::CompareDataSets() {
    Log("Pressed COMPARE DATA SETS button on MODE page.\n");
    // The 0 means that no button's action follows on the GRAPH page. A refused save ends here,
    // before the comparison is requested.
    if (!GoToGraph(0)) return false;
    m_context.pages.RequestCompareDataSets();
    return true;
}

bool ModePage::SaveSettings() {
    Log("Save Settings button pressed on MODE page.\n");
    // A refused save gives two messages: the reason from SaveModePage, then the general one below.
    const bool saved = SaveModePage(true);
    if (saved)
        m_context.messages.ShowMessage("Nivora", "Settings saved.", MB_ICONINFORMATION);
    else
        m_context.messages.ShowMessage("Nivora", "Error trying to save mode settings.", MB_OK);
    return saved;
}

void ModePage::OnClose() {
    m_context.run.DropActivePreset();
    m_context.run.SetPresetActive(false);
}

// ------------------------------------------------------------------ LEDs

void ModePage::OnLedBox(int led) {
    // LEDs count from 1 and the array from 0.
    const bool ticked = m_form.leds.led[led - 1].used;
    switch (led) {
    case 1: ShowLedRow(m_visible, 1, ticked); break;
    case 2:
        // Ticking LED2 brings up the FLUOR1 group only if its wavelength is not a UV absorbance
        // one; unticking hides the group in either case.
        ShowLedRow(m_visible, 2, ticked);
        if (!ticked)
            ShowFluorGroup(m_visible, 1, false);
        else if (!IsUvAbsorbanceWavelength(HeaderView().led2Wavelength))
            ShowFluorGroup(m_visible, 1, true);
        break;
    case 3:
        ShowLedRow(m_visible, 3, ticked);
        ShowFluorGroup(m_visible, 2, ticked);
        // LED3 reads "Fluorescence" with the FLUOR2 row it excites.
        ShowFluorLabels(2);
        break;
    default: break;
    }
}

void ModePage::OnLedWavelengthChanged(int led) {
    ShowInstallNotice();
    // Only LED2's choice decides about the FLUOR1 group, so a change of another LED needs no more
    // than the notice.
    if (led == 2) ShowFluor1ForLed2();
}

void ModePage::ShowFluor1ForLed2() {
    const std::string& text = m_form.leds.led[1].text;
    const std::optional<double> nm = text_fields::LeadingNumber(text);
    // A number decides if there is one; otherwise the word does, so "Fluorescence" asks for the
    // group. It still stays hidden while LED2's list is not shown.
    const bool fluor = nm ? !IsUvAbsorbanceWavelength(*nm) : text.find("Fluor") != std::string::npos;
    ShowFluorGroup(m_visible, 1, fluor && IsShown(m_visible, kLed2List));
    ShowFluorLabels(1);
}

void ModePage::OnFluorEdited(int list) {
    // The lists count from 0 here but from 1 in ShowFluorLabels.
    ShowFluorLabels(list == 0 ? 1 : 2);
    const std::string user = m_form.user;
    // Without a valid user name there is no file to write to, and the edit changes only the
    // labels.
    if (user.empty() || CheckUserName(user)) return;
    const std::string path = UserFile(user);
    const ModeLedFields leds = LedsAsShown();
    if (auto error = CheckLedFields(leds, m_context.run.FluorLeds())) {
        ShowError(true, *error);
        return;
    }
    const std::string folder = GetFolderPart(path);
    if (!platform::FolderExists(folder) && !platform::MakeFolders(folder)) return;
    if (!platform::PathExists(path) && !platform::AtomicReplace(path, NewUserSettingsText(m_form.when))) {
        ShowError(true, {"Error", platform::CFormat("Error, could not create file: %s in Users folder.", path.c_str())});
        return;
    }
    std::optional<RunHeader> live = m_context.run.RunHeaderCopy();
    RunHeader header = live ? *live : RunHeader{};
    std::optional<bool> absB;
    {
        // Only the LED keys are written at once; the run data and the user's date and time wait
        // for SaveModePage.
        filedata file(path);
        WriteLedKeys(file, leds, m_context.run.FluorLeds(), header, &absB);
    }
    m_mode = header.wavelength_type;
    if (absB) m_context.prefs.SetShowTrace(5, *absB);
    // Stores the header as WriteLedKeys changed it, including the mode, so the run follows the
    // edit without a full save.
    m_context.run.StoreRunHeader(header);
}

void ModePage::ShowFluorLabels(int list) {
    const FluorLEDSettings* fluor = m_context.run.FluorLeds();
    const FluorLEDEntry* row = !fluor ? nullptr : list == 1 ? fluor->GetSelectedFluor1() : fluor->GetSelectedFluor2();
    // The references choose whose three texts are set. LED3's own text goes with list 2 alone and
    // is emptied when no row is selected there.
    std::string& label = list == 1 ? m_form.fluor1Label : m_form.fluor2Label;
    std::string& name = list == 1 ? m_form.fluor1Name : m_form.fluor2Name;
    std::string& text = list == 1 ? m_form.fluor1Text : m_form.fluor2Text;
    if (!row) {
        label = name = text = std::string();
        if (list == 2) m_form.led3Text.clear();
        return;
    }
    label = "Excitation: ";
    name = row->name;
    text = choice_lists::FluorFiltersText(*row);
    if (list == 2) m_form.led3Text = "Fluorescence";
}

void ModePage::OnDeviceType(int type) {
    m_form.deviceType1 = type == 1;
    m_form.deviceType2 = type != 1;
    if (type == 1)
        LayoutDeviceType1(m_visible);
    else
        LayoutDeviceType2(m_visible, HeaderView());
    // Any type but 1 is stored as 0, which ApplyDetectorLayout treats like 2, so the same layout
    // comes back next time.
    PrefsFile(m_context.startDir).SetInt(prefs_keys::kDeviceType, type == 1 ? 1 : 0);
}

void ModePage::SelectLed1Wavelength(double nm) {
    // LED1 has no fluorescence entry: 0 becomes 260, and a value such as 255 is shown as "255 nm".
    if (nm == 0.0) nm = 260.0;
    m_form.leds.led[0].text = nm == 280.0 ? "280 nm" : nm == 260.0 ? "260 nm" : WavelengthText(nm);
}

void ModePage::SelectLed2Wavelength(double nm) {
    // What is not a UV absorbance wavelength becomes "Fluorescence", the text that HeaderView and
    // ShowFluor1ForLed2 search for "Fluor".
    if (nm == 260.0 || nm == 280.0 || IsUvAbsorbanceWavelength(nm))
        m_form.leds.led[1].text = nm == 280.0 ? "280 nm" : nm == 260.0 ? "260 nm" : WavelengthText(nm);
    else
        m_form.leds.led[1].text = "Fluorescence";
}

void ModePage::LayoutForMode() {
    const LedHeaderView header = HeaderView();
    m_mode = ::LayoutForMode(m_visible, m_mode, m_context.prefs.Prefs().dualUvOnly, header);
    // A dual-UV-only station treats every mode but single UV as dual UV for the wavelength texts.
    // That covers the alternating choice, which stays in m_mode.
    const ::DetectionMode laidOut = m_context.prefs.Prefs().dualUvOnly && !IsMode(m_mode, ::DetectionMode::kSingleUv)
                                        ? ::DetectionMode::kDualUv
                                        : m_mode;
    const std::optional<RunHeader> h = m_context.run.RunHeaderCopy();
    using M = ::DetectionMode;
    if (IsAnyMode(laidOut, {M::kSingleUv, M::kDualUv, M::kDualUvSingleFluorescence})) {
        if (h) {
            SelectLed1Wavelength(h->wavelength_a);
            // LED2 of these modes is 260 or 280 nm; any other value the
            // header held becomes 260 nm, as the list shows.
            if (h->wavelength_b == 280.0) {
                m_form.leds.led[1].text = "280 nm";
            } else {
                m_form.leds.led[1].text = "260 nm";
                if (h->wavelength_b != 260.0) {
                    RunHeader reset = *h;
                    reset.wavelength_b = 260.0;
                    m_context.run.StoreRunHeader(reset);
                }
            }
        }
    } else if (IsMode(laidOut, ::DetectionMode::kDualFluorescence)) {
        m_form.leds.led[1].text = "Fluorescence";
    }
}

// ------------------------------------------------------------------ presets

void ModePage::HidePresetRunButtons() {
    // Hides the radios but touches neither the selection nor the active preset. Adding stays
    // possible as long as the form names a user.
    for (int i = 0; i < kMaxShownPresets; ++i) m_visible[kPresetRadio1 + i] = false;
    m_form.addPresetEnabled = !m_form.user.empty();
}

void ModePage::RefreshPresetRunList() {
    HidePresetRunButtons();
    if (m_form.user.empty()) return;
    m_form.addPresetEnabled = true;
    // Without an active preset the list comes back with nothing selected. With one, the selection
    // stored in the user file is taken up and LoadPresetRunFile runs again.
    if (!m_context.run.PresetActive()) m_form.presetRadio = -1;
    LoadPresetRunList(m_form.user, !m_context.run.PresetActive());
}

void ModePage::LoadPresetRunList(const std::string& user, bool noSelection) {
    if (!m_context.run.RunHeaderCopy()) return;
    HidePresetRunButtons();
    if (user.empty() || CheckUserName(user)) return;
    m_form.addPresetEnabled = true;
    const std::string path = UserFile(user);
    if (!FileUsable(path)) return;
    PresetList list;
    {
        filedata file(path);
        // The stored selection is asked for only if noSelection is off. FileUsable is the test for
        // the listed files, so an empty preset file fails it too.
        list = LoadPresetList(file, PresetKeys(), !noSelection, m_missingReported, FileUsable);
    }
    for (const std::string& missing : list.missing)
        m_context.messages.ShowMessage("Nivora", platform::CFormat("Error, could not find or open file: %s",
                                                                   missing.c_str()),
                                       MB_OK);
    for (size_t i = 0; i < list.shown.size(); ++i) {
        m_visible[kPresetRadio1 + static_cast<int>(i)] = true;
        m_form.presetNames[i] = GetFileNamePart(list.shown[i]);
    }
    // All radios are in use, so another preset would have no place to be shown.
    if (list.shown.size() >= static_cast<size_t>(kMaxShownPresets)) m_form.addPresetEnabled = false;
    m_form.presetRadio = list.selection;
    // Loading the selected preset replaces the run header and most of the form. The selection
    // counts within the shown files, and -1 loads nothing.
    if (list.selection >= 0) LoadPresetRunFile(list.shown[static_cast<size_t>(list.selection)]);
    if (list.count > 0) m_form.runButtonsEnabled = true;
}

void ModePage::OnPresetRadio(int index) {
    if (index < 0 || index >= kMaxShownPresets) return;
    Log(platform::CFormat("Clicked preset %d radio button.", index + 1));
    m_context.run.DropActivePreset();
    // A click on the preset already selected takes the selection back, so the radios can return to
    // none.
    if (m_form.presetRadio == index) {
        ClearPresetRunSelection();
        return;
    }
    if (!m_context.run.RunHeaderCopy()) return;
    // Has to be set before RefreshPresetRunList, which would otherwise reset the radio and ignore
    // the stored selection.
    m_context.run.SetPresetActive(true);
    m_form.presetRadio = index;
    const std::string path = UserFile(m_form.user);
    if (m_form.user.empty() || CheckUserName(m_form.user) || !FileUsable(path)) return;
    {
        // The choice travels through the user file: written here and read back by
        // RefreshPresetRunList. The block ends this object's use of the file before the next one
        // opens it.
        filedata file(path);
        SelectPresetEntry(file, PresetKeys(), index);
    }
    RefreshPresetRunList();
    m_form.runButtonsEnabled = true;
}

void ModePage::ClearPresetRunSelection() {
    m_context.run.SetPresetActive(false);
    m_form.presetRadio = -1;
    m_context.run.DropActivePreset();
}

void ModePage::DeletePreset(int index) {
    if (index < 0 || !m_context.run.RunHeaderCopy() || m_form.user.empty() || CheckUserName(m_form.user)) return;
    const std::string path = UserFile(m_form.user);
    if (!FileUsable(path)) return;
    // With entry 3 selected, deleting 1 gives a keep of 2, deleting 4 leaves 3, and deleting 3
    // gives -1, no selection.
    const int selected = m_form.presetRadio;
    // The entry the user pointed at goes; a selection of another entry stays
    // on that entry, which may have moved up by one.
    const int keep = selected < 0 || selected == index ? -1 : selected > index ? selected - 1 : selected;
    int count = 0;
    {
        filedata file(path);
        count = RemovePresetEntry(file, PresetKeys(), index);
        // Comes after the removal, because keep counts in the shortened list.
        if (keep >= 0) SelectPresetEntry(file, PresetKeys(), keep);
    }
    // Settled before the refresh below, which would load a preset again if one were still marked
    // active.
    if (keep < 0)
        ClearPresetRunSelection();
    else
        m_form.presetRadio = keep;
    if (count <= 0)
        HidePresetRunButtons();
    else
        RefreshPresetRunList();
}

bool ModePage::CanAddPreset() {
    // The radios fill up from the first, so a visible last one means that all are taken.
    if (IsShown(m_visible, kPresetRadio1 + kMaxShownPresets - 1)) {
        m_context.messages.ShowMessage("Nivora", "Already have 5 preset runs.", MB_OK);
        return false;
    }
    Log("Pressed Add Preset Run on MODE page.\n");
    if (!m_context.run.RunHeaderCopy() || m_form.user.empty() || CheckUserName(m_form.user)) return false;
    const std::string path = UserFile(m_form.user);
    // The new entry goes into the user's file, so a user who has none yet gets an empty one first.
    if (!FileUsable(path)) {
        const std::string folder = GetFolderPart(path);
        if ((!platform::FolderExists(folder) && !platform::MakeFolders(folder)) || !CreateEmptyUserFile(path)) {
            Log("Error, could not create empty user file.\n");
            return false;
        }
        Log("Created empty user file.\n");
    }
    return true;
}

void ModePage::AddPreset(const std::string& presetPath) {
    // Checks nothing itself: it relies on CanAddPreset having accepted the user and made the file.
    Log(platform::CFormat("Loaded preset run file: %s\n", presetPath.c_str()));
    {
        filedata file(UserFile(m_form.user));
        AddPresetEntry(file, PresetKeys(), presetPath);
    }
    RefreshPresetRunList();
}

void ModePage::LoadPresetRunFile(const std::string& path) {
    // The preset's AUTO choices and routines become the run's.
    if (m_context.routines) {
        filedata file(path);
        if (file.IsOpen() && !file.IsDamaged()) m_context.routines->Auto().LoadFromAutoSection(m_context.prefs.Prefs().airRinseDefaults, &file);
    }
    PresetRunFile* preset = m_context.run.ActivePreset();
    // A preset already open under this path is kept, so a mere refresh of the list does not open
    // it again.
    if (!preset || preset->GetPath() != path) preset = m_context.run.OpenActivePreset(path);
    // The run's header takes the preset's values as a copy: the preset keeps
    // its own header, and the live one stays the run state's.
    RunHeader header;
    if (!preset || !ReadPresetHeader(*preset, header)) {
        // A preset that cannot be read (told) is no preset: the page keeps
        // the run's values and no save offers to write them into it.
        ClearPresetRunSelection();
        return;
    }
    // The preset describes the settings, not this run: the user, the run time and the start of
    // recording come from the page and the live header.
    if (!m_loadedUser.empty()) header.userName = m_loadedUser;
    if (std::optional<RunHeader> live = m_context.run.RunHeaderCopy()) {
        header.runDateTime = live->runDateTime;
        header.start_recording_when = live->start_recording_when;
    }
    // The preset's own header gets the merged values too, which is why PromptSavePresetChanges
    // reads the stored ones again for its comparison.
    if (RunHeader* own = preset->GetRunHeader()) *own = header;
    m_context.run.StoreRunHeader(header);

    if (TimeBasedRun()) {
        // A time-based run takes the preset's FPLC/LC column instead.
        if (const std::optional<StandaloneSettings>& standalone = preset->GetStandaloneSettings()) {
            m_context.run.SetStandaloneSettings(*standalone);
            ShowStandalonePanel(*standalone);
        }
    } else {
        FillRunFieldsFromPreset(header);
    }
    if (header.wavelength_a > 0.0) SelectLed1Wavelength(header.wavelength_a);
    m_mode = header.wavelength_type;
    ShowFluorLabels(1);
    ShowFluorLabels(2);
    m_form.leds.led[0].used = !header.led1_off;
    m_form.leds.led[1].used = !header.led2_off;
    m_form.leds.led[2].used = !header.led3_off;
    // The rows follow the boxes set just above. LayoutForMode comes last, as it lays out by the
    // new mode and the header stored before.
    for (int led = 1; led <= 3; ++led) OnLedBox(led);
    LayoutForMode();
}

void ModePage::FillRunFieldsFromPreset(const RunHeader& header) {
    // A value the preset lacks empties its field, unlike in InitModePage, so nothing of the former
    // run is mixed in. A gradient unit outside 0 to 2 becomes 0.
    ModeRunFields& run = m_form.run;
    run.gradient = header.gradient.value_or("");
    run.pct1 = platform::CFormat("%.0f", header.grad_pct1);
    run.pct2 = platform::CFormat("%.0f", header.grad_pct2);
    run.gradientUnit = header.grad_units >= 0 && header.grad_units <= 2 ? header.grad_units : 0;
    run.tubes = header.numtubes == 3 || header.numtubes == 4 || header.numtubes == 6 ? std::to_string(header.numtubes)
                                                                                       : "2";
    run.volume = header.samplevolume.value_or("");
    run.speed = header.speed.value_or("");
    run.spinTime = header.time_w2t.value_or("");
    run.temperature = platform::CFormat("%.1f", header.temperature);
    run.w2t = header.W2T.value_or("");
    run.w2tExponent = platform::CFormat("%d", header.time_exponent);
}

void ModePage::PromptSavePresetChanges(const RunHeader& current) {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (!preset) return;
    RunHeader stored;
    // If the stored settings cannot be read there is nothing to compare with, and the user is not
    // asked.
    if (!ReadPresetHeader(*preset, stored)) return;
    const RunHeader& a = stored;
    const RunHeader& b = current;
    bool changed = a.wavelength_a != b.wavelength_a ||
                   a.experimentName.value_or("") != b.experimentName.value_or("") ||
                   a.manufacturer_index != b.manufacturer_index || a.wavelength_type != b.wavelength_type;
    if (TimeBasedRun()) {
        // The FPLC/LC panel stands in for the rotor run data.
        if (m_form.standalonePanel && m_context.run.StandaloneCopy()) {
            const StandalonePanelRead read = ReadStandalonePanelTexts(m_form.standalone);
            const std::optional<StandaloneSettings>& kept = preset->GetStandaloneSettings();
            // Panel texts that cannot be read do not count as a change, while a preset without a
            // column does differ from a panel that has one.
            if (read.settings) changed = changed || !kept || read.settings->Differs(*kept);
        }
    } else {
        // Temperatures within a millionth count as equal, so rounding raises no question: 4.0 and
        // 4.0000001 match, 4.0 and 4.1 do not. For the optional texts a missing value differs from
        // an empty one.
        changed = changed || a.collectionvolume != b.collectionvolume || a.grad_pct1 != b.grad_pct1 ||
                  a.grad_pct2 != b.grad_pct2 || std::abs(a.temperature - b.temperature) > 1e-6 ||
                  a.volume_per_mm != b.volume_per_mm || a.gradient != b.gradient || a.grad_units != b.grad_units ||
                  a.numtubes != b.numtubes || a.rotormodel_index != b.rotormodel_index ||
                  a.time_exponent != b.time_exponent || a.manufacturer != b.manufacturer || a.model != b.model ||
                  a.samplevolume != b.samplevolume || a.speed != b.speed || a.time_w2t != b.time_w2t ||
                  a.W2T != b.W2T;
    }
    if (changed) {
        const std::string path = preset->GetPath();
        const int answer = m_context.messages.ShowMessage(
            "Nivora",
            platform::CFormat("Settings have changed. Would you like to save the new settings in the preset file: %s",
                              path.c_str()),
            MB_YESNO);
        if (answer == platform::kIdYes) {
            RunHeader copy = current;
            if (!preset->UpdateExperimentSettings(&copy, path))
                m_context.messages.ShowMessage(
                    "Nivora", platform::CFormat("There was a problem saving preset data to the file: %s", path.c_str()),
                    MB_OK);
        } else {
            // After a No the run no longer matches the preset, so it goes on without one and keeps
            // the values just stored.
            ClearPresetRunSelection();
            return;
        }
    }
    // The preset is asked for again here instead of reusing the pointer from above. Its own header
    // then matches the run's, also when nothing had changed.
    if (PresetRunFile* kept = m_context.run.ActivePreset())
        if (RunHeader* own = kept->GetRunHeader()) *own = current;
}
