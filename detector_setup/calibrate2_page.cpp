/*
 * Holds the solutions behind the CALIBRATE page and gets a usable calibration into the acquisition
 * session. Solutions are read from solutions.txt into m_default and four working slots, of which
 * slot 0 feeds the USER row and slot 1 the DEFAULT row. Loading the default also turns its stored
 * water and standard readings into the k1 and k2 of both channels. The chosen row lives in
 * m_choice and is saved in two files with different numbering. Show runs the loading steps in a
 * fixed order, and Navigate leaves for the next page, with SKIP making sure of a calibration
 * first.
 */
#include "detector_setup/calibrate2_page.h"

#include <cmath>
#include <memory>

#include "data/run_header.h"
#include "data/preset_run_file.h"
#include "data/scan_settings.h"
#include "pages/navigation_table.h"
#include "pages/page_context.h"
#include "instrument/acquisition_session.h"
#include "instrument/default_calibration.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/user_folders.h"

namespace {

using K = CalibrationConstants;

// The divisor is not checked: a source count of 0 gives an infinity or NaN, which is passed on to
// ComputeChannelCalibration.
double Ratio(double sample, double source) { return sample / source; }

}  // namespace

std::string Calibrate2Page::SolutionsPath() const {
    return platform::JoinPath(m_context.startDir, "Text Files/solutions.txt");
}

void Calibrate2Page::ShowError(const std::string& text) {
    m_context.messages.ShowMessage("Error", text, MB_OK | MB_ICONSTOP);
}

void Calibrate2Page::LoadDefaultSolution() {
    // Cleared first, so after a failed load the code that applies the default finds none and
    // leaves the session as it is. Working slot 1 keeps what it had.
    m_default.reset();
    const std::string path = SolutionsPath();
    // An empty file is treated like a missing one.
    if (filedata::QueryFileSize(path) <= 0) {
        ShowError("Error, solutions.txt file could not be found.");
        return;
    }
    filedata file(path);
    const char* section = "[default_solutions]";
    CalSolution s;
    s.name = file.GetString(section, "soln000");
    s.concentration = file.GetDouble(section, "conc000");
    s.mgPer100ml = file.GetDouble(section, "mg_per_100ml_000");
    // A stored mass of 0 counts as not given and is worked out from the concentration.
    if (s.mgPer100ml == 0.0) s.mgPer100ml = SolutionMgPer100ml(s.concentration);
    K& k = s.constants;
    k[K::kOd260] = file.GetDouble(section, "od260_000");
    k[K::kOd280] = file.GetDouble(section, "od280_000");
    k[K::kSampleAZero] = file.GetDouble(section, "water_zero_sample_260");
    k[K::kSourceAZero] = file.GetDouble(section, "water_zero_source_260");
    k[K::kSampleACal] = file.GetDouble(section, "default_cal_sample_260");
    k[K::kSourceACal] = file.GetDouble(section, "default_cal_source_260");
    k[K::kSampleBZero] = file.GetDouble(section, "water_zero_sample_280");
    k[K::kSourceBZero] = file.GetDouble(section, "water_zero_source_280");
    k[K::kSampleBCal] = file.GetDouble(section, "default_cal_sample_280");
    k[K::kSourceBCal] = file.GetDouble(section, "default_cal_source_280");

    const double water260 = Ratio(k[K::kSampleAZero], k[K::kSourceAZero]);
    const double water280 = Ratio(k[K::kSampleBZero], k[K::kSourceBZero]);
    const double standard260 = Ratio(k[K::kSampleACal], k[K::kSourceACal]);
    const double standard280 = Ratio(k[K::kSampleBCal], k[K::kSourceBCal]);

    // Channel A reads 260 nm unless it runs at exactly 280; channel B reads
    // 280 nm unless it runs at exactly 260. The stored readings stay put.
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    // The comparison is exact: channel A at 280.0 takes the 280 nm water, standard and O.D., at
    // 281 it stays with those for 260. Without a run header both channels keep their usual
    // wavelengths.
    const bool a280 = header && header->wavelength_a == 280.0;
    const bool b260 = header && header->wavelength_b == 260.0;
    // A factory table that cannot make a calibration (a zero water count, a
    // standard reading like water) leaves k1 and k2 at 0: no O.D. rather
    // than infinite ones.
    ComputeChannelCalibration(a280 ? water280 : water260, a280 ? standard280 : standard260,
                              a280 ? k[K::kOd280] : k[K::kOd260], k[K::kK1A], k[K::kK2A]);
    // The results still go into channel B's k1 and k2; the wavelength changes where the inputs
    // come from, not where the constants are stored.
    ComputeChannelCalibration(b260 ? water260 : water280, b260 ? standard260 : standard280,
                              b260 ? k[K::kOd260] : k[K::kOd280], k[K::kK1B], k[K::kK2B]);
    // Set last, once the constants are complete. The two are separate copies: a preset or an edit
    // can replace slot 1 while m_default keeps the factory values for the session.
    m_default = s;
    m_working[1] = s;
}

