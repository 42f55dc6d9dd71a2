#pragma once
// The GRAPH page's program-wide preferences as prefs.cfg and dual_uv.cfg
// hold them. The loader fills this record and the page shows it; the saver
// writes it back. Members carry the page's names.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/air_rinse_defaults.h"

struct PrefsState {
    // Trace switches in the order of prefs_keys::kShowTraces.
    std::array<bool, 7> showTrace{};
    bool displaySwitch = false;  // set on by every load

    int baudRate = 0;
    double meniscusLoss = 0.0;
    int interByteDelay = 0;
    int setupPresetMethod = 0;

    // COM ports: controller and detector. With comPortsFixed (chosen at
    // start-up) prefs.cfg's ports are not taken.
    std::array<int, 2> comPorts{};
    bool comPortsFixed = false;
    // The page's port list ("COM3", ...), its selection (-1 none) and
    // whether the list is hidden.
    std::vector<std::string> portList;
    int portSelection = -1;
    bool portListHidden = false;

    // X axis and visible windows.
    double xMin = 0.0;
    double xMax = 0.0;
    int windowSizeCount = 0;     // visible window in samples
    double windowSizeMm = 0.0;   // visible window in mm
    int windowSamples = 0;       // bufsize
    // Texts of the two window-width edits, as SavePrefs reads them.
    std::string windowMmText;
    std::string windowSamplesText;

    double yMin = 0.0, yMax = 0.0, yyMin = 0.0, yyMax = 0.0;
    bool showGrid = false;
    bool xAutoScale = false, yAutoScale = false, yyAutoScale = false;
    bool logScale = false;

    AirRinseDefaults airRinseDefaults;
    std::string lastDataFolder;
    bool dualUvOnly = false;
    bool dualUvAlternating = false;
    double maxDist = 0.0;
    bool coreUser = false;
};
