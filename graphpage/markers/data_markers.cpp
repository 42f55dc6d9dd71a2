/*
 * Keeps the ordered list of data markers on the graph page, each owning its readout box. When a
 * marker's x is set, by the CURSOR text, the spin or a drag, the row at that x is looked up in the
 * opened file, the compared files or the live run and fills the box. Marker i is also cursor i of
 * the plot, so both share the list's order. At most one marker is main, and the calls about the
 * active marker mean that one. Box updates asked for during a paint are put off to the event loop.
 */
#include "graphpage/markers/data_markers.h"

#include "graphpage/markers/data_marker_dialogs.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "data/data_set.h"
#include "data/export_file.h"
#include "graph/compare_file_offsets_dlg.h"
#include "graph/graph.h"
#include "graphpage/plot/page_adjustment_panels.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/overlay_traces_dlg.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/markers/marker_readout_lines.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/spin_arrows.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/gdi_style.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"
#include "shell/logical_font_height.h"
#include "shell/window_sizer.h"

namespace {

// A value wider than its static gets a smaller font rather than losing digits.
void FitLabelText(QLabel& label) {
    QFont font = label.font();
    // A logical height may be negative, so its sign is kept while the size shrinks: -16 becomes
    // -15, then -14. The loop stops at 6 even if the text is still too wide, and a font that
    // already fits is left as it is.
    const int height = shell::LogicalHeight(font);
    const int sign = height < 0 ? -1 : 1;
    int size = std::abs(height);
    while (size > 6 && QFontMetrics(font).horizontalAdvance(label.text()) > label.width())
        font = shell::WithLogicalHeight(font, sign * --size);
    if (font != label.font()) label.setFont(font);
}

}  // namespace

DataMarkers::DataMarkers(DataMarkersHost& page, const GraphPageParts& parts) : m_page(page), m_parts(parts) {
    if (auto* edit = m_parts.window.ControlAs<QLineEdit>(kIdCursorEdit)) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            // Text the program wrote only clears the flag.
            if (std::exchange(m_cursorTextByProgram, false)) return;
            ApplyCursorText();
        });
    }
    // The CURSOR spin steps the main marker as the arrow keys do: up to the right.
    ConnectSpinArrows(m_parts.window.ControlAs<QSpinBox>(kIdCursorSpin), this,
                      [this](bool up) { StepActiveDataMarker(!up); });
    // The list starts with one main marker. Adding it places boxes and refills the rings at once,
    // so the page and its parts must be usable before this object is built.
    AddDataMarker();
}

DataMarkers::~DataMarkers() {
    // The boxes are children of the page: they go before it does.
    m_markers.clear();
    if (m_hint) delete m_hint.data();
    if (m_dataMarkersMenu) delete m_dataMarkersMenu.data();
}

// ------------------------------------------------------------ the list

const DataMarker* DataMarkers::Marker(int i) const {
    // Any index may be asked for: one outside the list gives null, which the index-based readers
    // turn into their own default.
    return i >= 0 && i < Count() ? m_markers[size_t(i)].get() : nullptr;
}

DataBundle* DataMarkers::MarkerReadout(int i) const {
    const DataMarker* marker = Marker(i);
    return marker ? marker->readout.get() : nullptr;
}

// Gives -1 when no marker is main, as happens for a moment after the main one is deleted; the
// accessors below then return defaults and their setters do nothing.
int DataMarkers::ActiveIndex() const {
    for (int i = 0; i < Count(); ++i)
        if (m_markers[size_t(i)]->isMain) return i;
    return -1;
}

DataMarker* DataMarkers::GetActiveMarker() const {
    const int i = ActiveIndex();
    return i >= 0 ? m_markers[size_t(i)].get() : nullptr;
}

DataBundle* DataMarkers::GetActiveMarkerBundle() const {
    DataMarker* m = GetActiveMarker();
    return m ? m->readout.get() : nullptr;
}

double DataMarkers::GetActiveMarkerX() const {
    DataMarker* m = GetActiveMarker();
    return m ? m->x : 0.0;
}

// Unlike GetActiveMarkerX, this tells a missing main marker from one that stands at 0.
std::optional<double> DataMarkers::MainMarkerX() const {
    const DataMarker* m = GetActiveMarker();
    return m ? std::optional<double>(m->x) : std::nullopt;
}

// Stores the x alone: the CURSOR text, the plot's lines and the boxes stay as they were until the
// caller updates them.
void DataMarkers::SetActiveMarkerX(double x) {
    if (DataMarker* m = GetActiveMarker()) m->x = x;
}

