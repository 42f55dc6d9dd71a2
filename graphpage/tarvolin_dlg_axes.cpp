// The GRAPH page's live X axis: the visible window of the two window-size
// radios, the automatic choice between the sample and position axes, the
// grid and fraction-mark switches, and the numbers of the live fraction marks.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>

#include "graph/graph.h"
#include "graphpage/graph_page_window.h"
#include "graphpage/live_display.h"
#include "graphpage/live_fraction_number.h"
#include "graphpage/live_intake.h"
#include "graphpage/scan_control.h"
#include "graphpage/tarvolin_dlg.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/log_key_press.h"
#include "shell/time_texts.h"
#include "shell/units.h"

namespace {

// Ids of the controls on the page's window. The code below looks each one up again when it needs
// it and tests the result for null, so a window built without one of them skips just that
// control's part.
constexpr int kIdGridLines = 1213;
constexpr int kIdShowEventMarks = 1132;
constexpr int kIdRadioPosition = 1214;
constexpr int kIdRadioNumber = 1215;
constexpr int kIdWindowMm = 1216;
constexpr int kIdWindowCount = 1217;
constexpr int kIdWindowMmSpin = 1218;
constexpr int kIdWindowCountSpin = 1219;
constexpr int kIdTimeCaption = 1701;
constexpr int kIdAxisCaption = 1712;
constexpr int kMarksSeries = 9;
constexpr double kMarkHeight = 0.1;
// The event marker starts in mode 2 and nothing changes it.
constexpr int kEventMarkMode = 2;
// A copy of the run list for the fraction numbers lives this long while the
// list grows (a paint asks once per mark).
constexpr uint32_t kFractionCacheMs = 200;

}  // namespace

// Every connection has m_window as its context object, so Qt drops it when the window goes. It
// listens to clicked, which setChecked does not emit: the handlers may set a box or radio from
// code without being called again.
void CTarvolinDlg::ConnectAxisControls() {
    if (auto* radio = m_window->ControlAs<QRadioButton>(kIdRadioPosition))
        QObject::connect(radio, &QRadioButton::clicked, m_window, [this] { OnBnClickedWindowRadio(0); });
    if (auto* radio = m_window->ControlAs<QRadioButton>(kIdRadioNumber))
        QObject::connect(radio, &QRadioButton::clicked, m_window, [this] { OnBnClickedWindowRadio(1); });
    if (auto* grid = m_window->ControlAs<QCheckBox>(kIdGridLines))
        QObject::connect(grid, &QCheckBox::clicked, m_window, [this] { OnBnClickedShowGridLines(); });
    if (auto* marks = m_window->ControlAs<QCheckBox>(kIdShowEventMarks))
        QObject::connect(marks, &QCheckBox::clicked, m_window, [this] { OnBnClickedShowEventMarks(); });
}

// Takes a width in distance units. On a time-based axis with run parameters it is shown as the
// volume that passes over that distance, the inverse of the VolumeToDistance step in
// ApplyXAxisWindow. A volume that is not above zero leaves the old text standing.
void CTarvolinDlg::ShowWindowSizeMm(double width) {
    auto* edit = m_window->ControlAs<QLineEdit>(kIdWindowMm);
    if (!edit) return;
    std::optional<Em1Settings> params = TimeBasedNow() ? GetRunParameters() : std::nullopt;
    if (params) {
        const double volume = ::DistanceToVolume(width, params->speed, params->flow_rate);
        if (volume > 0) edit->setText(QString::fromStdString(platform::CFormat("%.2f", volume)));
        return;
    }
    edit->setText(QString::fromStdString(platform::CFormat("%.2f", width)));
}

// The two forms treat a part sample differently: 250.6 is cut to 250 before it becomes hours and
// minutes, but the plain form rounds it to "251".
void CTarvolinDlg::ShowWindowSizeCount(double samples) {
    auto* edit = m_window->ControlAs<QLineEdit>(kIdWindowCount);
    if (!edit) return;
    std::optional<Em1Settings> params = TimeBasedNow() ? GetRunParameters() : std::nullopt;
    if (params) {
        const double seconds = SamplesToSeconds(static_cast<int>(std::trunc(samples)), params->samples_per_sec);
        edit->setText(QString::fromStdString(FormatHoursMinutes(static_cast<int>(seconds))));
        m_ignoreWindowCountChange = true;
        return;
    }
    edit->setText(QString::fromStdString(platform::CFormat("%.0f", samples)));
}

