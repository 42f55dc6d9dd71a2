#pragma once
// The columns of Qt's own file dialog (size, type, date modified) as wide as
// their texts: its default widths elide them ("19....KiB", "CS...nt").
class QFileDialog;

namespace platform {

// Called once on a dialog before it runs; the last column takes the width
// the others leave.
void ShowFileColumnsWhole(QFileDialog& dialog);

}  // namespace platform