// Call this while the markers still hold x in the old unit, and once per change of unit: a second
// call would take positions for sample numbers or the other way round.
void DataMarkers::ConvertMarkersToAxis(XAxisKind xAxisType) {
    const bool toPosition = IsPositionAxis(xAxisType);
    // The file the markers read: the opened one, else the first compared.
    const DataSet* file = FileAt(0);
    for (int k = 1; !file && k <= 4; ++k) file = FileAt(k);
    const bool positionOnly = m_parts.run.HasEventMarkerData();
    // Each marker's x in the new unit: the same sample, read there.
    auto convert = [&](double from) {
        std::optional<double> x;
        if (file) {
            if (toPosition) {
                // Sample number to position: the row's own position plus the file's shift. The
                // other branch takes the shift off first, because the file is searched by its own
                // positions.
                const int i = file->SampleIndexAt(from);
                if (const NodeRef node = i >= 0 ? file->GetNodeAt(i) : nullptr)
                    x = (*node).sample[kSlotPosition] + file->GetXShift();
            } else if (const NodeRef node = file->FindNodeAtPosition(from - file->GetXShift())) {
                x = file->SampleXOf(int(node.Index()));
            }
            return x;
        }
        m_parts.intake.RunList().ReadLocked([&](const RunSampleList& list) {
            // With no rows there is nothing to convert by: x stays unset and the marker ends at 0.
            if (list.Count() == 0) return;
            if (toPosition) {
                // Rounds to the nearest row and clamps to the list. With 10 rows, 4.5 gives row 5,
                // 12.4 gives row 9 and -3 gives row 0.
                const double walk = std::floor(from + 0.5);
                const SampleRecord& s = list.At(walk <= 0 ? 0 : std::min(size_t(walk), list.Count() - 1));
                // Unless the run has event marker data, a row has two positions that count and the
                // smaller one is taken: 104 and 100 give 100.
                x = positionOnly ? s[kSlotPosition] : std::min(s[kSlotPosition], s[kSlotPosition2]);
            } else {
                x = double(list.FindIndexAt(from, positionOnly));
            }
        });
        return x;
    };
    for (const auto& m : m_markers) {
        m->x = convert(m->x).value_or(0.0);
        // The remembered run row and file row belong to the old x, so they are dropped together
        // with it.
        m->runNode = {};
        m->fileSlot = -1;
        m->fileNode = -1;
    }
    const DataMarker* main = GetActiveMarker();
    if (!main) return;
    // The format follows the axis passed in, not XAxisType(): 12.5 is written as 12.50 on a
    // position axis, and sample numbers get no decimals.
    m_cursorText = platform::CFormat(toPosition ? "%.2f" : "%.0f", main->x);
    if (auto* edit = m_parts.window.ControlAs<QLineEdit>(kIdCursorEdit)) {
        // The flag makes the textChanged handler ignore this write. Qt sends no signal when the
        // text is unchanged, so the flag is also cleared by hand afterwards; left set, it would
        // swallow the user's next edit.
        m_cursorTextByProgram = true;
        edit->setText(QString::fromStdString(m_cursorText));
        m_cursorTextByProgram = false;
    }
}

uint32_t DataMarkers::GetActiveMarkerStepTime() const {
    DataMarker* m = GetActiveMarker();
    return m ? m->lastStepTime : 0;
}

double DataMarkers::GetActiveMarkerStep() const {
    DataMarker* m = GetActiveMarker();
    return m ? m->step : 0.0;
}

void DataMarkers::SetActiveMarkerStep(double step) {
    if (DataMarker* m = GetActiveMarker()) m->step = step;
}

RunSampleRef DataMarkers::GetActiveMarkerRunNode() const {
    DataMarker* m = GetActiveMarker();
    return m ? m->runNode : RunSampleRef{};
}

void DataMarkers::SetActiveMarkerRunNode(const RunSampleRef& ref) {
    if (DataMarker* m = GetActiveMarker()) m->runNode = ref;
}

int DataMarkers::GetActiveMarkerFileNode() const {
    DataMarker* m = GetActiveMarker();
    return m ? m->fileNode : -1;
}

void DataMarkers::SetActiveMarkerFileNode(int slot, int index) {
    if (DataMarker* m = GetActiveMarker()) {
        // A negative index means no row, so the slot is cleared too and the pair cannot name a
        // file without a row.
        m->fileSlot = index >= 0 ? slot : -1;
        m->fileNode = index;
    }
}

// ------------------------------------------------------------ page helpers

LiveView& DataMarkers::Window() const { return m_parts.view; }

XAxisKind DataMarkers::XAxisType() const { return m_parts.axis.XAxisType(); }

const DataSet* DataMarkers::FileAt(int slot) const { return m_parts.run.DataFile(slot); }

