#pragma once
// The USER page's logic: who runs the instrument (a folder Users/<name> with
// its settings.txt), the core-user mark, the rotor, the versions shown, and
// a fresh run header from the chosen rotor. No widgets: the dialog
// (user_page_dlg.h) mirrors what this holds and forwards the user's input.
//
// Typed names pass the name check before any folder or file is made, and
// nothing is written into a user that does not exist yet: the core-user
// mark of a new name is stored once its folder and file have been made.
#include <optional>
#include <string>
#include <vector>

#include "data/run_header.h"

struct PageContext;

// What the page needs of the main window beyond the page context.
class UserPageHost {
public:
    virtual ~UserPageHost() = default;
    virtual bool CoreUserFlag() = 0;
    virtual void SetCoreUserFlag(bool on) = 0;
    virtual void ClearLastDataFolder() = 0;
    // The live run header becomes this one (made when there is none).
    virtual void ReplaceRunHeader(const RunHeader& header) = 0;
    // The rotor table's volume per mm of that rotor (0 when unknown).
    virtual double RotorVolumePerMm(const std::string& maker, const std::string& model) = 0;
    // Why the loaded rotor table gives no numbers for that rotor (an
    // "Error, ..." text), "" when it has its row or no table is loaded (the
    // table's loader has told that already).
    virtual std::string RotorRowProblem(const std::string& maker, const std::string& model) = 0;
    virtual bool IsTimeBasedRun() = 0;
    virtual std::string SoftwareVersion() = 0;
    // Warns about outdated or too new detector firmware.
    virtual void CheckDetectorFirmware(bool newFamily, float version) = 0;
    // The user's AUTO choices and routines from that settings file.
    virtual void LoadAutoSettings(const std::string& settingsPath) = 0;
    // The program ends: readers stopped, quit posted.
    virtual void Quit() = 0;
};

class UserPage {
public:
    // Both outlive the page.
    UserPage(PageContext& context, UserPageHost& host) : m_context(context), m_host(host) {}

    // ---- what the dialog shows
    const std::vector<std::string>& Users() const { return m_users; }
    int SelectedUser() const { return m_selectedUser; }  // -1: none
    const std::string& UserName() const { return m_userName; }
    bool CoreUserChecked() const { return m_coreChecked; }
    int Maker() const { return m_maker; }  // -1: none
    const std::vector<std::string>& Models() const { return m_models; }
    int Model() const { return m_model; }  // -1: none
    const std::string& Instruction() const { return m_instruction; }
    const std::string& VersionText() const { return m_versionText; }
    bool RotorHidden() const { return m_rotorHidden; }
    // False when the Users folder could not be made: the rest stays unfilled.
    bool Filled() const { return m_filled; }

    // ---- operations
    // Lists the users, fills versions, instruction and rotor lists, selects
    // prefs.cfg's last user.
    void FillPage();
    void SelectUser();
    void LoadRotorSelection();
    void ShowCoreUser(const std::string& userName, bool flag);
    void SetRunHeaderUser(const std::string& userName);
    bool ValidateUser(const std::string& typedName);
    bool SaveRotorSelection();
    // The START page's way on without the USER page: prefs.cfg's last user
    // comes with the rotor, core mark and AUTO choices stored for them, as
    // the page would leave with them. Nothing is asked: false (nothing
    // changed) when there is no such user or the stored rotor is none of the
    // lists' (the USER page then asks).
    bool TakeLastUser();

    // ---- input
    void OnUserNameSelChange(int index);
    // A name typed into the user box: an existing user is chosen at once.
    void OnUserNameEditChange(const std::string& text);
    // A maker or a model chosen: a rotor the rotor table has no row for is
    // told at once.
    void OnManufacturerSelChange(int maker);
    void OnModelSelChange(int model);
    void OnCoreUserClicked(const std::string& typedName, bool checked);

    // ---- navigation: the bar's button (CNavButtons id). Leaving checks the
    // user and the rotor first; true when the page asked for the next page
    // (the dialog then ends).
    bool Leave(int button, const std::string& typedName);
    // SAVE SETTINGS: the checks and the saving of leaving, the page stays.
    bool SaveSettings(const std::string& typedName);
    // The close box, once the user has confirmed leaving the program.
    void Quit() { m_host.Quit(); }

private:
    std::string SettingsPath(const std::string& userName) const;
    bool UserExists(const std::string& userName) const;
    void ShowError(const std::string& caption, const std::string& text, unsigned type);
    void Log(const char* text);
    void StoreCoreUser(const std::string& userName, bool flag);
    // The rotor row problem of the chosen maker and model ("" without one).
    std::string ChosenRotorProblem() const;

    PageContext& m_context;
    UserPageHost& m_host;
    std::vector<std::string> m_users;
    int m_selectedUser = -1;
    std::string m_userName;
    bool m_coreChecked = false;
    int m_maker = -1;
    std::vector<std::string> m_models;
    int m_model = -1;
    std::string m_instruction;
    std::string m_versionText;
    bool m_rotorHidden = false;
    bool m_filled = false;
};
