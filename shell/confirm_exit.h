#pragma once
// The exit question every page asks when its window is closed: true when
// the user answers YES.
bool ConfirmExit();

// The program ends on a termination signal: from then on no question may hold
// the close up. ConfirmExit answers YES at once and every message box is
// answered as if closed (no box shows).
void SetClosingOnSignal(bool on);
bool IsClosingOnSignal();
