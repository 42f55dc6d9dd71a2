#pragma once
// What the data markers (DataMarkers) ask of the page they sit on, beyond the
// parts they are built with: the compare window's markers the arrow keys
// step, the window's size, and the page's answers about its overlay and
// time axis. GraphPageHosts answers. GUI thread only.
#include <functional>

#include <QString>

class DataMarkers;
class DataSet;

class DataMarkersHost {
public:
    virtual ~DataMarkersHost() = default;

    // The window's size preset; 0 (the large one) before the window has one.
    virtual int WindowSizeIndex() = 0;
    // The markers of this main window's compare window while it is shown
    // (the arrow keys step those); null otherwise.
    virtual DataMarkers* ShownPartnerMarkers() = 0;
    // Runs fn from the event loop; dropped once the page has gone.
    virtual void Post(std::function<void()> fn) = 0;

    virtual bool IsCompareMode() const = 0;
    virtual bool HasOverlay() const = 0;
    // The overlay's data set when it was read (null otherwise).
    virtual const DataSet* GetOverlayDataSet() const = 0;
    virtual QString FormatSampleTime(int sample) const = 0;
    virtual void UpdateTickLabels() = 0;
};
