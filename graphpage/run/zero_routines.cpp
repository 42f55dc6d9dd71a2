/*
 * Takes the detector's zeros and hands them to the session. A zero step checks that there is a
 * session and that no averaging is under way, averages the readings, stores the result, then calls
 * back the open zero page and refreshes the run. Steps that store an O.D. zero also put the ratios
 * to RatiosAccepted before anything is written. The link to the zero page is shared with the
 * detector reader thread and is reached under m_linkMutex; the plain flags have no lock and belong
 * to the GUI thread.
 */
#include "graphpage/run/zero_routines.h"

#include <utility>

#include "graphpage/run/live_intake.h"
#include "graphpage/run/scan_control.h"
#include "graphpage/run_state.h"
#include "instrument/acquisition_session.h"
#include "instrument/pelko_device.h"
#include "pages/page_code.h"
#include "pages/page_switcher.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/file_utils.h"
#include "shell/log_key_press.h"
#include "shell/nav_buttons.h"
#include "shell/prefs_file.h"

namespace {

// A zero ratio outside this range is asked about before it is taken.
constexpr double kLowestRatio = 0.1;
constexpr double kHighestRatio = 10.0;
// PlayAlertSound's kind of the zero steps' sound.
constexpr int kZeroDoneSound = 1;

// The limits themselves pass: 0.1 and 10.0 raise no question, 0.09 and 10.5 do.
bool RatioOutOfRange(double ratio) { return ratio < kLowestRatio || ratio > kHighestRatio; }

constexpr const char* kRatioText =
    "The ratio of the sample and source values (%.6f) is out of the normal range.  Sample/Source should be > 0.1 "
    "and < 10.  Your instrument may need calibration, please contact Quorvane. Do you wish to continue with the "
    "calibration?";

}  // namespace

ZeroRoutines::ZeroRoutines(ZeroRoutinesHost& page, const Parts& parts) : m_page(page), m_parts(parts) {}

ZeroRoutines::~ZeroRoutines() {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_link.reset();
}

// Hands out a counted copy so that the caller uses the link after the mutex is released. The mutex
// is not recursive: a link call made under it that led back to AttachZeroPage or DetachZeroPage
// would deadlock.
std::shared_ptr<ZeroPageLink> ZeroRoutines::Link() const {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_link;
}

std::shared_ptr<instrument::AcquisitionSession> ZeroRoutines::Session() const { return m_parts.intake.Session(); }

void ZeroRoutines::AttachZeroPage(std::shared_ptr<ZeroPageLink> link) {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_link = std::move(link);
}

// The pointer is compared because a page may detach late: when page A goes after page B has
// attached, A's call finds B's link and leaves it in place.
void ZeroRoutines::DetachZeroPage(const ZeroPageLink* link) {
    std::lock_guard<std::mutex> lock(m_linkMutex);
    if (m_link.get() == link) m_link.reset();
}

void ZeroRoutines::FeedZeroCalibration(const SampleRecord& sample, DetectionMode mode) {
    // The link is copied, not held under the lock: a page that goes while a
    // reading is handed over keeps its intake alive until the call returns.
    const std::shared_ptr<ZeroPageLink> link = Link();
    if (!link) return;
    if (!ModeIsFluorescenceOnly(mode)) link->AddSample(sample, mode);
    if (ModeHasFluorescence(mode)) {
        // A mode without its own fluorescence trace carries the first value in the sample B slot,
        // and a two-channel mode carries the second in the source B slot. With one channel the
        // second value is passed as 0.
        const double first = ModeTraits(mode).ownFluorTrace ? sample[kSlotFluor] : sample[kSlotSampleB];
        const double second = ModeHasTwoFluorescenceChannels(mode) ? sample[kSlotSourceB] : 0.0;
        link->AddFluorescenceSample(first, second);
    }
}

bool ZeroRoutines::IsZeroPageShown() const {
    const std::shared_ptr<ZeroPageLink> link = Link();
    return link && link->IsShown();
}

bool ZeroRoutines::IsDeviceReaderRunning() { return m_parts.intake.IsDeviceReaderRunning(); }

bool ZeroRoutines::StartDeviceReaderThread() { return m_page.StartDeviceReaderThread(); }

void ZeroRoutines::SetDisplaySuspended(bool suspended) { m_page.SetDisplaySuspended(suspended); }

// A closing page counts as gone here although its link may still be attached, so the display can
// be suspended while the page winds down.
bool ZeroRoutines::KeepsDisplayLive() const {
    const std::shared_ptr<ZeroPageLink> link = Link();
    return link && !link->IsClosing();
}

