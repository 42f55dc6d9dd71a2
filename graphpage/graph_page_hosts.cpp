/*
 * Answers what the parts of the GRAPH page ask of the page that owns them, mostly by handing the
 * question to the part that knows. The parts are reached through the page reference, so the page
 * must outlive this object. A part fetched with an IfAny getter may be null, and the answer is
 * then a neutral one such as null, 0, false or no action. Work that must wait until the caller has
 * finished, such as repaints asked for during painting, goes through the page's Post.
 */
#include "graphpage/graph_page_hosts.h"

#include "graphpage/plot/graph_page_overlay.h"
#include "graphpage/plot/overlay_data_set.h"
#include "graphpage/plot/overlay_traces_dlg.h"

#include <QComboBox>
#include <QDialog>
#include <algorithm>

#include "data/fluor_led_settings.h"
#include "graph/graph.h"
#include "graphpage/files/compare_window.h"
#include "graphpage/files/data_file_viewer.h"
#include "graphpage/plot/settings_summary.h"
#include "graphpage/run/connection_watch.h"
#include "graphpage/markers/data_markers.h"
#include "graphpage/plot/graph_page_axes.h"
#include "graphpage/graph_page_input.h"
#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_widgets.h"
#include "graphpage/plot/graph_page_traces.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/plot/live_axis.h"
#include "graphpage/plot/live_display.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/prefs_store.h"
#include "graphpage/run_state.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "graphpage/plot/trace_layout.h"
#include "graphpage/run/zero_routines.h"
#include "graphpage/run/user_activity_filter.h"
#include "instrument/acquisition_session.h"
#include "instrument_dialogs/reset_frac_power_dlg.h"
#include "platform/c_locale.h"
#include "platform/ftdi_link.h"
#include "platform/gui_post.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/control_id.h"
#include "shell/fs_dialog.h"
#include "shell/my_led.h"
#include "shell/nav_buttons.h"
#include "shell/time_texts.h"
#include "shell/units.h"
#include "shell/user_folders.h"
#include "shell/window_sizer.h"

namespace {

// The fraction marks rise a tenth of the plot height.


}  // namespace

// ---------------------------------------------------------------- LiveIntakeHost (GUI thread)

GraphPageHosts::GraphPageHosts(CTarvolinDlg& page)
    : m_page(page),
      m_activityFilter(std::make_unique<UserActivityFilter>([this] { NoteUserActivity(); },
                                                            [this](QObject* watched, QEvent* event) {
                                                                // Without an input part the answer is false, which
                                                                // lets the event go on to its widget as usual.
                                                                GraphPageInput* input = m_page.InputIfAny();
                                                                return input && input->Filter(watched, event);
                                                            })) {}

// Defined here, where UserActivityFilter is a complete type, which a smart pointer such as the one
// made above needs to destroy it.
GraphPageHosts::~GraphPageHosts() = default;

// The display follows the CURRENT/OVERLAY panel's trace mode while it is
// open; the readers keep measuring in the run's own mode.
DetectionMode GraphPageHosts::GetDetectionMode() const {
    if (const GraphPageOverlay* overlay = m_page.OverlayIfAny())
        if (const std::optional<DetectionMode> mode = overlay->PanelTraceMode()) return *mode;
    return m_page.Run().DetectionMode();
}

// Takes no notice of the overlay panel: a trace mode chosen there changes the display only, not
// what is measured.
DetectionMode GraphPageHosts::ScanDetectionMode() const { return m_page.Run().DetectionMode(); }

// Gathers the state of many parts into one record returned by value, so the reader of the options
// has a picture of one moment and must ask again to see a change.
LiveOptions GraphPageHosts::CurrentLiveOptions(bool withFiles) {
    const RunState& run = m_page.Run();
    LiveOptions options;
    options.pageWindow = m_page.PageWindow() != nullptr;
    options.xAxisType = m_page.Axis().XAxisType();
    options.zeroPageShown = m_page.Zero().IsZeroPageShown();
    options.fileName = m_page.Viewer().CurrentFileName();

    options.run.detectionMode = run.DetectionMode();
    options.run.timeBased = run.TimeBased();
    options.run.header = run.RunHeaderSnapshot();
    options.run.fileParameters = run.FileRunParameters();
    options.run.rotorVolumes = run.GetRotorVolumes();
    options.run.autoSendEventMarks = run.AutoSendEventMarks();
    options.run.dualUvAlternating = m_page.Prefs().DualUvAlternating();
    options.recoverDeadVolume = run.RecoverDeadVolume();
    options.manualFractionCount = m_page.Scan().GetManualFractionCount();
    options.liveViewShown = IsLiveViewShown();
    options.ledSetupPageOpen = m_page.PageObject(PAGE_LED_SETUP) != nullptr;
    options.quitting = m_page.IsQuitting();
    options.inactivityTimeoutMs = kInactivityTimeoutMs;
    options.softwareVersion = CTarvolinDlg::kVersionText;
    options.rotorTable = run.GetRotorTable();
    // The dyes of LED2 and LED3 as the MODE page chose them.
    if (const FluorLEDSettings* table = run.GetFluorLedSettings()) {
        // The chosen rows are copied, so the options do not depend on the table afterwards.
        // Without a choice the dye keeps its default.
        if (const FluorLEDEntry* row = table->GetSelectedFluor1()) options.fluor1 = *row;
        if (const FluorLEDEntry* row = table->GetSelectedFluor2()) options.fluor2 = *row;
    }
    if (const StandaloneSettings* column = run.GetStandaloneSettings()) options.standalone = *column;
    // The paths are worked out only on request. The user's settings path stays unset when the run
    // has no user name.
    if (withFiles) {
        if (const std::optional<std::string> user = run.RunUserName())
            options.runUserSettingsPath = ::GetUserSettingsPath(m_page.StartDir(), *user);
        options.lastUserFolder = ::GetLastUserFolder(m_page.StartDir());
    }
    return options;
}