void DataMarkers::WriteCursorEdit(double x) {
    m_cursorText = platform::CFormat(AxisTraits(XAxisType()).cursorFormat, x);
    auto* edit = m_parts.window.ControlAs<QLineEdit>(kIdCursorEdit);
    // Returning on equal text matters: setText would then send no signal, and the flag set below
    // would stay up and hide the user's next edit.
    if (!edit || edit->text().toStdString() == m_cursorText) return;
    m_cursorTextByProgram = true;
    edit->setText(QString::fromStdString(m_cursorText));
}

GraphCursors DataMarkers::Cursors() const {
    GraphCursors cursors;
    cursors.show = true;
    // One position per marker in list order, which is what ties cursor i to marker i.
    for (const auto& m : m_markers) cursors.positions.push_back(m->x);
    return cursors;
}

void DataMarkers::SendCursorsToGraph() {
    // A marker moves often and alone: the lines of the plot's content follow.
    const GraphCursors cursors = Cursors();
    m_parts.graph.SetCursors(cursors.show, cursors.positions);
}

void DataMarkers::FocusPage() {
    m_parts.window.setFocus();
}

void DataMarkers::CompactDataMarkers() {
    // Closes the gaps left by reset(). The loops over the list use entries without a null check,
    // so this must run before any of them after a marker is dropped.
    m_markers.erase(std::remove(m_markers.begin(), m_markers.end(), nullptr), m_markers.end());
}

// ------------------------------------------------------------ adding and placing

void DataMarkers::AddDataMarker() {
    // At the limit nothing changes but the message; the count it shows is then the limit itself.
    if (Count() >= kMaxMarkers) {
        BigMessageBox("Error", platform::CFormat("No more than %d data markers are permitted.", Count()),
                      MB_ICONERROR, &m_parts.window, 0);
        return;
    }
    // The old main marker gives way before the new one is added, which keeps at most one main.
    for (auto& m : m_markers) m->isMain = false;
    auto marker = std::make_unique<DataMarker>();
    marker->readout = std::make_unique<DataBundle>(*this);
    marker->isMain = true;
    m_markers.push_back(std::move(marker));
    // Comes after the push because placing looks up the main marker in the list. The columns are
    // not assigned here, as the new marker still has to be moved to its x.
    PlaceMarkerReadouts();
    RefillDisplayRings();
}

void DataMarkers::BeginPlaceDataMarker() {
    // A hint left from an earlier placing or move is removed, so that one at most is on the graph.
    if (m_hint) delete m_hint.data();
    CGraph& graph = m_parts.graph;
    graph.setCursor(Qt::CrossCursor);
    auto* hint = new QLabel("Move the mouse cursor to the location on the graph for the new data marker.", &graph);
    hint->setAutoFillBackground(true);
    hint->setFrameShape(QFrame::Box);
    hint->adjustSize();
    // Top right corner with a pixel to spare: a hint 300 wide on a graph 800 wide starts at 499.
    hint->move(graph.width() - hint->width() - 1, 1);
    hint->show();
    m_hint = hint;
    m_parts.window.update();
    // Placing stays on until FinishPlacing clears it along with the hint and the cross cursor.
    m_placingMarker = true;
}


void DataMarkers::FinishPlacing(int x) {
    if (m_hint) delete m_hint.data();
    m_placingMarker = false;
    m_parts.graph.unsetCursor();
    AddDataMarker();
    // Works on the main marker, which AddDataMarker has just made the new one. The columns come
    // last because they depend on its final x.
    MoveActiveMarkerToPixel(x);
    AssignReadoutColumns();
}

// ------------------------------------------------------------ selecting, moving, deleting

void DataMarkers::SetActiveDataMarker(int index) {
    // Checked before any flag is touched, so a bad index leaves the present main marker in place.
    if (index < 0 || index >= Count()) return;
    for (auto& m : m_markers) m->isMain = false;
    m_markers[size_t(index)]->isMain = true;
    WriteCursorEdit(m_markers[size_t(index)]->x);
    FocusPage();
}

void DataMarkers::SelectDataMarkerForMove(int index) {
    if (index < 0 || index >= Count()) return;
    // Marks the marker that DragMarkerHandle will look for; the mode lasts until the page's
    // button-up clears it.
    m_markers[size_t(index)]->moveMode = true;
    SetActiveDataMarker(index);
    CGraph& graph = m_parts.graph;
    // Counted from the top of the graph, as the drag counts it; a graph 400 high puts the handle
    // at 200.
    m_markers[size_t(index)]->handleY = graph.height() / 2;
    graph.RedrawAll();
    if (m_hint) delete m_hint.data();
    auto* hint = new QLabel("Left-click and drag on the small box in the middle of the cursor to move it.", &graph);
    hint->setAutoFillBackground(true);
    hint->setFrameShape(QFrame::Box);
    hint->adjustSize();
    hint->move(0, 0);
    hint->show();
    m_hint = hint;
}