// Fills one slot, 0 to 3, from the keys with that number; index 2 reads soln002, conc002,
// od260_002 and so on.
bool Calibrate2Page::LoadSolution(int index) {
    if (index < 0 || index > 3) return false;
    const std::string path = SolutionsPath();
    if (filedata::QueryFileSize(path) <= 0) {
        ShowError("Error, could not find the solutions.txt file.\n");
        return false;
    }
    // A filled slot is reused: the fields read below are replaced, while its other constants, k1
    // and k2 among them, stay.
    if (!m_working[index]) m_working[index].emplace();
    CalSolution& s = *m_working[index];
    filedata file(path);
    const std::string nameKey = platform::CFormat("soln%03d", index);
    const char* section = "[saved_solutions]";
    // The name decides the section for all the values. A solution with a saved name takes its
    // numbers from there too, even where one is missing; without a saved name everything comes
    // from the defaults.
    std::optional<std::string> name = file.GetString(section, nameKey);
    if (!name) {
        section = "[default_solutions]";
        name = file.GetString(section, nameKey);
    }
    s.name = name ? *name : std::string("Other");
    s.concentration = file.GetDouble(section, platform::CFormat("conc%03d", index));
    s.mgPer100ml = file.GetDouble(section, platform::CFormat("mg_per_100ml_%03d", index));
    if (s.mgPer100ml == 0.0) s.mgPer100ml = SolutionMgPer100ml(s.concentration);
    s.constants[K::kOd260] = file.GetDouble(section, platform::CFormat("od260_%03d", index));
    s.constants[K::kOd280] = file.GetDouble(section, platform::CFormat("od280_%03d", index));
    return true;
}

const CalSolution* Calibrate2Page::GetWorkingSolution(int index) const {
    if (index < 0 || index > 3 || !m_working[index]) return nullptr;
    return &*m_working[index];
}

// The pointer leads into the slot itself, so what the caller writes through it is what the rows
// show next. An index out of range or an empty slot gives null.
CalSolution* Calibrate2Page::WorkingSolution(int index) {
    if (index < 0 || index > 3 || !m_working[index]) return nullptr;
    return &*m_working[index];
}

void Calibrate2Page::ApplyDefaultCalibration() {
    // Loads on first need; if that fails, neither the session nor the user's settings are changed.
    if (!m_default) LoadDefaultSolution();
    if (!m_default) return;
    if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session()) {
        const CalibrationConstants constants = m_default->constants;
        // Replaces the whole set of constants, not just k1 and k2, from a local copy, so the
        // callback does not reach into this page.
        session->UpdateCalibration([&](CalibrationConstants& k) { k = constants; });
    }
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (header && header->userName && !header->userName->empty()) {
        const std::string path = GetUserSettingsPath(m_context.startDir, *header->userName);
        // 2 stands for ZERO ONLY: the user's file stores the choice plus one, as in SelectChoice.
        // It is saved even when there is no session.
        if (!path.empty()) filedata(path).SetInt("[soln]", "soln_index", 2);
    }
}

void Calibrate2Page::RecomputeDefaultMgPer100ml() {
    // Changes m_default, which DefaultRowText shows. RowText draws from slot 1 and works out its
    // own mass.
    if (m_default) m_default->mgPer100ml = SolutionMgPer100ml(m_default->concentration);
}

// Reads the factory default itself, so its texts can differ from RowText's DEFAULT row once a
// preset has replaced slot 1.
std::string Calibrate2Page::DefaultRowText(int cell) const {
    if (!m_default) return std::string();
    const K& k = m_default->constants;
    switch (cell) {
        case 0: return "DEFAULT";
        case 1: return platform::CFormat("%.3f mM", m_default->concentration);
        case 2: return platform::CFormat("%.2f mg/100 ml", m_default->mgPer100ml);
        case 3: return platform::CFormat("%.3f", k[K::kOd260]);
        case 4: return platform::CFormat("%.3f", k[K::kOd280]);
        default: return std::string();
    }
}

// Uses a page of its own just for loading and returns a copy that outlives it. When the file is
// missing the user has already been shown the error by the time this returns nothing.
std::optional<CalSolution> CreateDefaultCalSolution(PageContext& context) {
    Calibrate2Page page(context);
    page.LoadDefaultSolution();
    const CalSolution* solution = page.GetDefaultSolution();
    if (!solution) return std::nullopt;
    CalSolution copy;
    CopyCalSolution(copy, *solution);
    return copy;
}

