/*
 * Moves settings between the PrefsState that the loader reads and writes, the store's own members
 * and the caller's LiveView. Load fills the state and copies it outwards; Save copies the current
 * values back into the same state before writing. Fields Save does not copy, such as the baud
 * rate, go out as the state holds them, so a Load should come first.
 */
#include "graphpage/prefs_store.h"

#include <tuple>

void PrefsStore::SetStartUpComPorts(int controllerPort, int detectorPort) {
    m_comPorts = {controllerPort, detectorPort};
    m_comPortsSet = true;
}

void PrefsStore::SetShowTrace(int trace, bool on) {
    if (trace >= 0 && trace < kTraceCount) m_showTrace[static_cast<size_t>(trace)] = on;
}

bool PrefsStore::Load(std::vector<std::string> portList, int& portSelection, bool& portListHidden, LiveView& view) {
    PrefsState& s = m_state;
    s.comPorts = m_comPorts;
    s.comPortsFixed = m_comPortsSet;
    s.portList = std::move(portList);
    s.portSelection = portSelection;
    // On failure the members, the view and the caller's port values keep what they had.
    if (!m_loader.LoadPrefs(s)) return false;
    m_baudRate = s.baudRate;
    m_interByteDelay = s.interByteDelay;
    m_meniscusLoss = s.meniscusLoss;
    m_comPorts = s.comPorts;
    portSelection = s.portSelection;
    portListHidden = s.portListHidden;
    for (size_t i = 0; i < 6; ++i) m_showTrace[i] = s.showTrace[i];
    // Ratio sits at index 6 of the state, not at its own trace index. Fluor is not stored, so Load
    // leaves its switch alone. Save must use the same mapping.
    m_showTrace[kTraceRatio] = s.showTrace[6];
    view.xMin = s.xMin;
    view.xMax = s.xMax;
    view.yMin = s.yMin;
    view.yMax = s.yMax;
    view.yyMin = s.yyMin;
    view.yyMax = s.yyMax;
    view.xAutoScale = s.xAutoScale;
    view.yAutoScale = s.yAutoScale;
    view.yyAutoScale = s.yyAutoScale;
    view.logScale = s.logScale;
    m_showGridLines = s.showGrid;
    // A zero or negative size keeps the current one, 400 at first.
    if (s.windowSamples > 0) m_windowSamples = s.windowSamples;
    m_dualUvOnly = s.dualUvOnly;
    m_dualUvAlternating.store(s.dualUvAlternating, std::memory_order_relaxed);
    m_lastDataFolder = s.lastDataFolder;
    m_coreUser = s.coreUser;
    return true;
}

bool PrefsStore::Save(const LiveView& view) {
    PrefsState& s = m_state;
    for (size_t i = 0; i < 6; ++i) s.showTrace[i] = m_showTrace[i];
    s.showTrace[6] = m_showTrace[kTraceRatio];
    s.xMin = view.xMin;
    s.xMax = view.xMax;
    s.yMin = view.yMin;
    s.yMax = view.yMax;
    s.yyMin = view.yyMin;
    s.yyMax = view.yyMax;
    s.xAutoScale = view.xAutoScale;
    s.yAutoScale = view.yAutoScale;
    s.yyAutoScale = view.yyAutoScale;
    s.logScale = view.logScale;
    s.showGrid = m_showGridLines;
    s.windowSamples = m_windowSamples;
    s.comPorts = m_comPorts;
    s.lastDataFolder = m_lastDataFolder;
    // Without the edits' texts the window sizes would be written empty.
    if (m_windowTexts) std::tie(s.windowMmText, s.windowSamplesText) = m_windowTexts();
    return m_loader.SavePrefs(s);
}
