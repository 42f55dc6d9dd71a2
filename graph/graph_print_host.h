#pragma once
#include <limits>
// What the print rendering asks of the GRAPH page beyond the plot control's
// own host queries (graph/graph_host.h): the run's settings, timing, zero
// readings, the live readouts and the data markers' readouts. Every query
// has a neutral answer so a page without a run prints an empty frame.
#include <optional>
#include <string>

#include "data/fluor_led_entry.h"
#include "data/led_timing_settings.h"
#include "data/run_header.h"
#include "data/sample_record.h"
#include "graph/run_settings_info.h"
#include "shell/detection_modes.h"

class DataBundle;
class StandaloneSettings;

class GraphPrintHost {
public:
    virtual ~GraphPrintHost() = default;

    virtual bool GetRunSettingsInfo(RunSettingsInfo& out) { return false; }
    virtual const RunHeader* GetRunHeader() const { return nullptr; }
    // The detector's timing, else the first loaded data set's.
    virtual std::optional<LedTimingSettings> GetPrintLedTiming() const { return std::nullopt; }
    // The sensitivity to print: a detector reports its level (shown as 7
    // minus it), a data file the value it stored.
    virtual int GetPrintSensitivity(const LedTimingSettings& timing) const { return 7 - int(timing.sensitivity); }
    virtual const StandaloneSettings* GetStandaloneSettings() const { return nullptr; }
    virtual bool HasFluorLedSettings() const { return false; }
    virtual const FluorLEDEntry* GetCurrentFluor1Entry() const { return nullptr; }
    virtual const FluorLEDEntry* GetCurrentFluor2Entry() const { return nullptr; }
    virtual double GetDefaultScanDistance() const { return 0.0; }
    // Sample A, Source A, Sample B, Source B, fluorescence 1 and 2.
    virtual bool GetZeroValues(double* six) const { return false; }
    // A stored file is shown: the live readouts hold nothing of it (its
    // values print in the cursors' legends).
    virtual bool IsStoredFileShown() const { return false; }
    // The shown file is of a layout that holds only a few settings: a value
    // it does not hold reads 0 and is not printed.
    virtual bool PrintsOnlyHeldSettings() const { return false; }
    // The seven live readouts parsed into a sample record; one that holds
    // no number reads kNoReading.
    static constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
    virtual bool GetReadoutValues(SampleRecord& out) const { return false; }
    virtual std::string VersionText() const { return {}; }
    // The mode whose settings and zeros print: the run's or the opened
    // file's, which an overlay of another mode does not change; none: the page's.
    virtual std::optional<DetectionMode> GetSettingsDetectionMode() const { return std::nullopt; }
    // An overlay data set is loaded.
    virtual bool HasOverlayDataSet() const { return false; }
    // The overlay and the opened file are of two modes: each draws a panel
    // row only from a column of its own, so a row may be drawn for one alone.
    virtual bool IsOverlayAcrossModes() const { return false; }
    // The readout of marker i whose legend a printout shows (the compare
    // window's when it governs the markers), else null.
    virtual DataBundle* GetPrintedMarkerReadout(int i) const { return nullptr; }
};
