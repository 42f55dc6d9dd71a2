#pragma once
// The START page's logic: where its buttons lead. AUTO, PRE-RUN and
// POST-RUN go through the MODE page (forward requests); SHUTDOWN through the
// GRAPH page's own SHUTDOWN.
#include "pages/page_context.h"

class WelcomePage {
public:
    // The notice drawn under the first line, in three pieces (the middle
    // one red).
    static constexpr const char* kNotice[3] = {"Important Notice: The Gilson collector ", "must be turned ON last",
                                               ", after the software has started."};

    explicit WelcomePage(PageContext& context) : m_context(context) {}

    // A bar button (CNavButtons id); false when it leads nowhere from here.
    bool Navigate(int button);

private:
    PageContext& m_context;
};
