// The readout box of a data marker: it fills its cell and its lines shrink
// to fit it, its value texts on screen and on paper, and the drag into a
// free cell.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "graph/data_marker_readout.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

// A page 1200 pixels wide whose graph is 1000 wide at x 20; the readout
// cells, two by two, take 400 x 200 pixels from (600, 460).
class TestReadoutPage : public ReadoutHost {
public:
    TestReadoutPage() { page.resize(1200, 700); }

    QWidget* ReadoutPage() override { return &page; }
    QRect GraphRectInPage() const override { return QRect(20, 40, 1000, 400); }
    QRect ReadoutCell(int column) const override { return ReadoutCellSized(column); }
    bool IsTimeBasedRun() const override { return false; }
    int ReadoutSizeIndex() const override { return sizeIndex; }
    void RefreshMarkerReadouts() override {
        for (DataBundle* b : bundles) b->Deselect();
    }
    void RepaintMarkerReadouts() override {}
    int FindReadoutColumn(QPoint p) const override {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if ((p - Cell(i).center()).manhattanLength() < (p - Cell(best).center()).manhattanLength()) best = i;
        return best;
    }
    bool IsReadoutColumnFree(int column) const override {
        for (const DataBundle* b : bundles)
            if (b->Column() == column) return false;
        return column >= 0 && column <= 3;
    }
    static QRect Cell(int i) { return QRect(600 + (i % 2) * 200, 460 + (i / 2) * 100, 198, 98); }
    QRect ReadoutCellSized(int i) const { return QRect(Cell(i).topLeft(), cellSize); }

    QWidget page;
    int sizeIndex = 0;
    QSize cellSize{198, 98};
    std::vector<DataBundle*> bundles;
};

void Fill(DataBundle& b, int lines) {
    for (int i = 0; i < lines; ++i) {
        b.SetSlotName("Abs A: ", i);
        b.SetSlotValue(0.5, i);
    }
}

// Every text of a shown box fits it at the font it is painted with.
void ExpectLinesFit(const CDataBundleDlg& box) {
    const QFontMetrics metrics(box.LineFont());
    const std::vector<QString> texts = box.LineTexts();
    const int stroke = box.StrokeLength();
    EXPECT_LE(int(texts.size()) * box.LineHeight(), box.height() - 2) << "every line inside the box";
    EXPECT_LE(metrics.height(), box.LineHeight() + 2) << "the font fits its line";
    for (const QString& text : texts)
        EXPECT_LE(metrics.horizontalAdvance(text) + stroke + stroke / 6, box.width() - 2) << text.toStdString();
}

}  // namespace

TEST(DataMarkerReadout, BoxFillsItsCellAndItsLinesShrinkToFit) {
    EnsureQtApp();
    TestReadoutPage host;
    for (int column = 0; column < 4; ++column) {
        DataBundle b(host);
        b.SetColumn(column);
        Fill(b, 2);
        b.ShowBox();
        ASSERT_NE(b.Box(), nullptr);
        EXPECT_EQ(b.Box()->geometry(), TestReadoutPage::Cell(column));
        EXPECT_EQ(b.BoxLeft(), TestReadoutPage::Cell(column).center().x());
    }
    // Few short lines keep the window size's font; many long ones in a
    // small cell get a smaller one, and still every text fits.
    struct Case {
        int sizeIndex;
        int lines;
        const char* name;
        QSize cell;
        bool smaller;
    };
    const Case cases[] = {
        {0, 2, "Abs A: ", {198, 98}, false},
        {0, 8, "OVERLAY SourceB: ", {130, 88}, true},
        {2, 8, "CURRENT AbsA/AbsB: ", {96, 68}, true},
        {1, 10, "Sample B: ", {160, 140}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + c.name);
        host.sizeIndex = c.sizeIndex;
        host.cellSize = c.cell;
        DataBundle b(host);
        b.SetColumn(1);
        for (int i = 0; i < c.lines; ++i) {
            b.SetSlotName(c.name, i);
            b.SetSlotValue(12345.678, i);
        }
        b.SetTitle("Cursor: 123.45 mm");
        ASSERT_NE(b.Box(), nullptr);
        const double full = std::vector<double>{7.0, 6.0, 5.0}[size_t(c.sizeIndex)];
        EXPECT_EQ(b.Box()->LineFont().pointSizeF() < full, c.smaller);
        ExpectLinesFit(*b.Box());
    }
}

