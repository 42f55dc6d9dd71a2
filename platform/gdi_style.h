#pragma once
// Colours and fonts as the program's drawing code gives them.
//
// Colours are 32-bit values laid out 0x00BBGGRR (red in the low byte), as the
// stored settings and the drawing code write them. Fonts are given as the
// logical-font fields (height in pixels, negative for the character height;
// weight 400 normal, 700 bold; a face name) and turned into QFont here, so
// every widget gets the same mapping. Face names of the original system's
// fonts ("MS Shell Dlg", "Arial", ...) map to an installed font of the same
// kind.
#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>

namespace platform {

using ColorRef = uint32_t;

constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

QColor ToQColor(ColorRef c);
ColorRef FromQColor(const QColor& c);

// Screen resolution the fonts' point sizes are laid out for.
constexpr int kLogicalDpi = 96;

struct LogicalFont {
    int height = 0;        // < 0: character height in pixels; > 0: cell height; 0: default size
    int width = 0;         // average character width; 0 keeps the font's own proportions
    int escapement = 0;    // tenths of a degree (drawing code rotates text itself)
    int orientation = 0;
    int weight = 400;      // 0 or 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;  // low 2 bits pitch (2 = fixed), high 4 bits family
    std::string faceName;
};

// The logical-font height for a point size: -(points x 96 / 72), rounded.
int PointsToHeight(int points);

// A QFont with the logical font's size (in pixels), weight, style and an
// installed face of the same kind.
QFont ToQFont(const LogicalFont& font);

// Shortcut for the common case of a face and a point size.
QFont FontFromPoints(const std::string& faceName, int points, int weight = 400);

}  // namespace platform
