/*
 * Converts between a Qt font's size and a signed logical height, whose sign tells character height
 * from cell height.
 */
#include "shell/logical_font_height.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi_style.h"

namespace shell {

int LogicalHeight(const QFont& font) {
    if (font.pixelSize() > 0) return -font.pixelSize();
    double points = font.pointSizeF() > 0 ? font.pointSizeF() : 8.0;
    // 8 points give 8 * 96 / 72 = 10.67, so -11.
    return -static_cast<int>(std::lround(points * platform::kLogicalDpi / 72.0));
}

QFont WithLogicalHeight(const QFont& font, int height) {
    QFont out = font;
    if (height == 0) return out;
    int pixels = height < 0 ? -height : static_cast<int>(std::lround(height * 0.8));
    out.setPixelSize(std::max(1, pixels));
    return out;
}

}  // namespace shell
