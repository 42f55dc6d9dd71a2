#pragma once
// What the plot control asks of the page that hosts it (the GRAPH page, or
// the zero-calibration page for its own graph). Every query has a neutral
// default so a small host overrides only what it has.
#include <QString>
#include <optional>

#include "graph/graph_series.h"
#include "shell/detection_modes.h"
#include "shell/x_axis_kind.h"

class GraphHost {
public:
    virtual ~GraphHost() = default;

    // 1 position axis, 0 sample number or time.
    // Read from reader threads too (SetSeriesData): keep it thread-safe.
    virtual XAxisKind GetXAxisType() const { return XAxisKind::kPosition; }
    virtual bool IsCompareMode() const { return false; }
    // The Compare Data Sets window while its window exists, else null.
    virtual GraphHost* GetPartner() const { return nullptr; }
    // Trace switches in page order: Sample A, Source A, Abs A, Sample B,
    // Source B, Abs B, Fluor, AbsA/AbsB.
    virtual bool IsTraceShown(int trace) const { return false; }
    virtual void GetAxisRanges(AxisRange& y, AxisRange& yy) const { y = {0, 5}; yy = {0, 5}; }

    virtual bool HasCompareFiles() const { return false; }
    virtual bool IsFluorescenceMode() const { return false; }
    virtual bool IsDualFluorescence() const { return false; }
    // The span an offset in y units is converted with.
    virtual bool IsAbsAOnYYAxis() const { return false; }
    virtual DetectionMode GetDetectionMode() const { return DetectionMode::kSingleUv; }

    // Painting.
    virtual bool IsRecording() const { return false; }
    virtual bool IsLiveViewShown() const { return false; }
    virtual bool HasSession() const { return false; }
    virtual bool HasStartDistance() const { return false; }
    virtual bool HasRunData() const { return false; }
    virtual bool HasOverlay() const { return false; }
    virtual bool IsDeviceReaderRunning() const { return false; }
    virtual bool IsTimeBasedRun() const { return false; }
    virtual bool HasRunParameters() const { return false; }
    virtual double DistanceToVolume(double mm) const { return mm; }
    virtual QString FormatSampleTime(int sample) const { return QString::number(sample); }
    virtual double GetDeadVolumeDistance() const { return 0.0; }

    // Data markers: marker k is cursor k of the graph.
    virtual int GetDataMarkerCount() const { return 0; }
    virtual bool IsDataMarkerMoving(int marker) const { return false; }
    virtual int GetDataMarkerRow(int marker) const { return 0; }
    virtual void SetDataMarkerTitle(int marker, const QString& title) {}
    // The X of the row whose values marker's readout shows; the title names
    // it. None: the marker's own x.
    virtual std::optional<double> GetDataMarkerReadX(int marker) const { return std::nullopt; }

    // Readouts of the active marker follow the series colours.
    virtual void SetActiveReadoutSlotColor(GraphColor color, int series) {}
    virtual void UpdateDataMarkerReadouts() {}
    // Repaint the host page (after automatic colour changes).
    virtual void InvalidateHostPage() {}
};