void DataMarkers::DragMarkerHandle(int x, int y) {
    if (!m_draggingMarkerHandle) return;
    if (m_hint) delete m_hint.data();
    auto it = std::find_if(m_markers.begin(), m_markers.end(), [](const auto& m) { return m->moveMode; });
    if (it == m_markers.end()) return;
    DataMarker& m = **it;
    const QRect g = GraphRectInPage();
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to get the edge
    // itself.
    const int gL = g.left(), gT = g.top(), gR = g.right() + 1, gB = g.bottom() + 1;
    // Outside the graph the marker keeps its last place. The test on gR and gL also keeps the
    // division below from dividing by zero.
    if (x >= gL && x <= gR && y >= gT && y <= gB && gR > gL) {
        const LiveView& v = Window();
        // Maps the pixel linearly onto the visible range. With the graph from 100 to 500 and a
        // view of 0 to 1000, pixel 200 gives 100 / 400 * 1000 = 250.
        m.x = v.xMin + double(x - gL) / double(gR - gL) * (v.xMax - v.xMin);
        m.handleY = y - gT;
    }
    UpdateVisibleWindow(true, true);
    m_parts.graph.RedrawAll();
    // repaint() draws at once, where update() would wait for the event loop, so the line keeps up
    // with the mouse during the drag.
    m_parts.graph.repaint();
    RepaintMarkerReadouts();
}

void DataMarkers::OnPageButtonUp() {
    m_draggingMarkerHandle = false;
    // Move mode ends with the button, so another drag needs SelectDataMarkerForMove again.
    for (auto& m : m_markers) m->moveMode = false;
}

void DataMarkers::DeleteSelectedDataMarker() {
    if (m_selectedMarker < 0 || m_selectedMarker >= Count()) return;
    // The marker goes together with its box, then the gap is closed before the refresh walks the
    // list.
    m_markers[size_t(m_selectedMarker)].reset();
    CompactDataMarkers();
    // For kIgnoreClicksMs from now, clicks on the graph are to be ignored.
    m_ignoreGraphClicksUntil = platform::TimeMs() + kIgnoreClicksMs;
    RefreshDataMarkers();
    FocusPage();
    // Runs after the refresh: it may sort the list, and the markers left over may spread over
    // other columns.
    AssignReadoutColumns();
}

void DataMarkers::RemoveSecondaryMarkers() {
    for (auto& m : m_markers)
        if (!m->isMain) m.reset();
    CompactDataMarkers();
    AssignReadoutColumns();
}

// ------------------------------------------------------------ readout columns and boxes

void DataMarkers::AssignReadoutColumns() {
    // Column -1 stands for none; old columns must not linger while new ones are given out.
    for (auto& m : m_markers) m->readout->SetColumn(-1);
    std::vector<const DataMarker*> before;
    for (const auto& m : m_markers) before.push_back(m.get());
    // Equal x keep their order.
    std::stable_sort(m_markers.begin(), m_markers.end(), [](const auto& a, const auto& b) { return a->x < b->x; });
    // Marker i is cursor i of the plot, whose paint titles box i: a new
    // order goes to the plot, or the boxes would carry other markers' titles.
    bool reordered = false;
    // Compares addresses, not x: what counts is whether some marker now stands at another index.
    for (size_t i = 0; i < before.size(); ++i) reordered = reordered || before[i] != m_markers[i].get();
    if (reordered) {
        SendCursorsToGraph();
        m_parts.graph.RedrawAll();
    }
    const LiveView& v = Window();
    // The visible range is cut into quarters, one per column. For a view of 0 to 100 the cuts are
    // 25, 50 and 75: x 24 is in column 0, 25 in column 1 and 75 in column 3.
    const double q = (v.xMax - v.xMin) * 0.25;
    const double q1 = v.xMin + q, mid = v.xMin + (v.xMax - v.xMin) * 0.5, q3 = v.xMax - q;
    auto quarter = [&](double x) { return x < q1 ? 0 : x < mid ? 1 : x < q3 ? 2 : 3; };
    auto column = [&](int i, int c) { m_markers[size_t(i)]->readout->SetColumn(c); };
    auto x = [&](int i) { return m_markers[size_t(i)]->x; };
    switch (Count()) {
    case 1: column(0, quarter(x(0))); break;
    case 2: {
        // The first box goes no further than column 2, so one is left to its right. In a view of 0
        // to 100, markers at 80 and 90 get columns 2 and 3, and markers at 10 and 20 get 0 and 1.
        const int first = x(0) < q1 ? 0 : x(0) < mid ? 1 : 2;
        column(0, first);
        column(1, std::max(first + 1, quarter(x(1))));
        break;
    }
    case 3:
        // Three boxes leave one column empty, and the markers decide which. In a view of 0 to 100,
        // 10, 30 and 60 give columns 0, 1 and 2; 10, 60 and 70 give 0, 2 and 3; a first marker at
        // 25 or more gives 1, 2 and 3.
        if (x(0) < q1) {
            column(0, 0);
            if (x(1) < mid) {
                column(1, 1);
                column(2, x(2) < q3 ? 2 : 3);
            } else {
                column(1, 2);
                column(2, 3);
            }
        } else {
            column(0, 1);
            column(1, 2);
            column(2, 3);
        }
        break;
    case 4:
        // Four boxes fill the four columns, so the sorted order alone decides.
        for (int i = 0; i < 4; ++i) column(i, i);
        break;
    default: break;
    }
    // A box the user dropped at a column stays there; the marker that was
    // given that column takes the dropped one's instead.
    for (auto& m : m_markers) {
        const int chosen = m->readout->ChosenColumn();
        if (chosen < 0 || m->readout->Column() == chosen) continue;
        // Swapping keeps the columns distinct: with columns 0, 1 and 2 and the first box dropped
        // at 2, the result is 2, 1 and 0. If two markers chose the same column, the later one in
        // the list gets it.
        for (auto& other : m_markers)
            if (other != m && other->readout->Column() == chosen) other->readout->SetColumn(m->readout->Column());
        m->readout->SetColumn(chosen);
    }
}

