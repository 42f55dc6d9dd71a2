#pragma once
// The item states of the GRAPH page's menu as the data shown stand. The
// rules read only the facts handed in, so a test states the page's data
// and reads the items.
class QMenu;

struct GraphMenuFacts {
    bool session = false;         // a live session exists
    bool controller = false;      // ... with a controller driver
    bool recording = false;
    bool opened = false;          // a data file is opened
    bool compared = false;        // a compared file is loaded
    bool compareMode = false;
    bool tempCsv = false;         // the TEMP folder holds a temp file to rescue
    bool lampVisible = false;     // the status lamp shows (a detector)
    bool paused = false;
    int loadedDataSets = 0;
    int displaySamples = 0;
    bool ledSetupBuilt = false;   // the pages this program has
    bool scanSetupBuilt = false;
};

// Rules in order: a later rule overrides an earlier one; then the commands
// whose windows and jobs this program does not have yet are disabled.
void ApplyGraphMenuRules(QMenu& menu, const GraphMenuFacts& facts);
