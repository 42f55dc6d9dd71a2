/*
 * Checks and saves edits to a calibration standard on behalf of two dialogs. Both editors work
 * alike: the constructor copies the record, Show gives the texts to display, and Commit parses the
 * input, applies it to a second copy and replaces the held one only after the file write
 * succeeded. A refused or failed edit therefore leaves Result() as it was. CalValueEditor changes
 * one value and also updates the run user's settings; SolutionEditor handles concentration and
 * O.D. values together, along with the choice of channels.
 */
#include "detector_setup/solution_editors.h"

#include <cctype>
#include <cmath>

#include "data/run_header.h"
#include "pages/page_context.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/filedata.h"
#include "shell/units.h"
#include "shell/user_folders.h"

namespace {

using K = CalibrationConstants;

// Both editors write to this one file, under keys that carry the solution index.
std::string SolutionsPath(const PageContext& context) {
    return platform::JoinPath(context.startDir, "Text Files/solutions.txt");
}

// A wavelength as the dialogs print it: a whole number of nm.
long Nm(double wavelength) { return std::lround(wavelength); }

}  // namespace

// "Whole" refers to the text, not the value: " 1.5 " gives 1.5, while "1.5 2" gives nothing
// because the 2 is left over. Negative numbers pass, so a caller that needs a range must check it
// itself.
std::optional<double> ParseWholeNumber(const std::string& text) {
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (*begin == '\0') return std::nullopt;
    char* end = nullptr;
    const double value = platform::CStrtod(begin, &end);
    // No characters were consumed, as with "abc"; the 0 that comes back is not a number the user
    // typed.
    if (end == begin) return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // The finite check also turns away a number too large for a double, such as 1e999, which
    // parses to infinity.
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}


// ---- one value -----------------------------------------------------------------

CalValueEditor::CalValueEditor(PageContext& context, const CalSolution* record, int solutionIndex, int kind)
    : m_context(context), m_hasRecord(record != nullptr), m_copy(record ? *record : CalSolution{}),
      m_index(solutionIndex), m_kind(kind) {}

void CalValueEditor::Tell(const std::string& text) { m_context.messages.ShowMessage("Error", text, MB_OK); }

CalValueEditor::Shown CalValueEditor::Show() const {
    const std::string name = m_copy.name.value_or(std::string());
    Shown s;
    // The four texts are caption, label, unit and value. For the concentration and the mass the
    // label is the solution's own name.
    switch (m_kind) {
        case kName: s = {"Solution Name", "Solution Name", "", name}; break;
        case kConcentration:
            s = {"Solution Concentration (mM)", name, "mM", platform::CFormat("%.2f", m_copy.concentration)};
            break;
        case kOd260: s = {"OD 260 nm", "OD 260 nm", "", platform::CFormat("%.3f", m_copy.constants[K::kOd260])}; break;
        case kOd280: s = {"OD 280 nm", "OD 280 nm", "", platform::CFormat("%.3f", m_copy.constants[K::kOd280])}; break;
        // Takes kMgPer100ml and also a kind outside the enum; Commit's default does the same, so
        // the two stay matched.
        default:
            s = {"Solution Concentration (g / 100 ml)", name, "mg / 100 ml",
                 platform::CFormat("%.2f", m_copy.mgPer100ml)};
            break;
    }
    // Without a record the copy is merely default-made, and its numbers must not look like stored
    // ones.
    if (!m_hasRecord) s.value.clear();
    return s;
}

// The text is checked before the record, so a bad number is reported even when there is nothing to
// save to.
bool CalValueEditor::Commit(const std::string& text) {
    std::optional<double> number;
    if (m_kind != kName) {
        // A name is taken as it stands. For the other kinds number is set from here on, which the
        // dereferences below rely on.
        number = ParseWholeNumber(text);
        if (!number) {
            const bool od = m_kind == kOd260 || m_kind == kOd280;
            Tell(platform::CFormat(od ? "%s is not a valid OD." : "%s is not a valid concentration.", text.c_str()));
            return false;
        }
    }
    if (!m_hasRecord) {
        Tell("Error, no solution available to save!\n");
        return false;
    }
    CalSolution edited = m_copy;
    switch (m_kind) {
        case kName: edited.name = text; break;
        case kConcentration:
            edited.concentration = *number;
            // Concentration and mass describe the same quantity, so changing either one recomputes
            // the other; the default case does the reverse.
            edited.mgPer100ml = ConcentrationToMgPer100ml(*number);
            break;
        case kOd260: edited.constants[K::kOd260] = *number; break;
        case kOd280: edited.constants[K::kOd280] = *number; break;
        default:
            edited.mgPer100ml = *number;
            edited.concentration = MgPer100mlToConcentration(*number);
            break;
    }
    if (!Save(edited)) return false;
    m_copy = edited;
    return true;
}

