/*
 * Converts packed colour values to and from QColor and turns logical-font fields into a QFont.
 * ToQFont first picks a style hint from the face name and pitch/family bits, and that hint then
 * selects the list of substitute families when the requested face is not installed. Size, weight
 * and style follow, and the width comes last because it is measured on the font built so far.
 * FontFromPoints takes the same path.
 */
#include "platform/gdi_style.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform {

QColor ToQColor(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

ColorRef FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

int PointsToHeight(int points) {
    // Negative marks a character height: 8 points give 8 x 96 / 72 = 10.67, so -11.
    return -static_cast<int>(std::lround(points * static_cast<double>(kLogicalDpi) / 72.0));
}

namespace {

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

QFont::StyleHint HintFor(const std::string& face, uint8_t pitchAndFamily) {
    std::string f = Lower(face);
    // Fixed pitch is tested before serif, so a fixed-pitch face with serif family bits still gets
    // a fixed-width substitute. Below, "serif" counts only at the start of the name, which keeps
    // "MS Sans Serif" sans.
    if (f.find("courier") != std::string::npos || f.find("mono") != std::string::npos ||
        f.find("consol") != std::string::npos || f == "fixedsys" || f == "terminal" ||
        (pitchAndFamily & 0x03) == 2 || (pitchAndFamily & 0xF0) == 0x30)
        return QFont::TypeWriter;
    if (f.find("times") != std::string::npos || f.find("serif") == 0 || f.find("roman") != std::string::npos ||
        f.find("georgia") != std::string::npos || (pitchAndFamily & 0xF0) == 0x10)
        return QFont::Serif;
    return QFont::SansSerif;
}

// An installed family of the wanted kind; the requested face itself when it
// is installed.
QString FamilyFor(const std::string& face, QFont::StyleHint hint) {
    QString requested = QString::fromStdString(face);
    if (!requested.isEmpty() && QFontDatabase::hasFamily(requested)) return requested;
    static const char* const sans[] = {"Liberation Sans", "DejaVu Sans", "Noto Sans", "FreeSans"};
    static const char* const serif[] = {"Liberation Serif", "DejaVu Serif", "Noto Serif", "FreeSerif"};
    static const char* const mono[] = {"Liberation Mono", "DejaVu Sans Mono", "Noto Mono", "FreeMono"};
    const char* const* list = hint == QFont::Serif ? serif : hint == QFont::TypeWriter ? mono : sans;
    for (int i = 0; i < 4; ++i)
        if (QFontDatabase::hasFamily(list[i])) return list[i];
    // With no substitute installed, the name goes back unchanged and Qt's own matching decides.
    return requested;
}

}  // namespace

QFont ToQFont(const LogicalFont& lf) {
    QFont::StyleHint hint = HintFor(lf.faceName, lf.pitchAndFamily);
    QFont font;
    font.setStyleHint(hint);
    QString family = FamilyFor(lf.faceName, hint);
    if (!family.isEmpty()) font.setFamily(family);
    // Height 0 becomes 8 points, 11 pixels; -13 gives 13, and a cell height of 20 gives 16.
    int height = lf.height == 0 ? -PointsToHeight(8) : std::abs(lf.height);
    // A positive height is the cell height including internal leading; the
    // character height is about 80 % of it.
    if (lf.height > 0) height = std::max(1, static_cast<int>(std::lround(height * 0.8)));
    font.setPixelSize(std::max(1, height));
    int weight = lf.weight <= 0 ? 400 : lf.weight;
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setItalic(lf.italic);
    font.setUnderline(lf.underline);
    font.setStrikeOut(lf.strikeOut);
    if (lf.width > 0) {
        // Stretch so that the average character width matches.
        QFont probe = font;
        QFontMetricsF metrics(probe);
        double natural = metrics.averageCharWidth();
        // Stretch is a percentage of the unstretched width: 6 wanted against 8 measured gives 75.
        // The clamp keeps it in the range QFont accepts.
        if (natural > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * lf.width / natural)), 1, 4000));
    }
    return font;
}

QFont FontFromPoints(const std::string& faceName, int points, int weight) {
    LogicalFont lf;
    lf.faceName = faceName;
    lf.height = PointsToHeight(points);
    lf.weight = weight;
    return ToQFont(lf);
}

}  // namespace platform
