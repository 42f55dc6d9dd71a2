#pragma once
// The end-of-day pages' logic (shutdown instructions and STERILIZE): DONE
// returns to the GRAPH page with the piston sent home, STERILIZE and the
// STERILIZE page's close box move between the two, and the shutdown page's
// close box ends the program without a question.
#include "pages/page_context.h"

class ShutdownPage {
public:
    explicit ShutdownPage(PageContext& context) : m_context(context) {}

    void OnDone();
    void OnSterilize();
    // The STERILIZE page's close box: back to the shutdown instructions.
    void OnSterilizeClosed();
    // The shutdown page's close box.
    void OnShutdownClosed();

private:
    PageContext& m_context;
};
