#pragma once
// The data markers of the GRAPH page: up to four vertical cursor lines on
// the graph, each with a readout box below it; one is the main marker, which
// follows the newest sample during a run, steps along the data with the
// arrow keys and the CURSOR edit, and keeps the visible X window with it.
// Marker i of the list is cursor i of the graph.
//
// Threads: GUI thread, except NoteNewRunTail and NoteNewestSampleNumber,
// which the reader threads call; they only leave a note that the GUI takes
// at the next live refresh. A marker names its live-run sample by a
// RunSampleRef and its file sample by an index, never by an address, so a
// cleared or trimmed run list or a closed file leaves no marker dangling;
// the run list is read under its lock (bounded) only.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/sample_record.h"
#include "graph/data_marker_readout.h"
#include "graph/graph_series.h"
#include "graphpage/graph_page_parts.h"
#include "graphpage/markers/data_markers_host.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/plot_partners.h"
#include "graphpage/run/run_sample_list.h"

class CDataMarkersDlg;
class DataSet;
class GraphPageOverlay;
class OverlayAdjustmentPanels;
class PageAdjustmentPanels;
class QLabel;
class QLineEdit;
struct LiveView;

struct DataMarker {
    bool isMain = false;
    bool moveMode = false;  // shows its drag handle
    std::unique_ptr<DataBundle> readout;
    uint32_t lastStepTime = 0;  // ms of the last arrow-key step
    int leftRepeats = 0;
    int rightRepeats = 0;
    double step = 0.0;     // samples of the last step
    RunSampleRef runNode;  // the live-run sample at the marker
    int fileSlot = -1;     // 0 the opened file, 1..4 a compared file; -1 none
    int fileNode = -1;     // index of the file's sample at the marker
    double x = 0.0;        // mm on the position axis, sample number on the time axis
    int handleY = 0;       // row of the drag handle, graph client pixels
};

class DataMarkers : public QObject, public ReadoutHost, public XWindowMarkers, public PlotMarkers {
public:
    static constexpr int kMaxMarkers = 4;
    static constexpr uint32_t kRepeatGapMs = 500;
    static constexpr uint32_t kIgnoreClicksMs = 1000;
    // Adds the page's first marker (main, at x 0).
    DataMarkers(DataMarkersHost& page, const GraphPageParts& parts);
    ~DataMarkers() override;
    // The compare view's panels, built after the markers (their Value column
    // reads the main marker): set by the page right after, cleared before
    // they go.
    void SetComparePanels(const PageAdjustmentPanels* panels) { m_comparePanels = panels; }
    // The overlay and its panels, likewise built after the markers and gone
    // before them.
    void SetOverlay(const GraphPageOverlay* overlay, const OverlayAdjustmentPanels* panels) {
        m_overlay = overlay;
        m_overlayPanels = panels;
    }

    // ---- the list
    int Count() const { return int(m_markers.size()); }
    const DataMarker* Marker(int i) const;
    int ActiveIndex() const;
    DataMarker* GetActiveMarker() const;
    DataBundle* GetActiveMarkerBundle() const;
    // The boxes' titles name no row of what was shown before; the plot
    // titles them again as it draws what is shown now.
    void ClearReadoutTitles();
    // START: the readouts are the new run's, as in the program's first run;
    // none names a place of the run before.
    void OnLiveRunStarted();
    double GetActiveMarkerX() const override;
    DataBundle* MarkerReadout(int i) const override;
    // ---- XWindowMarkers: the axes keep the main marker in their window.
    std::optional<double> MainMarkerX() const override;
    void SetActiveMarkerX(double x) override;
    uint32_t GetActiveMarkerStepTime() const;
    double GetActiveMarkerStep() const;
    void SetActiveMarkerStep(double step);
    RunSampleRef GetActiveMarkerRunNode() const;
    void SetActiveMarkerRunNode(const RunSampleRef& ref);
    int GetActiveMarkerFileNode() const;
    void SetActiveMarkerFileNode(int slot, int index);

    // ---- adding, placing, selecting, moving, deleting
    void AddDataMarker();
    void BeginPlaceDataMarker();
    void OnAddRemoveDataMarkers();
    // The marker menu for the selected marker at a click (page client
    // coordinates); deleted again by its buttons or the next press.
    void ShowMarkerMenu(int x, int y);
    void OnCloseMarkerMenu();
    // OnCloseMarkerMenu from the event loop (a menu action still runs).
    void PostCloseMarkerMenu();
    CDataMarkersDlg* MarkerMenu() const;
    // The marker whose line lies within 5 pixels of graph column x (the
    // nearest, the earlier on a tie), or -1.
    int FindMarkerNearColumn(int x) const;
    // Deletes the markers of these list indices; the first stays main when
    // the main one went.
    void RemoveMarkers(const std::vector<int>& indices);
    bool IsPlacingMarker() const { return m_placingMarker; }
    // The left press on the graph that ends placing (page client x).
    void FinishPlacing(int x);
    void SetActiveDataMarker(int index);
    void SelectDataMarkerForMove(int index);
    void DragMarkerHandle(int x, int y);
    // A press on the handle of the marker in move mode starts dragging it.
    void BeginHandleDrag() { m_draggingMarkerHandle = true; }
    bool IsDraggingHandle() const { return m_draggingMarkerHandle; }
    void SetSelectedMarker(int index) { m_selectedMarker = index; }
    int SelectedMarker() const { return m_selectedMarker; }
    void DeleteSelectedDataMarker();
    void RemoveSecondaryMarkers();
    void AssignReadoutColumns();
    void PlaceMarkerReadouts();
    void ClearMarkerReadouts() override;
    // The graph moved or changed size: every box goes under it again.
    void OnPageResized() override;
    // Left-button release anywhere on the page.
    void OnPageButtonUp();

