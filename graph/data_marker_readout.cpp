/*
 * Holds named, coloured values in slots and shows them in a small box on the page or as a legend
 * drawn with a painter. Setters fill the slots; ShowBox then creates, sizes and places the
 * CDataBundleDlg, which reads the slots from its bundle whenever it paints. Text is fitted in a
 * chain: the scale gives the box size, that gives the room, LineFont picks a font for it and
 * SlotText shortens names. A drag selects the bundle, which stops ShowBox from moving the box, and
 * the release picks a column and has the host place the readouts anew.
 */
#include "graph/data_marker_readout.h"

#include <QFontMetrics>

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "platform/c_locale.h"
#include "platform/gdi_style.h"
#include "platform/try_lock_for.h"
#include "shell/window_sizer.h"

namespace {

bool ValidIndex(int slot) { return slot >= 0 && slot < DataBundle::kSlotCount; }

std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool Contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

double WidthRatio(const ReadoutHost& host) { return host.ReadoutScale().width(); }
double HeightRatio(const ReadoutHost& host) { return host.ReadoutScale().height(); }

// The smallest font the lines shrink to.
constexpr double kMinPoints = 3.5;

}  // namespace

QSizeF ReadoutHost::ReadoutScale() const {
    // This scale follows the size index alone, so in SizedFont it cancels to a growth of 1 for the
    // indices 0 to 2.
    const auto k = unsigned(ReadoutSizeIndex());
    return {CWindowSizer::WidthRatio(k, 0), CWindowSizer::HeightRatio(k, 0)};
}

// ------------------------------------------------------------ DataBundle

DataBundle::DataBundle(ReadoutHost& owner) : m_owner(owner) {}

DataBundle::~DataBundle() {
    // The box goes first because it holds a reference to this bundle and reads its slots.
    DestroyBox();
    for (int i = 0; i < kSlotCount; ++i) ClearSlot(i);
}

void DataBundle::DestroyBox() { m_box.reset(); }

void DataBundle::ClearAll() {
    DestroyBox();
    m_readX.reset();
    for (int i = 0; i < kSlotCount; ++i) ClearSlot(i);
}

void DataBundle::ClearSlot(int slot) {
    if (!ValidIndex(slot)) return;
    std::unique_lock<std::timed_mutex> lock(m_slotLocks[size_t(slot)], std::defer_lock);
    // A slot whose lock stays busy keeps its entry.
    if (!platform::TryLockForMs(lock, kClearWaitMs)) return;
    // Pointers got earlier from GetSlot or Ensure for this slot are dead after this.
    m_slots[size_t(slot)].reset();
}

DataBundleSlot* DataBundle::Ensure(int slot) {
    if (!ValidIndex(slot)) return nullptr;
    auto& entry = m_slots[size_t(slot)];
    // Whichever setter comes first makes the entry. SetSlotValue is the one that marks it valid,
    // which the count, the box and the legend ask for.
    if (!entry) entry = std::make_unique<DataBundleSlot>();
    return entry.get();
}

void DataBundle::SetSlotValue(double value, int slot) {
    if (DataBundleSlot* s = Ensure(slot)) {
        s->value = value;
        s->valid = true;
    }
}

void DataBundle::SetSlotColor(GraphColor color, int slot) {
    if (DataBundleSlot* s = Ensure(slot)) s->color = color;
}

void DataBundle::SetSlotName(const std::string& name, int slot, size_t elidable) {
    if (DataBundleSlot* s = Ensure(slot)) {
        s->name = name;
        // The number of leading bytes of the name that may be shortened, held to the name's length
        // so that the later substr and string_view stay in range.
        s->elidable = std::min(elidable, name.size());
    }
}

const DataBundleSlot* DataBundle::GetSlot(int slot) const {
    return ValidIndex(slot) ? m_slots[size_t(slot)].get() : nullptr;
}

bool DataBundle::IsSlotValid(int slot) const {
    const DataBundleSlot* s = GetSlot(slot);
    return s && s->valid;
}

int DataBundle::ValidSlotCount() const {
    int n = 0;
    for (int i = 0; i < kSlotCount; ++i) n += IsSlotValid(i) ? 1 : 0;
    return n;
}

void DataBundle::SetTitle(const QString& title) {
    // Without a valid slot the title is just kept: ShowBox returns early and takes it up on a
    // later call.
    m_title = title;
    ShowBox();
}