// Writes the complete standard, not just the edited value, first to the solutions file and then to
// the user's settings. The return value covers both.
bool CalValueEditor::Save(const CalSolution& s) {
    const std::string path = SolutionsPath(m_context);
    // A missing and an empty file are treated alike: the standard is saved only into a solutions
    // file that already has content.
    if (filedata::QueryFileSize(path) <= 0) {
        Tell("Error, could not find solutions.txt file.\n");
        return false;
    }
    // Applies to edits of a number too, since the name is written with them. It is also where an
    // edit that blanks the name gets refused.
    if (!s.name || s.name->empty()) {
        Tell("Error, solution name is not available!\n");
        return false;
    }
    {
        filedata file(path);
        const char* section = "[saved_solutions]";
        // The index is padded to three digits: solution 7 goes to soln007, conc007, od260_007 and
        // so on.
        file.SetString(section, platform::CFormat("soln%03d", m_index), *s.name);
        file.SetDouble(section, platform::CFormat("conc%03d", m_index), s.concentration);
        file.SetDouble(section, platform::CFormat("od260_%03d", m_index), s.constants[K::kOd260]);
        file.SetDouble(section, platform::CFormat("od280_%03d", m_index), s.constants[K::kOd280]);
        file.SetDouble(section, platform::CFormat("mg_per_100ml_%03d", m_index), s.mgPer100ml);
        // Open state is noted before Save and the changed mark is read after it: a file that was
        // not open, or still has changes pending, counts as not saved.
        const bool open = file.IsOpen();
        file.Save();
        if (!open || file.IsChanged()) {
            Tell("Error, unable to save solution data.");
            return false;
        }
    }
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    // The path stays empty when no run header or user name is known, which skips the user part
    // without an error.
    const std::string userPath = header && header->userName && !header->userName->empty()
                                     ? GetUserSettingsPath(m_context.startDir, *header->userName)
                                     : std::string();
    // A user without a settings file yet keeps the standard in the solutions file only.
    if (!userPath.empty() && filedata::QueryFileSize(userPath) > 0) {
        filedata user(userPath);
        const char* section = "[soln]";
        user.SetInt(section, "useusercal", 1);
        user.SetString(section, "name", *s.name);
        user.SetDouble(section, "conc", s.concentration);
        user.SetDouble(section, "mg_per_100ml", s.mgPer100ml);
        user.SetDouble(section, "od260", s.constants[K::kOd260]);
        user.SetDouble(section, "od280", s.constants[K::kOd280]);
        user.SetInt(section, "soln_index", 1);
        const bool open = user.IsOpen();
        user.Save();
        if (!open || user.IsChanged()) {
            Tell("Error, unable to save solution data.");
            return false;
        }
    }
    return true;
}

// ---- the Solution dialog -------------------------------------------------------

SolutionEditor::SolutionEditor(PageContext& context, int solutionIndex, const CalSolution& record)
    : m_context(context), m_index(solutionIndex), m_copy(record) {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const DetectionMode mode = m_context.run.DetectionMode();
    // Without a run header the wavelengths fall back to 260 and 280 nm, and in dual UV both
    // channels count as on.
    const double wavelengthA = header ? header->wavelength_a : 260.0;
    const double wavelengthB = header ? header->wavelength_b : 280.0;
    // Dual UV may leave a channel off; the other modes calibrate the first.
    const bool dual = IsMode(mode, DetectionMode::kDualUv);
    // Outside dual UV this gives onA true and onB false, whatever the header's channel switches
    // say.
    const bool onA = !(dual && header && header->dontuse_dual_chanA);
    const bool onB = dual && !(header && header->dontuse_dual_chanB);

    m_shown.name = m_copy.name.value_or(std::string());
    m_shown.nameShown = m_index != 1;
    if (onA) m_shown.entries.push_back({platform::CFormat("Do %ld nm calibration", Nm(wavelengthA)), 0});
    if (onB) m_shown.entries.push_back({platform::CFormat("Do %ld nm calibration", Nm(wavelengthB)), 1});
    if (onA && onB) m_shown.entries.push_back({"Do both calibrations at same time.", 2});
    m_shown.listEnabled = dual && !m_shown.entries.empty();
    if (m_shown.entries.empty()) {
        // Both channels off: nothing to calibrate.
        m_choice = -1;
        Fields(false, false);
    } else {
        // The last entry is the widest choice. With both channels on there are three and "both" is
        // preselected; with only the second on there is one, at position 0 but with choice 1, so
        // position and choice must not be mixed up.
        m_shown.selected = static_cast<int>(m_shown.entries.size()) - 1;
        if (!dual) m_shown.selected = 0;
        m_choice = m_shown.entries[static_cast<size_t>(m_shown.selected)].choice;
        Fields(m_choice != 1, m_choice != 0);
    }
    m_shown.concentration = platform::CFormat("%.3f", m_copy.concentration);
    // Holds the value as printed, not as stored: 1.23456 shows as "1.235", so 1.235 is kept.
    // Commit compares with it to see whether the user changed the text; comparing with 1.23456
    // would take untouched text for an edit and lose digits.
    m_shownConcentration = ParseWholeNumber(m_shown.concentration).value_or(m_copy.concentration);
    // The two constants serve as first and second channel at whatever wavelengths the run has.
    // With wavelength_a at 254 the label reads "OD254:" while the value still comes from kOd260.
    m_shown.od1 = platform::CFormat("%.3f", m_copy.constants[K::kOd260]);
    m_shown.od2 = platform::CFormat("%.3f", m_copy.constants[K::kOd280]);
    m_shown.label1 = platform::CFormat("OD%ld:", Nm(wavelengthA));
    m_shown.label2 = platform::CFormat("OD%ld:", Nm(wavelengthB));
    m_shown.instruction = "Enter the concentration and OD value of your solution, then press OK.";
}

