// The readout box of a data marker: its size by the number of lines, its
// column points, its value texts on screen and on paper, and the sideways
// drag into a free column.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <vector>

#include "graph/data_marker_readout.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_events.h"

namespace {

// A page 1200 pixels wide whose graph is 1000 wide at x 20.
class TestReadoutPage : public ReadoutHost {
public:
    TestReadoutPage() { page.resize(1200, 700); }

    QWidget* ReadoutPage() override { return &page; }
    QRect GraphRectInPage() const override { return QRect(20, 40, 1000, 400); }
    bool IsTimeBasedRun() const override { return timeBased; }
    int ReadoutSizeIndex() const override { return 0; }
    void RefreshMarkerReadouts() override {
        for (DataBundle* b : bundles) b->Deselect();
    }
    void RepaintMarkerReadouts() override {}
    int FindReadoutColumn(int x) const override {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(x - Point(i)) < std::abs(x - Point(best))) best = i;
        return best;
    }
    bool IsReadoutColumnFree(int column) const override {
        for (const DataBundle* b : bundles)
            if (b->Column() == column) return false;
        return column >= 0 && column <= 3;
    }
    static int Point(int i) { return int(1000 * 0.1 + 20 + i * 0.27 * 1000); }

    QWidget page;
    bool timeBased = false;
    std::vector<DataBundle*> bundles;
};

void Fill(DataBundle& b, int lines) {
    for (int i = 0; i < lines; ++i) {
        b.SetSlotName("Abs A: ", i);
        b.SetSlotValue(0.5, i);
    }
}

}  // namespace

TEST(DataMarkerReadout, BoxSizeFollowsTheNumberOfLines) {
    EnsureQtApp();
    TestReadoutPage host;
    DataBundle b(host);
    b.SetColumn(0);
    Fill(b, 2);
    b.ShowBox();
    ASSERT_NE(b.Box(), nullptr);
    EXPECT_EQ(b.Box()->size(), QSize(167, 43));
    Fill(b, 3);
    b.ShowBox();
    EXPECT_EQ(b.Box()->size(), QSize(167, 86));
}

TEST(DataMarkerReadout, ColumnPointsAndCentring) {
    EnsureQtApp();
    struct Case {
        bool timeBased;
        int points[4];
    };
    for (const Case& c : {Case{false, {120, 390, 660, 930}}, Case{true, {120, 340, 735, 930}}}) {
        TestReadoutPage host;
        host.timeBased = c.timeBased;
        for (int column = 0; column < 4; ++column) {
            DataBundle b(host);
            b.SetColumn(column);
            b.SetBoxTop(470);
            Fill(b, 1);
            b.ShowBox();
            b.ShowBox();  // once the box has its width it is centred on its point
            EXPECT_EQ(b.BoxLeft(), c.points[column]) << column;
            EXPECT_EQ(b.Box()->x(), c.points[column] - 83) << column;
            EXPECT_EQ(b.Box()->y(), 470);
        }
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
        d->SetBoxTop(470);
        Fill(*d, 2);
        d->ShowBox();
        d->ShowBox();
    }
    CDataBundleDlg* box = a.Box();
    ASSERT_NE(box, nullptr);
    const QPoint grip(83, 20);
    // Pressed, pulled up and right over column 1's point, released there.
    ui_events::Press(box, grip);
    EXPECT_TRUE(a.IsSelected());
    ui_events::Move(box, grip + QPoint(TestReadoutPage::Point(1) - TestReadoutPage::Point(0), -200));
    EXPECT_GE(box->y(), 440 + 30) << "never closer than 30 pixels below the graph";
    EXPECT_EQ(box->x(), TestReadoutPage::Point(1) - 83);
    ui_events::Release(box, grip);
    EXPECT_EQ(a.Column(), 1);
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(a.Box()->x(), TestReadoutPage::Point(1) - 83);

    // Over column 2, which b holds: a goes back to its own column.
    box = a.Box();
    ui_events::Press(box, grip);
    ui_events::Move(box, grip + QPoint(TestReadoutPage::Point(2) - TestReadoutPage::Point(1), 0));
    ui_events::Release(box, grip);
    EXPECT_EQ(a.Column(), 1);
    EXPECT_EQ(a.Box()->x(), TestReadoutPage::Point(1) - 83);
}
