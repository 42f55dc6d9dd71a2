// The CALIBRATE page's calibration: USER CALIBRATION (water zero, then the
// user's standard), its zero-only form (a new water zero for the saved
// constants) and ZERO ONLY (the default calibration, then the zero page).
//
// Nothing reaches the session, the user's file or the page's records until
// every reading has been checked: the steps fill a scratch copy of the
// session's constants and a copy of the standard, and the save writes the
// user's file before the session takes the scratch copy.
#include <cmath>
#include <memory>

#include "data/led_timing_settings.h"
#include "data/preset_run_file.h"
#include "data/run_header.h"
#include "data/scan_settings.h"
#include "detector_setup/calibrate2_page.h"
#include "pages/page_context.h"
#include "instrument/acquisition_session.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "platform/try_lock_for.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/device_job_runner.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/prefs_file.h"
#include "shell/user_folders.h"

namespace {

using K = CalibrationConstants;
using instrument::AcquisitionSession;
using S = SampleAverages;

// Each lock wait must stay well inside the job limit: a busy device then uses up 2000 of the 15000
// ms and the job still returns its own error code, where a longer wait would end the job by
// time-out and give the caller's fallback instead.
constexpr uint32_t kDeviceLockWaitMs = 2000;
constexpr uint32_t kDeviceJobLimitMs = 15000;

// The GRAPH page's readers leave the devices to the calibration while it
// runs; every device access of the calibration takes the device's lock with
// a time-out, so a reader still finishing its pass delays it by one pass.
class ReadersIdle {
public:
    explicit ReadersIdle(PageContext& context) : m_setup(context.scanSetup) {
        // A context without a scan setup has no readers to pause, so a null pointer makes the
        // guard do nothing.
        if (m_setup) m_setup->SetReadersPaused(true);
    }
    // Resuming in the destructor covers every way out of a calibration, early returns on a
    // cancelled dialog or a bad reading included; without it the GRAPH page's readers would stay
    // paused.
    ~ReadersIdle() {
        if (m_setup) m_setup->SetReadersPaused(false);
    }
    // A copied guard would resume the readers when the copy went away, while the original still
    // counts on them being paused.
    ReadersIdle(const ReadersIdle&) = delete;
    ReadersIdle& operator=(const ReadersIdle&) = delete;

private:
    PageScanSetup* m_setup;
};

// A device job on the session; fallback when it did not end in time.
template <class F>
int RunDeviceJob(PageContext& context, F job, int fallback) {
    // The job captures this shared_ptr by value, so the session stays alive for the job even if
    // the page lets go of it or the wait ends first. The session may be null, which each job has
    // to check.
    std::shared_ptr<AcquisitionSession> session = context.devices.Session();
    shell::DeviceJobRunner runner;
    shell::JobOptions options;
    options.limitMs = kDeviceJobLimitMs;
    options.parent = context.window;
    const shell::JobOutcome<int> outcome =
        runner.Run([session, job](std::stop_token) { return job(session.get()); }, options);
    // The value is read only when the job is done; a job that ran out of time has none to read.
    return outcome.Done() ? *outcome.value : fallback;
}

// The caller owns the lock object, so the mutex stays held until the caller's scope ends, not just
// for this call. On false the lock is not held and the device must not be touched. Both the
// detector's and the session's mutex go through here.
bool LockFor(platform::TimedMutex& mutex, std::unique_lock<platform::TimedMutex>& lock) {
    lock = std::unique_lock<platform::TimedMutex>(mutex, std::defer_lock);
    return platform::TryLockForMs(lock, kDeviceLockWaitMs);
}

// A ratio a calibration can use: there, finite and above 0.
bool UsableRatio(double ratio) { return std::isfinite(ratio) && ratio > 0.0; }
// Both limits count as normal, so 0.1 and 10 pass without a question. NaN fails both comparisons
// and therefore counts as not normal.
bool NormalRatio(double ratio) {
    return ratio >= Calibrate2Page::kLowestRatio && ratio <= Calibrate2Page::kHighestRatio;
}

// The choice is 0 for channel A, 1 for B and 2 for both, so 2 answers true here and in UsesB. The
// starting value -1 of RunCalibration answers false in both.
bool UsesA(int calChoice) { return calChoice == 0 || calChoice == 2; }
bool UsesB(int calChoice) { return calChoice == 1 || calChoice == 2; }

std::string RatioQuestion(double ratio) {
    return platform::CFormat(
        "The ratio of the sample and source values (%.6f) is out of the normal range.  Sample/Source should be > "
        "0.1 and < 10.  Your instrument may need calibration, please contact Quorvane. Do you wish to continue with "
        "the calibration?",
        ratio);
}

}  // namespace

