#pragma once
// The GRAPH page's controls and the flows that read or fill them: the page
// entry (connection, prefs, window size, navigation bar), the port combo
// and the connection dialog, the trace boxes and run buttons, the fonts,
// and the facts the menu's rules read. GUI thread.
#include <memory>
#include <string>

#include "graphpage/files/run_file_commands.h"

class CGraph;
class CTarvolinDlg;
class CWindowSizer;
class GraphPageHosts;
class GraphPageWindow;
class LiveAxis;
class LiveDisplay;
class LiveIntake;
class PrefsStore;
class QMenu;
class RunState;
class ScanControl;
struct LiveView;

class GraphPageWidgets {
public:
    // Built once the page's other parts exist; connects the controls.
    explicit GraphPageWidgets(CTarvolinDlg& page);
    ~GraphPageWidgets();

    // The page's show: ports, prefs, connection, reader, window size. False
    // when the program is quitting (nothing done).
    bool EnterPage();
    // Before the page framework records its controls' fonts for rescaling.
    void SetUpPageFonts();
    void OnInitMenuPopup(QMenu& menu);
    // Reads prefs.cfg into the store and shows it; false when missing or empty.
    bool LoadPrefs();
    // Fills the COM-port combo from the FTDI devices; true when ports exist.
    bool FillComPortList();
    void OnCbnSelchangeComPort();
    // Runs the connection dialog (first: at page entry).
    void ConnectDevices(bool first);
    void ViewWithoutInstruments();
    // The session measures with this user's calibration (the default one
    // without a user).
    void LoadUserCalibration(const std::string& userName);
    // The "Recover dead volume" box shows the run's choice (hidden in a
    // time-based run); SCAN SETUP and the user's settings change it.
    void ShowRecoverDeadVolume();
    void OnMenuCommand(int commandId);
    // The close box: asks (unless quitting), then closes.
    void OnClose();
    // Closes without asking: a run in progress stops, the piston halts, the
    // temp file is closed and kept, the readers and the session end.
    void CloseNow();
    // The exit question; during a run it says where the run's data stay.
    bool ConfirmClose();
    // The run buttons and keys, forwarded to the scan run.
    void OnStartStopScan();
    void OnGoToUpperLimit();
    void OnPauseResume();
    void OnRefresh();
    void OnScanSetup();
    // The session has run parameters, or (without one) the opened or first
    // compared file is of the absorbance-with-events layout.
    bool HasRunParameters();
    // The units, range controls and tick labels as the shown run has them.
    void ShowPageAxes();
    // Without a POST-RUN page the run end asks here whether to save the run.
    bool AskSaveRecordedRun() { return m_files.AskSaveRecordedRun(); }
    // The window-size presets of the page; null before the first page entry.
    CWindowSizer* WindowSizer() const { return m_windowSizer.get(); }

private:
    void ConnectControls();
    // The trace boxes checked as the switches stand.
    void ShowTraceSwitches();
    void UpdateNavigationBar();
    // The user's settings file names the detection mode of the run header.
    void ApplyUserDetectionMode();
    // A live session's START needs a run header with its rotor.
    void PrepareRunHeader();

    CTarvolinDlg& m_page;
    GraphPageWindow* m_window;
    RunState* m_run;
    PrefsStore* m_prefs;
    LiveIntake* m_intake;
    LiveDisplay* m_display;
    LiveAxis* m_axis;
    ScanControl* m_scan;
    CGraph* m_graph;
    LiveView& m_view;
    GraphPageHosts& m_hosts;
    std::string m_startDir;
    std::unique_ptr<CWindowSizer> m_windowSizer;
    RunFileCommands m_files;
    bool m_pageFontsSet = false;
};