// The loader keeps the bare pointer, so the context must live until this is called again with
// null, which removes the loader.
void RegisterDefaultCalibrationLoader(PageContext* context) {
    if (!context) {
        instrument::SetDefaultSolutionLoader({});
        return;
    }
    instrument::SetDefaultSolutionLoader([context] { return CreateDefaultCalSolution(*context); });
}

// ---- the page ---------------------------------------------------------------

std::string Calibrate2Page::UserSettingsPath() const {
    // An empty path means no user is known, and callers then leave the user's file out.
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!header || !header->userName || header->userName->empty()) return std::string();
    return GetUserSettingsPath(m_context.startDir, *header->userName);
}

int Calibrate2Page::Ask(const std::string& text, unsigned type) {
    return m_context.messages.ShowMessage("CALIBRATE", text, type);
}

bool Calibrate2Page::FluorescenceOnly() const {
    return IsMode(m_context.run.DetectionMode(), ::DetectionMode::kSingleFluorescence);
}

bool Calibrate2Page::Show() {
    if (FluorescenceOnly()) return false;
    // The order matters: both solutions must be loaded before the session can fall back on the
    // default, and FillRows sets the choice EnsureSessionCalibration goes by. The preset comes
    // last, so that its choice and solution replace the stored ones on the page.
    LoadSolution(0);
    LoadDefaultSolution();
    FillRows();
    EnsureSessionCalibration();
    ApplyPresetSolution();
    // A preset's last user calibration (3) or default (2) shows as ZERO ONLY.
    if (m_choice < 0 || m_choice > 1) m_choice = 1;
    return true;
}

void Calibrate2Page::FillRows() {
    if (filedata::QueryFileSize(SolutionsPath()) <= 0) {
        ShowError("Error, could not find the solutions.txt file.\n");
        return;
    }
    const std::string user = UserSettingsPath();
    int choice = 1;
    if (!user.empty()) {
        // The stored value is one higher than the choice: 1 gives USER CALIBRATION, 2 gives ZERO
        // ONLY. A stored 0 gives -1 and so ZERO ONLY; a 4 gives 3, which SelectChoice also turns
        // into 1.
        choice = filedata(user).GetInt("[soln]", "soln_index") - 1;
        if (choice < 0) choice = 1;
    }
    SelectChoice(choice);
}

void Calibrate2Page::SelectChoice(int choice) {
    if (choice < 0 || choice > 1) choice = 1;
    // Set before the file check, so the choice holds for this page even when it cannot be saved.
    m_choice = choice;
    const std::string solutions = SolutionsPath();
    if (filedata::QueryFileSize(solutions) <= 0) {
        ShowError("Error, could not find the solutions.txt file.\n");
        return;
    }
    // The two files number the choice differently: USER CALIBRATION is 1 in the user's file and 0
    // in solutions.txt. FillRows comes through here too, so opening the page already writes the
    // corrected choice back.
    if (const std::string user = UserSettingsPath(); !user.empty())
        filedata(user).SetInt("[soln]", "soln_index", choice + 1);
    filedata(solutions).SetInt("[params]", "soln_index", choice);
}

std::string Calibrate2Page::RowText(int row, int cell) const {
    const CalSolution* s = row == kUserRow ? GetWorkingSolution(0) : GetWorkingSolution(1);
    if (!s) return std::string();
    const K& k = s->constants;
    switch (cell) {
        case kName: return row == kDefaultRow ? std::string("DEFAULT") : s->name.value_or(std::string());
        case kMm: return platform::CFormat("%.3f mM", s->concentration);
        case kMg:
            // The DEFAULT row derives its mass from the concentration.
            return platform::CFormat("%.2f mg/100 ml",
                                     row == kDefaultRow ? SolutionMgPer100ml(s->concentration) : s->mgPer100ml);
        case kOdA: return platform::CFormat("%.3f", k[K::kOd260]);
        case kOdB: return platform::CFormat("%.3f", k[K::kOd280]);
        case kRatio: {
            // Dividing by an O.D. of 0 gives an infinity or NaN, shown as an empty cell; 1.0 over
            // 0.5 shows as 2.00.
            const double ratio = k[K::kOd260] / k[K::kOd280];
            return std::isfinite(ratio) ? platform::CFormat("%.2f", ratio) : std::string();
        }
        default: return std::string();
    }
}

std::string Calibrate2Page::OdHeading(int channel) const {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    double nm = channel == 0 ? 260.0 : 280.0;
    if (header) {
        const double w = channel == 0 ? header->wavelength_a : header->wavelength_b;
        // A wavelength of 0 counts as not set and leaves the usual 260 or 280 in the heading.
        if (w > 0) nm = w;
    }
    // Rounds to the nearest whole number, so 279.6 reads as 280; lround returns a long, hence %ld.
    return platform::CFormat("OD %ld nm", std::lround(nm));
}

