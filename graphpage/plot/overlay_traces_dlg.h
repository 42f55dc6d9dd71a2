#pragma once
// The CURRENT/OVERLAY panel: while an overlay is shown it stands in for the
// GRAPH page's trace boxes. Three rows of trace buttons with the CURRENT
// value left and the OVERLAY value right, the two file names above, and
// short strokes in the series colours that tie each row to its traces. The
// rows follow the detection modes of the two files; while the panel exists
// the page reports the panel's trace mode as its detection mode. GUI thread.
#include <QFrame>
#include <QString>
#include <array>
#include <optional>

#include "data/node_ref.h"
#include "graphpage/graph_page_parts.h"
#include "shell/detection_modes.h"

class CGraph;
class GraphPageOverlay;
class GraphPageOverlayHost;
class PlotMarkers;
class QCheckBox;
class QLabel;
struct SampleRecord;

class COverlayTracesDlg : public QFrame {
    Q_OBJECT

public:
    enum ControlId : int {
        kIdRow1 = 1153,
        kIdRow2 = 1154,
        kIdRow3 = 1155,
        kIdCurrent1 = 1156,
        kIdCurrent2 = 1157,
        kIdCurrent3 = 1158,
        kIdOverlay1 = 1159,
        kIdOverlay2 = 1160,
        kIdOverlay3 = 1161,
        kIdCurrentName = 1348,
        kIdOverlayName = 1349,
    };

    // overlay: the one whose panel this is.
    COverlayTracesDlg(const GraphPageParts& parts, PlotMarkers& cursors, GraphPageOverlayHost* page,
                      GraphPageOverlay* overlay, QWidget* parent);

    // The mode whose flag is set (searched 0, 2, 7, 3, 1, 4, 5, 6), -1
    // before the first showing.
    DetectionMode GetTraceDetectionMode() const;
    // Places the panel over the page's trace area (its current size).
    void PlaceOverTraceArea();

    void ShowCurrentSample(const SampleRecord* sample);
    void ShowOverlaySample(NodeRef node);
    void SetCurrentAbsAText(const QString& text);
    void SetCurrentAbsBText(const QString& text);
    void SetCurrentRatioText(const QString& text);
    void SetOverlayAbsA(double value);
    void SetOverlayAbsB(double value);
    void SetOverlayRatio(double value);
    void ClearOverlayAbsA();
    void ClearOverlayAbsB();
    void ClearOverlayRatio();
    double GetCurrentAbsA() const;
    double GetOverlayAbsA() const;
    void SetCurrentFileName(const QString& path);

    void OnBnClickedAbsA();
    void OnBnClickedAbsB();
    void OnBnClickedAbsRatio();

    QCheckBox* RowButton(int row) const { return m_rows[size_t(row)]; }
    QLabel* CurrentReadout(int row) const { return m_current[size_t(row)]; }
    QLabel* OverlayReadout(int row) const { return m_overlay[size_t(row)]; }
    QLabel* CurrentName() const { return m_currentName; }
    QLabel* OverlayName() const { return m_overlayName; }

    // Each showing: rows and names, then the modes of the two files decide.
    void ShowRowsAndFileNames();
    void ConfigureForDetectionMode();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowRow(int row, bool show);
    void SetRow(int row, const char* caption, bool checked);
    void AfterRowChange();
    void SetTrace(int trace, bool on);
    bool Trace(int trace) const;
    DetectionMode PageMode() const;

    const GraphPageParts m_parts;
    PlotMarkers& m_cursors;
    CGraph* m_graph;
    GraphPageOverlayHost* m_page;
    GraphPageOverlay* m_owner;
    DetectionMode m_traceMode = kNoDetectionMode;  // the mode the trace rows are laid out for
    std::array<QCheckBox*, 3> m_rows{};
    std::array<QLabel*, 3> m_current{};
    std::array<QLabel*, 3> m_overlay{};
    QLabel* m_currentName = nullptr;
    // The CURRENT name the page gave (SetCurrentFileName), none until then.
    std::optional<QString> m_handedName;
    QLabel* m_overlayName = nullptr;
    QLabel* m_currentHeading = nullptr;
    QLabel* m_overlayHeading = nullptr;
};