void ZeroRoutines::Refresh() { m_parts.scan.OnRefresh(); }

// The result is 0 both without a session and without a detector, so callers must not divide by it
// unchecked.
int ZeroRoutines::DetectorIntegrationMs() {
    auto session = Session();
    instrument::PelkoDevice* detector = session ? session->GetDetector() : nullptr;
    return detector ? static_cast<int>(detector->GetIntegrationTime()) : 0;
}

// False means that nothing was stored, for want of a session or of its calibration. True means
// only that the save was called.
bool ZeroRoutines::StoreZero(double ratioA, double meanSourceA, double ratioB, double meanSourceB) {
    auto session = Session();
    if (!session || !session->GetCalibration()) return false;
    instrument::SaveUserCalibration(session.get(), ratioA, meanSourceA, ratioB, meanSourceB, m_parts.run.RunUserName());
    return true;
}

void ZeroRoutines::PostZeroPageClosed() { m_page.PostPageMessage(UWM_ZERO_CAL_CLOSED); }

// A page already closing is left alone, so repeated requests do not call Leave on it again.
void ZeroRoutines::CloseZeroPage() {
    if (const std::shared_ptr<ZeroPageLink> link = Link(); link && !link->IsClosing()) link->Leave();
}

std::optional<ZeroPageStatus> ZeroRoutines::OpenZeroPageStatus() {
    // The link stays attached while a busy page waits behind another page;
    // a page already retired is gone even before its link is.
    const std::shared_ptr<ZeroPageLink> link = Link();
    if (!link || !m_switcher || !m_switcher->PageObject(PAGE_ZERO)) return std::nullopt;
    return ZeroPageStatus{link->IsBusy(), link->IsStable()};
}

int ZeroRoutines::Message(const std::string& caption, const std::string& text, unsigned type) {
    return BigMessageBox(caption, text, type, m_parts.window, 0);
}

std::optional<SampleAverages> ZeroRoutines::Average(int /*averagingArgument*/) {
    // The display is suspended unless the zero page is open: then the
    // readers keep going and their newest samples are averaged; otherwise
    // the readers idle and the devices are read directly.
    const std::shared_ptr<ZeroPageLink> link = Link();
    // No return path of this method lifts the suspension; OnBnClickedZero does so itself once its
    // zero has ended, whatever the result.
    m_page.SetDisplaySuspended(true);
    ZeroAveragingRequest request;
    request.session = Session();
    // This must be read after the request to suspend: the page can keep the display live in spite
    // of it, and only then, with a reader running, do fresh samples keep arriving to be averaged.
    request.liveSamples = m_parts.intake.IsDeviceReaderRunning() && !m_page.IsDisplaySuspended();
    request.seconds = kAveragingSeconds;
    request.detectionMode = m_parts.run.DetectionMode();
    LiveIntake* intake = &m_parts.intake;
    // The sample travels with its number, by which a repeat of the same sample can be told from a
    // new one. The intake outlives these routines, so the plain pointer stays valid for the call.
    request.latestSample = [intake] {
        NumberedSample latest;
        latest.sample = intake->LatestSample(&latest.number);
        return latest;
    };
    // The local link keeps the page's link object alive during this call. The callback holds it
    // weakly, so a copy of the callback that outlives the call neither prolongs that life nor
    // touches a link that is gone.
    if (link) {
        std::weak_ptr<ZeroPageLink> weak = link;
        request.countdown = [weak](double remaining) {
            if (auto page = weak.lock()) page->ShowCountdown(true, remaining);
        };
    }
    request.parent = m_parts.window;
    const ZeroAveraging averaging = RegisteredZeroAveraging();
    if (!averaging) {
        Message("Error", "Error, sample averaging is not available.", MB_ICONSTOP);
        return std::nullopt;
    }
    // The averaging window has a Cancel button and so handles GUI events while this call waits; a
    // second zero command can arrive meanwhile. The flag makes the three zero steps and the ZERO
    // button turn it down.
    m_averaging = true;
    ZeroAveragingResult result = averaging(request);
    m_averaging = false;
    // A cancel is the user's own choice and gets no message; the other failures below are shown.
    if (result.end == ZeroAveragingResult::End::kCancelled) return std::nullopt;
    if (result.end != ZeroAveragingResult::End::kDone) {
        Message("Error", result.errorText.empty() ? "Error, the averaging failed." : result.errorText, MB_ICONSTOP);
        return std::nullopt;
    }
    // An averaging can end normally without a single reading. Its averages then describe nothing
    // and must not become a zero.
    if (result.averages.readings == 0) {
        Message("Error", "Error, no readings arrived from the detector while zeroing; nothing was stored.",
                MB_ICONSTOP);
        return std::nullopt;
    }
    return result.averages;
}