// Turns the text of the chosen edit into a width in axis units and sets the right end of the range
// from it. The enabled controls and the axis type are settled first, so a text that cannot be used
// still switches those; the early returns skip the range, the redraws and the saving of the
// preferences.
void CTarvolinDlg::ApplyXAxisWindow(bool updateMarker) {
    if (!m_window) return;
    m_windowSamples = LiveDisplay::kRingSize;
    m_display->SetWindowSamples(m_windowSamples);
    auto enable = [&](int id, bool on) {
        if (QWidget* w = m_window->Control(id)) w->setEnabled(on);
    };
    auto* radio = m_window->ControlAs<QRadioButton>(kIdRadioPosition);
    // A missing radio counts as the sample axis.
    const bool byPosition = radio && radio->isChecked();
    auto* edit = m_window->ControlAs<QLineEdit>(byPosition ? kIdWindowMm : kIdWindowCount);
    const std::string text = edit ? edit->text().toStdString() : std::string();
    enable(kIdWindowMm, byPosition);
    enable(kIdWindowMmSpin, byPosition);
    enable(kIdWindowCount, !byPosition);
    enable(kIdWindowCountSpin, !byPosition);
    // 1 is the position axis and 0 the sample axis; SelectLiveXAxisType and GetFractionNumberAt
    // rely on the same two values.
    m_xAxisType = byPosition ? 1 : 0;

    const bool timeBased = TimeBasedNow();
    const std::optional<Em1Settings> params = timeBased ? GetRunParameters() : std::nullopt;
    auto* caption = m_window->ControlAs<QLabel>(kIdAxisCaption);
    auto* timeCaption = m_window->ControlAs<QLabel>(kIdTimeCaption);
    double width = 0.0;
    if (!timeBased) {
        if (platform::CScan(text.c_str(), "%lf", &width) != 1) return;
        if (caption) caption->setText("POSITION");
        if (timeCaption) timeCaption->hide();
    } else {
        if (timeCaption) timeCaption->show();
        if (byPosition && params) {
            double volume = 0.0;
            // Written as !(volume > 0) so that a NaN is refused along with zero and negative
            // volumes.
            if (platform::CScan(text.c_str(), "%lf", &volume) != 1 || !(volume > 0)) return;
            width = VolumeToDistance(volume, params->speed, params->flow_rate);
            if (caption) caption->setText("VOLUME");
            if (timeCaption) timeCaption->setText("Volume (ml)");
        } else {
            // The colon tells a time from a plain number: with run parameters "1:30" is converted
            // to samples at the run's rate, while "300" is taken as 300 samples.
            if (!byPosition && params && text.find(':') != std::string::npos) {
                // With an opened file, or else a compared one, the typed time is not used: the
                // window spans all the nodes of that data set. The opened file is asked first.
                if (const DataSet* opened = GetLoadedFile()) width = opened->GetNodeCount();
                else if (const DataSet* compared = FirstCompared()) width = compared->GetNodeCount();
                else width = ::HoursMinutesToSamples(text, params->samples_per_sec);
            } else if (platform::CScan(text.c_str(), "%lf", &width) != 1) {
                return;
            }
            if (caption) caption->setText("TIME");
            if (timeCaption) timeCaption->setText("Time (HH:MM)");
        }
    }
    // A zero, negative or unreadable width leaves the range as it is.
    if (!(width > 0) || !std::isfinite(width)) return;
    // The left end stays put: with xMin at 50 a width of 200 gives 50 to 250. A caller that wants
    // the window to start elsewhere must set xMin before the call.
    m_view.xMax = m_view.xMin + width;
    m_view.xAutoScale = false;
    (void)updateMarker;  // the data markers follow the window once they exist
    m_display->RedrawGraph();
    SavePrefs();
    m_graph->RedrawAll();
}

// Chooses the axis from the samples, but only for live data with no scan started and no choice
// made by the user. It changes the axis type alone, not the range or the radios.
void CTarvolinDlg::SelectLiveXAxisType() {
    if (GetLoadedFile() || m_scan->IsScanStarted() || m_xAxisChosen) return;
    // With 3 samples recorded the sample axis is due. With 10 recorded, 4 that did not advance
    // still give the position axis and a fifth turns it back to samples.
    const bool timeDue = m_intake->RecordedCount() < 4 || m_intake->NotAdvancedCount() > 4;
    const int due = timeDue ? 0 : 1;
    if (m_xAxisType != due) {
        // Redrawing only on a change keeps repeated calls cheap.
        m_xAxisType = due;
        m_display->RedrawGraph();
    }
}

