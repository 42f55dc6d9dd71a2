#pragma once
// The GRAPH page as a viewer of stored runs, and its saves of what it shows:
// File | Open Data File and Close Data File, the "Current Filename" line,
// the save prompt for a running recording, File | Save Buffered Data, the
// "SAVE GRAPH DATA" button and File | Save Graph Data As. GUI thread.
//
// Opening a file stops the readers and parks the live session with its
// recording (nothing of a running recording is lost: it stays in memory and
// in its temp file); closing the file brings that session back and starts
// the device reader again. No lock is held while a dialog is up or a file
// loads: the readers are stopped with the intake's bounded stop, and the
// saves read the rings and the run list under their own locks, each taken
// with a time-out.
#include <functional>
#include <optional>
#include <string>

#include "graphpage/graph_page_parts.h"
#include "graphpage/plot/plot_partners.h"

class RunControls;
class CompareWindow;
class DataSet;
class DataFileViewerHost;
class SettingsSummary;

class DataFileViewer : public PlotOpenedFile {
public:
    DataFileViewer(DataFileViewerHost& page, const GraphPageParts& parts, SettingsSummary& summary);
    // The page's compare view, where an export file opens: built after the
    // viewer, set by the page right after.
    void SetCompare(CompareWindow& compare) { m_compare = &compare; }

    // ---- opening and closing
    void OnOpenDataFile();
    // The file chosen in the open dialog, shown on the page; false (with the
    // message) when it could not be read. The page stays usable either way.
    bool OpenDataFile(const std::string& path);
    void OnCloseDataFile();
    // File | Export Data Sets: the opened file and its overlay, or the
    // compared files, into one new export file.
    void OnExportDataSets();
    // The open dialog for a data file in the usual folder; on OK the folder
    // counts as chosen. The chosen path, nothing on Cancel.
    std::optional<std::string> AskOpenDataFile() override;
    // The open dialog for a data file with its title (empty: the system's);
    // nothing on Cancel.
    std::optional<std::string> AskOpenDataFilePath(const std::string& title);
    // The save dialog for a data file; the chosen path, nothing on Cancel.
    std::optional<std::string> PromptDataFileName();
    void SetDataFileFolder(const std::string& path) override;
    // Where a chooser of data files starts; a file chosen in any chooser
    // makes its folder the next start.
    std::string ChooserFolder() const { return OpenFolder(); }
    void NoteDataFileChosen() { m_dataFileChosen = true; }
    // The name the coming run is given (PRE-RUN), shown as CURRENT.
    void SetCurrentFileName(const std::string& name);
    // The name of the file a run was just saved as, shown as CURRENT until
    // the next run records.
    void SetSavedFileName(const std::string& name);
    // A new run records: CURRENT names the run, not a saved or opened file.
    void OnLiveRunStarted();
    void ShowCurrentFileName() override;
    const std::string& CurrentFileName() const override { return m_currentFileName; }

    // The data markers' reset when a file opens or closes (the markers part
    // sets it; nothing until then).
    void SetDataMarkersReset(std::function<void()> reset) { m_resetDataMarkers = std::move(reset); }

    // ---- saving what the page shows
    void OnSaveBufferedData();
    void OnBnClickedSaveGraphData();
    void OnSaveGraphDataAs();
    // The ring samples whose ring position lies in first..last, written by
    // the buffered writer of the detection mode; false when nothing was
    // written (the message says why).
    bool SaveBufferedData(const std::string& path, int first, int last);
    // The run-list samples whose position lies in xFrom..xTo, by the
    // distance writer of the detection mode.
    bool SaveGraphData(const std::string& path, double xFrom, double xTo);

    // Longest wait for the rings or the run list while a save gathers.
    static constexpr int kGatherLockWaitMs = 1000;

private:
    // Rule A (open) and rule C (saves) of the initial folders.
    std::string OpenFolder() const;
    std::string SaveFolder() const;
    std::optional<std::string> AskPath(bool save, const std::string& title, const std::string& folder,
                                       const char* filter);
    // Shows the loaded file: axes, ranges, plot, name.
    void ShowOpenedFile(const DataSet& file);
    // Boxes, default switches and labels by the detection mode of what the
    // page shows (the opened file, else the live run).
    void ApplyShownDataLayout();
    // The live side back after a file: the parked session, its reader and
    // the run controls.
    void ResumeLiveSide();
    void StopLiveSide();
    RunControls& Controls();
    void ShowControl(int id, bool show);
    void SetStatusText(const std::string& text);
    void ResetDataMarkers();
    void ShowSaveError();

    DataFileViewerHost& m_page;
    const GraphPageParts m_parts;
    SettingsSummary& m_summary;
    CompareWindow* m_compare = nullptr;
    std::function<void()> m_resetDataMarkers;
    bool m_dataFileChosen = false;
    std::string m_dataFileFolder;
    std::string m_currentFileName;
    bool m_currentIsFile = false;  // the name is a saved or opened file's
};