// Source A is checked first, since a ratio to an all-zero source has no meaning; that case is
// refused without a question. With ratio A at 12 the user is asked: any answer but Yes refuses the
// zero, while Yes goes on to ratio B in the dual UV mode and accepts the zero in the others.
bool ZeroRoutines::RatiosAccepted(const SampleAverages& averages, bool factorB) {
    if (averages.sourceSumAZero) {
        Message("Error", "Error, the SOURCE A readings were all 0 while zeroing; nothing was stored.", MB_ICONSTOP);
        return false;
    }
    const double ratioA = averages[SampleAverages::kRatioA];
    if (!RatioOutOfRange(ratioA)) return true;
    if (Message("Continue?", platform::CFormat(kRatioText, ratioA), MB_YESNO | MB_ICONQUESTION) != platform::kIdYes)
        return false;
    if (!IsMode(m_parts.run.DetectionMode(), DetectionMode::kDualUv)) return true;
    const double ratioB = averages[SampleAverages::kRatioB];
    if (!RatioOutOfRange(ratioB)) return true;
    // factorB changes the wording only; the limits for ratio B are the same either way.
    const std::string text = factorB
                                 ? platform::CFormat(
                                       "Factor B is %.6f, do you wish to continue with the zero O.D. calibration?", ratioB)
                                 : platform::CFormat(kRatioText, ratioB);
    return Message(factorB ? "Continue?" : "Continue", text, MB_YESNO | MB_ICONQUESTION) == platform::kIdYes;
}

// Call this after the new values are stored, so that the zero page and the refresh work with the
// new zero.
void ZeroRoutines::FinishZeroStep(bool sound) {
    if (sound) PlayAlertSound(m_parts.startDir, kZeroDoneSound);
    if (const std::shared_ptr<ZeroPageLink> link = Link()) link->OnZeroStepDone();
    Refresh();
}

// averagingArgument has no effect: Average ignores it and uses kAveragingSeconds. The result is
// true only when the averaging succeeded and the ratios were accepted.
bool ZeroRoutines::ZeroOD(int averagingArgument, bool skipPrompt) {
    if (!Session() || m_averaging) return false;
    if (!skipPrompt)
        Message("",
                "Use the rinse adaptor to inject pure\nwater. There should be no air in the\nsyringe and the syringe is "
                "motionless\nduring zeroing.",
                MB_ICONINFORMATION);
    const std::optional<SampleAverages> averages = Average(averagingArgument);
    if (!averages || !RatiosAccepted(*averages, false)) return false;
    const SampleAverages& a = *averages;
    StoreZero(a[SampleAverages::kRatioA], a[SampleAverages::kSourceA], a[SampleAverages::kRatioB],
              a[SampleAverages::kSourceB]);
    FinishZeroStep(false);
    return true;
}

// The readings come with the fluorescence zeros in force taken off: the
// dark readings are their means plus those zeros. Nothing changes before
// the zero is taken, so a declined, cancelled or failed zero leaves the old
// one in force.
std::pair<double, double> ZeroRoutines::DarkReadings(const SampleAverages& a, double zero1, double zero2) {
    // Example: with a zero of 0.020 in force and a mean of 0.005, the dark reading is 0.025.
    // Storing 0.005 instead would lose the part already taken off. With one channel the second
    // zero becomes 0.
    const bool two = ModeHasTwoFluorescenceChannels(m_parts.run.DetectionMode());
    return {a[SampleAverages::kFluor1] + zero1, two ? a[SampleAverages::kFluor2] + zero2 : 0.0};
}

