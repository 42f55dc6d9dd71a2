#include "graphpage/run/run_end.h"

#include <optional>

#include "data/sample_record.h"
#include "graphpage/live_samples.h"
#include "graphpage/run_state.h"
#include "graphpage/run/live_intake.h"
#include "graphpage/run/meniscus_search.h"
#include "graphpage/run/scan_host.h"
#include "graphpage/run/scan_state_machine.h"
#include "instrument/acquisition_session.h"
#include "instrument/event_marker.h"
#include "instrument/fraction_tracker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "pages/page_code.h"
#include "platform/modal.h"
#include "platform/wait_cursor.h"
#include "shell/big_message_box.h"
#include "shell/device_limits.h"

using instrument::AcquisitionSession;
using instrument::EventMarker;
using instrument::FractionTracker;
using instrument::PelkoDevice;
using platform::PumpFor;

namespace {

// Pauses that let the devices settle between the run end's steps.
constexpr uint32_t kDeadVolumeSettleMs = 500;
constexpr uint32_t kCleaningSettleMs = 1000;

// The live list's mark of a row the recording marks as a boundary.
constexpr int32_t kBoundaryMark = 1;

// After a run: the trace can be looked at again live.
constexpr const char* kResumeTraceCaption = "RESUME TRACE";

// The collector's end pulse: by command on the firmware families that have
// one, by the DTR line on older firmware.
void EndPulse(PelkoDevice& detector) {
    const bool signal = detector.FirmwareContains(kOldDetectorFirmware.text) ||
                        detector.FirmwareContains(kNewDetectorFirmware.text);
    if (signal)
        detector.SetGutterSignal(true);
    else
        detector.SetGutterLine(true);
    PumpFor(kCollectorPulseMs);
    if (signal)
        detector.SetGutterSignal(false);
    else
        detector.SetGutterLine(false);
}

}  // namespace

RunEnd::RunEnd(ScanHost& host, RunState& runState, LiveIntake& intake, RunButtons& buttons, ScanStateMachine& run,
               MeniscusSearch& meniscus, RunEndSteps& steps)
    : m_host(host),
      m_runState(runState),
      m_intake(intake),
      m_buttons(buttons),
      m_run(run),
      m_meniscus(meniscus),
      m_steps(steps) {}

PelkoDevice* RunEnd::Detector() const {
    const auto held = m_intake.Session();  // the driver lives as long as this
    return held ? held->GetDetector() : nullptr;
}

bool RunEnd::HasController() const {
    const auto held = m_intake.Session();
    return held && held->GetVekDevice();
}

bool RunEnd::DetectorLost() const {
    PelkoDevice* detector = Detector();
    return detector && !detector->IsOpen();
}

void RunEnd::Message(const std::string& caption, const std::string& text, unsigned type) {
    m_host.ScanMessage(caption, text, type);
}

