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

    // Where the blocks around the plot go once the page is known.
    int pageWidth = 0, pageHeight = 0;  // 0: not known, nothing is fitted
    int settingsTop = 0;                // the "Current Settings" heading
    bool tableBelow = false;            // the data-set table under the settings, not beside them
    int legendLines = 0;                // lines of the tallest marker legend under the plot
    int topBand = 0;                    // room the blocks above the plot need
    int settingsStep = 0;               // a settings row: h, or the text's height when taller
    int titleStep = 0;                  // a title line over the plot: c, or the bold text's height

    // controlWidth / controlHeight: the graph control on the screen.
    static PrintFrame Make(const GraphPrintInfo& info, int controlWidth, int controlHeight);
    // Gives up plot width and height so that the tick labels and the
    // blocks below the plot (settings, the data-set table beside or under
    // them, the marker legends) lie whole on a page of this size.
    // settingsRight: right of the settings block's last column, 0 when unknown.
    void FitToPage(const GraphPrintInfo& info, int width, int height, int tableWidth, int settingsRight = 0);
    // Settings columns: unit w and row height h.
    int SettingsW() const { return int(0.87 * u); }
    int SettingsH() const { return int(0.65 * c); }
    QPen SeriesPen(int i) const;
};

// Windows-style rectangle: right and bottom edges excluded.
inline QRect PrintRect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