int DataMarkers::FindReadoutColumn(int x) const {
    const QRect graph = GraphRectInPage();
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (std::abs(DataBundle::ColumnPoint(i, graph.left(), graph.width()) - x) <
            std::abs(DataBundle::ColumnPoint(best, graph.left(), graph.width()) - x))
            best = i;
    return best;
}

bool DataMarkers::IsReadoutColumnFree(int column) const {
    // A column outside 0 to 3 counts as not free, so a caller cannot drop a box there.
    if (column < 0 || column > 3) return false;
    return std::none_of(m_markers.begin(), m_markers.end(),
                        [&](const auto& m) { return m->readout->Column() == column; });
}

void DataMarkers::PlaceMarkerReadouts() {
    // While the device reader runs, the boxes are cleared instead of shown. Both readout updates
    // end here, so they obey this too.
    if (m_parts.intake.IsDeviceReaderRunning()) {
        ClearMarkerReadouts();
        return;
    }
    DataMarker* main = GetActiveMarker();
    if (!main) return;
    // The box starts 30 pixels below the graph's lower edge: a graph with top 0 and height 400
    // gives 430.
    main->readout->SetBoxTop(GraphRectInPage().bottom() + 1 + 30);
    for (auto& m : m_markers) m->readout->ShowBox();
    FocusPage();
}

void DataMarkers::OnPageResized() {
    // After the resize is done: the window sizer records its new size last.
    QTimer::singleShot(0, this, [this] {
        const int top = GraphRectInPage().bottom() + 1 + 30;
        for (auto& m : m_markers) {
            m->readout->SetBoxTop(top);
            m->readout->ShowBox();
        }
        // The labels may have become narrower than their text; the fit shrinks a font and does not
        // enlarge it.
        for (int id : GraphPageTraces::kReadoutIds)
            if (auto* label = m_parts.window.ControlAs<QLabel>(id)) FitLabelText(*label);
    });
}

void DataMarkers::ClearMarkerReadouts() {
    for (auto& m : m_markers) m->readout->ClearAll();
}

void DataMarkers::RefreshMarkerReadouts() {
    for (auto& m : m_markers) m->readout->Deselect();
}

void DataMarkers::RepaintMarkerReadouts() {
    for (auto& m : m_markers) m->readout->RepaintBox();
}

// ------------------------------------------------------------ ReadoutHost

QWidget* DataMarkers::ReadoutPage() { return &m_parts.window; }

QRect DataMarkers::GraphRectInPage() const { return m_parts.graph.geometry(); }

bool DataMarkers::IsTimeBasedRun() const { return m_parts.run.TimeBased(); }

int DataMarkers::ReadoutSizeIndex() const {
    return m_page.WindowSizeIndex();
}

QSizeF DataMarkers::ReadoutScale() const {
    // The page lays its controls out for its whole window: the boxes follow
    // the window's size against the first window size, which at each of the
    // three sizes is that size's ratio.
    const GraphPageWindow& window = m_parts.window;
    // A window without a size yet would give a scale of zero, so the interface's own default is
    // used.
    if (window.width() <= 0 || window.height() <= 0) return ReadoutHost::ReadoutScale();
    // Width and height scale apart: a window 1.5 times as wide as the first preset and just as
    // high gives 1.5 and 1.0. The cast avoids whole-number division.
    return {double(window.width()) / CWindowSizer::PresetWidth(0),
            double(window.height()) / CWindowSizer::PresetHeight(0)};
}

