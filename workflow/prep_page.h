#pragma once
// The INSTRUMENT PREP page's logic: three steps forward only (1 reservoir,
// 2 air drying pressure, 3 pressure test), the space bar's part on step 3,
// and the way off the page to LED Setup.
#include "pages/page_context.h"

class PrepPage {
public:
    enum class SpaceAction { kNothing, kStartTest, kStopTest };

    explicit PrepPage(PageContext& context) : m_context(context) {}

    int Step() const { return m_step; }
    // OK on step 1 and on step 2.
    void NextStep() {
        if (m_step < 3) ++m_step;
    }
    // The space bar on the current step with a test running or not.
    SpaceAction OnSpace(bool testRunning) const;
    // DONE and SKIP: logs and asks for LED Setup.
    void GoToLedSetup();
    // The bar's AUTO, GRAPH and SCAN by the navigation table.
    bool Navigate(int button);

private:
    PageContext& m_context;
    int m_step = 1;
};
