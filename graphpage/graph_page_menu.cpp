/*
 * Enables, disables and renames a menu's items from facts about the page's data, in two passes
 * over the same menu. The first pass goes from the no-session case down to the recording state,
 * and two early returns keep later rules away from an empty page or an opened file. The second
 * pass only disables, so it has to come last: the data rules could otherwise switch an item back
 * on.
 */
#include "graphpage/graph_page_menu.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <iterator>
#include <vector>

#include "graphpage/graph_page_template.h"

namespace {

void ApplyDataRules(QMenu& menu, const GraphMenuFacts& f) {
    auto enable = [&](int id, bool on) {
        // actions() lists the menu's own items, not those inside its popups, so a command is found
        // only when the menu directly holding it is passed.
        for (QAction* action : menu.actions())
            if (action->data().toInt() == id) action->setEnabled(on);
    };
    auto setText = [&](int id, const char* text) {
        for (QAction* action : menu.actions())
            if (action->data().toInt() == id) action->setText(text);
    };
    if (!f.session) {
        for (int id : {ID_FILE_CLOSE_DATA_FILE, ID_SETUP_SCAN_SETUP, ID_FILE_EXPORT_DATA_SETS,
                       ID_FILE_SAVE_BUFFERED_DATA, ID_FILE_SAVE_GRAPH_DATA_AS, ID_SAVE_RECORDING})
            enable(id, false);
        enable(ID_FILE_RESCUE_LOST_DATA, f.tempCsv);
        // With nothing opened and no comparison, items not named so far keep the state they came
        // with.
        if (!f.opened && !f.compareMode) return;
        enable(ID_FILE_EXPORT_DATA_SETS, true);
    } else {
        enable(ID_SETUP_SCAN_SETUP, f.controller);
    }
    if (f.opened) {
        enable(ID_SAVE_RECORDING, false);
        enable(ID_FILE_CLOSE_DATA_FILE, true);
        enable(ID_SETUP_LED_SETUP, false);
        setText(ID_FILE_CLOSE_DATA_FILE, f.compareMode ? "Close Files" : "Close File");
        // Stopping here spares an opened file the two-set minimum for export and the recording
        // rules below.
        return;
    }
    bool compareRules = true;
    if (f.compared) {
        compareRules = f.compareMode;
        if (f.compareMode) {
            enable(ID_FILE_CLOSE_DATA_FILE, true);
            setText(ID_FILE_CLOSE_DATA_FILE, "Close Compare Data Sets");
        }
    } else if (f.session) {
        for (int id : {ID_FILE_OPEN_DATA_FILE, ID_FILE_COMPARE_DATA_SETS, ID_SETUP_SCAN_SETUP, ID_SETUP_LED_SETUP})
            enable(id, !f.recording);
        enable(ID_FILE_CLOSE_DATA_FILE, f.recording);
    }
    if (compareRules && f.compareMode)
        for (int id : {ID_SETUP_LED_SETUP, ID_FILE_OPEN_DATA_FILE, ID_FILE_COMPARE_DATA_SETS, ID_SETUP_SCAN_SETUP})
            enable(id, false);
    // Overrides the export item enabled above for a comparison without a session: one loaded set
    // disables it, two enable it.
    enable(ID_FILE_EXPORT_DATA_SETS, f.loadedDataSets >= 2);
    if (!f.lampVisible) enable(ID_SETUP_LED_SETUP, false);
    if (f.recording) {
        enable(ID_FILE_SAVE_BUFFERED_DATA, false);
        enable(ID_FILE_RESCUE_LOST_DATA, false);
        enable(ID_FILE_SAVE_GRAPH_DATA_AS, f.paused);
    } else {
        enable(ID_FILE_SAVE_BUFFERED_DATA, f.displaySamples >= 1);
        enable(ID_FILE_RESCUE_LOST_DATA, f.tempCsv);
        enable(ID_FILE_SAVE_GRAPH_DATA_AS, false);
    }
}

void DisableUnbuiltCommands(QMenu& menu, const GraphMenuFacts& f) {
    // Commands whose windows and jobs this program does not have yet.
    static constexpr int kUnbuilt[] = {ID_SAVE_RECORDING};
    std::vector<int> off(std::begin(kUnbuilt), std::end(kUnbuilt));
    if (!f.ledSetupBuilt) off.push_back(ID_SETUP_LED_SETUP);
    if (!f.scanSetupBuilt) off.push_back(ID_SETUP_SCAN_SETUP);
    for (QAction* action : menu.actions())
        if (std::find(off.begin(), off.end(), action->data().toInt()) != off.end()) action->setEnabled(false);
}

}  // namespace

void ApplyGraphMenuRules(QMenu& menu, const GraphMenuFacts& facts) {
    ApplyDataRules(menu, facts);
    DisableUnbuiltCommands(menu, facts);
}