    // ---- after markers or data changed
    void RefreshDataMarkers();
    void RefillDisplayRings() override;

    // ---- the main marker's movements
    void StepActiveDataMarker(bool left) override;
    void UpdateVisibleWindow(bool updateText, bool snapToData) override;
    void ConvertMarkersToAxis(XAxisKind xAxisType) override;
    void KeepActiveMarkerInView(bool updateText) override;
    void ApplyCursorText();
    void MoveActiveMarkerToPixel(int px);
    void MoveActiveMarker(int steps, bool move);
    // The live-run sample nearest the main marker (null ref: none).
    RunSampleRef FindRunNodeAtMainMarker();
    const std::string& CursorText() const { return m_cursorText; }
    void SetSkipNextWindowRefill() { m_skipNextWindowRefill = true; }

    // ---- the live run (reader threads leave notes; the GUI takes them)
    void NoteNewRunTail() { m_newTailPending = true; }
    void NoteNewestSampleNumber(int n) { m_newestSampleNumber = n; }
    // The live refresh: the main marker goes to the newest sample (not
    // while a file is shown).
    void FollowNewestSample();

    // ---- readouts
    void UpdateDataMarkerReadouts();
    // Compare window: one line per compared file, and the X-offset panel's
    // Value column at the main marker.
    void UpdateCompareMarkerReadouts();
    // The same once the current event is done (the plot control asks while
    // it paints; the boxes are windows of their own).
    void RequestReadoutUpdate();
    // The sample a marker at x reads (opened file or live run); nothing
    // outside the data. rowX, when given, gets that row's X on the axis.
    std::optional<SampleRecord> CurrentSampleAt(double x, double* rowX = nullptr) override;

    // ---- what the plot control asks
    bool IsDataMarkerMoving(int marker) const;
    int GetDataMarkerRow(int marker) const;
    void SetDataMarkerTitle(int marker, const QString& title);
    void SetActiveReadoutSlotColor(GraphColor color, int series);

    // ---- ReadoutHost
    QWidget* ReadoutPage() override;
    QRect GraphRectInPage() const override;
    bool IsTimeBasedRun() const override;
    int ReadoutSizeIndex() const override;
    QSizeF ReadoutScale() const override;
    void RefreshMarkerReadouts() override;
    void RepaintMarkerReadouts() override;
    int FindReadoutColumn(int x) const override;
    // The page's room for the four readout cells (two by two).
    bool IsReadoutColumnFree(int column) const override;
    // The markers' x positions as the plot's cursor lines.
    GraphCursors Cursors() const;

private:
    // The page's visible X window (the axis part owns it).
    LiveView& Window() const;
    XAxisKind XAxisType() const;
    void WriteCursorEdit(double x);
    void SendCursorsToGraph();
    void FocusPage();
    void CompactDataMarkers();
    int LiveSampleLimit() const;
    const DataSet* FileAt(int slot) const;
    // One step through a data set from the marker's node; false when the
    // set has no node at the marker.
    bool StepInDataSet(const DataSet& set, int slot, double shift, int steps, bool move);
    void StepLiveByPosition(DataMarker& m, const RunSampleRef& start, bool left);
    void StepTimeAxis(DataMarker& m, bool left);
    void FinishStep();
    // A readout now reads another row: the graph titles it anew.
    void NoteReadX(DataBundle& readout, std::optional<double> x, bool& changed);

    DataMarkersHost& m_page;
    const GraphPageParts m_parts;
    const PageAdjustmentPanels* m_comparePanels = nullptr;
    const GraphPageOverlay* m_overlay = nullptr;
    const OverlayAdjustmentPanels* m_overlayPanels = nullptr;
    std::vector<std::unique_ptr<DataMarker>> m_markers;
    int m_selectedMarker = -1;
    bool m_placingMarker = false;
    bool m_draggingMarkerHandle = false;
    std::string m_cursorText;
    bool m_cursorTextByProgram = false;
    uint32_t m_ignoreGraphClicksUntil = 0;
    bool m_skipNextWindowRefill = false;
    QPointer<QLabel> m_hint;
    QPointer<CDataMarkersDlg> m_dataMarkersMenu;
    bool m_titlesPending = false;
    bool m_readoutUpdatePending = false;
    std::atomic<bool> m_newTailPending{false};
    std::atomic<int> m_newestSampleNumber{-1};
};
