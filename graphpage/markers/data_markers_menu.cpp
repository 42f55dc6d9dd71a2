// The data markers' menu and dialogs as the page runs them.
#include <QFrame>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graph/graph.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/markers/data_marker_dialogs.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/live_display_host.h"
#include "platform/clock.h"
#include "platform/modal.h"
#include "shell/log_key_press.h"

namespace {
// How far from a marker line a press still opens its menu (pixels).
constexpr int kMenuReach = 5;
}  // namespace

void DataMarkers::OnAddRemoveDataMarkers() {
    LogKeyPress(m_parts.startDir, "View | Add/Remove Data Markers menu item clicked on GRAPH page.\n");
    // With one marker or none the add-or-remove choice is skipped, and placing starts at once.
    if (Count() > 1) {
        CAddRemoveCursorDlg choice(&m_parts.window);
        if (platform::RunModal(choice) != platform::kIdOk) return;
        if (!choice.AddChosen()) {
            CRemoveCursorDlg remove(*this, m_parts.axis, &m_parts.window);
            platform::RunModal(remove);
            return;
        }
    }
    BeginPlaceDataMarker();
}

int DataMarkers::FindMarkerNearColumn(int x) const {
    const LiveView& v = Window();
    const double span = v.xMax - v.xMin;
    // An empty or reversed window would make the division below meaningless, so no marker counts
    // as hit.
    if (!(span > 0)) return -1;
    const int width = m_parts.graph.width();
    // Starting one pixel beyond the reach lets the strict comparison below accept 0 to 5 pixels
    // and keep the earlier marker on a tie. With a window of 0 to 100 on 500 pixels, a marker at x
    // 20 stands in column 100 and is hit from 95 to 105.
    int best = -1, bestDistance = kMenuReach + 1;
    for (int i = 0; i < Count(); ++i) {
        const int column = int(std::lround((m_markers[size_t(i)]->x - v.xMin) / span * width));
        const int d = std::abs(column - x);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void DataMarkers::ShowMarkerMenu(int x, int y) {
    if (m_selectedMarker < 0 || m_markers.empty()) return;
    // MoveActiveMarkerToPixel checks this deadline, so a click on the graph within the next second
    // does not move the main marker.
    m_ignoreGraphClicksUntil = platform::TimeMs() + kIgnoreClicksMs;
    if (m_dataMarkersMenu) delete m_dataMarkersMenu.data();
    CGraph& graph = m_parts.graph;
    const QRect g = GraphRectInPage();
    auto* menu = new CDataMarkersDlg(m_selectedMarker, *this, &graph);
    m_dataMarkersMenu = menu;
    const int mW = menu->width(), mH = menu->height();
    int mx = x - g.left(), my = y - g.top();
    // A menu that would overrun the right edge opens to the left of the click: at column 500 of
    // 600, a menu 150 wide goes to 350.
    if (mx + mW >= graph.width()) mx -= mW;
    if (my + mH > graph.height()) my -= mH;
    menu->move(mx, my);
    menu->raise();
    menu->show();
}

void DataMarkers::OnCloseMarkerMenu() {
    // Deletion waits for the event loop because one of the menu's own buttons may be what called
    // this; clearing the pointer below makes MarkerMenu() return null straight away.
    if (m_dataMarkersMenu) m_dataMarkersMenu->deleteLater();
    m_dataMarkersMenu = nullptr;
}

void DataMarkers::PostCloseMarkerMenu() {
    // Dropped once the page has gone, and the markers go with it.
    m_page.Post([this] { OnCloseMarkerMenu(); });
}

CDataMarkersDlg* DataMarkers::MarkerMenu() const { return m_dataMarkersMenu.data(); }

void DataMarkers::RemoveMarkers(const std::vector<int>& indices) {
    // From the last to the first, so the indices stay those of the list.
    std::vector<int> sorted = indices;
    // An index given twice does no harm: the second reset() finds the slot already empty. The
    // slots stay in the list until the loop is over, so Count() does not change under it.
    std::sort(sorted.rbegin(), sorted.rend());
    for (int i : sorted)
        if (i >= 0 && i < Count()) m_markers[size_t(i)].reset();
    CompactDataMarkers();
    RefreshDataMarkers();
    AssignReadoutColumns();
    PlaceMarkerReadouts();
}