// ------------------------------------------------------------ after changes

void DataMarkers::RefreshDataMarkers() {
    SendCursorsToGraph();
    m_parts.display.RedrawGraph();
    RefillDisplayRings();
    // If the main marker was the one removed, the first in the list takes over, so the CURSOR text
    // and the calls about the active marker have one to work with.
    if (!GetActiveMarker() && !m_markers.empty()) {
        m_markers.front()->isMain = true;
        WriteCursorEdit(m_markers.front()->x);
    }
}

void DataMarkers::RefillDisplayRings() {
    // The boxes at once; the value readouts at the main marker are the
    // trace part's (it reads MainMarkerX).
    if (m_page.IsCompareMode() || m_parts.run.RunHeaderNow() || m_parts.run.DataFile(0)) UpdateDataMarkerReadouts();
    m_parts.traces.RefillDisplayRings();
}

// ------------------------------------------------------------ readouts

std::optional<SampleRecord> DataMarkers::CurrentSampleAt(double x, double* rowX) {
    // The opened file comes before the live run. Empty means no row was found, and then rowX is
    // left untouched; callers who do not need the row's own x may pass null.
    const bool byPosition = IsPositionAxis(XAxisType());
    if (const DataSet* file = FileAt(0)) {
        if (!byPosition) {
            // The row the trace draws at this sample number.
            const int i = file->SampleIndexAt(x);
            if (i < 0 || i > file->GetNodeCount()) return std::nullopt;
            const SampleRef s = file->GetSampleAt(i);
            if (!s) return std::nullopt;
            if (rowX) *rowX = file->SampleXOf(i);
            return *s;
        }
        // The file is searched by its own positions: with a shift of 5, a marker at 105 looks up
        // 100.
        const NodeRef node = file->FindNodeAtPosition(x - file->GetXShift());
        if (!node) return std::nullopt;
        if (rowX) *rowX = (*node).sample[kSlotPosition] * file->GetXGain() + file->GetXShift();
        return (*node).sample;
    }
    std::optional<SampleRecord> found;
    double at = 0.0;
    const bool positionOnly = m_parts.run.HasEventMarkerData();
    // The row is copied out inside the callback, because the list is lent to it just for the call.
    m_parts.intake.RunList().ReadLocked([&](const RunSampleList& list) {
        if (list.Count() == 0) return;
        if (!byPosition) {
            const double walk = std::floor(x + 0.5);
            const size_t i = walk <= 0 ? 0 : std::min(size_t(walk), list.Count() - 1);
            found = list.At(i);
            // On the sample axis a row's x is its index, so a marker at 4.6 reports 5.
            at = double(i);
            return;
        }
        found = list.At(list.FindIndexAt(x, positionOnly));
        // Of a row's two positions, the one the marker stands nearer.
        const double p = (*found)[kSlotPosition], p2 = (*found)[kSlotPosition2];
        // With positions 100 and 104, a marker at 103 reports 104, being 1 away instead of 3. A
        // tie goes to the first position.
        at = positionOnly || std::fabs(x - p) <= std::fabs(x - p2) ? p : p2;
    });
    if (found && rowX) *rowX = at;
    return found;
}

void DataMarkers::NoteReadX(DataBundle& readout, std::optional<double> x, bool& changed) {
    // The flag is raised here and not lowered, so one flag gathers the changes of all markers in a
    // pass. Going from no x to some x counts as a change too.
    if (readout.ReadX() != x) changed = true;
    readout.SetReadX(x);
}