// The leading colons call the free function of the same name; without them the name would find
// this member, which does not take two arguments.
std::string GraphPageHosts::GetUserSettingsPath(const std::string& user) {
    return ::GetUserSettingsPath(m_page.StartDir(), user);
}

// The activity filter is made with this object and may report before there is an intake, hence the
// test.
void GraphPageHosts::NoteUserActivity() {
    if (LiveIntake* intake = m_page.IntakeIfAny()) intake->NoteUserActivity();
}

// The live view needs a session, a visible page window and no data file in slot 0: an opened file
// takes the place of the live traces even while the session goes on.
bool GraphPageHosts::IsLiveViewShown() const {
    const GraphPageWindow* window = m_page.PageWindow();
    return !m_page.Run().DataFile(0) && window && window->isVisible() && HasSession();
}

// The work is posted, so the lamps change after the caller has gone on; the wanted state is copied
// into the call for that reason.
void GraphPageHosts::SetStatusLamps(bool on) {
    m_page.Post([this, on] {
        GraphPageWindow* window = m_page.PageWindow();
        if (CMyLED* lamp = window->StatusLamp()) lamp->SetState(on);
        window->update();
        // Every open page with a lamp follows; the pages repaint themselves.
        for (int code = 0; code < kPageCodeCount; ++code) {
            // Null for a page that is not open. The cast of a null pointer gives null too, so such
            // a page falls through to a null lamp.
            QWidget* page = m_page.PageObject(code);
            auto* fullScreen = dynamic_cast<FSDialog*>(page);
            // A page of its own make (CALIBRATE) carries its lamp by the lamp's id.
            CMyLED* lamp = fullScreen ? fullScreen->StatusLamp()
                           : page     ? qobject_cast<CMyLED*>(shell::FindControl(page, FSDialog::kStatusLampId))
                                      : nullptr;
            // A lamp already in the wanted state is left alone, which spares its page a repaint.
            if (lamp && lamp->GetState() != on) {
                lamp->SetState(on);
                page->update();
            }
        }
    });
}

void GraphPageHosts::QueueErrorMessage(const std::string& text) {
    // A lost link is told once, by the connection watch.
    if (m_page.Connection() && m_page.Connection()->TakeLossReport(text)) return;
    // A box is posted only when Queue returns true; a false answer adds no further call of
    // OnShowQueuedError.
    if (m_page.Errors().Queue(text)) m_page.Post([this] { OnShowQueuedError(); });
}

// Shows at most one message a call. Returns 1 when there was nothing to show, 0 after the user has
// closed the box.
int GraphPageHosts::OnShowQueuedError() {
    const std::optional<std::string> text = m_page.Errors().TakeNewest();
    if (!text || text->empty()) return 1;
    BigMessageBox("Error", *text, MB_ICONSTOP, m_page.PageWindow(), 0);
    return 0;
}
const RunHeader* GraphPageHosts::GetRunHeader() { return m_page.Run().RunHeaderNow(); }
bool GraphPageHosts::IsQuitting() { return m_page.IsQuitting(); }
bool GraphPageHosts::IsTimeBasedRun() const { return m_page.Run().TimeBased(); }
double GraphPageHosts::MeniscusLoss() const { return m_page.Prefs().MeniscusLoss(); }
std::array<double, 4> GraphPageHosts::ScanRotorVolumes() const { return m_page.Run().GetRotorVolumes(); }
// Goes through the page's message rather than straight to the scan, so the caller is finished
// before the scan starts or stops.
void GraphPageHosts::StartStopScan() { m_page.PostPageMessage(UWM_START_STOP_SCAN); }

void GraphPageHosts::ShowMessage(const std::string& caption, const std::string& text, unsigned icon) {
    BigMessageBox(caption, text, icon, m_page.PageWindow(), 0);
}

