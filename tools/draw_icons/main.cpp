// Draws the program's own pictures (message-box icons, the program icon and
// the ZERO page's check mark)
// and writes them as PNG files into a folder:
//     draw_icons <folder>      (the shipped copies live in resources/Images)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdio>

namespace {

// Side in pixels of the square icons; the check mark has its own size.
constexpr int kSize = 48;

QImage Blank() {
    // A new QImage holds undefined pixels, so it must be filled before anything is drawn on it.
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // Box icons are copied opaquely onto the white text area.
    image.fill(Qt::white);
    return image;
}

// Centres the text in the box both ways. The font size is in pixels, so the picture does not
// change with the screen's DPI. The painter keeps this font and pen afterwards, so callers draw
// the glyph last.
void Glyph(QPainter& p, const QString& text, const QColor& color, const QRectF& box, int pixelSize) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

QImage Disc(const QColor& light, const QColor& dark, const QString& glyph) {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The light centre sits up and to the left, at about (18, 17) of 48, which makes the disc look
    // lit from there. Past the radius of 28.8 the fill stays at the dark colour.
    QRadialGradient fill(QPointF(kSize * 0.38, kSize * 0.35), kSize * 0.6);
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    p.setBrush(fill);
    p.setPen(QPen(dark.darker(130), 1.5));
    p.drawEllipse(QRectF(3, 3, kSize - 6, kSize - 6));
    Glyph(p, glyph, Qt::white, QRectF(3, 3, kSize - 6, kSize - 6), 28);
    return image;
}

QImage Stop() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees gives the octagon flat sides at the top, bottom, left and
        // right. With a radius of 21 the first corner is at about (43.4, 32.0) and the second at
        // (32.0, 43.4).
        double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << QPointF(kSize / 2.0 + std::cos(a) * (kSize / 2.0 - 3), kSize / 2.0 + std::sin(a) * (kSize / 2.0 - 3));
    }
    p.setBrush(QColor(200, 30, 30));
    p.setPen(QPen(QColor(120, 10, 10), 1.5));
    p.drawPolygon(octagon);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(kSize - 16, kSize - 16));
    p.drawLine(QPointF(kSize - 16, 16), QPointF(16, kSize - 16));
    return image;
}

QImage Exclamation() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(kSize / 2.0, 4);
    triangle.lineTo(kSize - 3, kSize - 5);
    triangle.lineTo(3, kSize - 5);
    triangle.closeSubpath();
    p.setBrush(QColor(250, 200, 30));
    p.setPen(QPen(QColor(150, 110, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(triangle);
    // The box runs from y 12 to 44, so its centre is at 28 and not 24: the mark sits lower, where
    // the triangle is wide enough for it.
    Glyph(p, "!", Qt::black, QRectF(0, 12, kSize, kSize - 16), 26);
    return image;
}

// The program icon: a centrifuge tube with coloured gradient bands.
QImage ProgramIcon() {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tube;
    tube.moveTo(16, 4);
    tube.lineTo(32, 4);
    tube.lineTo(32, 34);
    // Qt counts angles counterclockwise from the right, so -180 runs clockwise: from (32, 35)
    // through the bottom at (24, 44) to (16, 35). The path first joins the wall's end at y 34 to
    // the arc by a short line, and closing it draws the left wall.
    tube.arcTo(QRectF(16, 26, 16, 18), 0, -180);
    tube.closeSubpath();
    // The gradient spans the tube's height, y 4 to 44, so a stop at 0.55 lies at y 26 and one at
    // 0.7 at y 32.
    QLinearGradient bands(0, 4, 0, 44);
    bands.setColorAt(0.0, QColor(230, 240, 255));
    bands.setColorAt(0.35, QColor(120, 170, 240));
    bands.setColorAt(0.55, QColor(40, 90, 200));
    bands.setColorAt(0.7, QColor(230, 120, 40));
    bands.setColorAt(1.0, QColor(120, 30, 30));
    p.setBrush(bands);
    p.setPen(QPen(QColor(40, 40, 60), 2));
    p.drawPath(tube);
    // The rim is drawn last, over the tube's top edge, and reaches 4 pixels past each wall.
    p.setPen(QPen(QColor(40, 40, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 4), QPointF(36, 4));
    return image;
}

// The ZERO page's mark of a stable channel: a green tick, 70 pixels.
QImage CheckMark() {
    constexpr int kMark = 70;
    QImage image(kMark, kMark, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 150, 40), 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick;
    // The pen is 11 wide and reaches 5.5 past each point, so the stroke stays between 4.5 and 65.5
    // across and is not cut off by the 70 pixel image.
    tick << QPointF(10, 38) << QPointF(28, 56) << QPointF(60, 14);
    p.drawPolyline(tick);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the items below are built, since drawing text needs Qt's fonts. The
    // program returns 2 for a missing argument, 1 when the folder or a file cannot be written and
    // 0 when all are saved.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_icons <folder>\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) return 1;
    // All the pictures are drawn while this array is filled, before the first file is written.
    struct Item {
        const char* name;
        QImage image;
    } items[] = {
        {"IconInfo.PNG", Disc(QColor(110, 160, 255), QColor(20, 70, 190), "i")},
        {"IconQuestion.PNG", Disc(QColor(110, 160, 255), QColor(20, 70, 190), "?")},
        {"IconStop.PNG", Stop()},
        {"IconExclamation.PNG", Exclamation()},
        {"AppIcon.PNG", ProgramIcon()},
        {"green_checkmark.png", CheckMark()},
    };
    for (const Item& item : items) {
        // Stops at the first failure; files saved before it stay in the folder. The format is
        // named, so it does not depend on the file name's ending.
        if (!item.image.save(folder.filePath(item.name), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", item.name);
            return 1;
        }
    }
    return 0;
}
