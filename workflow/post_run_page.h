#pragma once
// The POST-RUN page's logic: three questions in turn (save the run, was it
// the last run, another identical run) and where each answer leads. The
// save question stays until the recording is saved or kept: a failed or
// cancelled save keeps the recording and asks again.
#include <string>

#include "pages/page_context.h"

class PostRunPage {
public:
    // The question rows: 0 save, 2 last run, 3 another run; any other value
    // asks nothing.
    enum Stage : int { kSaveRun = 0, kLastRun = 2, kAnotherRun = 3 };

    explicit PostRunPage(PageContext& context);

    // Without a recorded run there is nothing to save: the page starts at
    // the second question.
    int Stage() const { return m_stage; }

    // Row 1: YES asks for a file name and saves; true when the data file
    // was written. A cancelled or failed save stays on this question with
    // the recording kept.
    bool OnSaveRunYes();
    void OnSaveRunNo();
    // Row 2: YES the shutdown instructions, NO the third question.
    void OnLastRunYes();
    void OnLastRunNo();
    // Row 3: YES the GRAPH page ready for the same run again, NO the USER
    // page; true when the page is left.
    bool OnAnotherRunYes();
    bool OnAnotherRunNo();
    // A bar button (CNavButtons id); false when it leads nowhere from here.
    bool Navigate(int button);

private:
    PageContext& m_context;
    int m_stage = kSaveRun;
};
