#pragma once
// The exit question every page asks when its window is closed: true when
// the user answers YES.
bool ConfirmExit();
