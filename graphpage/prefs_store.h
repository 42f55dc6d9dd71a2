#pragma once
// The GRAPH page's settings kept in prefs.cfg: COM ports and link timing,
// trace switches, grid, the display's ranges and buffer size, the last data
// folder, the core-user flag. Loaded at page entry and saved whenever the
// user changes one of them. The start-up ports (SetComPorts) win over the
// file's.
#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "data/prefs_state.h"
#include "data/settings_loader.h"
#include "graphpage/live_view.h"

class SettingsHost;

class PrefsStore {
public:
    explicit PrefsStore(SettingsHost& host) : m_loader(host) {}

    // Reads prefs.cfg (and dual_uv.cfg) into the store and the view. The
    // port combo's items and selection go in and come back chosen. False
    // when prefs.cfg is missing or empty (the user was told).
    bool Load(std::vector<std::string> portList, int& portSelection, bool& portListHidden, LiveView& view);
    bool Save(const LiveView& view);
    // Where Save reads the window-size edits' texts (mm or ml, samples or HH:MM).
    void SetWindowTextSource(std::function<std::pair<std::string, std::string>()> source) {
        m_windowTexts = std::move(source);
    }
    const PrefsState& State() const { return m_state; }
    SettingsLoader& Loader() { return m_loader; }
    void SaveMaxTubeDistance(double mm) { m_loader.SaveMaxTubeDistance(mm, m_state); }

    // The start-up ports: kept by every load.
    void SetStartUpComPorts(int controllerPort, int detectorPort);
    int ComPort(int which) const { return m_comPorts[static_cast<size_t>(which & 1)]; }
    void SetComPort(int which, int comNumber) { m_comPorts[static_cast<size_t>(which & 1)] = comNumber; }
    bool ComPortsSet() const { return m_comPortsSet; }
    int BaudRate() const { return m_baudRate; }
    int InterByteDelay() const { return m_interByteDelay; }
    double MeniscusLoss() const { return m_meniscusLoss; }

    // The trace switches in TraceSwitch order.
    const std::array<bool, kTraceCount>& ShowTraces() const { return m_showTrace; }
    bool ShowTrace(int trace) const { return trace >= 0 && trace < kTraceCount && m_showTrace[static_cast<size_t>(trace)]; }
    void SetShowTrace(int trace, bool on);
    void ClearShowTraces() { m_showTrace.fill(false); }
    bool ShowGridLines() const { return m_showGridLines; }
    void SetShowGridLines(bool on) { m_showGridLines = on; }
    int WindowSamples() const { return m_windowSamples; }
    void SetWindowSamples(int samples) { m_windowSamples = samples; }
    bool DualUvOnly() const { return m_dualUvOnly; }
    // Any thread: the detector's readers decode with it while the GUI loads.
    bool DualUvAlternating() const { return m_dualUvAlternating.load(std::memory_order_relaxed); }
    void SetDualUvAlternating(bool on) {
        m_state.dualUvAlternating = on;
        m_dualUvAlternating.store(on, std::memory_order_relaxed);
    }
    const std::string& LastDataFolder() const { return m_lastDataFolder; }
    void SetLastDataFolder(const std::string& folder) { m_lastDataFolder = folder; }
    // Where the user saved the last run since choosing the user (empty:
    // none yet). Opening, overlaying or comparing files elsewhere leaves it.
    const std::string& RunFolder() const { return m_runFolder; }
    void SetRunFolder(const std::string& folder) { m_runFolder = folder; }
    bool CoreUser() const { return m_coreUser; }
    void SetCoreUser(bool on) { m_coreUser = on; }

private:
    PrefsState m_state;
    SettingsLoader m_loader;
    std::array<int, 2> m_comPorts{0, -1};
    bool m_comPortsSet = false;
    int m_baudRate = 0;
    int m_interByteDelay = 2;
    double m_meniscusLoss = 0.1;
    std::array<bool, kTraceCount> m_showTrace{};
    bool m_showGridLines = true;
    int m_windowSamples = 400;
    bool m_dualUvOnly = false;
    std::atomic<bool> m_dualUvAlternating{false};
    std::string m_lastDataFolder;
    std::string m_runFolder;
    bool m_coreUser = false;
    std::function<std::pair<std::string, std::string>()> m_windowTexts;
};