// ---- device work ---------------------------------------------------------------

std::string PrepareCalibrationInstrument(PageContext& context) {
    // The enumerators are constants, so the job's lambda can use them without capturing anything.
    // Its returns are cast to int because a lambda without a declared return type needs the same
    // type from each return.
    enum { kOk, kDetectorFailed, kControllerFailed };
    // A detector whose link is closed is no board: the controller measures.
    const bool detector = instrument::DetectorBoard(context.devices.Detector()) != nullptr;
    // The fallback is picked before the job starts, from the instrument seen on this side, so that
    // a job which never reports back still gives the message for the right device.
    const int result = RunDeviceJob(
        context,
        [](AcquisitionSession* session) {
            if (!session) return int(kControllerFailed);
            std::unique_lock<platform::TimedMutex> lock;
            // The job looks the detector up again through the session it holds, and its choice
            // decides which mutex guards the work: the detector's own, or the session's for the
            // controller.
            if (instrument::PelkoDevice* d = instrument::DetectorBoard(session->GetDetector())) {
                if (!LockFor(d->DetectorMutex(), lock)) return int(kDetectorFailed);
                d->PurgeReceive();
                // A detector that is already streaming counts as ready even when the start command
                // reports failure; only one that neither starts nor streams is an error.
                return d->StartStreaming() || d->IsStreaming() ? int(kOk) : int(kDetectorFailed);
            }
            instrument::VekDevice* vek = session->GetVekDevice();
            if (!vek || !LockFor(session->SessionMutex(), lock)) return int(kControllerFailed);
            vek->Purge();
            return vek->GoToSetupMenu() ? int(kOk) : int(kControllerFailed);
        },
        detector ? kDetectorFailed : kControllerFailed);
    if (result == kOk) return std::string();
    return result == kDetectorFailed ? "Error, unable to set run mode for Tamsel.\n" : "Error, unable to turn on LEDs.";
}

void PurgeCalibrationInstrument(PageContext& context) {
    // Purging is best effort: a missing device or a lock not obtained within the wait leaves the
    // old data in place, and the caller is not told. The device is chosen in the same order as in
    // the preparation, detector first.
    RunDeviceJob(
        context,
        [](AcquisitionSession* session) {
            if (!session) return 0;
            std::unique_lock<platform::TimedMutex> lock;
            if (instrument::PelkoDevice* d = instrument::DetectorBoard(session->GetDetector())) {
                if (LockFor(d->DetectorMutex(), lock)) d->PurgeReceive();
            } else if (instrument::VekDevice* vek = session->GetVekDevice()) {
                if (LockFor(session->SessionMutex(), lock)) vek->Purge();
            }
            return 0;
        },
        0);
}

void EnterControllerSetupMenu(PageContext& context) {
    // This function pauses the readers itself because it can be called outside a calibration run;
    // within one, RunCalibration holds such a guard from before the preparation to its return.
    ReadersIdle idle(context);
    RunDeviceJob(
        context,
        [](AcquisitionSession* session) {
            instrument::VekDevice* vek = session ? session->GetVekDevice() : nullptr;
            std::unique_lock<platform::TimedMutex> lock;
            if (!vek || !LockFor(session->SessionMutex(), lock)) return 0;
            return vek->GoToSetupMenu() ? 1 : 0;
        },
        0);
}

// ---- the procedure -------------------------------------------------------------

