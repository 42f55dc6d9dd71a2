#pragma once
// The INITIAL PREP page's logic: one hands-on procedure per showing (step 0
// rinse system, 1 air pressure and drop rate, 2 rinse adaptor), where NEXT
// leads by the user's preparation choices, and SKIP hides the step for good.
#include <string>

#include "pages/page_context.h"
#include "workflow/prep_steps_settings.h"

class InitialPrepPage {
public:
    enum Step : int { kRinseSystem = 0, kAirPressure = 1, kRinseAdaptor = 2 };

    // The step a page code shows: 12 step 1, 13 step 2, else step 0.
    static int StepOfPage(int pageCode);
    // The page code NEXT leads to from that step with those choices.
    static int NextPageCode(int step, const PrepStepsSettings& prep);
    static const char* Title(int step);
    // The step's numbered instructions, lines joined with CR LF.
    static std::string Text(int step);
    // The step's picture under the start folder (the small one on a screen
    // less than 1000 pixels high).
    static std::string PicturePath(int step, const std::string& startDir, int screenHeight);
    static std::string KnobPicturePath(const std::string& startDir, int screenHeight);

    // prep: the user's choices as read when the page is made.
    InitialPrepPage(PageContext& context, int step, PrepStepsSettings prep);

    int CurrentStep() const { return m_step; }
    const PrepStepsSettings& Prep() const { return m_prep; }
    // The run header's user settings file; empty without a user.
    static std::string UserSettingsPath(PageContext& context);

    // NEXT: logs and asks for the next page.
    void OnNavNext();
    // SKIP: the step is hidden for good (when the file takes it), then NEXT.
    void OnSkip();
    // A bar button (CNavButtons id) by the navigation table; false when the
    // button leads nowhere from here.
    bool Navigate(int button);

private:
    PageContext& m_context;
    int m_step;
    PrepStepsSettings m_prep;
};
