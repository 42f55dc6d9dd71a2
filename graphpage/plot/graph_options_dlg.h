#pragma once
// "Graph Options": a modeless dialog the GRAPH page keeps while it lives. It
// holds no settings of its own: every showing fills it from the page, and
// Apply / OK write the page's ranges, scales, grid and auto width back.
// The Y and YY range rows are built but never shown; they carry the page's
// values through the dialog with two decimals. GUI thread.
#include <QDialog>
#include <string>

#include "graphpage/plot/plot_parts.h"

class PlotMarkers;
class QCheckBox;
class QLineEdit;
class QSpinBox;

// What the dialog asks of the page beyond the parts it is built with
// (GraphPageHosts answers).
class GraphOptionsHost {
public:
    virtual ~GraphOptionsHost() = default;
    virtual bool SavePrefs() = 0;
    virtual bool IsCompareMode() const = 0;
    virtual bool IsDeviceReaderRunning() const = 0;
    // The axes' refreshes after the ranges changed.
    virtual void RequestAxisLabelUpdate() = 0;
    virtual void UpdateAutoScaleControls() = 0;
    virtual void UpdateAxisRangeCaptions(bool writeValues) = 0;
};

class CGraphOptionsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinAutoWidth = 100;
    static constexpr int kMaxAutoWidth = 25000;

    enum ControlId : int {
        kIdShowGrid = 1008,
        kIdXAutoScale = 1009,
        kIdXMin = 1010,
        kIdXMax = 1011,
        kIdYMin = 1012,
        kIdYMax = 1013,
        kIdXMinSpin = 1014,
        kIdXMaxSpin = 1015,
        kIdYMinSpin = 1016,
        kIdYMaxSpin = 1017,
        kIdApply = 1018,
        kIdLogScale = 1019,
        kIdYAutoScale = 1020,
        kIdAutoWidth = 1021,
        kIdAutoWidthSpin = 1022,
        kIdYYMin = 1024,
        kIdYYMax = 1025,
        kIdYYMinSpin = 1026,
        kIdYYMaxSpin = 1027,
        kIdYYAutoScale = 1028,
    };

    // A child of parts.window; markers: the page's data markers, which keep
    // the active one in view of new ranges.
    CGraphOptionsDlg(GraphOptionsHost& page, const PlotParts& parts, PlotMarkers& markers);

    // Fills every control from the page (each showing does).
    void FillControls();
    // Writes the controls into the page; false (with its message) at the
    // first invalid text, keeping what was stored before it.
    bool ApplyGraphOptions();

    // Immediate reactions of the boxes and spins.
    void OnBnClickedShowGridLines();
    void OnBnClickedXAutoScale();
    void OnDeltaPosXMin(bool up);
    void OnDeltaPosXMax(bool up);
    void OnDeltaPosAutoWidth(bool up);

    QWidget* Control(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The X group is read-only while the reader runs on a time axis.
    bool XGroupLocked() const;
    void EnableXGroup(bool on);
    void StepEdit(QLineEdit* edit, bool up);
    bool Fail(const std::string& text);

    GraphOptionsHost& m_page;
    const PlotParts m_parts;
    PlotMarkers& m_markers;
    QCheckBox* m_showGrid = nullptr;
    QCheckBox* m_xAuto = nullptr;
    QCheckBox* m_yAuto = nullptr;
    QCheckBox* m_yyAuto = nullptr;
    QCheckBox* m_log = nullptr;
    QLineEdit* m_xMin = nullptr;
    QLineEdit* m_xMax = nullptr;
    QLineEdit* m_yMin = nullptr;
    QLineEdit* m_yMax = nullptr;
    QLineEdit* m_yyMin = nullptr;
    QLineEdit* m_yyMax = nullptr;
    QLineEdit* m_autoWidth = nullptr;
};