std::string Calibrate2Page::ChoiceToolTip(int choice) const {
    if (choice == 1)
        return "Select this radio button to use the default calibration standard, based on factory data and the most "
               "recent zero O.D. calibration.";
    const CalSolution* user = GetWorkingSolution(0);
    if (!user) return std::string();
    return platform::CFormat(
        "Select this radio button to perform a calibration using the %.3f mM %s calibration standard.",
        user->concentration, user->name.value_or(std::string()).c_str());
}

void Calibrate2Page::EnsureSessionCalibration() {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    // A calibration the session already has is never replaced here, so calling this again does no
    // more.
    if (!session || session->GetCalibration()) return;
    if (m_choice == 0) {
        // The user's stored constants, a channel without its own k1 taking
        // the default's: never the standard's bare record, whose k1 and k2
        // are 0 and would make every O.D. NaN.
        const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
        m_context.prefs.LoadUserCalibration(header && header->userName ? *header->userName : std::string());
        // Asks the session again, since loading the user's constants may have set nothing; in that
        // case the default below is used.
        if (session->GetCalibration()) return;
    }
    if (!m_default) return;
    const CalibrationConstants constants = m_default->constants;
    session->UpdateCalibration([&](CalibrationConstants& k) { k = constants; });
}

void Calibrate2Page::ApplyPresetSolution() {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (!m_context.run.PresetActive() || !preset) return;
    const std::string solutions = SolutionsPath();
    if (filedata::QueryFileSize(solutions) <= 0) return;
    const ScanSettings* scan = preset->GetScanSettings();
    const int index = scan->solutionIndex;
    filedata file(solutions);
    // Stored unshifted, as SelectChoice does in this file. The user's own settings file is not
    // touched, so the preset does not change the stored choice of the user.
    file.SetInt("[params]", "soln_index", index);
    m_choice = index;
    // A preset without a solution sets the choice alone; the slots keep what was loaded.
    if (!scan->solution) return;
    CalSolution solution = *scan->solution;
    // The mass always follows from the preset's concentration, whatever mass the preset carries.
    solution.mgPer100ml = SolutionMgPer100ml(solution.concentration);
    // Both indexes fill slot 0, but each is saved under its own number, so index 1 is stored as
    // soln001. LoadSolution looks in the saved section first and will find it there in place of
    // the default entry.
    if (index == 0 || index == 1) {
        m_working[0] = solution;
        const char* section = "[saved_solutions]";
        file.SetString(section, platform::CFormat("soln%03d", index), solution.name.value_or(std::string()));
        file.SetDouble(section, platform::CFormat("od260_%03d", index), solution.constants[K::kOd260]);
        file.SetDouble(section, platform::CFormat("od280_%03d", index), solution.constants[K::kOd280]);
        file.SetDouble(section, platform::CFormat("conc%03d", index), solution.concentration);
        file.SetDouble(section, platform::CFormat("mg_per_100ml_%03d", index), solution.mgPer100ml);
    } else if (index == 2) {
        // Replaces what the DEFAULT row shows, for this page and not in the file; m_default is
        // left alone.
        m_working[1] = solution;
    } else if (index == 3) {
        // Kept in slot 3 under its own index and copied to slot 0, so that the USER row shows it
        // as well.
        m_working[3] = solution;
        m_working[0] = solution;
    }
}

bool Calibrate2Page::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_CALIBRATE, button);
    if (!route) return false;
    // SKIP measures nothing, so the session is given stored or default constants if it has none.
    // The button is then changed to SCAN SETUP and the code below runs as if that had been
    // pressed.
    if (button == kIdSkip) {
        if (route->logText) LogKeyPress(m_context.startDir, route->logText);
        EnsureSessionCalibration();
        // Then the whole SCAN SETUP action, its log line too.
        button = kIdScanSetup;
        route = FindNavRoute(PAGE_CALIBRATE, button);
        if (!route) return false;
    }
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    if (button == kIdLedPower) {
        // The LEDs light in the controller's SETUP menu; the page goes on
        // whatever it answers.
        EnterControllerSetupMenu(m_context);
    }
    if (route->next == PAGE_GRAPH) {
        // The settings are loaded before the GRAPH page is requested, so they are in place when it
        // opens.
        m_context.prefs.LoadUserSettings();
        m_context.pages.RequestGraphPage(0);
        return true;
    }
    m_context.pages.RequestPage(route->next);
    return true;
}

// 6 is IDYES, the Yes button's answer; any other answer counts as no.
bool ConfirmUserStandardCalibration(PageContext& context) {
    return context.messages.ShowMessage(
               "CALIBRATE", "Do you wish to perform a UV calibration using your own known standard solution?",
               MB_YESNO) == 6;
}
