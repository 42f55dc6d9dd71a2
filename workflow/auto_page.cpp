/*
 * Moves the AUTO choices and routine rows between the page's own fields and the shared AUTO
 * record, and from there into the user's settings file. Load copies the record into the fields,
 * and the box and choice edits then touch only those copies. Navigate and SaveAutoPage both end in
 * ValidateAndStore, which changes the record only after its checks have passed. Load has to run
 * first, because storing is refused until it has.
 */
#include "workflow/auto_page.h"

#include <cmath>

#include "data/air_rinse_routine.h"
#include "data/auto_settings.h"
#include "pages/navigation_table.h"
#include "instrument/acquisition_session.h"
#include "platform/c_locale.h"
#include "shell/big_message_box.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "workflow/prep_steps_settings.h"

namespace {

// Indexed by row number, so the order must match the Row enum: dry, before run, test.
constexpr const char* kRowErrors[3] = {
    "Error, invalid routine for drying. Use \"A\" or \"R\" for each step, to specify \"air\" or \"rinse\" "
    "respectively, followed by a one or two digit time in seconds.",
    "Error, invalid air / rinse routine before run. Use \"A\" or \"R\" for each step, to specify \"air\" or "
    "\"rinse\" respectively, followed by a one or two digit time in seconds.",
    "Error, invalid air / rinse test routine. Use \"A\" or \"R\" for each step, to specify \"air\" or \"rinse\" "
    "respectively, followed by a one or two digit time in seconds.",
};

std::string Trimmed(const std::string& text) {
    // The early return for blank text is needed because substr would throw on a start of npos. For
    // " A15\t", first is 1 and the last kept character is at 3, giving a length of 3 and "A15".
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Buttons whose page needs the session's event marker.
bool NeedsMarker(int button) {
    // A button not listed here, such as MODE, falls to the default and leaves the session
    // untouched.
    switch (button) {
        case CNavButtons::kDrop:
        case CNavButtons::kGraph:
        case CNavButtons::kPostRun:
        case CNavButtons::kPreRun:
        case CNavButtons::kRa:
        case CNavButtons::kRinse:
        case CNavButtons::kShutdown:
        case CNavButtons::kStart:
        case CNavButtons::kZero: return true;
        default: return false;
    }
}

}  // namespace

AutoPage::AutoPage(PageContext& context) : m_context(context) {}

std::vector<std::string> AutoPage::BoxesOf(const AirRinseRoutine* routine) {
    std::vector<std::string> boxes;
    if (!routine) return boxes;
    for (int i = 0; i < routine->GetStepCount(); ++i) {
        const int seconds = static_cast<int>(routine->GetStepSeconds(i));
        // Only the first character of the formatted step is kept, as its letter; the seconds are
        // appended separately so that a zero can be left out. A 15-second air step gives "A15", a
        // 0-second one "A".
        std::string box = routine->FormatStep(i, 0).substr(0, 1);
        if (seconds > 0) box += std::to_string(seconds);
        boxes.push_back(box);
    }
    return boxes;
}

void AutoPage::Load() {
    // Set even when there is no record to read, so this flag alone does not prove the fields came
    // from one; ValidateAndStore tests the record pointer as well.
    m_loaded = true;
    if (!m_context.routines) return;
    const AutoSettings& a = m_context.routines->Auto();
    m_choices.airDry = a.airDry;
    m_choices.pressureTest = a.pressureTest;
    m_choices.airDuringDescent = a.airDuringDescent;
    m_choices.collectorEndPulse = a.collectorEndPulse;
    m_choices.cleaning = a.cleaning;
    m_choices.rinseJolt = a.rinseJolt;
    m_choices.showDialog = a.showDialog;
    m_choices.airDescentText = platform::CFormat("%.0f", a.airDescentSeconds);
    // Rows count from 0 and routine kinds from 1, so row 2, the pressure test, reads kind 3.
    for (int row = 0; row < 3; ++row) m_rows[static_cast<size_t>(row)] = BoxesOf(a.Routine(row + 1));
}

// Boxes " A15" and "R3 " are joined to "A15R3", which is checked first as a routine and then
// against the controller's limits. Only the second check fills *error, so a blank box or bad
// syntax leaves it as the caller passed it.
std::optional<std::string> AutoPage::ReadRoutineRow(const std::vector<std::string>& boxes, std::string* error) {
    std::string text;
    for (const std::string& box : boxes) {
        const std::string step = Trimmed(box);
        if (step.empty()) return std::nullopt;
        text += step;
    }
    if (!AirRinseRoutine(text).IsValid()) return std::nullopt;
    if (std::string why = CheckRoutineForController(text); !why.empty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return text;
}

bool AutoPage::InsertBox(int row, int index, const std::string& text) {
    if (row < 0 || row > 2) return false;
    std::vector<std::string>& boxes = Boxes(row);
    // An index equal to the size is allowed and appends. Inserting the default empty text at 1
    // into "A15", "R3" gives "A15", "", "R3", and ReadRoutineRow refuses that row until the new
    // box is filled in.
    if (static_cast<int>(boxes.size()) >= kMaxBoxes || index < 0 || index > static_cast<int>(boxes.size()))
        return false;
    boxes.insert(boxes.begin() + index, text);
    return true;
}

bool AutoPage::DeleteBox(int row, int index) {
    if (row < 0 || row > 2) return false;
    std::vector<std::string>& boxes = Boxes(row);
    // A row that holds boxes keeps at least one, so there is still a box to type in or insert
    // beside.
    if (boxes.size() <= 1 || index < 0 || index >= static_cast<int>(boxes.size())) return false;
    boxes.erase(boxes.begin() + index);
    return true;
}

// Both the header and its user name can be absent, and either case gives the empty string that
// callers treat as no user.
std::string AutoPage::UserName() const {
    std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    return header && header->userName ? *header->userName : std::string();
}

void AutoPage::Show(const std::string& text) { m_context.messages.ShowMessage("Error", text, MB_ICONSTOP); }

bool AutoPage::ValidateAndStore(filedata& file) {
    std::array<std::string, 3> texts;
    // The texts are collected locally first, so a bad third row cannot leave the first two already
    // changed in the record.
    for (int row = 0; row < 3; ++row) {
        std::string why;
        std::optional<std::string> text = ReadRoutineRow(Boxes(row), &why);
        if (!text) {
            // An empty reason means the row's general message stands alone; a controller refusal
            // adds its reason after a blank line.
            Show(std::string(kRowErrors[row]) + (why.empty() ? "" : "\n\n" + why));
            return false;
        }
        texts[static_cast<size_t>(row)] = *text;
    }
    if (!m_loaded || !m_context.routines) return false;
    const std::string descentText = Trimmed(m_choices.airDescentText);
    char* end = nullptr;
    const double descent = platform::CStrtod(descentText.c_str(), &end);
    // If end has not moved, no number was read. The finite test matters because strtod also
    // accepts "nan", and a NaN would pass both range comparisons below.
    if (descentText.empty() || end == descentText.c_str() || !std::isfinite(descent)) {
        Show("Error, invalid air descent time (A-2).");
        return false;
    }
    if (descent < 0.0 || descent > kMaxDescentSeconds) {
        Show("Error, the air descent time (A-3) must be from 0 to 25.5 seconds.");
        return false;
    }

    // From here on nothing is refused, so the record is updated as a whole. Add any new check
    // above this point.
    AutoSettings& a = m_context.routines->Auto();
    a.airDry = m_choices.airDry;
    a.airDuringDescent = m_choices.airDuringDescent;
    a.collectorEndPulse = m_choices.collectorEndPulse;
    a.cleaning = m_choices.cleaning;
    a.pressureTest = m_choices.pressureTest;
    a.rinseJolt = m_choices.rinseJolt;
    a.zeroInProgress = false;
    // The last argument is the inverse of the row's choice: a ticked A-1 passes false. Each row is
    // paired with its own choice, and the before-run routine goes with cleaning.
    a.SetRoutine(kRoutineDry, texts[kRowDry], !m_choices.airDry);
    a.SetRoutine(kRoutineBeforeRun, texts[kRowBeforeRun], !m_choices.cleaning);
    a.SetRoutine(kRoutinePressureTest, texts[kRowTest], !m_choices.pressureTest);
    a.airDescentSeconds = static_cast<float>(descent);
    a.showDialog = m_choices.showDialog;
    // The page has no dead-volume choice: the file keeps the one the GRAPH
    // page's box stored, on when there is none yet, as the loader reads it.
    const char* const user = "[user_settings]";
    const char* const recover = "auto_select_recover_void_volume";
    // A missing key gives true, a stored 0 gives false and any other number true. This has to be
    // read before the save below writes the record to the same file.
    a.recoverDeadVolume = file.FindKey(user, recover) < 0 || file.GetInt(user, recover) != 0;
    a.SaveToUserSection(&file);
    return true;
}

bool AutoPage::SaveAutoPage() {
    const std::string user = UserName();
    // Returns false without a message, which is why SaveForLeaving tests for a user itself before
    // calling here.
    if (user.empty()) return false;
    filedata file(GetUserSettingsPath(m_context.startDir, user));
    return ValidateAndStore(file);
}

bool AutoPage::SaveForLeaving() {
    // With a user, a refused field returns false and blocks leaving. Without one, the result is
    // true after the notice, since otherwise the page could never be left.
    if (!UserName().empty()) return SaveAutoPage();
    m_context.messages.ShowMessage("AUTO", kNoUserText, MB_ICONINFORMATION);
    return true;
}

void AutoPage::OnPressureTestClicked(bool checked) {
    m_choices.pressureTest = checked;
    const std::string user = UserName();
    // Without a user only the page's field changes, as there is no settings file to write the prep
    // step to.
    if (user.empty()) return;
    PrepStepsSettings prep(GetUserSettingsPath(m_context.startDir, user));
    prep.m_showCheckAirPressure = checked;
    prep.Save();
}

bool AutoPage::Navigate(int button) {
    // The route is looked up before saving, so a button with no route from this page stores and
    // logs nothing.
    const NavRoute* route = FindNavRoute(PAGE_AUTO, button);
    if (!route) return false;
    // Saving comes before the log entry and the page request, so a refused field leaves no trace
    // of a key press that led nowhere.
    if (!SaveForLeaving()) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    if (NeedsMarker(button))
        if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session())
            session->EnsureEventMarker();
    // Leaving through the MODE page is leaving as its MODE button does.
    if (route->next == PAGE_MODE && button != CNavButtons::kMode)
        if (const NavRoute* mode = FindNavRoute(PAGE_AUTO, CNavButtons::kMode); mode && mode->logText)
            LogKeyPress(m_context.startDir, mode->logText);
    RequestNavRoute(m_context.pages, *route);
    return true;
}