XAxisKind GraphPageHosts::GetXAxisType() const { return m_page.Axis().XAxisType(); }

void GraphPageHosts::PostLiveRefresh() {
    m_page.Post([this] { OnNewSamples(); });
}

// The markers move to the newest sample before the display refreshes, so that the refresh finds
// them in their new place. The choice of the x axis type comes last.
void GraphPageHosts::OnNewSamples() {
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->FollowNewestSample();
    m_page.Display().OnLiveRefresh();
    SelectLiveXAxisType();
}

void GraphPageHosts::PostRunEnd() { m_page.PostPageMessage(UWM_RUN_END); }
void GraphPageHosts::PostShowNextPage() { m_page.PostShowNextPage(); }

void GraphPageHosts::SetStatusText(const std::string& text) {
    // The text is captured by copy, as the caller's string may be gone when the posted call runs.
    m_page.Post([this, text] {
        if (auto* label = m_page.PageWindow()->ControlAs<QLabel>(kIdStatusText))
            label->setText(QString::fromStdString(text));
    });
}

void GraphPageHosts::SelectLiveXAxisType() { m_page.Axis().SelectLiveXAxisType(); }

// ---------------------------------------------------------------- LiveDisplayHost / GraphHost

void GraphPageHosts::UpdatePositionSpeedLine() {
    // While the scan waits on the controller it shows the position itself.
    if (!m_page.Scan().IsBusy()) m_page.Scan().UpdatePositionDisplay();
}

bool GraphPageHosts::HasRunHeader() const { return m_page.Run().RunHeaderNow() != nullptr; }
// Slot 0 holds the opened data file; the compared files follow in the slots from 1, see
// GetComparedFile.
const DataSet* GraphPageHosts::GetLoadedFile() const { return m_page.Run().DataFile(0); }

bool GraphPageHosts::HasOverlay() const {
    const GraphPageOverlay* overlay = m_page.OverlayIfAny();
    return overlay && overlay->HasOverlay();
}

// Gives the set only once its file has been read, so the caller never sees a half-filled one.
// OverlayDataSetIfAny leaves that test out.
const DataSet* GraphPageHosts::GetOverlayDataSet() const {
    const GraphPageOverlay* overlay = m_page.OverlayIfAny();
    const OverlayDataSet* data = overlay ? overlay->Data() : nullptr;
    return data && data->IsRead() ? data->GetDataSet() : nullptr;
}

void GraphPageHosts::DrawOverlayTraces(SeriesTarget& target, bool byPosition) {
    if (GraphPageOverlay* overlay = m_page.OverlayIfAny(); overlay && overlay->Data())
        overlay->Data()->DrawTraces(target, byPosition);
}

// Without markers the caller gets default cursors, not an error, so it can draw without asking
// first.
GraphCursors GraphPageHosts::GetCursors() const {
    const DataMarkers* markers = m_page.MarkersIfAny();
    return markers ? markers->Cursors() : GraphCursors{};
}

GraphColor GraphPageHosts::ComparedFileColor(int index) const {
    const CompareWindow* compare = m_page.CompareIfAny();
    return compare ? compare->FileColor(index) : kNoSeriesColor;
}

// Both limits are passed by reference and stay as they are without overlay data. The same holds
// for the YY range below.
void GraphPageHosts::MergeOverlayYRange(double& min, double& max, bool logScale, bool byPosition) {
    if (GraphPageOverlay* overlay = m_page.OverlayIfAny(); overlay && overlay->Data())
        overlay->Data()->MergeYRange(min, max, logScale, byPosition);
}

void GraphPageHosts::MergeOverlayYYRange(double& min, double& max, bool logScale, bool byPosition) {
    if (GraphPageOverlay* overlay = m_page.OverlayIfAny(); overlay && overlay->Data())
        overlay->Data()->MergeYYRange(min, max, logScale, byPosition);
}

void GraphPageHosts::RemoveOverlay() {
    if (GraphPageOverlay* overlay = m_page.OverlayIfAny(); overlay && overlay->HasOverlay()) overlay->RemoveOverlay();
}

void GraphPageHosts::ResetAlignment() {
    if (GraphPageInput* input = m_page.InputIfAny()) input->OnBnClickedResetAlignment();
}

// Compared files are counted from 0 here but stored from slot 1: index 0 reads slot 1 and index 3
// slot 4. An index of -1 or 4 gives null.
const DataSet* GraphPageHosts::GetComparedFile(int index) const {
    return index >= 0 && index < 4 ? m_page.Run().DataFile(index + 1) : nullptr;
}

bool GraphPageHosts::IsOneDualChannelDisabled() const { return m_page.Run().IsOneDualChannelDisabled(); }

