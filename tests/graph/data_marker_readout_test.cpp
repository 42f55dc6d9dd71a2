// The readout box of a data marker: its place under its column point, its
// size and lines, its value texts on screen and on paper, and the sideways
// drag into a free column.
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

// A page 1200 pixels wide whose graph is 1000 wide at x 20 (bottom 439); the
// boxes stand 30 pixels below it.
class TestReadoutPage : public ReadoutHost {
public:
    TestReadoutPage() { page.resize(1200, 700); }

    QWidget* ReadoutPage() override { return &page; }
    QRect GraphRectInPage() const override { return QRect(20, 40, 1000, 400); }
    bool IsTimeBasedRun() const override { return timeBased; }
    int ReadoutSizeIndex() const override { return sizeIndex; }
    void RefreshMarkerReadouts() override {
        for (DataBundle* b : bundles) b->Deselect();
    }
    void RepaintMarkerReadouts() override {}
    int FindReadoutColumn(int x) const override {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(kPoints[i] - x) < std::abs(kPoints[best] - x)) best = i;
        return best;
    }
    bool IsReadoutColumnFree(int column) const override {
        for (const DataBundle* b : bundles)
            if (b->Column() == column) return false;
        return column >= 0 && column <= 3;
    }
    static constexpr int kPoints[4] = {120, 390, 660, 930};
    static constexpr int kTop = 440 + 30;

    QWidget page;
    int sizeIndex = 0;
    bool timeBased = false;
    std::vector<DataBundle*> bundles;
};

void Fill(DataBundle& b, int lines) {
    for (int i = 0; i < lines; ++i) {
        b.SetSlotName("Abs A: ", i);
        b.SetSlotValue(0.5, i);
    }
}

// Every text of a shown box fits it at the font it is painted with, and the
// title and the lines end on one right edge.
void ExpectLinesFit(const CDataBundleDlg& box) {
    const QFontMetrics metrics(box.LineFont());
    const std::vector<QString> texts = box.LineTexts();
    const std::vector<QRect> rects = box.TextRects();
    const int stroke = box.StrokeLength();
    ASSERT_EQ(rects.size(), texts.size());
    EXPECT_LE(int(texts.size()) * box.LineHeight(), box.height() - 2) << "every line inside the box";
    EXPECT_LE(metrics.height(), box.LineHeight() + 2) << "the font fits its line";
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_LE(metrics.horizontalAdvance(texts[i]) + stroke + stroke / 6, box.width() - 2) << texts[i].toStdString();
        EXPECT_GE(rects[i].left(), 1) << texts[i].toStdString();
        EXPECT_EQ(rects[i].right(), rects[0].right()) << texts[i].toStdString() << " ends where the title ends";
        if (i > 0) EXPECT_EQ(rects[i].top(), rects[i - 1].bottom() + 1) << "lines one under the other";
    }
}

}  // namespace

TEST(DataMarkerReadout, BoxStandsUnderItsColumnPointAtItsSize) {
    EnsureQtApp();
    struct Case {
        bool timeBased;
        int lines;
        int points[4];
        QSize size;
    };
    const Case cases[] = {
        {false, 2, {120, 390, 660, 930}, {167, 43}},
        {false, 3, {120, 390, 660, 930}, {167, 86}},
        {true, 4, {120, 340, 735, 930}, {167, 86}},
    };
    for (const Case& c : cases) {
        TestReadoutPage host;
        host.timeBased = c.timeBased;
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE("column " + std::to_string(column) + (c.timeBased ? " time-based" : ""));
            DataBundle b(host);
            b.SetColumn(column);
            b.SetBoxTop(TestReadoutPage::kTop);
            Fill(b, c.lines);
            b.ShowBox();
            ASSERT_NE(b.Box(), nullptr);
            EXPECT_EQ(b.BoxLeft(), c.points[column]);
            EXPECT_EQ(b.Box()->geometry(), QRect(QPoint(c.points[column] - 83, TestReadoutPage::kTop), c.size));
        }
    }
    // Few short lines keep the window size's font; many long ones get a
    // smaller one, and still every text fits, right-aligned with the title.
    struct Lines {
        int sizeIndex;
        int lines;
        const char* name;
        bool smaller;
    };
    const Lines lines[] = {
        {0, 2, "Abs A: ", false},
        {0, 4, "AbsA/AbsB: ", false},
        {2, 3, "Sample B: ", false},
        {0, 8, "OVERLAY SourceB: ", true},
        {2, 8, "CURRENT AbsA/AbsB: ", true},
    };
    TestReadoutPage host;
    for (const Lines& c : lines) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + c.name);
        host.sizeIndex = c.sizeIndex;
        DataBundle b(host);
        b.SetColumn(1);
        for (int i = 0; i < c.lines; ++i) {
            b.SetSlotName(c.name, i);
            b.SetSlotValue(1234.567, i);
        }
        b.SetTitle("Cursor: 123.45 mm");
        ASSERT_NE(b.Box(), nullptr);
        EXPECT_EQ(b.Box()->size(), DataBundle::BoxSize(c.lines, c.sizeIndex));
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

TEST(DataMarkerReadout, DragMovesSidewaysIntoAFreeColumnOnly) {
    EnsureQtApp();
    TestReadoutPage host;
    DataBundle a(host), b(host);
    host.bundles = {&a, &b};
    a.SetColumn(0);
    b.SetColumn(2);
    for (DataBundle* d : {&a, &b}) {
        d->SetBoxTop(TestReadoutPage::kTop);
        Fill(*d, 3);
        d->ShowBox();
    }
    CDataBundleDlg* box = a.Box();
    ASSERT_NE(box, nullptr);
    const QRect home = box->geometry();
    const QPoint grip(83, 20);
    // Pressed and pulled up and right: it follows sideways only.
    ui_events::Press(box, grip);
    EXPECT_TRUE(a.IsSelected());
    ui_events::Move(box, grip + QPoint(100, -300));
    EXPECT_EQ(box->geometry(), home.translated(100, 0));
    // Released with the pointer over column 3's point.
    const QPoint over3 = grip + QPoint(TestReadoutPage::kPoints[3] - TestReadoutPage::kPoints[0], 0);
    ui_events::Move(box, over3 - QPoint(100, 0));
    ui_events::Release(box, grip);
    EXPECT_EQ(a.Column(), 3);
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(a.Box()->geometry(), home.translated(TestReadoutPage::kPoints[3] - TestReadoutPage::kPoints[0], 0));

    // Let go over column 2, which b holds: a goes back to its own column.
    box = a.Box();
    ui_events::Press(box, grip);
    ui_events::Move(box, grip + QPoint(TestReadoutPage::kPoints[2] - TestReadoutPage::kPoints[3], 0));
    ui_events::Release(box, grip);
    EXPECT_EQ(a.Column(), 3);
    EXPECT_EQ(a.Box()->geometry(), home.translated(TestReadoutPage::kPoints[3] - TestReadoutPage::kPoints[0], 0));
}