Calibrate2Page::Outcome Calibrate2Page::OnZeroWithSavedCalibration(Calibrate2View& view) {
    // The flag changes what RunCalibration, RunZeroStep and SaveCalibration do, so it is cleared
    // after every outcome; left set, the next OK would skip the standard. It matters only for
    // choice 0, since choice 1 leaves for the zero page before the flag is read.
    m_zeroOnly = true;
    const Outcome outcome = RunCalibration(view);
    m_zeroOnly = false;
    return outcome;
}

void Calibrate2Page::OnFluorescenceZero(Calibrate2View& view) {
    // Fluorescence alone has no UV standard: its zero is the zero page's.
    LogKeyPress(m_context.startDir, "Pressed OK button on CALIBRATE page.\n");
    m_context.pages.RequestPage(PAGE_ZERO);
    view.EndPage();
}

// kFailed stands for an instrument that is not ready, an invalid channel choice or a failed save.
// kStopped covers the user's cancel and also a reading step that gave up, even though that step
// may have shown an error of its own.
Calibrate2Page::Outcome Calibrate2Page::RunCalibration(Calibrate2View& view) {
    LogKeyPress(m_context.startDir, "Pressed OK button on CALIBRATE page.\n");
    ReadersIdle idle(m_context);
    if (const std::string error = view.PrepareInstrument(); !error.empty()) {
        ShowError(error);
        return Outcome::kFailed;
    }
    if (m_choice != 0 && m_choice != 1) {
        Ask("Please select a solution for the calibration.", MB_OK);
        return Outcome::kStopped;
    }
    // The default calibration needs no standard measured here, so this branch returns before any
    // dialog or averaging. The null record tells KeepSolutionForRun that the run uses the default.
    if (m_choice == 1) {
        ApplyDefaultCalibration();
        KeepSolutionForRun(nullptr, 1);
        // The zero is taken on the zero calibration page, which leads on to
        // SCAN SETUP.
        m_context.pages.RequestPage(PAGE_ZERO);
        view.EndPage();
        return Outcome::kCompleted;
    }

    // A user without a saved standard starts from an empty record, so the dialog has something to
    // edit and the dereference below is valid.
    if (!m_working[0]) m_working[0].emplace();
    CalSolution record = *m_working[0];
    int calChoice = -1;
    if (!view.EditSolution(0, record, calChoice)) return Outcome::kStopped;
    // The dialog saved the standard: the user's row shows it from now on.
    *m_working[0] = record;
    LogKeyPress(m_context.startDir, "Selected a solution on the CALIBRATE page.\n");
    view.ShowRows();
    // calChoice starts at -1, so a dialog that returns OK without setting a channel choice ends
    // here. The edited standard is already in the user's row by then, and stays there.
    if (calChoice < 0 || calChoice > 2) {
        ShowError("Error, invalid calibration selected.");
        return Outcome::kFailed;
    }

    const DetectionMode mode = m_context.run.DetectionMode();
    std::string water =
        "Connect distilled water syringe to special calibration tip and force 5 ml of distilled water through nivora.";
    if (ModeHasFluorescence(mode))
        water += " Please ensure that the surrounding environment is \"dark\", so that no stray light is able to hit "
                 "the visible light photodiode.";
    water += " Press [OK].";
    if (Ask(water, MB_OKCANCEL) != platform::kIdOk) return Outcome::kStopped;
    // What the instrument sent while the message was open may have been measured before the water
    // was through; dropping it keeps those readings out of the zero's average.
    view.Purge();

    std::shared_ptr<AcquisitionSession> session = m_context.devices.Session();
    CalibrationConstants scratch;
    // Starting from the session's constants keeps what this run does not measure: with choice 0,
    // for example, k1 and k2 of channel B come through unchanged. Without a session or a
    // calibration the scratch copy starts from default constants.
    if (session) scratch = session->GetCalibration().value_or(CalibrationConstants{});
    if (!RunZeroStep(view, record, scratch, calChoice)) return Outcome::kStopped;
    PlayAlertSound(m_context.startDir, 1);
    LogKeyPress(m_context.startDir, "Performed zero calibration on the CALIBRATE page.\n");

    if (!m_zeroOnly) {
        const std::string name = record.name.value_or(std::string());
        if (Ask(platform::CFormat("Inject AIR into the nivora so the only liquid present during the OD calibration is "
                                  "the calibration standard (%.3f mM %s solution).",
                                  record.concentration, name.c_str()),
                MB_OKCANCEL) != platform::kIdOk)
            return Outcome::kStopped;
        if (Ask(platform::CFormat("Connect calibration standard (%.3f mM %s solution) in syringe to special "
                                  "calibration tip and force 5 ml of liquid through nivora, then press [OK].",
                                  record.concentration, name.c_str()),
                MB_OKCANCEL) != platform::kIdOk)
            return Outcome::kStopped;
        // Readings from the water or the air must not enter the standard's average, so they are
        // dropped once the user confirms that the standard is in place.
        view.Purge();
        if (!RunStandardStep(view, record, scratch, calChoice)) return Outcome::kStopped;
        PlayAlertSound(m_context.startDir, 1);
        LogKeyPress(m_context.startDir, "Performed standard calibration on the CALIBRATE page.\n");
    }

    // The readings are checked: the user's file first, then the session.
    if (m_zeroOnly && session && session->GetCalibration()) {
        const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
        instrument::SaveUserCalibration(session.get(), m_zeroRatioA, m_zeroSourceA, m_zeroRatioB, m_zeroSourceB,
                                        header ? header->userName : std::nullopt);
    }
    if (!SaveCalibration(&record, calChoice)) {
        // A zero only has given the session its new zero already.
        ShowError(m_zeroOnly ? "Error, unable to save the calibration."
                             : "Error, unable to save the calibration; the previous calibration is kept.");
        return Outcome::kFailed;
    }
    // After a zero only the scratch copy holds the new water readings but still the k2 from
    // before, because RunZeroStep does not compute constants. Handing it over would undo the k2
    // just renewed, so only a full calibration sets it.
    if (session && !m_zeroOnly) session->SetCalibration(scratch);
    if (ModeHasFluorescence(mode)) StoreFluorescenceZeros(m_zeroFluor1, m_zeroFluor2);
    *m_working[0] = record;
    view.ShowRows();
    Ask("Calibration complete. Press OK to go to the SCAN SETUP window.", MB_ICONINFORMATION);
    // The pointer is to the page's record, which was given the finished constants just above, so
    // the run keeps the standard together with its new calibration.
    KeepSolutionForRun(&*m_working[0], 0);
    m_context.pages.RequestPage(PAGE_SCAN_SETUP);
    view.EndPage();
    return Outcome::kCompleted;
}

