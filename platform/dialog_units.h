#pragma once
// Dialog-unit geometry.
//
// Every dialog of the program is laid out from a template whose positions and
// sizes are in dialog units of the template's font ("MS Shell Dlg" 8 for most).
// A horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its character height, so a template keeps its
// proportions with whatever font stands in for the original one.
//
//   DialogUnits du("MS Shell Dlg", 8);
//   dialog->resize(du.Size(214, 134));
//   button->setGeometry(du.Rect(82, 112, 50, 14));
#include <string>

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

class DialogUnits {
public:
    // The template's font: face name and point size.
    DialogUnits(const std::string& faceName = "MS Shell Dlg", int points = 8);
    explicit DialogUnits(const QFont& font);

    // Average character width and character height in pixels.
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int X(int du) const;  // horizontal dialog units -> pixels
    int Y(int du) const;  // vertical dialog units -> pixels
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;
    QPoint Point(int x, int y) const;

    // The font controls of the template are drawn in.
    const QFont& Font() const { return m_font; }

    // Gives the widget the template's font and a fixed client size.
    void ApplyToDialog(QWidget& dialog, int width, int height) const;
    // Places a child control at its template rectangle, in the template's font.
    void Place(QWidget& control, int x, int y, int width, int height) const;

private:
    void Measure();
    QFont m_font;
    int m_baseX = 6;
    int m_baseY = 13;
};

}  // namespace platform