void RunEnd::Stop() {
    if (!m_runState.LiveRunHeader() || m_run.IsStopping()) return;
    LiveIntake& intake = m_intake;
    const std::shared_ptr<AcquisitionSession> session = intake.Session();
    if (!session) {
        Message("Error", "No data is being recorded!", MB_ICONSTOP);
        Show(RunControl::kFocus, true);
        Show(RunControl::kReset, true);
        m_host.UpdateSettingsSummary();
        return;
    }
    m_run.Apply(ScanEvent::kStop);
    struct Action {
        RunEndSteps& steps;
        explicit Action(RunEndSteps& s) : steps(s) { steps.BeginRunEnd(); }
        ~Action() { steps.FinishRunEnd(); }
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;
    } action(m_steps);
    Show(RunControl::kOverlay, false);
    platform::WaitCursor wait;
    m_buttons.SetText(RunControl::kPause, kResumeTraceCaption);
    const bool timeBased = m_host.IsTimeBasedRun();
    EventMarker* marker = session->GetEventMarker();
    if (marker) marker->Stop();
    intake.SetKeepSession(true);
    m_host.SetDisplaySuspended(true);

    const bool stopped = intake.StopReaderThreads();
    // A search the run outlived ends with it; the run was an ordinary one.
    // Told once the piston is home (a box now would hold the piston's stop),
    // and not when the user's STOP or a lost device ended the search: the
    // run did not go on from there.
    const bool searchCut = m_meniscus.Disarm() && !m_userStopped;
    // Paused only now: a reader still in its last step would otherwise
    // write a row to the temp file that the run list never gets.
    m_host.SetPaused(true);

    const bool detectorLost = DetectorLost();
    bool controllerLost = HasController() && m_steps.ReportControllerLost();
    // The controller may go at any later step too (told once).
    auto lostNow = [&] {
        controllerLost = controllerLost || (HasController() && m_steps.ReportControllerLost());
        return controllerLost;
    };
    // The link may go and come back while a routine runs (plugged back in
    // behind the loss box): a routine it went during is owed all the same.
    auto linkOpens = [&] {
        const auto held = intake.Session();
        const instrument::VekDevice* vek = held ? held->GetVekDevice() : nullptr;
        return vek ? vek->LinkOpens() : 0u;
    };
    bool routineCut = false;
    auto ranWhole = [&](int kind) {
        const uint32_t opens = linkOpens();
        m_host.RunAirRinseRoutine(kind);
        const bool whole = !lostNow() && linkOpens() == opens;
        routineCut = routineCut || !whole;
        return whole;
    };
    const ScanAutoChoices autoChoices = m_host.GetAutoChoices();
    m_routinesAfterHome = autoChoices.recoverDeadVolume || (autoChoices.cleaning && autoChoices.hasBeforeRunRoutine);
    m_pistonHome = false;
    if (!timeBased && HasController() && !controllerLost) m_pistonHome = m_steps.PistonHome();
    if (searchCut && !controllerLost && !detectorLost) Message("Error", MeniscusSearch::kNotFoundText, MB_ICONSTOP);
    if (marker) marker->Stop();
    FractionTracker* tracker = session->GetFractionTracker();
    // A piston left moving by a lost controller goes on filling the last
    // tube: where a fraction the collector began ends is not known, so it
    // is not closed. A run cut before its first boundary has that one
    // fraction only: it is closed, or no row of the run would name it.
    if (tracker && (!controllerLost || tracker->Sizes().empty())) tracker->CloseFraction();

    std::optional<SampleRecord> last = intake.GetLastRunSample();
    // A run-end row the recording marks (STOP's closing mark, the dead
    // volume's fraction) is marked in the live list too, on the same sample
    // (the list's tail), so the graph draws what the file holds.
    auto markClosing = [&](const SampleRecord& row, bool deadVolume) {
        if (session->AddSample(row, deadVolume)) intake.RunList().MarkLast(kBoundaryMark);
    };
    // The dead volume's fraction is the dry routine's: without the
    // controller (gone before or during the routine) it is not blown into a
    // tube of its own now, and the file claims no such fraction.
    bool dried = false;
    if (autoChoices.recoverDeadVolume && !controllerLost) {
        if (!detectorLost)
            if (PelkoDevice* detector = Detector()) detector->StartCollectorPulse(kCollectorPulseMs);
        dried = ranWhole(kRoutineDry);
    }
    if (dried) {
        PumpFor(kDeadVolumeSettleMs);
        if (last) {
            markClosing(*last, false);
            const double d = marker ? marker->GetTotalDeadVolumeDistance() : 0.0;
            SampleRecord copy = *last;
            copy[kSlotPosition] += d;
            copy[kSlotPosition2] += d;
            copy.mark = 0;  // marked below when its row is
            intake.StoreRunSample(copy);
            if (tracker) tracker->AddFinalFraction(d);
            markClosing(copy, true);
            m_host.SetScanXRange(0.0, copy[kSlotPosition]);
        }
    } else if (last) {
        markClosing(*last, false);
    }
    if (tracker) tracker->SetFinished();
    if (LivePlotFeed* plot = intake.Plot()) plot->RedrawGraph();

    PelkoDevice* detector = Detector();
    if (!timeBased && autoChoices.collectorEndPulse && detector && !detectorLost) EndPulse(*detector);

    if (autoChoices.cleaning) PumpFor(kCleaningSettleMs);
    const bool cleaning =
        m_host.SaveAutoPageIfOpen() && autoChoices.cleaning && autoChoices.hasBeforeRunRoutine;
    bool cleaned = false;
    if (cleaning && !lostNow()) cleaned = ranWhole(kRoutineBeforeRun);
    // They follow once the controller answers again.
    if ((controllerLost || routineCut) && !timeBased)
        m_steps.OweRunEndSteps(
            {controllerLost && !m_pistonHome, autoChoices.recoverDeadVolume && !dried, cleaning && !cleaned});
    m_pistonHome = false;

    if (tracker) tracker->SetFinished();
    m_host.SetDisplaySuspended(false);
    if (stopped) intake.SetKeepSession(false);
    if (!controllerLost) m_steps.PurgeController();
    if (detector && !detectorLost) detector->PurgeReceive();
    // The next run starts unaligned: no X offset of an overlay or compared
    // set carries over.
    m_host.ResetAlignment();

    Show(RunControl::kPause, true);
    Enable(RunControl::kPause, true);
    m_buttons.PlacePauseForEndedRun();
    Enable(RunControl::kCalibrate, true);
    Show(RunControl::kRefresh, true);
    // Hidden for the run: shown again, or a finished run takes it away for
    // the rest of the session.
    Show(RunControl::kOverlay, true);
    Enable(RunControl::kOverlay, true);
    m_steps.ResetStartButton();
    // The next run's START, however this one ended.
    Enable(RunControl::kStart, true);
    m_buttons.ShowNavBar(true);
    Show(RunControl::kFocus, true);
    Show(RunControl::kReset, true);
    // START hid them for the run; the ended run is what they act on.
    Show(RunControl::kAnotherRun, true);
    Show(RunControl::kSaveAsPreset, true);
    m_host.UpdateSettingsSummary();
    m_host.RefillDisplayRings();
    m_run.Apply(ScanEvent::kStopped);
    m_userStopped = false;
    // Last: the POST-RUN page asks whether to save (modeless).
    if (!m_host.IsQuitting()) m_host.ShowPage(PAGE_POST_RUN);
}

bool RunEnd::SaveRecordedRun(const std::string& path) {
    auto session = m_intake.Session();
    if (!session || !session->IsRecording()) return false;
    platform::WaitCursor wait;
    return session->SaveDataFile(path);
}