// Judged in the display's mode, so the overlay panel's trace mode counts. The first test that fits
// decides: the three listed modes look at switch 3 alone, a mode with its own fluorescence trace
// at switch 6, and a mode with two channels is content with either 3 or 4.
bool GraphPageHosts::IsFluorescenceTraceShown() const {
    const DetectionMode m = GetDetectionMode();
    const auto& s = m_page.Prefs().ShowTraces();
    using M = DetectionMode;
    if (IsAnyMode(m, {M::kSingleFluorescence, M::kUvSingleFluorescence, M::kFret})) return s[3];
    if (ModeTraits(m).ownFluorTrace) return s[6];
    if (ModeHasTwoFluorescenceChannels(m)) return s[3] || s[4];
    return false;
}

bool GraphPageHosts::HasEventMarkerData() const { return m_page.Run().HasEventMarkerData(); }

bool GraphPageHosts::CopyNewestRunSamples(int n, std::vector<SampleRecord>& out) {
    return m_page.Intake().RunList().CopyNewest(n, out);
}

// With an x the sample is looked up at that place; without one the last sample of the list is
// taken.
std::optional<SampleRecord> GraphPageHosts::CopyRunSampleAt(std::optional<double> x) {
    RunSampleList& list = m_page.Intake().RunList();
    return x ? list.CopyAt(*x, false) : list.CopyLast();
}

int GraphPageHosts::GetRecordedCount() const {
    const LiveIntake* intake = m_page.IntakeIfAny();
    return intake ? intake->RecordedCount() : 0;
}

std::string GraphPageHosts::GetWindowSizeText() const { return m_page.Axis().GetWindowSizeText(); }
bool GraphPageHosts::IsCompareMode() const { return m_page.IsCompareMode(); }

// A partner whose page window has not been made yet counts as none, so the caller does not get a
// host without a window behind it.
GraphHost* GraphPageHosts::GetPartner() const {
    CTarvolinDlg* partner = m_page.PartnerWindow();
    return partner && partner->PageWindow() ? &partner->Hosts() : nullptr;
}

bool GraphPageHosts::IsTraceShown(int trace) const { return m_page.Prefs().ShowTrace(trace); }

void GraphPageHosts::GetAxisRanges(AxisRange& y, AxisRange& yy) const {
    const LiveView& view = m_page.View();
    y = {view.yMin, view.yMax};
    yy = {view.yyMin, view.yyMax};
}

bool GraphPageHosts::HasCompareFiles() const { return m_page.Run().FirstCompared() != nullptr; }
bool GraphPageHosts::IsFluorescenceMode() const { return ModeHasFluorescence(GetDetectionMode()); }
bool GraphPageHosts::IsDualFluorescence() const { return m_page.Run().IsDualFluorescence(); }

// Worked out afresh at each call from the trace switches and the display's mode. The single
// questions below each read one field of it, so they follow one rule and change together.
YYAxisTraces GraphPageHosts::YYTraces() const {
    return TracesOnYYAxis(m_page.Prefs().ShowTraces(), GetDetectionMode());
}

bool GraphPageHosts::IsAbsAOnYYAxis() const { return YYTraces().absA; }
bool GraphPageHosts::IsAbsBOnYYAxis() const { return YYTraces().absB; }
bool GraphPageHosts::IsSampleBOnYYAxis() const { return YYTraces().sampleB; }
bool GraphPageHosts::IsSourceAOnYYAxis() const { return YYTraces().sourceA; }
bool GraphPageHosts::IsSourceBOnYYAxis() const { return YYTraces().sourceB; }
bool GraphPageHosts::IsFluorOnYYAxis() const { return YYTraces().fluor; }

bool GraphPageHosts::IsRecording() const {
    auto session = m_page.Run().Session();
    return session && session->IsRecording();
}

bool GraphPageHosts::HasSession() const { return m_page.Run().HasSession(); }
bool GraphPageHosts::HasStartDistance() const { return m_page.Run().HasStartDistance(); }

// A recording counts at once, even before its first sample. Otherwise the list needs two samples:
// one alone gives false. The cast is needed to reach the list from a const method; only its size
// is read.
bool GraphPageHosts::HasRunData() const {
    const LiveIntake* intake = m_page.IntakeIfAny();
    return IsRecording() || (intake && const_cast<LiveIntake*>(intake)->RunList().Size() >= 2);
}

bool GraphPageHosts::IsDeviceReaderRunning() const {
    const LiveIntake* intake = m_page.IntakeIfAny();
    return intake && intake->IsDeviceReaderRunning();
}

bool GraphPageHosts::HasRunParameters() const { return m_page.Run().RunParameters().has_value(); }
double GraphPageHosts::GetDeadVolumeDistance() const { return m_page.Run().DeadVolumeDistance(); }

int GraphPageHosts::GetRecordedFractionAt(double position) const { return m_page.Run().RecordedFractionAt(position); }

// Without run parameters there is no speed or flow rate to convert with, and the distance comes
// back unchanged, so the result is then still in mm.
double GraphPageHosts::DistanceToVolume(double mm) const {
    const std::optional<Em1Settings> params = m_page.Run().RunParameters();
    return params ? ::DistanceToVolume(mm, params->speed, params->flow_rate) : mm;
}