void DataBundle::ShowBox() {
    const int n = ValidSlotCount();
    // A box already on screen is left as it is when no slot is valid; DestroyBox is what takes it
    // away.
    if (n == 0) return;
    QWidget* page = m_owner.ReadoutPage();
    if (!page) return;
    // A box keeps the page it was made for, so another page means a new box.
    if (m_box && m_box->GetPage() != page) DestroyBox();
    if (!m_box) m_box = std::make_unique<CDataBundleDlg>(*this, page);
    m_box->SetTitle(m_title);
    m_box->show();

    const QRect graph = m_owner.GraphRectInPage();
    const int column = std::clamp(m_column, 0, 3);
    m_boxLeft = ColumnPoint(column, graph.left(), graph.width());
    // A time-based run's middle columns stand apart.
    if (m_owner.IsTimeBasedRun()) {
        if (column == 1) m_boxLeft -= 50;
        if (column == 2) m_boxLeft += 75;
    }
    // m_boxLeft is already up to date here, but a selected box keeps the place it was dragged to
    // until Deselect.
    if (m_selected) return;
    const QSize size = BoxSize(n, m_owner.ReadoutScale());
    // Centred on its column point.
    m_box->setGeometry(m_boxLeft - size.width() / 2, m_boxTop, size.width(), size.height());
    m_box->raise();
    m_box->update();
}

int DataBundle::ColumnPoint(int column, int left, int width) {
    // The columns start at a tenth of the width and lie 27% apart: with left 0 and width 1000 at
    // 100, 370, 640 and 910. In a time-based run ShowBox moves the middle two to 320 and 715.
    return int(width * 0.1 + left + column * 0.27 * width);
}

QSize DataBundle::BoxSize(int n, int sizeIndex) {
    return BoxSize(n, QSizeF(CWindowSizer::WidthRatio(unsigned(sizeIndex), 0),
                             CWindowSizer::HeightRatio(unsigned(sizeIndex), 0)));
}

QSize DataBundle::BoxSize(int n, QSizeF scale) {
    // At scale 1, one or two slots get 167 by 43 pixels and three or more get twice the height.
    // The title is not counted, so LineFont and LineHeight must fit it into the same height.
    return QSize(int(scale.width() * 167), int(scale.height() * (n < 3 ? 43 : 86)));
}

void DataBundle::RepaintBox() {
    if (m_box) m_box->repaint();
}

void DataBundle::Deselect() {
    // Cleared before ShowBox, which would otherwise return before it sets the geometry. The box
    // thus goes back to its column.
    m_selected = false;
    if (m_box) m_box->EndDrag();
    ShowBox();
}

void DataBundle::TrackDrag(int x, int y) {
    if (m_box) m_box->TrackDrag(x, y);
}

void DataBundle::EnsureBoxParent(QWidget* page) {
    if (m_box && m_box->GetPage() != page) {
        DestroyBox();
        ShowBox();
    }
}

std::string DataBundle::BoxValueText(const std::string& name, double value) {
    const std::string lower = Lower(name);
    // The words match anywhere in the name and in either case: 1234.5 under "Sample" gives
    // "1234.500", under a name with none of the words "1.23E+03".
    const bool counts = Contains(lower, "source") || Contains(lower, "sample") || Contains(lower, "fluor");
    return platform::CFormat(counts ? "%.3f" : "%.3G", value);
}

std::string DataBundle::LegendValueText(const std::string& name, double value) {
    const std::string lower = Lower(name);
    // Whole numbers here, cut and not rounded: a sample value of 1234.9 gives "1234". A "fluor"
    // name, which has three decimals in the box, takes the %.3G form in the legend.
    if (Contains(lower, "source") || Contains(lower, "sample")) return platform::CFormat("%d", int(value));
    return platform::CFormat("%.3G", value);
}