// An empty result means the step must stop. A cancel is silent because the user asked for it; the
// other failures have shown their message here, so callers add none.
std::optional<SampleAverages> Calibrate2Page::AverageNow(Calibrate2View& view) {
    ZeroAveragingRequest request;
    request.session = m_context.devices.Session();
    request.liveSamples = false;  // the readers are idle: the devices are read directly
    request.seconds = kAveragingSeconds;
    request.detectionMode = m_context.run.DetectionMode();
    request.parent = m_context.window;
    const ZeroAveragingResult result = view.Average(request);
    if (result.end == ZeroAveragingResult::End::kCancelled) return std::nullopt;
    if (result.end != ZeroAveragingResult::End::kDone) {
        ShowError(result.errorText.empty() ? "Error, the averaging failed." : result.errorText);
        return std::nullopt;
    }
    // An averaging can end normally without a single reading; its means would say nothing about
    // the light, so they are refused before a ratio is taken from them.
    if (result.averages.readings <= 0) {
        ShowError("Error, no readings arrived from the detector; the previous calibration is kept.");
        return std::nullopt;
    }
    return result.averages;
}

bool Calibrate2Page::RunZeroStep(Calibrate2View& view, CalSolution& record, CalibrationConstants& scratch,
                                 int calChoice) {
    const std::optional<SampleAverages> got = AverageNow(view);
    if (!got) return false;
    const SampleAverages& a = *got;
    const DetectionMode mode = m_context.run.DetectionMode();
    // This follows the detection mode, not the user's channel choice: in a mode that reads channel
    // B its water readings are recorded even when only A is calibrated.
    const bool channelB = !IsAnyMode(mode, {::DetectionMode::kSingleUv, ::DetectionMode::kSingleFluorescence});
    // The channels this calibration needs: A unless only B is calibrated,
    // B where the mode reads it and it is calibrated.
    const bool needA = UsesA(calChoice);
    const bool dualUv = IsMode(mode, ::DetectionMode::kDualUv);
    const bool needB = dualUv && UsesB(calChoice);
    // A source sum of zero leaves no meaningful quotient, so the ratio becomes 0.0, which
    // UsableRatio refuses for a calibrated channel.
    const double ratioA = a.sourceSumAZero ? 0.0 : a[S::kRatioA];
    const double ratioB = a.sourceSumBZero ? 0.0 : a[S::kRatioB];
    for (int channel = 0; channel < 2; ++channel) {
        // The zero-only path renews k2 of channel A, and of B in dual UV,
        // whatever the saved calibration covers.
        const bool checked = m_zeroOnly ? channel == 0 || dualUv : channel == 0 ? needA : needB;
        if (!checked) continue;
        const double ratio = channel == 0 ? ratioA : ratioB;
        const bool calibrated = channel == 0 ? needA : needB;
        // Two checks follow each other. For a calibrated channel a ratio of 0 is refused outright,
        // 0.05 is usable but brings up the question below, and 0.8 passes both silently. A channel
        // checked only because of a zero only gets just the question.
        if (calibrated && !UsableRatio(ratio)) {
            ShowError(platform::CFormat("Error, the water readings of channel %c give no usable ratio (%.6f); the "
                                        "previous calibration is kept.",
                                        channel == 0 ? 'A' : 'B', ratio));
            return false;
        }
        // Any water ratio calibrates (k2 = 1 / ratio); an unusual one only
        // once the user has said to go on.
        if (!NormalRatio(ratio) && Ask(RatioQuestion(ratio), MB_YESNO) != platform::kIdYes) return false;
    }
    // The members change only after both channels have passed, so a refused reading leaves the
    // previous zero's ratios as they were.
    m_zeroRatioA = ratioA;
    m_zeroRatioB = ratioB;
    // Cleared first, so that a zero taken without a detector does not save the timing of an
    // earlier one that had it.
    m_zeroTiming.reset();
    if (const instrument::PelkoDevice* detector = m_context.devices.Detector()) {
        const LedTimingSettings timing = detector->GetLedTiming();
        m_zeroTiming = std::pair(static_cast<int>(timing.led1OnTime), static_cast<int>(timing.period));
    }
    m_zeroSourceA = a[S::kSourceA];
    m_zeroSourceB = a[S::kSourceB];
    // The readings come with the fluorescence zeros in force taken off: the
    // dark readings are their means plus those zeros.
    if (std::shared_ptr<AcquisitionSession> session = m_context.devices.Session()) {
        m_zeroFluor1 = a[S::kFluor1] + session->GetFluorescenceZero(1);
        // With one fluorescence channel the second zero is set to 0.0, which clears any value left
        // from an earlier zero. In a two-channel mode a mean of 0.02 with a zero of 0.10 in force
        // gives a dark reading of 0.12.
        m_zeroFluor2 = ModeHasTwoFluorescenceChannels(mode) ? a[S::kFluor2] + session->GetFluorescenceZero(2) : 0.0;
    }
    // The same readings go into both copies: scratch is meant for the session, record for the
    // user's file and the page's row.
    for (CalibrationConstants* k : {&scratch, &record.constants}) {
        (*k)[K::kSampleAZero] = a[S::kSampleA];
        (*k)[K::kSourceAZero] = a[S::kSourceA];
        if (channelB) {
            (*k)[K::kSampleBZero] = a[S::kSampleB];
            (*k)[K::kSourceBZero] = a[S::kSourceB];
        }
    }
    return true;
}

