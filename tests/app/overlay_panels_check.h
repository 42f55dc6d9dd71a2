#pragma once
// What the overlay's adjustment panels show on the GRAPH page and whether
// they cover any of its controls (app tests of the overlay).
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "graph/adjustment_panel.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/overlay_adjustment_panels.h"
#include "graphpage/tarvolin_dlg.h"
#include "shell/control_id.h"

// The overlay's adjustment panels on the page, top down.
inline std::vector<AdjustmentPanel*> ShownPanels(const CTarvolinDlg& page) {
    std::vector<AdjustmentPanel*> shown;
    if (OverlayAdjustmentPanels* panels = page.OverlayPanelsIfAny())
        for (AdjustmentPanel* p : panels->Panels().Column())
            if (p && p->isVisible()) shown.push_back(p);
    return shown;
}

// Every visible control of the page that one of the panels covers.
inline std::vector<std::string> CoveredControls(const CTarvolinDlg& page) {
    std::vector<std::string> covered;
    const std::vector<AdjustmentPanel*> panels = ShownPanels(page);
    QWidget* window = page.PageWindow();
    for (QWidget* c : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!c->isVisible() || std::find(panels.begin(), panels.end(), c) != panels.end()) continue;
        for (AdjustmentPanel* p : panels)
            if (p->geometry().intersects(c->geometry()))
                covered.push_back(p->Title() + " covers " + c->metaObject()->className() + " " +
                                  std::to_string(shell::ControlId(*c)));
    }
    return covered;
}

