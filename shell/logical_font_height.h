#pragma once
// The logical-font height of a Qt font and back, for code that scales fonts
// by their height field (negative = character height in pixels, positive =
// cell height), matching platform::ToQFont.
#include <QFont>

namespace shell {

// -pixel size for a font sized in pixels (points are converted at 96 dpi).
int LogicalHeight(const QFont& font);
// A copy of font with the given logical height; 0 leaves the size as it is.
QFont WithLogicalHeight(const QFont& font, int height);

}  // namespace shell