bool Calibrate2Page::RunStandardStep(Calibrate2View& view, CalSolution& record, CalibrationConstants& scratch,
                                     int calChoice) {
    const std::optional<SampleAverages> got = AverageNow(view);
    if (!got) return false;
    const SampleAverages& a = *got;
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    // The wavelengths decide which O.D. of the standard belongs to which channel. With A at 280
    // and B at 260, A takes the O.D. 280 and B the O.D. 260; any other value, or no run header,
    // gives A the 260 and B the 280. The comparison is exact, so 279.5 does not count as 280.
    const bool a280 = header && header->wavelength_a == 280.0;
    const bool b260 = header && header->wavelength_b == 260.0;
    const K& standard = record.constants;
    // One row per channel, holding its inputs and the slots its results go to, lets the same loops
    // serve A and B.
    struct Channel {
        bool used;
        double zeroRatio, standardRatio, od;
        int k1, k2, sampleCal, sourceCal;
        double sample, source;
    };
    const Channel channels[2] = {
        {UsesA(calChoice), m_zeroRatioA, a.sourceSumAZero ? 0.0 : a[S::kRatioA],
         a280 ? standard[K::kOd280] : standard[K::kOd260], K::kK1A, K::kK2A, K::kSampleACal, K::kSourceACal,
         a[S::kSampleA], a[S::kSourceA]},
        {UsesB(calChoice), m_zeroRatioB, a.sourceSumBZero ? 0.0 : a[S::kRatioB],
         b260 ? standard[K::kOd260] : standard[K::kOd280], K::kK1B, K::kK2B, K::kSampleBCal, K::kSourceBCal,
         a[S::kSampleB], a[S::kSourceB]},
    };
    // Results wait in these arrays until every used channel has succeeded. If A works out and B
    // does not, the step returns with neither copy holding A's new constants.
    double k1[2] = {}, k2[2] = {};
    for (int c = 0; c < 2; ++c) {
        const Channel& ch = channels[c];
        if (!ch.used) continue;
        // A standard that reads like water, or more light than water, or an
        // O.D. of 0 makes no calibration: k1 must come out finite and above 0.
        const bool made = UsableRatio(ch.standardRatio) &&
                          ComputeChannelCalibration(ch.zeroRatio, ch.standardRatio, ch.od, k1[c], k2[c]) &&
                          std::isfinite(k1[c]) && k1[c] > 0.0 && std::isfinite(k2[c]) && k2[c] > 0.0;
        if (!made) {
            ShowError(platform::CFormat("Error, the standard's readings of channel %c (ratio %.6f against %.6f on "
                                        "water, O.D. %.3f) give no calibration; the previous calibration is kept.",
                                        c == 0 ? 'A' : 'B', ch.standardRatio, ch.zeroRatio, ch.od));
            return false;
        }
    }
    // The record already carries the standard's O.D. values; only the scratch copy, which came
    // from the session, has to be given them.
    if (UsesA(calChoice)) {
        m_standardRatioA = channels[0].standardRatio;
        scratch[K::kOd260] = standard[K::kOd260];
    }
    if (UsesB(calChoice)) {
        m_standardRatioB = channels[1].standardRatio;
        scratch[K::kOd280] = standard[K::kOd280];
    }
    for (int c = 0; c < 2; ++c) {
        const Channel& ch = channels[c];
        if (!ch.used) continue;
        for (CalibrationConstants* k : {&scratch, &record.constants}) {
            (*k)[ch.k1] = k1[c];
            (*k)[ch.k2] = k2[c];
            (*k)[ch.sampleCal] = ch.sample;
            (*k)[ch.sourceCal] = ch.source;
        }
    }
    return true;
}