void DataBundle::DrawLegend(QPainter& painter, int w, int h, int s, int pageRight) const {
    if (ValidSlotCount() == 0) return;
    // As wide as its widest line, so that no text is cut.
    const QFontMetrics metrics = painter.fontMetrics();
    // The painter's font at the time of the call decides the widths, so the caller sets it first.
    w = std::max(w, metrics.horizontalAdvance(m_legendTitle) + 4);
    for (int i = 0; i < kSlotCount; ++i)
        if (const DataBundleSlot* slot = GetSlot(i); slot && slot->valid && !slot->name.empty())
            w = std::max(w, metrics.horizontalAdvance(QString::fromStdString(
                                slot->name + LegendValueText(slot->name, slot->value))) + 4);
    // Centred on the origin, then pushed left if the strokes would pass pageRight: with pageRight
    // 600, w 200 and s 12 the left edge is at most 384. A legend wider than the page starts at 0,
    // so its left end stays visible. A pageRight of 0 or less turns the limit off.
    QRect r(m_legendOrigin.x() - w / 2, m_legendOrigin.y(), w, h);
    // Long file names in the lines: the legend and its strokes stay on the page.
    if (pageRight > 0) r.moveLeft(std::max(0, std::min(r.left(), pageRight - w - s - s / 6 - 2)));
    if (!m_legendTitle.isEmpty()) {
        painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_legendTitle);
        r.translate(0, h);
    }
    for (int i = 0; i < kSlotCount; ++i) {
        const DataBundleSlot* slot = GetSlot(i);
        // A valid slot without a name takes no line here, whereas the box leaves an empty line for
        // it.
        if (!slot || !slot->valid || slot->name.empty()) continue;
        const QString text = QString::fromStdString(slot->name + LegendValueText(slot->name, slot->value));
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // Put back after the stroke, so that the next line's text is not drawn in this slot's
        // colour.
        const QPen previous = painter.pen();
        painter.setPen(QPen(platform::ToQColor(slot->color), 1));
        const int m = r.top() + r.height() / 2;
        const int from = r.left() + r.width() + s / 6;
        painter.drawLine(from, m, from + s, m);
        painter.setPen(previous);
        r.translate(0, h);
    }
}

// ------------------------------------------------------------ CDataBundleDlg

