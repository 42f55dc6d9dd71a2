/*
 * Holds the content and navigation rules of the preparation steps, apart from any window. Static
 * functions map page codes to steps and steps to texts, pictures and successors; the object adds
 * the current step and the user's choices, read once at creation. NEXT follows those choices, SKIP
 * changes and saves them before doing the same, and the other bar buttons go through the
 * navigation table. Each of these writes to the key log before it requests a page.
 */
#include "workflow/initial_prep_page.h"

#include "pages/navigation_table.h"
#include "pages/page_code.h"
#include "platform/file_system.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"

int InitialPrepPage::StepOfPage(int pageCode) {
    if (pageCode == PAGE_DROP) return kAirPressure;
    if (pageCode == PAGE_RA) return kRinseAdaptor;
    return kRinseSystem;
}

// Looks only forward from the given step and takes the first page still wanted. From step 0 with
// the air-pressure step hidden and the rinse adaptor shown, the result is PAGE_RA; from step 2
// both step tests fail, leaving PAGE_AUTO or, if that is hidden too, PAGE_MODE.
int InitialPrepPage::NextPageCode(int step, const PrepStepsSettings& prep) {
    if (step == kRinseSystem && prep.m_showCheckAirPressure) return PAGE_DROP;
    if (step <= kAirPressure && prep.m_showRinseAdaptor) return PAGE_RA;
    if (prep.m_showAutoSettings) return PAGE_AUTO;
    return PAGE_MODE;
}

const char* InitialPrepPage::Title(int step) {
    switch (step) {
        case kAirPressure: return "Adjusting the Air Pressure & Drop Rate:";
        case kRinseAdaptor: return "Apply the Rinse Adaptor";
        default: return "Rinse System";
    }
}

// The line breaks are CR LF, which the dialog turns into LF before display. An unknown step gives
// an empty text.
std::string InitialPrepPage::Text(int step) {
    switch (step) {
        case kRinseSystem:
            return "1. Make sure the toggle valve is in the UP position.\r\n"
                   "2. Fill the reservoir with pure filtered water.\r\n"
                   "3. Put the toggle switch in the DOWN position until you see water come out of the black tubing "
                   "below the switch.\r\n"
                   "4. Put the toggle switch back into the UP position.";
        case kAirPressure:
            return "1. The best way to dry the Nivora and tubing before a run is to drive out the rinse water slowly "
                   "with low air pressure so that the moving meniscus leaves no small droplets as it passes from the "
                   "tip of the piston to the end of the tubing at the Gilson.\r\n"
                   "2. Make sure the Gilson is ON and in the gutter.\r\n"
                   "3. Locate the brass air pressure knob just in front of the piston and close it (CW looking up "
                   "at it).\r\n"
                   "4. When you can see the end of the tubing at the Gilson (see below), press the START button "
                   "below to fill the rinse tubing with water.\r\n"
                   "5. When you press START, the system will pump rinse water and then blow air. Repeat adjusting "
                   "the air pressure until the drop rate is ~1 / sec and there is a ~5 sec interval at the end where "
                   "no drops appear. You can also use the RINSE and AIR keys on the FRAC keyboard to do this "
                   "manually.";
        case kRinseAdaptor:
            return "1. Find the rinse adaptor (RA) in the Frac Kit box and apply it to a 10-20 cc syringe filled "
                   "with pure filtered water. NO air should be in the syringe.\r\n"
                   "2. Make sure the Gilson is in the gutter.\r\n"
                   "3. Apply the black end of the RA to the piston as shown, and then forcefully inject 4-5 ml of the "
                   "water into the piston.\r\n"
                   "4. Leave the syringe resting on the top plate as you adjust the Auto settings on the next page.";
        default: return {};
    }
}

std::string InitialPrepPage::PicturePath(int step, const std::string& startDir, int screenHeight) {
    // A height of 999 counts as small and 1000 does not. Only the drop picture comes in two sizes;
    // the other two steps use one file for any screen.
    const bool small = screenHeight < 1000;
    switch (step) {
        case kAirPressure:
            return platform::JoinPath(startDir, small ? "Images/where_to_look_for_drops_small.png"
                                                      : "Images/where_to_look_for_drops.png");
        case kRinseAdaptor: return platform::JoinPath(startDir, "Images/Rinse adapt assembled.jpeg");
        default: return platform::JoinPath(startDir, "Images/Rinse toggle.png");
    }
}

std::string InitialPrepPage::KnobPicturePath(const std::string& startDir, int screenHeight) {
    return platform::JoinPath(startDir, screenHeight < 1000 ? "Images/brass_knob_small.png" : "Images/brass_knob.png");
}

InitialPrepPage::InitialPrepPage(PageContext& context, int step, PrepStepsSettings prep)
    : m_context(context), m_step(step), m_prep(std::move(prep)) {}

// The user name comes from a copy of the current run's header, so the result can differ once the
// run's user changes. A missing header and an empty name both give an empty path.
std::string InitialPrepPage::UserSettingsPath(PageContext& context) {
    std::optional<RunHeader> header = context.run.RunHeaderCopy();
    if (!header || !header->userName || header->userName->empty()) return {};
    return GetUserSettingsPath(context.startDir, *header->userName);
}

void InitialPrepPage::OnNavNext() {
    LogKeyPress(m_context.startDir, "Clicked NEXT button.\r\n");
    m_context.pages.RequestPage(NextPageCode(m_step, m_prep));
}

// Each step clears its own flag. The cleared flag doesn't affect where this call leads, since
// NextPageCode tests only later steps; it counts from the next time the choices are read. The move
// goes on whatever becomes of the save, and the log gets the NEXT line here too.
void InitialPrepPage::OnSkip() {
    if (m_step == kRinseSystem) m_prep.m_showFillReservoir = false;
    if (m_step == kAirPressure) m_prep.m_showCheckAirPressure = false;
    if (m_step == kRinseAdaptor) m_prep.m_showRinseAdaptor = false;
    m_prep.Save();
    OnNavNext();
}

bool InitialPrepPage::Navigate(int button) {
    // The reverse of StepOfPage: the navigation table is keyed by page code, so the step is turned
    // back into one.
    const int page = m_step == kAirPressure ? PAGE_DROP : m_step == kRinseAdaptor ? PAGE_RA : PAGE_RINSE;
    const NavRoute* route = FindNavRoute(page, button);
    // Returns before anything is logged or requested, so an unknown button has no effect.
    if (!route) return false;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    // A forward through the MODE page logs the MODE button's line as well.
    const bool shutdown = button == CNavButtons::kShutdown;
    // For example, a button whose route leads to PAGE_MODE logs its own line and then the MODE
    // line. The MODE button itself is left out, or its line would appear twice.
    if ((route->next == PAGE_MODE || shutdown) && button != CNavButtons::kMode)
        if (const NavRoute* mode = FindNavRoute(page, CNavButtons::kMode); mode && mode->logText)
            LogKeyPress(m_context.startDir, mode->logText);
    // Shutdown needs a table entry to get this far, but the entry's target is not used: the
    // request goes to the graph action by way of the MODE page.
    if (shutdown)
        RequestGraphActionThroughMode(m_context.pages, CNavButtons::kShutdown);
    else
        RequestNavRoute(m_context.pages, *route);
    return true;
}