void DataMarkers::UpdateDataMarkerReadouts() {
    if (m_page.IsCompareMode()) {
        UpdateCompareMarkerReadouts();
        return;
    }
    // What holds for the whole page is gathered once; the loop below then reads just the rows at
    // each marker.
    ReadoutLineFacts facts;
    for (int t = 0; t < kTraceCount; ++t) facts.shown[size_t(t)] = m_parts.prefs.ShowTrace(t);
    facts.mode = m_parts.run.DetectionMode();
    facts.dualFluorescence = m_parts.run.IsDualFluorescence();
    facts.overlayShown = m_page.HasOverlay();
    facts.overlayOffsetsPanel =
        facts.overlayShown && m_overlayPanels && m_overlayPanels->Panels().XOffsets() != nullptr;
    facts.overlayTracesPanel = facts.overlayShown && m_overlay && m_overlay->Panel() != nullptr;
    for (int k = 0; k < 10; ++k) facts.seriesColors[size_t(k)] = m_parts.graph.GetSeriesColor(k);
    const DataSet* overlay = m_page.GetOverlayDataSet();
    // When the two files were taken in different detection modes, the same line may come from
    // different columns, so each row gets its own slot for either file.
    if (facts.overlayShown && OverlayAcrossModes(m_parts.run.DataFile(0), overlay)) {
        // The panel's rows, each file read from its own column of a row.
        const DetectionMode own = ShownModeOfFile(m_parts.run.DataFile(0)), theirs = ShownModeOfFile(overlay);
        const COverlayTracesDlg* panel = m_overlay ? m_overlay->Panel() : nullptr;
        // Without an open panel, the mode joined from both files decides the rows.
        const DetectionMode rows = panel ? panel->GetTraceDetectionMode() : OverlayUnionMode(own, theirs);
        facts.acrossModes = true;
        for (int row = 0; row < 3; ++row) {
            const OverlayQuantity q = OverlayRowQuantity(rows, row, m_parts.prefs.ShowTraces());
            ReadoutLineFacts::Row& r = facts.rows[size_t(row)];
            r.name = q == OverlayQuantity::kAbsA    ? "Abs A: "
                     : q == OverlayQuantity::kAbsB  ? "Abs B: "
                     : q == OverlayQuantity::kRatio ? "AbsA/AbsB: "
                     : q == OverlayQuantity::kFluor1 ? "Fluor: "
                     : q == OverlayQuantity::kFluor2 ? "Fluor2: "
                                                     : "";
            // A quantity that a file does not have leaves its slot as it was initialised.
            if (const std::optional<int> c = OverlayQuantityChannel(q, own)) r.currentSlot = SlotOfChannel(*c);
            if (const std::optional<int> c = OverlayQuantityChannel(q, theirs)) r.overlaySlot = SlotOfChannel(*c);
        }
    }
    const bool byPosition = IsPositionAxis(XAxisType());
    bool retitle = false;
    for (auto& m : m_markers) {
        if (!m->readout) continue;
        // Remembered before the fill and put back after it, so NoteReadX compares with the last
        // update whatever the fill does to the value.
        const std::optional<double> before = m->readout->ReadX();
        double currentX = 0.0, overlayX = 0.0;
        std::optional<SampleRecord> current = CurrentSampleAt(m->x, &currentX);
        std::optional<SampleRecord> overlaySample;
        if (overlay) {
            if (byPosition) {
                if (const NodeRef node = overlay->FindNodeAtPosition(m->x - overlay->GetXShift())) {
                    overlaySample = (*node).sample;
                    overlayX = (*node).sample[kSlotPosition] * overlay->GetXGain() + overlay->GetXShift();
                }
            } else {
                const int i = overlay->SampleIndexAt(m->x);
                // A negative index is not passed on; the box then gets no overlay row for this
                // marker.
                if (const SampleRef s = i >= 0 ? overlay->GetSampleAt(i) : nullptr) {
                    overlaySample = *s;
                    overlayX = overlay->SampleXOf(i);
                }
            }
        }
        FillReadoutLines(*m->readout, current ? &*current : nullptr, overlaySample ? &*overlaySample : nullptr,
                         facts);
        // The current row names the box; the overlay's when it alone is read.
        m->readout->SetReadX(before);
        NoteReadX(*m->readout,
                  current ? std::optional<double>(currentX)
                          : overlaySample ? std::optional<double>(overlayX) : std::nullopt,
                  retitle);
    }
    // One repaint after the loop serves all boxes, since the plot's paint is what sets their
    // titles.
    if (retitle) m_parts.graph.update();
    PlaceMarkerReadouts();
}