CDataBundleDlg::CDataBundleDlg(DataBundle& bundle, QWidget* page) : QWidget(page), m_bundle(bundle), m_page(page) {
    setAutoFillBackground(true);
    // The bundle holds the box in m_box and decides when it goes, so closing the widget must not
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QFont CDataBundleDlg::SizedFont() const {
    static constexpr double kPoints[3] = {7.0, 6.0, 5.0};
    const ReadoutHost& host = m_bundle.Owner();
    const int k = std::clamp(host.ReadoutSizeIndex(), 0, 2);
    // The window size's font, grown (or shrunk) as far as the page stands
    // larger than that size, by the tighter of its two factors as the page's
    // own texts are: 7 points on a page maximized on a large screen would be
    // a few pixels high.
    const QSizeF scale = host.ReadoutScale();
    const double grow = std::min(scale.width() / CWindowSizer::WidthRatio(unsigned(k), 0),
                                 scale.height() / CWindowSizer::HeightRatio(unsigned(k), 0));
    QFont f = font();
    // Index 0 on a page 1.5 times as wide and 1.2 times as high as that size gives 7.0 * 1.2 = 8.4
    // points. A factor of 0 or less counts as 1.
    f.setPointSizeF(std::max(kMinPoints, kPoints[k] * (grow > 0 ? grow : 1.0)));
    return f;
}

void CDataBundleDlg::EndDrag() {
    m_dragging = false;
    update();
}

// A box 167 pixels wide with a stroke of 15 leaves 167 - 2 - 15 - 2 = 148 for the text.
int CDataBundleDlg::TextRoom() const { return width() - 2 - StrokeLength() - StrokeLength() / 6; }

QString CDataBundleDlg::SlotText(const DataBundleSlot& slot, const QFontMetrics& metrics) const {
    const QString whole = QString::fromStdString(slot.name + DataBundle::BoxValueText(slot.name, slot.value));
    const int room = TextRoom();
    if (slot.elidable == 0 || metrics.horizontalAdvance(whole) <= room) return whole;
    // The fixed part of the name and the value are never shortened; the elidable part gets what
    // room is left, down to none.
    const QString rest =
        QString::fromStdString(slot.name.substr(slot.elidable) + DataBundle::BoxValueText(slot.name, slot.value));
    const QString name = QString::fromStdString(slot.name.substr(0, slot.elidable));
    const int nameRoom = std::max(0, room - metrics.horizontalAdvance(rest));
    // File names of one series often differ in a few characters only
    // ("run1" and "run2" of the same experiment): the shortened name keeps
    // those, from the first character that differs between the box's names.
    size_t common = std::string::npos;
    // common ends as the shortest prefix shared with another valid slot that has an elidable part:
    // 3 for "run1" and "run2". It stays npos when there is no such slot.
    for (int i = 0; i < DataBundle::kSlotCount; ++i) {
        const DataBundleSlot* other = m_bundle.GetSlot(i);
        if (!other || other == &slot || !other->valid || other->elidable == 0) continue;
        const std::string_view a(slot.name.data(), slot.elidable), b(other->name.data(), other->elidable);
        size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
        common = std::min(common, k);
    }
    // With no other name to compare, or names that differ from the first character on, no shared
    // start can be dropped, so the middle is cut.
    if (common == std::string::npos || common == 0) return metrics.elidedText(name, Qt::ElideMiddle, nameRoom) + rest;
    const QString tail = QString::fromStdString(slot.name.substr(common, slot.elidable - common));
    const QString ellipsis(QChar(0x2026));
    // Cut at the end while the first differing character stays, else at
    // the start while the whole differing end stays, else around it.
    QString kept = metrics.elidedText(name, Qt::ElideRight, nameRoom);
    // kept includes the ellipsis, hence the - 1. If "run1" is cut to "run" and the ellipsis, 3
    // characters remain, which is not more than common: the telling "1" is lost, so the start is
    // cut instead.
    if (kept != name && kept.size() - 1 <= qsizetype(common)) {
        kept = metrics.elidedText(name, Qt::ElideLeft, nameRoom);
        if (!kept.endsWith(tail)) kept = metrics.elidedText(ellipsis + tail, Qt::ElideRight, nameRoom);
    }
    return kept + rest;
}

std::vector<QString> CDataBundleDlg::LineTexts() const {
    std::vector<QString> texts;
    if (!m_title.isEmpty()) texts.push_back(m_title);
    // The same font and SlotText as in paintEvent, so these texts match the painted ones.
    const QFontMetrics metrics(LineFont());
    for (int i = 0; i < DataBundle::kSlotCount; ++i) {
        const DataBundleSlot* slot = m_bundle.GetSlot(i);
        if (slot && slot->valid && !slot->name.empty()) texts.push_back(SlotText(*slot, metrics));
    }
    return texts;
}

int CDataBundleDlg::StrokeLength() const { return int(WidthRatio(m_bundle.Owner()) * 15 + 0.5); }

QFont CDataBundleDlg::LineFont() const {
    // Lines are as many as the valid slots (a valid slot without a name
    // keeps its line empty), plus the title.
    const int lines = std::max(1, m_bundle.ValidSlotCount() + (m_title.isEmpty() ? 0 : 1));
    const int room = TextRoom();
    // Two slots and a title in a box 43 pixels high get (43 - 2) / 3 = 13 pixels a line, just
    // under the limit of fullLine + 2 = 14 at scale 1.
    const int lineRoom = std::max(1, (height() - 2) / lines);
    const int fullLine = int(HeightRatio(m_bundle.Owner()) * 12 + 0.5);
    QFont f = SizedFont();
    // Goes down in quarter points and takes the first font that fits in height and width. SlotText
    // is given the metrics of the font on trial and asks TextRoom, not LineFont, so the two do not
    // call each other without end.
    for (double points = f.pointSizeF(); points >= kMinPoints; points -= 0.25) {
        f.setPointSizeF(points);
        const QFontMetrics metrics(f);
        if (metrics.height() > std::min(lineRoom, fullLine + 2)) continue;
        // A file name is shortened rather than the font made smaller.
        bool fits = m_title.isEmpty() || metrics.horizontalAdvance(m_title) <= room;
        for (int i = 0; i < DataBundle::kSlotCount && fits; ++i) {
            const DataBundleSlot* slot = m_bundle.GetSlot(i);
            if (slot && slot->valid && !slot->name.empty())
                fits = metrics.horizontalAdvance(SlotText(*slot, metrics)) <= room;
        }
        if (fits) return f;
    }
    // Nothing fitted: the smallest size is used even if a text is wider than its room.
    f.setPointSizeF(kMinPoints);
    return f;
}

int CDataBundleDlg::LineHeight() const {
    const int lines = std::max(1, m_bundle.ValidSlotCount() + (m_title.isEmpty() ? 0 : 1));
    const int fullLine = int(HeightRatio(m_bundle.Owner()) * 12 + 0.5);
    // The lines must be counted as in LineFont, or the font would not suit the rows. With 43
    // pixels, three lines and scale 1 the smaller of 12 and 13 is taken.
    return std::max(1, std::min(fullLine, (height() - 2) / lines));
}

QRect CDataBundleDlg::FirstLineRect() const {
    const int s = StrokeLength();
    // The title ends where the lines end, left of their strokes.
    QRect line(1, 1, width() - 2, LineHeight());
    // The right edge of a QRect is inclusive: a width of 167 and a stroke of 15 give 149, and
    // PaintLine starts the stroke at 150 + 2.
    line.setRight(width() - s / 6 - s - 1);
    return line;
}

// Follows paintEvent line by line and must change with it. A valid slot without a name moves the
// line on but adds no rectangle, so the indices match LineTexts and not the slots.
std::vector<QRect> CDataBundleDlg::TextRects() const {
    const QFontMetrics metrics(LineFont());
    std::vector<QRect> rects;
    QRect line = FirstLineRect();
    auto add = [&](const QString& text) {
        const int w = metrics.horizontalAdvance(text);
        rects.push_back(QRect(line.right() + 1 - w, line.top(), w, line.height()));
    };
    if (!m_title.isEmpty()) {
        add(m_title);
        line.translate(0, line.height());
    }
    for (int i = 0; i < DataBundle::kSlotCount; ++i) {
        const DataBundleSlot* slot = m_bundle.GetSlot(i);
        if (!slot || !slot->valid) continue;
        if (!slot->name.empty()) add(SlotText(*slot, metrics));
        line.translate(0, line.height());
    }
    return rects;
}

void CDataBundleDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int lh = LineHeight();
    const int s = StrokeLength();
    painter.setFont(LineFont());
    QRect line = FirstLineRect();
    if (!m_title.isEmpty()) {
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
        line.translate(0, lh);
    }
    for (int i = 0; i < DataBundle::kSlotCount; ++i) {
        const DataBundleSlot* slot = m_bundle.GetSlot(i);
        if (!slot || !slot->valid) continue;
        PaintLine(*slot, painter, line, s, s / 6);
        line.translate(0, lh);
    }
    // Drawn last, so that the dotted frame lies over the lines.
    if (m_dragging) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        const int w = width(), h = height();
        painter.drawPolyline(QPolygon({QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1), QPoint(0, 0)}));
    }
}

