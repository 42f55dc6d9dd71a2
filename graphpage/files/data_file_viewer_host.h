#pragma once
// What the data-file viewer (DataFileViewer) asks of the GRAPH page that
// owns it, beyond the parts it is built with: the run controls it keeps and
// brings back around a shown file, the overlay it takes away or exports, the
// reader it restarts, and the compare window a new file closes. GraphPageHosts
// answers. GUI thread only.
#include <cstdint>
#include <string>

class DataSet;

class DataFileViewerHost {
public:
    virtual ~DataFileViewerHost() = default;

    virtual std::string VersionText() = 0;
    virtual bool SavePrefs() = 0;
    // The overlay's data set (null without one) and the overlay taken away.
    virtual DataSet* OverlayDataSetIfAny() = 0;
    virtual void RemoveOverlay() = 0;
    // The CURRENT/OVERLAY panel names what CURRENT is while it is shown:
    // false without the panel.
    virtual bool ShowCurrentNameOnOverlayPanel(const std::string& name) = 0;
    virtual void ClosePartnerWindow() = 0;

    // The run controls: kept and brought back around a shown file, the scan
    // buttons as the page has them, and the recording saved to a path.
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