// Both the O.D. zero and the fluorescence zeros come from one averaging, so declining a ratio
// leaves both as they were.
bool ZeroRoutines::ZeroODWithFactorB(int averagingArgument, bool skipPrompt) {
    auto session = Session();
    if (!session || m_averaging) return false;
    if (!skipPrompt)
        Message("Instructions", "Press OK when the Rinse Adaptor has injected pure water and there is no flow.",
                MB_ICONINFORMATION);
    // Taken before the averaging, so that DarkReadings adds back the zeros in force while the
    // readings came in.
    const double zero1 = session->GetFluorescenceZero(1), zero2 = session->GetFluorescenceZero(2);
    const std::optional<SampleAverages> averages = Average(averagingArgument);
    if (!averages || !RatiosAccepted(*averages, true)) return false;
    const SampleAverages& a = *averages;
    StoreZero(a[SampleAverages::kRatioA], a[SampleAverages::kSourceA], a[SampleAverages::kRatioB],
              a[SampleAverages::kSourceB]);
    const auto [first, second] = DarkReadings(a, zero1, zero2);
    StoreFluorescenceZeros(first, second);
    FinishZeroStep(true);
    return true;
}

bool ZeroRoutines::ZeroFluorescence(int averagingArgument, bool skipPrompt) {
    auto session = Session();
    if (!session || m_averaging) return false;
    if (!skipPrompt) {
        Message("Instructions",
                "Please ensure that the surrounding environment is \"dark\", so that no stray light is able to hit the "
                "visible light photodiode.",
                MB_ICONINFORMATION);
        Message("Instructions", "Press OK to zero the fluorescence data.", MB_ICONINFORMATION);
    }
    const double zero1 = session->GetFluorescenceZero(1), zero2 = session->GetFluorescenceZero(2);
    const std::optional<SampleAverages> averages = Average(averagingArgument);
    // The ratios are not checked, because only the fluorescence means are used and the O.D. zero
    // stays as it is.
    if (!averages) return false;
    const auto [first, second] = DarkReadings(*averages, zero1, zero2);
    StoreFluorescenceZeros(first, second);
    FinishZeroStep(true);
    return true;
}

void ZeroRoutines::StoreFluorescenceZeros(double first, double second) {
    auto session = Session();
    if (!session) return;
    session->SetFluorescenceZeros(first, second, m_parts.run.RunUserName());
    PrefsFile prefs(m_parts.startDir);
    // The values are read back from the session rather than taken from the arguments, so the prefs
    // agree with what the session holds.
    prefs.SetDouble(prefs_keys::kFluorPdZero1, session->GetFluorescenceZero(1));
    prefs.SetDouble(prefs_keys::kFluorPdZero2, session->GetFluorescenceZero(2));
}

void ZeroRoutines::RemoveFluorescenceZero() {
    if (!Session()) return;
    // Removal is a store of 0, so the session and the prefs change together and the next
    // DarkReadings adds nothing back.
    StoreFluorescenceZeros(0.0, 0.0);
    PlayAlertSound(m_parts.startDir, kZeroDoneSound);
    Message("Offset removed",
            IsMode(m_parts.run.DetectionMode(), DetectionMode::kUvDualFluorescence)
                ? "Fluorescence zero calibration offsets have been removed."
                : "Fluorescence zero calibration offset has been removed.",
            MB_ICONINFORMATION);
    Refresh();
}

void ZeroRoutines::OnBnClickedZero() {
    if (!Session() || m_averaging) return;
    // A reset still due is carried out before the averaging, not after it, where it would follow
    // the new zero.
    if (m_page.TakeResetBeforeNextStart()) m_parts.scan.ResetAfterRun();
    // IsZeroButtonActive reports this flag, which stays true through the prompts and the averaging
    // of a zero begun by this button.
    m_zeroFromGraphButton = true;
    LogKeyPress(m_parts.startDir, "ZERO button clicked on GRAPH page.\n");
    // In a fluorescence-only mode there is no O.D. zero to take, and the button only resumes the
    // display.
    if (!ModeIsFluorescenceOnly(m_parts.run.DetectionMode())) ZeroOD(0, false);
    m_page.SetDisplaySuspended(false);
    m_zeroFromGraphButton = false;
}

void ZeroRoutines::OpenZeroCalibration() {
    if (!Session()) {
        Message("Error", "No data available to save!", MB_ICONSTOP);
        return;
    }
    // The flag turns away a second request that arrives while BringUp or Navigate is still at
    // work.
    if (m_page.IsRecording() || m_openingZeroPage) return;
    m_openingZeroPage = true;
    const std::shared_ptr<ZeroPageLink> link = Link();
    // A busy page is brought forward, because navigating would retire it in the middle of its
    // work.
    if (link && link->IsBusy()) {
        link->BringUp();
    } else {
        // The switcher retires a page left from before and builds a new one.
        if (m_switcher) m_switcher->Navigate(PAGE_GRAPH, CNavButtons::kZero);
    }
    m_openingZeroPage = false;
}
