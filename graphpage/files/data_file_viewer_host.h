#pragma once
// What the data-file viewer (DataFileViewer) asks of the GRAPH page that
// owns it: the page's parts it shows a file or the live run with, the live
// side it parks and brings back, and the compare window an export file
// opens in. GraphPageHosts answers. GUI thread only.
#include <cstdint>
#include <string>

class CGraph;
class CompareWindow;
class GraphPageOverlay;
class GraphPageTraces;
class GraphPageWindow;
class LiveAxis;
class LiveDisplay;
class LiveIntake;
class PrefsStore;
class RunState;
class SettingsSummary;
struct LiveView;

class DataFileViewerHost {
public:
    virtual ~DataFileViewerHost() = default;

    virtual const std::string& StartDir() const = 0;
    virtual std::string VersionText() = 0;
    // Null once the window has gone.
    virtual GraphPageWindow* PageWindow() = 0;
    virtual RunState& Run() = 0;
    virtual LiveView& View() = 0;
    virtual CGraph& Graph() = 0;
    virtual PrefsStore& Prefs() = 0;
    virtual bool SavePrefs() = 0;
    virtual LiveIntake& Intake() = 0;
    virtual LiveAxis& Axis() = 0;
    virtual LiveDisplay& Display() = 0;
    virtual GraphPageTraces& Traces() = 0;
    virtual SettingsSummary& Summary() = 0;
    virtual CompareWindow& Compare() = 0;
    // Null in a page without one.
    virtual GraphPageOverlay* OverlayIfAny() = 0;
    virtual void RemoveOverlay() = 0;
    virtual void ClosePartnerWindow() = 0;

    // The run controls: kept and brought back around a shown file, the scan
    // buttons as the page has them, and the recording saved to a path.
    virtual void SaveControlStates() = 0;
    virtual void RestoreControlStates() = 0;
    virtual void ShowScanButtons() = 0;
    virtual bool SaveRecordedRun(const std::string& path) = 0;
    // PAUSE / RESUME as its button does it.
    virtual void OnPauseResume() = 0;
    // Units, range captions and tick labels of what the page shows.
    virtual void ShowPageAxes() = 0;

    virtual bool IsCompareWindow() const = 0;
    virtual bool IsCompareMode() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsQuitting() = 0;
    // Longest wait for each reader when the page stops them.
    virtual uint32_t ReaderStopWaitMs() const = 0;
    virtual bool StartDeviceReaderThread() = 0;
};