// True also means there was nothing to write: without a run header or a user name, or in single
// fluorescence, the calibration still goes on to the session. False stops RunCalibration before
// the session takes the scratch copy. A null record stores that no user calibration is in use.
bool Calibrate2Page::SaveCalibration(const CalSolution* record, int calChoice) {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const DetectionMode mode = m_context.run.DetectionMode();
    if (!header || IsMode(mode, ::DetectionMode::kSingleFluorescence) || !header->userName ||
        header->userName->empty())
        return true;
    const std::string path = GetUserSettingsPath(m_context.startDir, *header->userName);
    if (path.empty()) return false;
    filedata file(path);
    if (!file.IsOpen()) return false;
    const char* section = "[soln]";
    if (!record) {
        file.SetInt(section, "useusercal", 0);
    } else {
        const K& k = record->constants;
        // The key is looked up by the same slot as the value, so the two cannot be paired wrongly.
        const auto put = [&](int slot) { file.SetDouble(section, K::kKeys[slot], k[slot]); };
        file.SetInt(section, "useusercal", 1);
        file.SetString(section, "name", record->name.value_or(std::string()));
        file.SetDouble(section, "mg_per_100ml", record->mgPer100ml);
        file.SetDouble(section, "conc", record->concentration);
        // A zero only leaves k1, k2 and the standard's readings to what the
        // zero's own save stored.
        if (UsesA(calChoice)) {
            for (int slot : {K::kOd260, K::kSampleAZero, K::kSourceAZero}) put(slot);
            if (!m_zeroOnly)
                for (int slot : {K::kK1A, K::kK2A, K::kSampleACal, K::kSourceACal}) put(slot);
            // The light the zero was read at, as the ZERO page keeps it: a
            // run at another is told on PRE-RUN.
            if (m_zeroTiming) {
                file.SetInt(instrument::kZeroKeys[0], m_zeroTiming->first);
                file.SetInt(instrument::kZeroKeys[1], m_zeroTiming->second);
            }
        }
        if (UsesB(calChoice)) {
            put(K::kOd280);
            // Outside dual UV only the O.D. 280 is stored for channel B; its zeros and constants
            // in the file stay as they are.
            if (IsMode(mode, ::DetectionMode::kDualUv)) {
                for (int slot : {K::kSampleBZero, K::kSourceBZero}) put(slot);
                if (!m_zeroOnly)
                    for (int slot : {K::kK1B, K::kK2B, K::kSampleBCal, K::kSourceBCal}) put(slot);
            }
        }
    }
    // The file counts from 1: choice 0, the user calibration, is stored as 1 and choice 1 as 2,
    // the index the default calibration uses.
    file.SetInt(section, "soln_index", m_choice + 1);
    file.Save();
    // A file that still counts as changed after the save was not written, and this is how the
    // failure reaches the caller.
    return !file.IsChanged();
}