void CDataBundleDlg::PaintLine(const DataBundleSlot& slot, QPainter& painter, const QRect& line, int s, int g) {
    if (slot.name.empty()) return;
    const QString text = SlotText(slot, painter.fontMetrics());
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    const QPen previous = painter.pen();
    painter.setPen(QPen(platform::ToQColor(slot.color), 1));
    const int m = (line.top() + line.bottom() + 1) / 2;
    const int right = line.right() + 1;
    painter.drawLine(right + g, m, right + g + s, m);
    painter.setPen(previous);
}

void CDataBundleDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // Re-places every readout (this one's object stays; its window too).
    m_bundle.Owner().RefreshMarkerReadouts();
    m_dragging = true;
    // Selected after the refresh, so that the refresh can still place the box; from here on
    // ShowBox leaves its geometry alone.
    m_bundle.Select();
    // Read after the refresh, which may have moved the box. The mouse position is kept in page
    // coordinates because the box itself moves during the drag.
    m_pressBoxLeft = x();
    m_pressBoxTop = y();
    m_curLeft = x();
    m_pressMouseX = p.x() + x();
    m_pressMouseY = p.y() + y();
    update();
}

// Takes page coordinates and measures from the press, not from the last move: a box at 200 pressed
// at 250 stands at 250 when the mouse reaches 300. Pushing against the page's edge therefore
// leaves no lasting shift.
void CDataBundleDlg::TrackDrag(int px, int py) {
    if (!m_dragging) return;
    m_lastMouse = QPoint(px, py);
    // Sideways only, and never above the row under the graph.
    int left = m_pressBoxLeft - m_pressMouseX + px;
    if (QWidget* page = parentWidget()) left = std::clamp(left, 0, std::max(0, page->width() - width()));
    // bottom() is the last row inside the graph, so + 1 is the first row under it and the box
    // stays at least 30 pixels below that.
    const int top = std::max(m_pressBoxTop, m_bundle.Owner().GraphRectInPage().bottom() + 1 + 30);
    if (left == m_curLeft && top == y()) return;
    move(left, top);
    raise();
    show();
    m_curLeft = left;
}

void CDataBundleDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        const QPoint p = event->position().toPoint();
        // The event's position is relative to the box, so the box's own place is added to get page
        // coordinates.
        TrackDrag(p.x() + x(), p.y() + y());
        m_bundle.Owner().RepaintMarkerReadouts();
        // Taken here: passed on to the page, the move would be mapped through
        // the box's new place and drag it a second time, ahead of the pointer.
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CDataBundleDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Fetched up front: the host is not part of this box and can still be used when the refresh
    // below has replaced it.
    ReadoutHost& host = m_bundle.Owner();
    const int column = host.FindReadoutColumn(event->position().toPoint().x() + x());
    // If the column is taken, the bundle keeps the one it had.
    if (host.IsReadoutColumnFree(column)) m_bundle.ChooseColumn(column);
    // Everything re-placed; this box may be remade meanwhile, so nothing of
    // it is touched afterwards.
    QWidget* page = m_page;
    host.RefreshMarkerReadouts();
    if (page) page->setFocus();
}
