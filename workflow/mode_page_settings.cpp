/*
 * Moves the run data and LED choices typed on a page into the user's settings file and the run
 * header, and reads the run data back. The check functions only return a first refusal and change
 * nothing; the write functions take their input as already checked and fall back to defaults
 * instead of failing. File and header are filled from the same typed fields, so a default used in
 * one has to match the other. Temperature is the exception in form: the file holds it as an offset
 * from 25 degrees, the header and the page hold the plain value.
 */
#include "workflow/mode_page_settings.h"

#include <algorithm>
#include <climits>

#include "data/fluor_led_settings.h"
#include "data/gradient_solute.h"
#include "data/rotor_settings.h"
#include "data/run_header.h"
#include "data/text_fields.h"
#include "data/user_settings.h"
#include "platform/c_locale.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/name_check.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

namespace {

const char* const S = kUserSettingsSection;

ModeSaveError Error(const std::string& text) { return {"Error", text}; }

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An LED ticked as used but not shown counts as unused, in the checks as well as in the writes.
bool Used(const LedChoice& led) { return led.used && led.shown; }

// A typed field's stored text read as a number, as filedata reads numbers:
// 0 when missing or not a number.
double NumberIn(const std::optional<std::string>& text) {
    if (!text) return 0.0;
    char* end = nullptr;
    const double v = platform::CStrtod(text->c_str(), &end);
    // If the parse did not move past the start there was no number at all. Text after a number is
    // tolerated, so "12 mm" reads as 12.
    return end == text->c_str() ? 0.0 : v;
}
int WholeNumberIn(const std::optional<std::string>& text) {
    if (!text) return 0;
    char* end = nullptr;
    const long v = platform::CStrtol(text->c_str(), &end, 10);
    if (end == text->c_str()) return 0;
    // Where long is wider than int, a huge stored number ends at the int limit instead of being
    // cut to unrelated low bits.
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

}  // namespace

std::string RotorKey(filedata& file, const char* name, int maker, int model, DetectionMode mode, bool forWriting) {
    return RotorKeyName(RotorSettingKey{S, name, '-'}, RotorId{maker, model, mode}, file, forWriting);
}

std::optional<ModeSaveError> CheckUserName(const std::string& name) {
    if (name.empty()) return Error("Error, invalid user name.");
    std::string why;
    // CheckTypedName puts its reason into why, which becomes the text of the box.
    if (!CheckTypedName(name, &why, kUserNameWhat)) return Error(why);
    return std::nullopt;
}

std::optional<ModeSaveError> CheckLedFields(const ModeLedFields& leds, const FluorLEDSettings* fluor) {
    const LedChoice& led1 = leds.led[0];
    const LedChoice& led2 = leds.led[1];
    if (Used(led1)) {
        const std::optional<double> nm = text_fields::LeadingNumber(led1.text);
        if (!nm || *nm <= 0.0) return Error("Error, invalid Channel A wavelength.");
    }
    if (Used(led2)) {
        // The number is tried before the word, so a text that starts with a number is judged as a
        // wavelength even if "Fluor" follows. The word alone is not enough: a selected row must
        // supply the wavelength that WriteLedKeys stores.
        if (const std::optional<double> nm = text_fields::LeadingNumber(led2.text)) {
            if (*nm <= 0.0) return Error("Error, invalid LED2 wavelength.");
        } else if (led2.text.find("Fluor") == std::string::npos) {
            return Error("Error, invalid LED2 wavelength.");
        } else if (!fluor || !fluor->GetSelectedFluor1()) {
            // Storing 0 nm would leave the run without an LED2 wavelength.
            return Error("Error, choose the fluorescence settings of LED2 (EDIT FLUOR SETTINGS).");
        }
    }
    // LED3 has no wavelength to check, but it is enough by itself to satisfy this rule.
    if (!Used(led1) && !Used(led2) && !Used(leds.led[2])) return Error("Error, need to select at least one LED.");
    return std::nullopt;
}

std::optional<ModeSaveError> CheckRunFields(const ModeRunFields& run) {
    if (Trimmed(run.gradient).empty()) return ModeSaveError{"Fill out gradient", "Please fill out the gradient field."};
    // Only a readable leading number is required here; the range of the percentages is not tested,
    // and the same holds for the temperature below.
    if (!text_fields::LeadingNumber(run.pct1) || !text_fields::LeadingNumber(run.pct2))
        return Error("Invalid gradient percentage.");
    if (Trimmed(run.volume).empty()) return Error("Please fill out the sample vol field.");
    if (!text_fields::LeadingNumber(run.temperature)) return Error("Error, invalid temperature.");
    return std::nullopt;
}

void WriteLedKeys(filedata& file, const ModeLedFields& leds, const FluorLEDSettings* fluor, RunHeader& header,
                  std::optional<bool>* absB) {
    const DetectionMode mode = DetectionModeFromLeds(leds.led[0], leds.led[1], leds.led[2]);
    file.SetInt(S, kWavelengthTypeKey, WavelengthTypeOfMode(mode, ModeKeyFile::UserSettings));
    header.wavelength_type = mode;
    // Read, change and write back: members not assigned below return to the file as they were
    // read. The read follows the storing of the wavelength type, so it sees the file with the new
    // type in it.
    UserSettings user = ReadUserSettings(file);
    if (Used(leds.led[0])) {
        const double nm = text_fields::LeadingNumber(leds.led[0].text).value_or(0.0);
        user.wavelengthChanA = nm;
        header.wavelength_a = nm;
        header.led1_off = false;
    } else {
        // Only the flag changes for an unused LED; the wavelength last stored stays in the
        // settings and in the header.
        header.led1_off = true;
    }
    if (Used(leds.led[1])) {
        double nm = 0.0;
        // Same order as in CheckLedFields: a typed number wins, otherwise the selected fluor row
        // gives its excitation wavelength and its index is remembered. A fluor choice never shows
        // the Abs B trace, while a typed number shows it only if it counts as a UV absorbance
        // wavelength.
        if (const std::optional<double> typed = text_fields::LeadingNumber(leds.led[1].text)) {
            nm = *typed;
            if (absB) *absB = IsUvAbsorbanceWavelength(nm);
        } else if (const FluorLEDEntry* row = fluor ? fluor->GetSelectedFluor1() : nullptr) {
            nm = row->excitationWavelength;
            user.fluorChan1Index = fluor->GetFluor1Index();
            if (absB) *absB = false;
        }
        user.wavelengthChanB = nm;
        user.dontUseDualChanA = user.dontUseDualChanB = false;
        header.wavelength_b = nm;
        header.dontuse_dual_chanA = header.dontuse_dual_chanB = false;
        header.led2_off = false;
    } else {
        header.led2_off = true;
    }
    if (Used(leds.led[2])) {
        if (fluor) user.fluorChan2Index = fluor->GetFluor2Index();
        header.led3_off = false;
    } else {
        header.led3_off = true;
    }
    // Copied from the header so that the file and the header cannot disagree about which LEDs are
    // off.
    user.led1Off = header.led1_off;
    user.led2Off = header.led2_off;
    user.led3Off = header.led3_off;
    WriteUserSettings(file, user);
}

void WriteRunKeys(filedata& file, const ModeRunFields& run, int maker, int model, DetectionMode mode) {
    RotorSettings r;
    // A member left unset here makes WriteRotorSettings leave that key alone, so an empty box does
    // not wipe the earlier value. Gradient, percentages and volume are set without this test
    // because CheckRunFields has refused empty ones.
    if (!run.speed.empty()) r.speed = run.speed;
    r.gradient = Trimmed(run.gradient);
    r.gradientPct1 = run.pct1;
    r.gradientPct2 = run.pct2;
    if (run.gradientUnit >= 0) r.gradientUnits = run.gradientUnit;
    if (!run.spinTime.empty()) r.spinTime = run.spinTime;
    if (!run.w2t.empty()) r.w2t = run.w2t;
    if (!run.w2tExponent.empty()) r.w2tExponent = run.w2tExponent;
    r.sampleVolume = Trimmed(run.volume);
    int tubes = platform::CParseInt(run.tubes).value_or(0);
    // Zero, a negative number or unreadable text becomes 2 tubes, the page's own default.
    if (tubes <= 0) tubes = 2;
    r.tubeCount = tubes;
    // Stored relative to 25 degrees: a typed 4.0 is written as -21.0, and ReadRunKeys adds the 25
    // back.
    r.temperature = text_fields::LeadingNumber(run.temperature).value_or(4.0) - 25.0;
    WriteRotorSettings(file, RotorId{maker, model, mode}, r);
}

void RunFieldsToHeader(const ModeRunFields& run, RunHeader& header) {
    header.gradient = Trimmed(run.gradient);
    // Takes the header itself, so the gradient has to be in place before this call.
    SetSoluteFromGradient(header);
    header.samplevolume = Trimmed(run.volume);
    header.speed = run.speed;
    header.time_w2t = run.spinTime;
    header.W2T = run.w2t;
    // An exponent that cannot be read leaves the header's former one in place.
    if (const std::optional<int> exponent = platform::CParseInt(run.w2tExponent)) header.time_exponent = *exponent;
    header.grad_units = run.gradientUnit < 0 ? 0 : run.gradientUnit;
    int tubes = platform::CParseInt(run.tubes).value_or(0);
    // Must stay the same fallback as in WriteRunKeys, or the header and the settings file would
    // name different tube counts.
    if (tubes <= 0) tubes = 2;
    header.numtubes = tubes;
    header.grad_pct1 = text_fields::LeadingNumber(run.pct1).value_or(0.0);
    header.grad_pct2 = text_fields::LeadingNumber(run.pct2).value_or(0.0);
    header.temperature = text_fields::LeadingNumber(run.temperature).value_or(4.0);
}

// Only speed, gradient and volume keep the page's text when their key is missing. The other fields
// are always overwritten: percentages, exponent and tubes with "0", the times with empty text, the
// unit with 0 and the temperature with "4.0".
void ReadRunKeys(filedata& file, int maker, int model, DetectionMode mode, ModeRunFields& run) {
    const RotorSettings r = ReadRotorSettings(file, RotorId{maker, model, mode});
    if (r.speed) run.speed = *r.speed;
    if (r.gradient) run.gradient = *r.gradient;
    // The stored text goes through a number and is shown without decimals, so "12.7" appears as
    // "13".
    run.pct1 = platform::CFormat("%.0f", NumberIn(r.gradientPct1));
    run.pct2 = platform::CFormat("%.0f", NumberIn(r.gradientPct2));
    run.gradientUnit = r.gradientUnits.value_or(0);
    run.spinTime = r.spinTime.value_or("");
    run.w2t = r.w2t.value_or("");
    run.w2tExponent = platform::CFormat("%d", WholeNumberIn(r.w2tExponent));
    if (r.sampleVolume) run.volume = *r.sampleVolume;
    run.tubes = platform::CFormat("%d", r.tubeCount.value_or(0));
    run.temperature = platform::CFormat("%.1f", r.temperature ? *r.temperature + 25.0 : 4.0);
}

std::string NewUserSettingsText(const platform::LocalTime& t) {
    // Lines end in CR LF whatever the platform, and two blank lines close the text.
    return platform::CFormat("[user_settings]\r\ndate %d-%02d-%02d\r\ntime %02d:%02d:%02d\r\n\r\n\r\n", t.year, t.month,
                             t.day, t.hour, t.minute, t.second);
}