void DataMarkers::UpdateCompareMarkerReadouts() {
    if (!m_comparePanels) return;
    const PageAdjustmentPanels& compare = *m_comparePanels;
    CCompareFileOffsetsDlg* panel = compare.XOffsets();
    // Without all four adjustment panels nothing is updated, and the boxes keep what they show.
    if (!panel || !compare.YOffsets() || !compare.XScale() || !compare.YScale()) return;
    std::array<bool, kTraceCount> shown{};
    for (int t = 0; t < kTraceCount; ++t) shown[size_t(t)] = m_parts.prefs.ShowTrace(t);
    const bool byPosition = IsPositionAxis(XAxisType());
    const DataMarker* main = GetActiveMarker();
    bool retitle = false;
    for (auto& m : m_markers) {
        if (!m->readout) continue;
        DataBundle& readout = *m->readout;
        // The panel's Value column reads the main marker.
        const bool fillPanel = m.get() == main;
        // The printed legend's title names the row of the first line (each
        // set reads its own row; with their offsets these may lie apart).
        std::optional<double> readX;
        for (int j = 0; j < 4; ++j) {
            // Box slot j belongs to compared file j + 1, because file slot 0 is the opened file.
            const DataSet* set = m_parts.run.DataFile(j + 1);
            if (!set) {
                readout.ClearSlot(j);
                if (fillPanel) panel->SetRowValueText(j, "");
                continue;
            }
            const NodeRef node = byPosition
                                     ? set->FindNodeAtPosition(m->x - set->GetXShift())
                                     : set->GetNodeAt(set->SampleIndexAt(m->x));
            // A set with no row at this x shows 0 in the panel, whereas a missing set shows an
            // empty text.
            if (!node) {
                readout.ClearSlot(j);
                if (fillPanel) panel->SetRowValueG(j, 0.0);
                continue;
            }
            // The first set that has a row here gives the box its x; later sets do not replace it.
            if (!readX) {
                readX = byPosition ? (*node).sample[kSlotPosition] * set->GetXGain() + set->GetXShift()
                                   : set->SampleXOf(set->GetNodeIndex(node));
            }
            std::string name = set->GetFileTitle();
            if (const ExportFile* document = set->GetExportFile())
                name = document->GetDataSetName(std::max(0, set->GetExportIndex()));
            // Cut at the first dot: "run7.a.dat" becomes "run7". A name without a dot stays whole,
            // as substr then runs to the end.
            name = name.substr(0, name.find('.'));
            const std::optional<CompareReadoutLine> line = MakeCompareReadoutLine(
                name, set->GetDetectionMode(), set->HasFluorescence(), shown, (*node).sample, set->GetYOffset());
            // A set no rule reads still names its own file beside its stroke.
            const std::string slotName = line ? line->name : name + ": ";
            const double value = line ? line->value : 0.0;
            // A long file name is shortened in the box, never the text.
            readout.SetSlotName(slotName, j, name.size());
            readout.SetSlotValue(value, j);
            // Series j draws compared file j: the stroke ties the line to it.
            readout.SetSlotColor(m_parts.graph.GetSeriesColor(j), j);
            if (fillPanel) {
                // The panel has two ways to write a value, and the line's raw flag picks between
                // them; without a line the 0 goes through SetRowValueG.
                if (line && line->raw) panel->SetRowValue(j, value);
                else panel->SetRowValueG(j, value);
            }
        }
        // Comparison uses four slots; the others may still hold lines from before it and are
        // emptied.
        for (int j = 4; j < DataBundle::kSlotCount; ++j) readout.ClearSlot(j);
        NoteReadX(readout, readX, retitle);
    }
    if (retitle) m_parts.graph.update();
    PlaceMarkerReadouts();
}

void DataMarkers::RequestReadoutUpdate() {
    // Requests made before the timer fires fold into one: five calls in a row give a single
    // update.
    if (std::exchange(m_readoutUpdatePending, true)) return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update runs, so a request made during it queues another instead of
        // being lost.
        m_readoutUpdatePending = false;
        UpdateDataMarkerReadouts();
    });
}

// ------------------------------------------------------------ the plot control's questions

bool DataMarkers::IsDataMarkerMoving(int marker) const {
    const DataMarker* m = Marker(marker);
    // An index the plot still holds for a marker that is gone counts as not moving.
    return m && m->moveMode;
}

int DataMarkers::GetDataMarkerRow(int marker) const {
    const DataMarker* m = Marker(marker);
    return m ? m->handleY : 0;
}

void DataMarkers::ClearReadoutTitles() {
    for (auto& m : m_markers) m->readout->SetTitleOnly(QString());
}

void DataMarkers::OnLiveRunStarted() {
    ClearMarkerReadouts();
    // Titles are cleared apart from the contents, so the boxes do not keep naming a row of the
    // earlier data.
    ClearReadoutTitles();
}

void DataMarkers::SetDataMarkerTitle(int marker, const QString& title) {
    const DataMarker* m = Marker(marker);
    // An unchanged title ends here, so ordinary repaints queue no box updates.
    if (!m || m->readout->Title() == title) return;
    // Called while the graph paints: the box follows once the paint is over.
    m->readout->SetTitleOnly(title);
    // One paint may title several boxes; the first queues the timer, and its single pass then
    // shows them all.
    if (std::exchange(m_titlesPending, true)) return;
    QTimer::singleShot(0, this, [this] {
        m_titlesPending = false;
        for (auto& each : m_markers) each->readout->ShowBox();
    });
}

void DataMarkers::SetActiveReadoutSlotColor(GraphColor color, int series) {
    // Recolours the main marker's box alone; the other boxes keep their colours until their next
    // fill.
    if (DataBundle* readout = GetActiveMarkerBundle()) readout->SetSlotColor(color, series);
}