void CTarvolinDlg::OnBnClickedWindowRadio(int radio) {
    // Must come before ApplyXAxisWindow, which measures xMax from xMin.
    m_view.xMin = 0.0;
    // The user chose the axis: it is no longer chosen by the samples.
    m_xAxisChosen = true;
    m_windowRadio = radio;
    ApplyXAxisWindow(false);
    // Needed even though ApplyXAxisWindow redraws: that call returns early on an unusable width,
    // and the new xMin and axis type would otherwise not be drawn.
    m_display->RedrawGraph();
}

// The member flag decides, not the check box: the flag is flipped and the box is then set to
// match, so the two agree after each click.
void CTarvolinDlg::OnBnClickedShowGridLines() {
    m_showGridLines = !m_showGridLines;
    if (auto* box = m_window->ControlAs<QCheckBox>(kIdGridLines)) box->setChecked(m_showGridLines);
    m_graph->SetShowGrid(m_showGridLines);
    m_graph->RedrawAll();
    SavePrefs();
}

void CTarvolinDlg::OnBnClickedShowEventMarks() {
    auto* box = m_window->ControlAs<QCheckBox>(kIdShowEventMarks);
    // Qt has already changed the box when clicked arrives, so isChecked gives the new state.
    if (box && !box->isChecked()) {
        LogKeyPress(m_startDir, "Un-clicked Show Event Marks checkbox.");
        m_view.hideEventMarks = true;
    } else {
        LogKeyPress(m_startDir, "Clicked on Show Event Marks radio button.");
        ApplyEventMarks();
    }
    SavePrefs();
    m_display->RedrawGraph();
}

// Hands the graph the marks with their shift along the axis. Plain live data is moved back by the
// dead volume, so a distance of 12 gives -12; with an opened or compared file the shift is 0.
void CTarvolinDlg::ApplyEventMarks() {
    if (m_view.hideEventMarks) return;
    const bool plainLive = !FirstCompared() && !GetLoadedFile();
    m_graph->SetEventMarks(kMarksSeries, true, kMarkHeight, plainLive ? -DeadVolumeDistanceNow() : 0.0, plainLive,
                           this);
}

void CTarvolinDlg::ShowEventMarks() {
    // START: the dead volume of the new run shifts the marks.
    ApplyEventMarks();
    m_graph->RedrawAll();
}

// Gives -1 for compared data and for the overlay. An opened file answers from its own data; for
// live data the facts are gathered into a query and LiveFractionNumberAt works out the number.
int CTarvolinDlg::GetFractionNumberAt(int series, double x, bool fromOverlay) {
    if (FirstCompared() || fromOverlay) return -1;
    if (const DataSet* opened = GetLoadedFile()) return opened->GetFractionAt(x, m_xAxisType == 1);

    const uint32_t now = platform::TimeMs();
    const size_t size = m_intake->RunList().Size();
    // A new copy is made when there is none yet, or when the list's size differs and the copy is
    // at least 200 ms old; until then marks are numbered from the older copy. The unsigned
    // subtraction stays right when the clock wraps: a copy from 4294967196 read at 100 is 200 ms
    // old.
    if (!m_fractionCacheValid || (size != m_fractionRunList.size() && now - m_fractionCacheTime >= kFractionCacheMs)) {
        m_fractionRunList = m_intake->RunList().CopyAll();
        m_fractionCacheTime = now;
        m_fractionCacheValid = true;
    }
    const std::vector<int> indices = m_intake->EventMarkIndices();
    LiveFractionQuery query;
    // The query points at this member, and below at the local indices, so it must not be kept
    // beyond this call.
    query.runList = &m_fractionRunList;
    query.positionAxis = m_xAxisType == 1;
    query.deadVolumeDistance = DeadVolumeDistanceNow();
    query.eventMarkIndices = &indices;
    query.manualFractionCount = m_scan->GetManualFractionCount();
    query.eventMarkMode = kEventMarkMode;
    {
        // The lock covers just the reading of the run header and is released before the session is
        // asked for anything.
        std::lock_guard<std::recursive_mutex> lock(m_dataMutex);
        if (m_runHeader) query.startRecordingWhen = m_runHeader->start_recording_when;
    }
    if (auto session = m_intake->Session()) {
        query.hasSession = true;
        // Marker and tracker may each be absent; the query then keeps its defaults for their
        // fields. hasRunParameters is set from the marker, not from GetRunParameters.
        if (instrument::EventMarker* marker = session->GetEventMarker()) {
            query.hasRunParameters = true;
            query.startDistance = marker->Settings().start_dist;
            query.numFractions = marker->Settings().num_fractions;
        }
        if (instrument::FractionTracker* tracker = session->GetFractionTracker())
            query.trackerFinished = tracker->IsFinished();
    }
    return LiveFractionNumberAt(query, x);
}