// A rate of 0 tells the axis that no sample rate is known.
QString GraphPageHosts::FormatSampleTime(int sample) const {
    const std::optional<Em1Settings> params = m_page.Run().RunParameters();
    return QString::fromStdString(m_page.Axis().FormatSampleTime(sample, params ? params->samples_per_sec : 0.0));
}

// The result is 0 both for a time at the start and when there are no run parameters;
// HasRunParameters tells the two apart.
int GraphPageHosts::HoursMinutesToSamples(const std::string& text) const {
    const std::optional<Em1Settings> params = m_page.Run().RunParameters();
    return params ? ::HoursMinutesToSamples(text, params->samples_per_sec) : 0;
}

// Only posts the update. UpdateTickLabels below does it before it returns.
void GraphPageHosts::RequestAxisLabelUpdate() {
    if (GraphPageAxes* axes = m_page.AxesIfAny()) axes->PostAxisLabelUpdate();
}

void GraphPageHosts::UpdateTickLabels() {
    if (GraphPageAxes* axes = m_page.AxesIfAny()) axes->OnUpdateAxisLabels();
}

// The boxes are filled from the view's limits, the same ones GetAxisRanges hands to the plot.
void GraphPageHosts::ShowYRangeEdits() {
    if (GraphPageAxes* axes = m_page.AxesIfAny()) axes->ShowYRangeEdits(m_page.View().yMin, m_page.View().yMax);
}

void GraphPageHosts::ShowYYRangeEdits() {
    if (GraphPageAxes* axes = m_page.AxesIfAny()) axes->ShowYYRangeEdits(m_page.View().yyMin, m_page.View().yyMax);
}

void GraphPageHosts::UpdateAxisRangeCaptions(bool writeValues) {
    if (GraphPageAxes* axes = m_page.AxesIfAny()) axes->UpdateAxisRangeCaptions(writeValues);
}

void GraphPageHosts::UpdateAutoScaleControls() {
    if (GraphPageAxes* axes = m_page.AxesIfAny()) axes->UpdateAutoScaleControls();
}

// Does what the reset button does, but only with a saved zoom to go back to; otherwise the axes
// are left alone.
void GraphPageHosts::EndFocusZoom() {
    if (GraphPageInput* input = m_page.InputIfAny(); input && input->IsZoomSaved()) input->OnBnClickedResetZoom();
}

void GraphPageHosts::RefillDisplayRings() {
    if (GraphPageTraces* traces = m_page.TracesIfAny()) traces->RefillDisplayRings();
}

// The sample itself is not used: the markers are told only that the run has a new end.
void GraphPageHosts::OnRunSampleAppended(const SampleRecord&) {
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->NoteNewRunTail();
}

// The sample number arrives as a double and is cut, not rounded: 123.9 gives 123.
void GraphPageHosts::SetActiveMarkerX(double x) {
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->NoteNewestSampleNumber(int(x));
}

int GraphPageHosts::GetDataMarkerCount() const {
    const DataMarkers* markers = m_page.MarkersIfAny();
    return markers ? markers->Count() : 0;
}

bool GraphPageHosts::IsDataMarkerMoving(int marker) const {
    const DataMarkers* markers = m_page.MarkersIfAny();
    return markers && markers->IsDataMarkerMoving(marker);
}

// A 0 may be row 0 or mean that there are no markers, so check GetDataMarkerCount first where it
// matters.
int GraphPageHosts::GetDataMarkerRow(int marker) const {
    const DataMarkers* markers = m_page.MarkersIfAny();
    return markers ? markers->GetDataMarkerRow(marker) : 0;
}

// Empty when there are no markers, no marker of that number, or a marker without a readout.
std::optional<double> GraphPageHosts::GetDataMarkerReadX(int marker) const {
    const DataMarkers* markers = m_page.MarkersIfAny();
    const DataMarker* m = markers ? markers->Marker(marker) : nullptr;
    return m && m->readout ? m->readout->ReadX() : std::nullopt;
}

void GraphPageHosts::SetDataMarkerTitle(int marker, const QString& title) {
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->SetDataMarkerTitle(marker, title);
}

void GraphPageHosts::SetActiveReadoutSlotColor(GraphColor color, int series) {
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->SetActiveReadoutSlotColor(color, series);
}

void GraphPageHosts::UpdateDataMarkerReadouts() {
    // The plot control asks while it paints: the boxes follow afterwards.
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->RequestReadoutUpdate();
}

void GraphPageHosts::InvalidateHostPage() {
    // The trace legend and the overlay panel's strokes are painted in the
    // series colours: a colour handed out or taken back repaints them. The
    // plot asks while it paints, so the page repaints after.
    m_page.Post([this] {
        // Tested when the posted call runs, as the window may have gone since the request.
        if (GraphPageWindow* window = m_page.PageWindow()) window->update();
    });
}