TEST(DataMarkerReadout, NoValidLineShowsNoBoxAndSlotsBeyondNineAreIgnored) {
    EnsureQtApp();
    TestReadoutPage host;
    DataBundle b(host);
    b.SetSlotName("Abs A: ", 0);
    b.SetSlotColor(0x0000FF, 0);
    b.ShowBox();
    EXPECT_EQ(b.Box(), nullptr);
    b.SetSlotValue(1.0, 10);
    b.SetSlotName("x", -1);
    EXPECT_EQ(b.GetSlot(10), nullptr);
    EXPECT_FALSE(b.IsSlotValid(10));
    EXPECT_EQ(b.ValidSlotCount(), 0);
    b.SetSlotValue(0.25, 0);
    b.ShowBox();
    EXPECT_NE(b.Box(), nullptr);
    b.ClearAll();
    EXPECT_EQ(b.Box(), nullptr);
    EXPECT_EQ(b.GetSlot(0), nullptr);
}

TEST(DataMarkerReadout, ValueTextsOnScreenAndOnPaper) {
    struct Case {
        const char* name;
        double value;
        const char* box;
        const char* legend;
    };
    const Case cases[] = {
        {"Sample A: ", 1234.56, "1234.560", "1234"},
        {"Abs A: ", 0.123456, "0.123", "0.123"},
        {"Fluor: ", 12.3456, "12.346", "12.3"},
        {"Source B: ", -7.9, "-7.900", "-7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataBundle::BoxValueText(c.name, c.value), c.box) << c.name;
        EXPECT_EQ(DataBundle::LegendValueText(c.name, c.value), c.legend) << c.name;
    }
}

TEST(DataMarkerReadout, PrintedLegendDrawsNamedLinesOnly) {
    EnsureQtApp();
    TestReadoutPage host;
    DataBundle b(host);
    b.SetLegendOrigin(100, 10);
    b.SetSlotValue(1.0, 0);  // valid, no name: no printed line
    b.SetSlotName("Abs A: ", 1);
    b.SetSlotValue(0.5, 1);
    b.SetSlotColor(0x0000FF, 1);  // red stroke
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    b.DrawLegend(painter, 120, 12, 15);
    painter.end();
    // The stroke of the first printed line: right of the text column, in the middle of line 0.
    const int y = 10 + 6;
    EXPECT_EQ(QColor(image.pixel(160 + 2 + 5, y)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(160 + 2 + 5, y + 12)), QColor(Qt::white)) << "one line only";
}

TEST(DataMarkerReadout, DragMovesIntoAFreeCellOnly) {
    EnsureQtApp();
    TestReadoutPage host;
    DataBundle a(host), b(host);
    host.bundles = {&a, &b};
    a.SetColumn(0);
    b.SetColumn(2);
    for (DataBundle* d : {&a, &b}) {
        Fill(*d, 2);
        d->ShowBox();
    }
    CDataBundleDlg* box = a.Box();
    ASSERT_NE(box, nullptr);
    const QPoint grip(83, 20);
    const QPoint toCell3 = TestReadoutPage::Cell(3).topLeft() - TestReadoutPage::Cell(0).topLeft();
    // Pressed, pulled far up and left: the box stays inside the cells' area.
    ui_events::Press(box, grip);
    EXPECT_TRUE(a.IsSelected());
    ui_events::Move(box, grip + QPoint(-900, -400));
    EXPECT_EQ(box->pos(), TestReadoutPage::Cell(0).topLeft());
    // Over cell 3, released there.
    ui_events::Move(box, grip + toCell3);
    EXPECT_EQ(box->pos(), TestReadoutPage::Cell(3).topLeft());
    ui_events::Release(box, grip);
    EXPECT_EQ(a.Column(), 3);
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(a.Box()->geometry(), TestReadoutPage::Cell(3));

    // Over cell 2, which b holds: a goes back to its own cell.
    box = a.Box();
    ui_events::Press(box, grip);
    ui_events::Move(box, grip + QPoint(-200, 0));
    ui_events::Release(box, grip);
    EXPECT_EQ(a.Column(), 3);
    EXPECT_EQ(a.Box()->geometry(), TestReadoutPage::Cell(3));
}
