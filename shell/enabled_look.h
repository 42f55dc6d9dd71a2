#pragma once
// Shared by the controls that ignore the enable notification: the disabled
// colour group is made the same as the active one, so enabling or disabling
// does not change the look (input is still refused while disabled).
class QWidget;

namespace shell {

// keepLook true: disabled colours = active colours; false: the style's own.
void KeepEnabledLook(QWidget& control, bool keepLook);
// After a palette change from outside: brings the kept look back.
void RestoreEnabledLookAfterPaletteChange(QWidget& control, bool keepLook);

}  // namespace shell