void GraphPageHosts::UpdateVisibleWindow() {
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->UpdateVisibleWindow(true, true);
}

// Without markers nothing takes up a column, so 0 to 3 are free; a column outside that range is
// refused, such as -1 or 4.
bool GraphPageHosts::IsReadoutColumnFree(int column) const {
    const DataMarkers* markers = m_page.MarkersIfAny();
    return markers ? markers->IsReadoutColumnFree(column) : column >= 0 && column <= 3;
}

// ---------------------------------------------------------------- ConnectHost

QWidget* GraphPageHosts::MainWindowWidget() { return m_page.PageWindow(); }
std::string GraphPageHosts::VersionText() { return CTarvolinDlg::kVersionText; }
bool GraphPageHosts::TestMode() { return m_page.TestMode(); }
int GraphPageHosts::InterByteDelay() { return m_page.Prefs().InterByteDelay(); }
void GraphPageHosts::SetControllerComPort(int comNumber) { m_page.Prefs().SetComPort(0, comNumber); }

void GraphPageHosts::SelectComPort(int comNumber) {
    auto* combo = m_page.PageWindow()->ControlAs<QComboBox>(kIdComPortCombo);
    if (!combo) return;
    // The whole entry has to match, so COM1 does not pick COM10. A port that is not in the list
    // gives -1 and leaves the selection as it was.
    int index = combo->findText(QString::fromStdString(platform::CFormat("COM%d", comNumber)));
    if (index >= 0) combo->setCurrentIndex(index);
}

// Steps the list on by one and stores the new port: from COM3 in a list of COM3, COM4 and COM7 it
// selects COM4 and returns 4. On the last entry nothing moves and the stored port is returned. A 0
// means no list, no selection or an entry that is not a COM number.
int GraphPageHosts::SelectNextComPort() {
    auto* combo = m_page.PageWindow()->ControlAs<QComboBox>(kIdComPortCombo);
    if (!combo || combo->currentIndex() < 0) return 0;
    if (combo->currentIndex() + 1 >= combo->count()) return m_page.Prefs().ComPort(0);
    // The selection moves before the text is parsed. If that fails, the list stands on the new
    // entry while the stored port is still the old one.
    combo->setCurrentIndex(combo->currentIndex() + 1);
    const std::optional<int> number = platform::CParseInt(combo->currentText().toStdString(), "COM");
    if (!number) return 0;
    m_page.Prefs().SetComPort(0, *number);
    return *number;
}

std::shared_ptr<instrument::AcquisitionSession> GraphPageHosts::GetSession() { return m_page.Intake().Session(); }

void GraphPageHosts::BuildSession(int comNumber, int baud, bool buildController,
                                  std::unique_ptr<platform::FtdiLink> converter, int detectorCom) {
    // The converter link is moved on, so the intake side owns it from here. Start folder, test
    // mode and byte delay are added from the page.
    m_page.Intake().BuildSession(m_page.StartDir(), comNumber, baud, buildController, std::move(converter),
                                 m_page.TestMode(), m_page.Prefs().InterByteDelay(), detectorCom);
}

void GraphPageHosts::DeleteSession() {
    // Closed first, while the session still exists; the session is destroyed only after that.
    m_page.Debug().Close();
    m_page.Intake().DestroySession();
}

// The wait is limited by the page's ReaderStopWaitMs, and the intake's answer goes back unchanged,
// so callers should look at it.
bool GraphPageHosts::StopReaderThreads() { return m_page.Intake().StopReaderThreads(m_page.ReaderStopWaitMs()); }
void GraphPageHosts::CheckKnobPosition() { m_page.Scan().CheckKnobPosition(); }
void GraphPageHosts::GoToUpperLimit(bool fromConnect) { m_page.Scan().GoToUpperLimit(fromConnect); }

// ---------------------------------------------------------------- ScanHost

void GraphPageHosts::SetTopOfTubeDistance(double mm) { m_page.Run().SetTopOfTubeDistance(mm); }

ScanAutoChoices GraphPageHosts::GetAutoChoices() {
    return m_page.Routines().Choices(m_page.Run().RecoverDeadVolume());
}

void GraphPageHosts::RunAirRinseRoutine(int kind) { m_page.Routines().RunAirRinseRoutine(kind); }
bool GraphPageHosts::SaveAutoPageIfOpen() { return m_page.Routines().SaveAutoPageIfOpen(); }

void GraphPageHosts::SetRecoverDeadVolume(bool on) {
    // The state is set before the widgets are asked to show it, or they would show the old choice.
    m_page.Run().SetRecoverDeadVolume(on);
    m_page.Widgets().ShowRecoverDeadVolume();
}

void GraphPageHosts::ShowNavBar(bool show) {
    if (CNavButtons* bar = m_page.PageWindow()->NavButtons()) bar->setVisible(show);
}

