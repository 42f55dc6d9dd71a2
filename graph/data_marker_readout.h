#pragma once
// The readout of one data marker: up to ten named values, each with a
// coloured stroke that ties it to a trace, shown in a small floating box
// below the graph in one of four columns (the user may drag a box sideways
// into a free column) and drawn as a legend block on a printout. Lines that
// would not fit the box take a smaller font, so no text is cut off. GUI
// thread only.
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_series.h"

class QPainter;
class CDataBundleDlg;

// What a readout asks of the page that shows it.
class ReadoutHost {
public:
    virtual ~ReadoutHost() = default;
    // The page the boxes are children of (null when it has no window).
    virtual QWidget* ReadoutPage() = 0;
    // The graph's rectangle in page client coordinates.
    virtual QRect GraphRectInPage() const = 0;
    virtual bool IsTimeBasedRun() const = 0;
    // Window size index 0..2 of the page (0 without a window sizer).
    virtual int ReadoutSizeIndex() const = 0;
    // How large the page is against the first window size (width, height):
    // the boxes and their text grow with it as the page's own controls do.
    // By default the ratios of the window size index.
    virtual QSizeF ReadoutScale() const;
    // Every readout deselected and placed at its column.
    virtual void RefreshMarkerReadouts() = 0;
    virtual void RepaintMarkerReadouts() = 0;
    // The column whose point is nearest a page x.
    virtual int FindReadoutColumn(int x) const = 0;
    virtual bool IsReadoutColumnFree(int column) const = 0;
};

struct DataBundleSlot {
    bool valid = false;  // only SetSlotValue sets it
    double value = 0.0;
    std::string name;    // shown directly before the value; carries its own ": "
    GraphColor color = 0;
    // Leading bytes of the name that a narrow box may shorten in the
    // middle (a file name); the rest of the line is always whole.
    size_t elidable = 0;
};

class DataBundle {
public:
    static constexpr int kSlotCount = 10;
    static constexpr int kClearWaitMs = 10;

    explicit DataBundle(ReadoutHost& owner);
    ~DataBundle();
    DataBundle(const DataBundle&) = delete;
    DataBundle& operator=(const DataBundle&) = delete;

    // Slot indices outside 0..9 are ignored; getters then give null / false.
    void ClearAll();
    void ClearSlot(int slot);
    void SetSlotValue(double value, int slot);
    void SetSlotColor(GraphColor color, int slot);
    // elidable: leading bytes of name that the box may shorten (a file name).
    void SetSlotName(const std::string& name, int slot, size_t elidable = 0);
    const DataBundleSlot* GetSlot(int slot) const;
    bool IsSlotValid(int slot) const;
    int ValidSlotCount() const;

    void SetTitle(const QString& title);
    // The title alone; the box shows it at its next ShowBox.
    void SetTitleOnly(const QString& title) { m_title = title; }
    const QString& Title() const { return m_title; }
    void SetLegendTitle(const QString& title) { m_legendTitle = title; }
    // The X of the data row whose values the lines show (mm on the
    // position axis, else sample number); none while the lines are empty.
    // The title names this row rather than the marker's own x.
    void SetReadX(std::optional<double> x) { m_readX = x; }
    std::optional<double> ReadX() const { return m_readX; }
    void SetBoxTop(int y) { m_boxTop = y; }
    int BoxTop() const { return m_boxTop; }
    int BoxLeft() const { return m_boxLeft; }
    void SetLegendOrigin(int x, int y) { m_legendOrigin = QPoint(x, y); }
    int Column() const { return m_column; }
    void SetColumn(int column) { m_column = column; }
    // The column the user dropped the box at: it keeps it when the columns
    // are given out again (-1: none chosen).
    void ChooseColumn(int column) { m_column = m_chosenColumn = column; }
    int ChosenColumn() const { return m_chosenColumn; }

    void ShowBox();
    // The page x of column 0..3's point below a graph at page x left, width w.
    static int ColumnPoint(int column, int left, int width);
    // The box's size for n valid lines at window size index k.
    static QSize BoxSize(int n, int sizeIndex);
    // The same for a page scaled by scale (ReadoutScale).
    static QSize BoxSize(int n, QSizeF scale);
    void RepaintBox();
    void Select() { m_selected = true; }
    void Deselect();
    bool IsSelected() const { return m_selected; }
    void TrackDrag(int x, int y);
    // The box window belongs to page; a box made for another page is made again.
    void EnsureBoxParent(QWidget* page);
    // The printed legend: text column width w, line height h, stroke length s.
    // pageRight: the right edge of the page the legend keeps within (0:
    // none known); a legend that would leave it moves left.
    void DrawLegend(QPainter& painter, int w, int h, int s, int pageRight = 0) const;

    CDataBundleDlg* Box() const { return m_box.get(); }
    ReadoutHost& Owner() const { return m_owner; }

    // The value as the box shows it and as the printout shows it.
    static std::string BoxValueText(const std::string& name, double value);
    static std::string LegendValueText(const std::string& name, double value);

private:
    DataBundleSlot* Ensure(int slot);
    void DestroyBox();

    ReadoutHost& m_owner;
    int m_column = -1;
    int m_chosenColumn = -1;
    std::array<std::timed_mutex, kSlotCount> m_slotLocks;
    QString m_title;
    QString m_legendTitle;
    std::optional<double> m_readX;
    std::unique_ptr<CDataBundleDlg> m_box;
    int m_boxLeft = 0;
    int m_boxTop = 0;
    QPoint m_legendOrigin;
    std::array<std::unique_ptr<DataBundleSlot>, kSlotCount> m_slots;
    bool m_selected = false;
};

// The floating box of a readout, a child of the page.
class CDataBundleDlg : public QWidget {
public:
    CDataBundleDlg(DataBundle& bundle, QWidget* page);

    void SetTitle(const QString& title) { m_title = title; }
    QWidget* GetPage() const { return m_page; }
    void EndDrag();
    void TrackDrag(int x, int y);
    bool IsDragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintLine(const DataBundleSlot& slot, QPainter& painter, const QRect& line, int s, int g);
    // Room for a line's text beside its stroke.
    int TextRoom() const;
    // A line as drawn with these metrics: its file name shortened in the
    // middle when the whole line would not fit.
    QString SlotText(const DataBundleSlot& slot, const QFontMetrics& metrics) const;
    QFont SizedFont() const;
    QRect FirstLineRect() const;

public:
    // The lines' font and height as painted: the window size's font, made
    // smaller until the title and every line fit the box.
    QFont LineFont() const;
    int LineHeight() const;
    int StrokeLength() const;
    // The texts of the box, title first, and where each is drawn (box
    // client coordinates, as wide as the text).
    std::vector<QString> LineTexts() const;
    std::vector<QRect> TextRects() const;

private:

    DataBundle& m_bundle;
    QWidget* m_page;
    int m_curLeft = 0;
    int m_pressBoxLeft = 0;
    int m_pressBoxTop = 0;
    int m_pressMouseX = 0;
    int m_pressMouseY = 0;
    QPoint m_lastMouse;
    bool m_dragging = false;
    QString m_title;
};