// The choice is kept in two places, the run and, when one is active, the preset's scan settings,
// so that both name the same standard. With a null record the choice argument is not used: index 1
// is stored and no solution is kept.
void Calibrate2Page::KeepSolutionForRun(const CalSolution* record, int choice) {
    PresetRunFile* preset = m_context.run.ActivePreset();
    if (record) {
        m_context.run.KeepChosenSolution(*record, choice);
        if (preset) {
            ScanSettings* scan = preset->GetScanSettings();
            scan->solutionIndex = choice;
            // The preset gets its own copy, so later edits of the page's working record do not
            // reach it.
            scan->solution = std::make_shared<const CalSolution>(*record);
        }
        return;
    }
    m_context.run.KeepChosenSolution(std::nullopt, 1);
    if (preset) {
        ScanSettings* scan = preset->GetScanSettings();
        scan->solutionIndex = 1;
        scan->solution.reset();
    }
}

void Calibrate2Page::StoreFluorescenceZeros(double first, double second) {
    std::shared_ptr<AcquisitionSession> session = m_context.devices.Session();
    if (!session) return;
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    session->SetFluorescenceZeros(first, second, header ? header->userName : std::nullopt);
    PrefsFile prefs(m_context.startDir);
    // The values are read back from the session rather than taken from the arguments, so prefs.cfg
    // matches what the session holds after the call above.
    prefs.SetDouble(prefs_keys::kFluorPdZero1, session->GetFluorescenceZero(1));
    prefs.SetDouble(prefs_keys::kFluorPdZero2, session->GetFluorescenceZero(2));
}
