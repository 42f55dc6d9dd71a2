#pragma once
// The GRAPH page's data-file commands: the save question at a run's end
// (while there is no POST-RUN page) and File | Rescue Lost Data. GUI thread.
#include <optional>
#include <string>

class LiveIntake;
class PrefsStore;
class QWidget;
class RunState;
class ScanControl;
struct LiveView;

// Where a run's save dialog opens: the folder of the user's last saved run,
// else the user's own folder, else the last data folder, else the start
// folder; a data file opened elsewhere meanwhile does not move it.
std::string RunSaveFolder(const PrefsStore& prefs, const RunState& run, const std::string& startDir);

class RunFileCommands {
public:
    RunFileCommands(QWidget* window, LiveIntake& intake, ScanControl& scan, RunState& run, PrefsStore& prefs,
                    const LiveView& view, std::string startDir)
        : m_window(window), m_intake(intake), m_scan(scan), m_run(run), m_prefs(prefs), m_view(view),
          m_startDir(std::move(startDir)) {}

    // Asks whether to save the recorded run and where; true when a data
    // file was written. Otherwise the recording ends and its temp file stays.
    bool AskSaveRecordedRun();
    // A temp file of the TEMP folder saved as a data file.
    void OnRescueLostData();

private:
    // The data-file dialog (save or open); nothing when cancelled.
    std::optional<std::string> AskDataFilePath(bool save, const std::string& title, const std::string& folder);

    QWidget* m_window;
    LiveIntake& m_intake;
    ScanControl& m_scan;
    RunState& m_run;
    PrefsStore& m_prefs;
    const LiveView& m_view;
    std::string m_startDir;
};