bool GraphPageHosts::IsNavBarVisible() {
    CNavButtons* bar = m_page.PageWindow()->NavButtons();
    // Asks about the bar relative to the page window: a bar that is not hidden itself counts as
    // visible even while the whole page is hidden.
    return bar && bar->isVisibleTo(m_page.PageWindow());
}

void GraphPageHosts::SetDisplaySuspended(bool suspended) { m_page.SetDisplaySuspended(suspended); }
bool GraphPageHosts::IsDisplaySuspended() const { return m_page.IsDisplaySuspended(); }
void GraphPageHosts::SetPaused(bool paused) { m_page.SetPaused(paused); }
bool GraphPageHosts::IsPaused() const { return m_page.IsPaused(); }
bool GraphPageHosts::TakeResetBeforeNextStart() { return m_page.TakeResetBeforeNextStart(); }
void GraphPageHosts::SetScanXRange(double xMin, double xMax) { m_page.Axis().SetScanXRange(xMin, xMax); }
void GraphPageHosts::SelectWindowRadio(int radio) { m_page.Axis().SelectWindowRadio(radio); }
void GraphPageHosts::ResetLiveAxis() { m_page.Axis().ResetLiveAxis(); }
void GraphPageHosts::ShowXRangeControls() { m_page.Axis().ShowXRangeControls(); }

int GraphPageHosts::ScanMessage(const std::string& caption, const std::string& text, unsigned type) {
    return BigMessageBox(caption, text, type, m_page.PageWindow(), 0);
}

void GraphPageHosts::ShowPage(int pageCode) { m_page.ShowPage(pageCode); }

void GraphPageHosts::ShowEventMarks() {
    // START: the dead volume of the new run shifts the marks.
    m_page.Axis().ShowEventMarks();
}

void GraphPageHosts::SetNextPage(int pageCode) { m_page.SetNextPage(pageCode); }

void GraphPageHosts::ShowRepowerFractionatorDialog() {
    // The dialog reopens the controller's link: no reader may read through
    // it meanwhile. The session stays; the readers come back afterwards.
    // The watch would otherwise take the unplugged controller for a lost
    // station while the readers stop, and let the session go.
    ConnectionWatch* watch = m_page.Connection();
    // Held before the readers stop and until the dialog has closed, so the whole time without a
    // link is covered.
    if (watch) watch->Hold(true);
    LiveIntake& intake = m_page.Intake();
    // Remembered now, as the stop below changes the answer. Readers that were not running are not
    // started at the end.
    const bool readers = intake.IsDeviceReaderRunning();
    if (readers) {
        // Set only around the stop, so that this one stop keeps the session and later ones behave
        // as usual.
        intake.SetKeepSession(true);
        intake.StopReaderThreads(m_page.ReaderStopWaitMs());
        intake.SetKeepSession(false);
    }
    instrument::CResetFracPowerDlg dialog(*this, m_page.StartDir());
    platform::RunModal(dialog);
    // Let go before the readers come back, so a real loss after the dialog is noticed again.
    if (watch) watch->Hold(false);
    if (readers) m_page.StartDeviceReaderThread();
}

// With a connection watch the report goes there and the text given here is not used; the box
// serves only without one.
void GraphPageHosts::ReportControllerLost(const std::string& text) {
    if (ConnectionWatch* connection = m_page.Connection())
        connection->ReportControllerLost();
    else
        BigMessageBox("Error", text, MB_ICONSTOP, m_page.PageWindow(), 0);
}

void GraphPageHosts::FeedZeroCalibration(const SampleRecord& sample, DetectionMode detectionMode) {
    m_page.Zero().FeedZeroCalibration(sample, detectionMode);
}

std::string GraphPageHosts::GetCurrentFileName() { return m_page.Viewer().CurrentFileName(); }

void GraphPageHosts::UpdateSettingsSummary() { m_page.Summary().UpdateSettingsSummary(); }

// The viewer hears of the new run before the markers do.
void GraphPageHosts::OnRecordingStarted() {
    m_page.Viewer().OnLiveRunStarted();
    if (DataMarkers* markers = m_page.MarkersIfAny()) markers->OnLiveRunStarted();
}

// ---------------------------------------------------------------- CompareHost / DataFileViewerHost (GUI thread)

bool GraphPageHosts::SavePrefs() { return m_page.SavePrefs(); }
void GraphPageHosts::ShowScanButtons() { m_page.Scan().ShowScanButtons(); }
bool GraphPageHosts::SaveRecordedRun(const std::string& path) { return m_page.Scan().SaveRecordedRun(path); }
void GraphPageHosts::OnPauseResume() { m_page.Widgets().OnPauseResume(); }
void GraphPageHosts::ShowPageAxes() { m_page.Widgets().ShowPageAxes(); }
bool GraphPageHosts::IsCompareWindow() const { return m_page.IsCompareWindow(); }
void GraphPageHosts::SetCompareMode(bool on) { m_page.SetCompareMode(on); }
void GraphPageHosts::SetIgnoreNextShow(bool on) { m_page.SetIgnoreNextShow(on); }

