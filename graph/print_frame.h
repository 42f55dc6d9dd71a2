#pragma once
// The geometry and drawing objects of one printed or saved graph page: the
// page is laid out in inches and converted with the target's dots per inch.
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRect>
#include <array>

struct GraphPrintInfo;

struct PrintFrame {
    int D = 100;      // dots per inch of the target
    double S = 1.0;   // screen pixels of the graph control -> target dots
    int W = 0, H = 0; // plot size
    int L = 0, T = 0, R = 0, B = 0;
    int a = 0, b = 0, c = 0, u = 0;  // half inch, two inches, a fifth, label width
    QFont textFont;
    QFont boldFont;
    QPen framePen;
    QPen gridPen;
    QPen thinPen;
    std::array<QColor, 10> seriesColors{};

    // controlWidth / controlHeight: the graph control on the screen.
    static PrintFrame Make(const GraphPrintInfo& info, int controlWidth, int controlHeight);
    QPen SeriesPen(int i) const;
};

// Windows-style rectangle: right and bottom edges excluded.
inline QRect PrintRect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
