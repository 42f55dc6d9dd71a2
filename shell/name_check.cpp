/*
 * Tests a typed name against a row of refusals and stops at the first that applies, so the error
 * text gives one reason only; an accepted name empties it.
 */
#include "shell/name_check.h"

#include <cctype>

#include "platform/c_locale.h"

namespace {

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case, alone or before a dot.
bool IsReservedDeviceName(const std::string& name) {
    // For "lpt1 .txt" the cut at the dot, the trimming and the upper-casing leave "LPT1", which is
    // refused.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    // The length test lets "COM10" through, the digit test "COM0".
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool CheckTypedName(const std::string& name, std::string* error, const char* what) {
    auto refuse = [&](const char* reason) {
        if (error) *error = platform::CFormat("Error, the %s \"%s\" cannot be used: %s.", what, name.c_str(), reason);
        return false;
    };
    if (name.empty()) return refuse("it is empty");
    if (name == "." || name == "..") return refuse("it names a folder of its own");
    if (name.size() > kMaxTypedNameLength) {
        const std::string longer = platform::CFormat("it is longer than %zu characters", kMaxTypedNameLength);
        return refuse(longer.c_str());
    }
    // Unsigned, so that bytes above 127, as in UTF-8 text, do not count as negative and fall under
    // the control character test.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return refuse("it may not contain / or \\");
        if (c < 32 || c == 127) return refuse("it contains a control character");
        if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*')
            return refuse("it may not contain < > : \" | ? or *");
    }
    // back() needs a non-empty name, which the first check has ensured.
    if (name.back() == ' ' || name.back() == '.') return refuse("it may not end with a blank or a dot");
    if (IsReservedDeviceName(name)) return refuse("Windows reserves it for a device");
    if (error) error->clear();
    return true;
}