void GraphPageHosts::EnterPage() {
    // Fonts are set up before the page is entered, so that what entering shows already uses them.
    m_page.Widgets().SetUpPageFonts();
    m_page.Widgets().EnterPage();
}

// Gives 0 without a sizer, which is also the index asked for in no special way, so SetWindowSize
// simply does nothing in that case.
int GraphPageHosts::WindowSizeIndex() {
    const CWindowSizer* sizer = m_page.Widgets().WindowSizer();
    return sizer ? sizer->GetSizeIndex() : 0;
}

void GraphPageHosts::SetWindowSize(int index) {
    if (CWindowSizer* sizer = m_page.Widgets().WindowSizer()) sizer->SetSize(index);
}
uint32_t GraphPageHosts::ReaderStopWaitMs() const { return m_page.ReaderStopWaitMs(); }
bool GraphPageHosts::StartDeviceReaderThread() { return m_page.StartDeviceReaderThread(); }

CompareWindow& GraphPageHosts::OpenPartnerWindow() {
    // The old partner is let go first. With the second line alone the new window would be built
    // while the old one still existed, as an argument is made before the call. The returned
    // reference is good until the partner is closed or replaced.
    m_page.SetPartnerWindow(nullptr);
    m_page.SetPartnerWindow(std::make_unique<CTarvolinDlg>(true));
    return m_page.PartnerWindow()->Compare();
}

// Letting the partner go also ends references and pointers taken from it, such as those from
// OpenPartnerWindow and GetPartner.
void GraphPageHosts::ClosePartnerWindow() { m_page.SetPartnerWindow(nullptr); }
bool GraphPageHosts::HasPartnerWindow() const { return m_page.PartnerWindow() != nullptr; }

CompareWindow* GraphPageHosts::MainWindowCompare() {
    CTarvolinDlg* main = m_page.MainWindowPage();
    return main ? main->CompareIfAny() : nullptr;
}

bool GraphPageHosts::ShowCurrentNameOnOverlayPanel(const std::string& name) {
    GraphPageOverlay* overlay = m_page.OverlayIfAny();
    COverlayTracesDlg* panel = overlay ? overlay->Panel() : nullptr;
    if (!panel) return false;
    panel->SetCurrentFileName(QString::fromStdString(name));
    return true;
}

// Gives the set even when its file has not been read, and open to change. Use GetOverlayDataSet
// where only a read overlay will do.
DataSet* GraphPageHosts::OverlayDataSetIfAny() {
    const GraphPageOverlay* overlay = m_page.OverlayIfAny();
    OverlayDataSet* data = overlay ? overlay->Data() : nullptr;
    return data ? data->GetDataSet() : nullptr;
}

// ---------------------------------------------------------------- PresetCommandsHost (GUI thread)

void GraphPageHosts::ShowNextPage() { m_page.ShowNextPage(); }

// ---------------------------------------------------------------- DataMarkersHost (GUI thread)

DataMarkers* GraphPageHosts::ShownPartnerMarkers() {
    // A partner that is hidden or has no page window yet gives null, so the caller works only with
    // markers on screen. PartnerMarkersIfAny below does not ask for visibility.
    CTarvolinDlg* partner = m_page.PartnerWindow();
    return partner && partner->PageWindow() && partner->PageWindow()->isVisible() ? &partner->Markers() : nullptr;
}

void GraphPageHosts::Post(std::function<void()> fn) { m_page.Post(std::move(fn)); }

bool GraphPageHosts::RunCleaningRoutine(bool showReminder) { return m_page.Scan().RunCleaningRoutine(showReminder); }

// ---------------------------------------------------------------- ConnectionWatchHost / ZeroRoutinesHost (GUI thread)

void GraphPageHosts::LoadUserCalibration(const std::string& userName) { m_page.Widgets().LoadUserCalibration(userName); }
void GraphPageHosts::PostPageMessage(int message) { m_page.PostPageMessage(message); }

// A switch still pending counts as shown, since another page may appear in a moment. After that
// any visible page but the GRAPH page itself is enough.
bool GraphPageHosts::IsPageOverGraphShown() {
    if (m_page.Switcher().SwitchPending()) return true;
    for (int code = 0; code < kPageCodeCount; ++code)
        if (QWidget* page = code == PAGE_GRAPH ? nullptr : m_page.PageObject(code); page && page->isVisible())
            return true;
    return false;
}

// ---------------------------------------------------------------- GraphPagePrintHost (GUI thread)

PlotMarkers* GraphPageHosts::PartnerMarkersIfAny() {
    // The partner may exist without markers, so null means either no partner or no markers in it
    // yet.
    CTarvolinDlg* partner = m_page.PartnerWindow();
    return partner ? partner->MarkersIfAny() : nullptr;
}