// The arguments follow from the choice: 0 shows the first field, 1 the second, 2 both.
void SolutionEditor::Fields(bool first, bool second) {
    m_shown.od1Shown = first;
    m_shown.od2Shown = second;
}

void SolutionEditor::Tell(const std::string& text) { m_context.messages.ShowMessage("Solution", text, MB_OK); }

void SolutionEditor::SelectEntry(int position) {
    if (position < 0 || position >= static_cast<int>(m_shown.entries.size())) {
        // A position outside the list, such as -1 for no selection, leaves the fields as they are
        // but makes Commit refuse until an entry is chosen.
        m_choice = -1;
        return;
    }
    m_shown.selected = position;
    m_choice = m_shown.entries[static_cast<size_t>(position)].choice;
    Fields(m_choice != 1, m_choice != 0);
}

bool SolutionEditor::Commit(const std::string& name, const std::string& concentration, const std::string& od1,
                            const std::string& od2) {
    // Solution 1 has its name field hidden, so its name is neither required here nor replaced
    // below.
    if (m_index != 1 && name.empty()) {
        Tell("Need to enter a solution name.");
        return false;
    }
    const std::optional<double> conc = ParseWholeNumber(concentration);
    if (!conc) {
        Tell("Invalid solution concentration.");
        return false;
    }
    if (m_choice < 0 || m_choice > 2) {
        Tell("Error, invalid calibration selected.");
        return false;
    }
    const std::optional<double> first = ParseWholeNumber(od1);
    const std::optional<double> second = ParseWholeNumber(od2);
    // Only the channels being calibrated need a valid O.D.: with choice 1 a blank first field
    // passes. This test also guards the dereferences of first and second below.
    if ((m_choice != 1 && !first) || (m_choice != 0 && !second)) {
        Tell("Invalid OD.");
        return false;
    }
    CalSolution edited = m_copy;
    // The concentration as shown at opening keeps the stored one (and its
    // mass); a new one derives its mass.
    if (*conc != m_shownConcentration) {
        edited.concentration = *conc;
        edited.mgPer100ml = ConcentrationToMgPer100ml(*conc);
    }
    if (m_choice != 1) edited.constants[K::kOd260] = *first;
    if (m_choice != 0) edited.constants[K::kOd280] = *second;
    if (m_index != 1) edited.name = name;

    const std::string path = SolutionsPath(m_context);
    if (filedata::QueryFileSize(path) <= 0) {
        Tell("Error, could not find solutions.txt file.\n");
        return false;
    }
    filedata file(path);
    const char* section = "[saved_solutions]";
    file.SetString(section, platform::CFormat("soln%03d", m_index), edited.name.value_or(std::string()));
    file.SetDouble(section, platform::CFormat("conc%03d", m_index), edited.concentration);
    // The O.D. of a channel that is not calibrated is left out, so its value in the file stays
    // untouched.
    if (m_choice != 1) file.SetDouble(section, platform::CFormat("od260_%03d", m_index), edited.constants[K::kOd260]);
    if (m_choice != 0) file.SetDouble(section, platform::CFormat("od280_%03d", m_index), edited.constants[K::kOd280]);
    const bool open = file.IsOpen();
    file.Save();
    if (!open || file.IsChanged()) {
        Tell("Error, unable to save solution data.");
        return false;
    }
    // Reached only after a good save, so Result() does not show values that failed to reach the
    // file.
    m_copy = edited;
    return true;
}
