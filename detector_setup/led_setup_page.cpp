#include "detector_setup/led_setup_page.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include "data/led_timing_settings.h"
#include "data/rotor_settings.h"
#include "data/user_settings.h"
#include "pages/navigation_table.h"
#include "pages/page_context.h"
#include "pages/page_zero_routines.h"
#include "instrument/acquisition_session.h"
#include "instrument/detector_channels.h"
#include "instrument/event_marker.h"
#include "instrument/pelko_device.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/try_lock_for.h"
#include "detector_setup/led_setup_packet.h"
#include "shell/detection_modes.h"
#include "shell/device_job_runner.h"
#include "shell/device_limits.h"
#include "shell/file_utils.h"
#include "shell/filedata.h"
#include "shell/log_key_press.h"
#include "shell/prefs_file.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

using instrument::PelkoDevice;

namespace {

constexpr uint32_t kDetectorLockMs = 100;
// Tries at sending a changed integration time before the user is told.
constexpr int kApplyTries = 3;
constexpr int kSettleChecks = 20;
constexpr uint32_t kSettleCheckMs = 100;
constexpr uint32_t kWarmUpStopMs = 5000;
constexpr unsigned kInfoIcon = 64;
constexpr uint32_t kSendLimitMs = 30000;
constexpr unsigned kErrorIcon = 16;

// Pages the GRAPH page shows: the detector streams on and the user's
// settings are taken into the run first.
bool ShownByGraphPage(int next) {
    return next == PAGE_GRAPH || next == PAGE_POST_RUN || next == PAGE_PRE_RUN || next == PAGE_SHUTDOWN ||
           next == PAGE_ZERO;
}

}  // namespace

LedSetupPage::LedSetupPage(PageContext& context, LedSetupView& view, Poster post)
    : m_context(context), m_view(view), m_post(std::move(post)) {}

LedSetupPage::~LedSetupPage() {
    // The worker's device steps are each bounded; it looks at the request
    // before every pass.
    m_autoSetCancel = true;
    if (m_autoSet.joinable()) m_autoSet.join();
    StopBackgroundThreads();
}

namespace {
// One fluorescence channel may be read on two photodiodes.
bool OffersTwoPds(DetectionMode mode) {
    const DetectionModeTraits& t = ModeTraits(mode);
    return t.fluorescence && !t.twoFluorescence;
}
}  // namespace

DetectionMode LedSetupPage::DetectionMode() const { return m_context.run.DetectionMode(); }

bool LedSetupPage::NewFirmware() const {
    PelkoDevice* detector = m_context.devices.Detector();
    return detector && detector->IsNewFirmware();
}

double LedSetupPage::IntegrationTimeFor(double speed, double perMm) { return EvenIntegration(1000.0 / (speed * perMm)); }

double LedSetupPage::EvenIntegration(double ms) {
    double a = std::trunc(ms + 0.5);
    if (a > 0 && std::fmod(a, 2.0) == 1.0) a -= 1;
    return a;
}

int LedSetupPage::HeldKeyStep(uint32_t t) {
    const int ms = static_cast<int>(std::min<uint32_t>(t, 1000000));
    if (ms < 500) return 0;
    if (ms < 1000) return (ms - 500) / 125 + 1;
    if (ms < 2000) return (ms - 1000) / 40 + 5;
    if (ms < 3000) return (ms - 2000) / 20 + 30;
    if (ms < 4000) return (ms - 3000) / 15 + 80;
    return (ms - 4000) / 3 + 150;
}

double LedSetupPage::PerMmSpinStep(double v, bool up, bool quick) {
    const double step = quick && 0.2 * v > 1 ? 0.2 * v : 1;
    if (up) return std::min(v + step, 10000.0);
    const double next = v - step;
    return next <= 0 ? 1 : next;
}

std::optional<double> LedSetupPage::Number(const std::string& text) const {
    double v = 0;
    if (platform::CScan(text.c_str(), "%lf", &v) != 1 || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string LedSetupPage::AverageLimitText() {
    return platform::CFormat("Invalid number of samples to average. Must be at least 1 and less than or equal to %d.",
                             kMaxAverage);
}

int LedSetupPage::Refuse(bool quiet, const std::string& text) {
    if (!quiet) m_view.Message("Error", text, kErrorIcon);
    return 0;
}

// ---- showing and loading ---------------------------------------------------

void LedSetupPage::OnShow() {
    m_leaving = false;
    // A zero page still verifying behind other pages goes: the detector is
    // this page's now, and no zero may be taken from its stream.
    if (m_context.zero) m_context.zero->CloseZeroPage();
    if (m_context.scanSetup) m_context.scanSetup->SetDisplaySuspended(true);
    LoadUserLedSettings();
    LoadPresetIntoPage();
    ShowLabels();
    ApplyScanSettings(false);
    m_post([this] { StartStreaming(); });
}

void LedSetupPage::LoadUserLedSettings() {
    UserSettings user;
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (header && header->userName && !header->userName->empty()) {
        UserSettingsFile file(m_context.startDir, *header->userName);
        user = ReadUserSettings(file);
        LoadRunParameters(file, *header);
    }
    const double speed = user.scanSpeed;
    const double perMm = user.samplesPerMm;
    const int average = std::clamp(user.numToAvg, 1, kMaxAverage);
    double led1 = std::trunc(user.led1OnTime);
    m_twoPds = user.twoPdsForFluor;
    m_fields.speedText = NearestSpeedText(speed);
    const double item = Number(m_fields.speedText).value_or(0.2);
    m_perMm = perMm;
    m_fields.perMmText = platform::CFormat("%.1f", perMm);
    double t = 1000.0 / (perMm * item);
    if (t < 2 || t > kMaxIntegrationMs) t = 500;
    led1 = std::clamp(led1, 0.0, t);
    m_fields.averageText = platform::CFormat("%d", average);
    ConfigureOnTimeSlider(led1, t);
    // The stored points per mm came from this time: a hair below a whole
    // ms is that ms, or each showing would lower the time by a step.
    SetIntegrationTime(std::clamp(std::trunc(t + 1e-6), 2.0, kMaxIntegrationMs), false);
    if (header) {
        RunHeader stored = *header;
        stored.two_pds_for_fluor = m_twoPds;
        m_context.run.StoreRunHeader(stored);
    }
    ShowDerived();
}

void LedSetupPage::LoadRunParameters(filedata& file, const RunHeader& header) {
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    if (!session) return;
    // Read for this rotor and mode every time: a user without them has no
    // fractions here (the run scans the whole stroke), and the fractions of
    // another mode or an earlier showing are not this run's.
    const RotorSettings rotor =
        ReadRotorSettings(file, RotorId{header.manufacturer_index, header.rotormodel_index, DetectionMode()});
    const double distance = rotor.fractionDistance.value_or(0.0);
    const int number = rotor.fractionCount.value_or(0);
    session->EnsureEventMarker().UpdateSettings([&](Em1Settings& s) {
        s.fraction_distance = distance;
        s.num_fractions = number;
        s.total_distance = number * distance;
    });
}

std::string LedSetupPage::NearestSpeedText(double speed) {
    // A speed above the list's last item (up to the controller's limit) is
    // kept as typed text: the nearest item would quietly slow the scan down.
    if (speed > 1.005 && speed <= kMaxPistonSpeed) return platform::CFormat("%.2f", speed);
    // The speed list's items 0.01 .. 1.00; of two as near, the first.
    int best = 1;
    for (int i = 2; i <= 100; ++i)
        if (std::fabs(i / 100.0 - speed) < std::fabs(best / 100.0 - speed) - 1e-12) best = i;
    return platform::CFormat("%.2f", best / 100.0);
}

void LedSetupPage::ConfigureOnTimeSlider(double on, double maximum) {
    double shown = std::trunc(on);
    if (shown == 1)
        shown = 2;
    else if (shown > 1 && std::fmod(shown, 2.0) == 1.0)
        shown -= 1;
    shown = std::clamp(shown, 0.0, kMaxIntegrationMs);
    m_view.ConfigureSlider(shown, std::min(maximum, kMaxIntegrationMs), 102);
}

bool LedSetupPage::TimeBased() const { return m_context.run.IsTimeBasedRun(); }

void LedSetupPage::SetIntegrationTime(double x, bool apply) {
    const double a = EvenIntegration(x);
    m_integration = a;
    const double maximum = std::min(a, kMaxIntegrationMs);
    if (const std::optional<double> v = m_view.SliderValue(); v && *v > maximum && a > 0) {
        m_view.SetSliderValue(maximum, false);
        StartSettle(false);
    }
    m_fields.integrationText = platform::CFormat("%.0f", a);
    const double current = m_view.SliderValue().value_or(0);
    m_view.ConfigureSlider(std::min(current, maximum), maximum, std::min(static_cast<int>(maximum / 2), 102));
    m_view.ShowFields(m_fields);
    m_view.Repaint();
    if (apply) ApplyScanSettings(true);
}

double LedSetupPage::GradientLength() {
    if (const std::optional<Em1Settings> run = m_context.run.RunParameters()) {
        if (run->total_distance != 0) return run->total_distance - run->start_dist;
        return m_context.scanSetup ? m_context.scanSetup->DefaultScanDistance() : 0.0;
    }
    return 0.0;
}

void LedSetupPage::ShowDerived() {
    const double length = GradientLength();
    const std::optional<double> speed = Number(m_fields.speedText);
    const std::optional<double> perMm = Number(m_fields.perMmText);
    if (length > 0) {
        m_fields.timeToScanLabel = platform::CFormat("Time to scan %.1f mm gradient", length);
        if (speed && *speed > 0) m_fields.timeToScanText = platform::CFormat("%.2f", length / *speed / 60.0);
        m_fields.pointsLabel = platform::CFormat("Data points per %.1f mm gradient", length);
        if (perMm && *perMm > 0)
            m_fields.pointsText = platform::CFormat("%d", static_cast<int>(std::trunc(*perMm * length + 0.5)));
    }
    m_view.ShowFields(m_fields);
}

void LedSetupPage::ShowLabels() {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const ::DetectionMode mode = DetectionMode();
    led_setup::LedColumnLabels labels;
    if (header) labels = led_setup::MakeLedLabels(mode, *header, m_context.run.FluorLeds());
    const bool twoPdsShown = OffersTwoPds(mode);
    const bool ticked = IsMode(mode, ::DetectionMode::kFret) || m_twoPds;
    m_view.ShowLabels(labels, led_setup::MakeReadingHints(mode, header), twoPdsShown, ticked);
}

// ---- streaming ---------------------------------------------------------------

bool LedSetupPage::StartStreaming() {
    PelkoDevice* detector = m_context.devices.Detector();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!detector || !controller || AutoSetActive()) return false;
    StopBackgroundThreads();
    bool started = false;
    {
        started = WithDetector([](PelkoDevice& d) {
            d.StopStreaming();
            d.PurgeReceive();
            return d.StartStreaming();
        });
    }
    if (!started) {
        m_view.Message("Error", "Error, unable to start streaming Tamsel data.", kErrorIcon);
        return false;
    }
    StartStreamWorker();
    return true;
}

void LedSetupPage::RestartStreaming() {
    if (!m_hold && m_streamStopped) StartStreamWorker();
}

void LedSetupPage::StartStreamWorker() {
    if (AutoSetActive()) return;  // the walk reads the detector alone
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    PelkoDevice* detector = m_context.devices.Detector();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!session || !detector || !controller || m_stream.joinable()) return;
    detector->PurgeReceive();
    m_streamStopped = false;
    try {
        m_stream =
            std::jthread([this, session, detector](std::stop_token stop) { StreamLoop(stop, session, detector); });
    } catch (const std::system_error&) {
        m_streamStopped = true;  // no live counts; the next restart tries again
    }
}

void LedSetupPage::StreamLoop(std::stop_token stop, std::shared_ptr<instrument::AcquisitionSession>,
                              PelkoDevice* detector) {
    bool first = true;
    uint32_t lastPost = 0;
    while (!stop.stop_requested()) {
        std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex(), std::defer_lock);
        if (!platform::TryLockForMs(lock, kDetectorLockMs)) continue;
        if (!detector->IsStreaming()) detector->StartStreaming();
        instrument::DetectorReading reading;
        // A window of many samples fills for averaging count x integration
        // time: the read gives way to a stop between frames, and the page
        // is told what it waits for.
        const uint32_t readStart = platform::TimeMs();
        uint32_t lastWord = readStart;
        auto goOn = [&] {
            if (stop.stop_requested()) return false;
            const uint32_t now = platform::TimeMs();
            const int held = detector->AveragedEntries();
            const int window = detector->GetAveraging();
            if (held < window && now - readStart > kPostEveryMs && now - lastWord > kPostEveryMs) {
                lastWord = now;
                m_post([this, held, window] { OnAveraging(held, window); });
            }
            return true;
        };
        const bool read = !stop.stop_requested() && detector->ReadAveragedSample(reading, goOn);
        lock.unlock();
        const uint32_t now = platform::TimeMs();
        if (read && (first || now - lastPost > kPostEveryMs)) {
            first = false;
            lastPost = now;
            // A copy: the worker reads the next one into its own.
            m_post([this, reading] { OnReading(reading); });
        }
        std::this_thread::yield();
    }
    m_streamStopped = true;
    m_post([this] { OnStreamEnded(); });
}

void LedSetupPage::OnAveraging(int held, int window) {
    if (m_streamStopped) return;  // a word come after the stop
    m_waiting = true;
    const double secondsLeft = (window - held) * m_integration / 1000.0;
    m_view.ShowWaiting(platform::CFormat("Averaging %d/%d", held, window),
                       platform::CFormat("%.0f s left", std::ceil(secondsLeft)));
}

void LedSetupPage::OnStreamEnded() {
    if (!m_waiting || !m_streamStopped) return;
    m_waiting = false;
    m_view.ShowWaiting("", "");
    m_view.ShowReadings(m_cells);
}

void LedSetupPage::OnReading(const instrument::DetectorReading& reading) {
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (!header) return;
    const ::DetectionMode mode = DetectionMode();
    const instrument::ChannelMapSwitches switches = instrument::ChannelMapSwitchesOf(*header);
    instrument::DetectorChannels channels;
    if (NewFirmware())
        instrument::MapDetectorChannelsNew(&reading, &channels, mode, &switches);
    else
        instrument::MapDetectorChannels(&reading, &channels, mode, &switches);
    double zero1 = 0, zero2 = 0;
    if (std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session()) {
        zero1 = session->GetFluorescenceZero(1);
        zero2 = session->GetFluorescenceZero(2);
    }
    if (std::exchange(m_waiting, false)) m_view.ShowWaiting("", "");
    led_setup::ReadingCells next =
        led_setup::MakeReadingCells(channels, mode, NewFirmware(), *header, zero1, zero2);
    auto keep = [](led_setup::ReadingCell& cell, const led_setup::ReadingCell& old) {
        if (!cell.text) cell = old;
    };
    keep(next.sampleA, m_cells.sampleA);
    keep(next.sampleB, m_cells.sampleB);
    keep(next.sourceA, m_cells.sourceA);
    keep(next.sourceB, m_cells.sourceB);
    keep(next.led3First, m_cells.led3First);
    keep(next.led3Second, m_cells.led3Second);
    m_cells = next;
    ++m_postedReadings;
    m_view.ShowReadings(m_cells);
}

void LedSetupPage::StopBackgroundThreads() {
    if (m_stream.joinable()) {
        m_stream.request_stop();
        m_stream.join();  // each pass ends within one bounded lock try and one frame read
    }
    m_streamStopped = true;
    if (m_settle.joinable()) {
        m_settle.request_stop();
        m_settle.join();  // checks its stop every 100 ms
    }
    m_settleRunning = false;
}

// ---- settling and the on-times ----------------------------------------------

void LedSetupPage::StartSettle(bool typed) {
    m_typedPending = m_typedPending || typed;
    const uint64_t generation = ++m_changeGeneration;
    // The auto-set shares the detector with nothing: a typed change waits
    // for its end, a moved on-time is the walk's to set.
    if (AutoSetActive()) return;
    if (m_settle.joinable()) {
        m_settle.request_stop();
        m_settle.join();
    }
    m_settleRunning = true;
    auto settle = [this, generation](std::stop_token stop) {
        for (int i = 0; i < kSettleChecks; ++i) {
            platform::SleepMs(kSettleCheckMs);
            if (stop.stop_requested() || m_changeGeneration != generation) {
                m_settleRunning = false;
                return;
            }
        }
        m_post([this, generation] { OnSettled(generation); });
        m_settleRunning = false;
    };
    try {
        m_settle = std::jthread(settle);
    } catch (const std::system_error&) {
        // No thread to be had: the change goes to the detector at once.
        m_settleRunning = false;
        m_post([this, generation] { OnSettled(generation); });
    }
}

void LedSetupPage::OnSettled(uint64_t generation) {
    if (generation != m_changeGeneration) return;  // a newer change, or the page moved on
    if (AutoSetActive()) return;  // begun after this change: it goes after the walk
    if (m_settle.joinable()) m_settle.join();
    if (std::exchange(m_typedPending, false)) {
        StopBackgroundThreads();
        ApplyScanSettings(false);
        RestartStreaming();
        return;
    }
    if (m_activeSlider != 0 || !m_context.devices.Detector()) return;
    if (!StopDetectorStreaming()) return;
    const std::optional<double> v = m_view.SliderValue();
    if (!v) return;
    const ::DetectionMode mode = DetectionMode();
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    SendLedOnTime(kLed1Code, *v);
    const bool dualUv = IsMode(mode, ::DetectionMode::kDualUv);
    const bool channelBOff = header && header->dontuse_dual_chanB && dualUv;
    if (!ModeUsesOneLed(mode) && !(NewFirmware() && dualUv) && !channelBOff) {
        SendLedOnTime(kLed2Code, *v);
        if (ModeTraits(mode).ledsNewerDetector == 3) SendLedOnTime(kLed3Code, *v);
    }
    RestartStreaming();
}

void LedSetupPage::CommitSliderEdit() {
    if (AutoSetActive()) return;
    const std::optional<double> ms = Number(m_fields.integrationText);
    if (!ms || *ms <= 0) return;
    SendSamplePeriod(*ms, std::nullopt);
}

bool LedSetupPage::SendSamplePeriod(double ms, std::optional<int> average) {
    PelkoDevice* detector = m_context.devices.Detector();
    if (!detector) return false;
    const bool wasStreaming = !m_streamStopped;
    // A streaming detector's frames would be taken for the command's echo.
    bool sent = StopDetectorStreaming();
    if (sent) {
        sent = WithDetector([ms, average](PelkoDevice& d) {
            LedTimingSettings block = d.GetLedTiming();
            block.period = static_cast<uint32_t>(ms);
            uint32_t cycle = 0;
            const bool set =
                ComputeLedCycle(1000.0 / ms, block, cycle) && d.SetSamplePeriod(cycle, static_cast<uint32_t>(ms));
            if (average) d.SetAveraging(*average);
            return set;
        });
    }
    if (wasStreaming) RestartStreaming();
    return sent;
}

bool LedSetupPage::WithDetector(const std::function<bool(PelkoDevice&)>& command) {
    PelkoDevice* detector = m_context.devices.Detector();
    if (!detector) return false;
    {
        std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex(), std::try_to_lock);
        if (lock.owns_lock()) return command(*detector);
    }
    // Busy: a reader or the warm-up holds it for a device call. The wait is
    // a worker's, and the GUI goes on meanwhile; the job holds the session
    // and with it the driver.
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    shell::DeviceJobRunner jobs;
    shell::JobOptions options;
    options.limitMs = kSendLimitMs;
    options.parent = m_context.window;
    ++m_sending;
    const auto outcome = jobs.Run(
        [session, detector, command](std::stop_token) {
            std::unique_lock<platform::TimedMutex> lock(detector->DetectorMutex(), std::defer_lock);
            return platform::TryLockForMs(lock, PelkoDevice::kLockWaitMs) && command(*detector);
        },
        options);
    EndSend();
    return outcome.value.value_or(false);
}

bool LedSetupPage::StopDetectorStreaming() {
    // The slider moved by the user while the auto-set walks: the walk ends
    // quietly with its own on-time, and the move is not sent.
    if (AutoSetActive()) {
        RequestWalkEnd(WalkEnding::kKeepOwn);
        return false;
    }
    StopBackgroundThreads();
    PelkoDevice* detector = m_context.devices.Detector();
    if (!detector) return false;
    return WithDetector([](PelkoDevice& d) { return d.StopStreaming(); });
}

void LedSetupPage::SendLedOnTime(int code, double v) {
    if (code != kLed1Code && code != kLed2Code && code != kLed3Code) return;
    StopBackgroundThreads();
    if (const std::optional<RunHeader> header = m_context.run.RunHeaderCopy()) {
        if ((code == kLed1Code && header->led1_off) || (code == kLed2Code && header->led2_off) ||
            (code == kLed3Code && header->led3_off))
            v = 0;
    }
    PelkoDevice* detector = m_context.devices.Detector();
    if (!detector) return;
    if (code == kLed2Code) m_foundLed2.reset();  // the user's on-time now
    v = std::max(v, 0.0);  // a negative on-time is no time at all
    if (const std::optional<double> ms = Number(m_fields.integrationText); ms && *ms > 0 && *ms < v) {
        // Never longer than the integration time: the slider goes there.
        v = *ms;
        m_view.SetSliderValue(v, false);
    }
    const uint32_t ms = static_cast<uint32_t>(std::trunc(v));
    // The LED cycle is refitted to the new on-time unless the mode is none.
    const int recompute = StoredMode(DetectionMode()) < 0 ? -1 : 0;
    WithDetector([code, ms, recompute](PelkoDevice& d) {
        if (code == kLed1Code) return d.SetLed1OnTime(ms, recompute);
        if (code == kLed2Code) return d.SetLed2OnTime(ms, recompute);
        return d.SetLed3OnTime(ms, recompute);
    });
}

void LedSetupPage::StepOnTime(int step, bool settle) {
    if (m_activeSlider != 0) return;
    const std::optional<double> v = m_view.SliderValue();
    if (!v) return;
    m_view.SetSliderValue(*v + (step == 1 ? 2 : step == -1 ? -2 : step), false);
    if (settle) StartSettle(false);
}

// ---- edits ---------------------------------------------------------------------

void LedSetupPage::OnSpeedText(const std::string& text) {
    m_fields.speedText = text;
    const std::optional<double> v = Number(text);
    const std::optional<double> p = Number(m_fields.perMmText);
    if (v && p && *v > 0 && *p > 0) {
        m_perMm = *p;
        SetIntegrationTime(1000.0 / (*v * *p), false);
        ShowDerived();
    }
    StartSettle(true);
}

void LedSetupPage::OnPerMmText(const std::string& text) {
    m_fields.perMmText = text;
    OnSpeedText(m_fields.speedText);
}

void LedSetupPage::OnAverageText(const std::string& text) {
    m_fields.averageText = text;
    m_view.ArmTimer();
}

void LedSetupPage::OnIntegrationText(const std::string& text) {
    m_fields.integrationText = text;
    // Typed only in a time-based run: applied once typing has settled.
    if (TimeBased()) m_view.ArmTimer();
}

void LedSetupPage::OnTwoPdsTicked(bool ticked) {
    LogKeyPress(m_context.startDir, "Clicked Use 2 PDs for Fluorescence checkbox.\n");
    m_twoPds = ticked;
    if (std::optional<RunHeader> header = m_context.run.RunHeaderCopy()) {
        header->two_pds_for_fluor = ticked;
        m_context.run.StoreRunHeader(*header);
    }
    m_view.Repaint();
}

void LedSetupPage::OnTimer() {
    if (AutoSetActive()) return m_view.ArmTimer();  // applied once the walk has ended
    const std::optional<double> ms = Number(m_fields.integrationText);
    const std::optional<int> typed = platform::CParseInt(m_fields.averageText);
    if (!ms || !typed) return;
    int n = *typed;
    if (*ms < 2 || *ms > kMaxIntegrationMs) return;
    if (n < 1 || n > kMaxAverage) {
        const bool over = n > kMaxAverage;
        n = std::clamp(n, 1, kMaxAverage);
        m_fields.averageText = platform::CFormat("%d", n);
        m_view.ShowFields(m_fields);
        // Above the limit the user is told what stands; below it 1 does.
        if (over) Refuse(false, AverageLimitText());
        m_view.ArmTimer();
        return;
    }
    SetIntegrationTime(std::trunc(*ms / 2) * 2, false);
    if (!m_context.devices.Detector()) return;
    if (SendSamplePeriod(m_integration, n)) {
        m_applyTries = 0;
    } else if (++m_applyTries < kApplyTries) {
        m_view.ArmTimer();  // the detector was busy or missed a byte: again in a second
    } else {
        m_applyTries = 0;
        m_view.Message("Error", "Error, unable to set the Tamsel integration time.", kErrorIcon);
    }
}

// ---- applying ------------------------------------------------------------------

bool LedSetupPage::ApplyScanSettings(bool quiet) {
    // What is applied goes to the detector: not beside a walk (every way
    // here ends the walk first).
    if (AutoSetActive()) return false;
    // A pending change is taken now, whole.
    ++m_changeGeneration;
    m_typedPending = false;
    StopBackgroundThreads();
    const ::DetectionMode mode = DetectionMode();
    std::shared_ptr<instrument::AcquisitionSession> session = m_context.devices.Session();
    instrument::VekDevice* controller = m_context.devices.Controller();
    PelkoDevice* detector = m_context.devices.Detector();
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();

    // Every check first: nothing is written unless all pass.
    const bool controllerOpen = controller && controller->IsOpen();
    std::optional<instrument::Cmd0SettingsPacket> last;
    double speed = 0.2;
    if (controllerOpen) {
        last = controller->GetLastCmd0();
        if (!last) return Refuse(quiet, "Error trying to get settings from Zurizidodozi ZUR.");
        const std::optional<double> v = Number(m_fields.speedText);
        if (!v || *v <= 0 || *v > kMaxPistonSpeed)
            return Refuse(quiet, platform::CFormat("Error, invalid piston speed. Must be greater than %.2f mm/sec and "
                                                   "less than or equal to %.2f mm/sec.",
                                                   0.0, kMaxPistonSpeed));
        speed = *v;
        const std::optional<double> p = Number(m_fields.perMmText);
        if (!p || *p <= 0) return Refuse(quiet, "Error, invalid samples per mm.");
    }
    const std::optional<double> onTime = m_view.SliderValue();
    if (!onTime) return Refuse(quiet, "Invalid LED1 On Time.");
    const std::optional<double> ms = Number(m_fields.integrationText);
    const int n = platform::CParseInt(m_fields.averageText).value_or(0);
    if (n < 1 || n > kMaxAverage) return Refuse(quiet, AverageLimitText());
    if (!ms || std::trunc(*ms) > kMaxIntegrationMs)
        return Refuse(quiet, platform::CFormat("Error, integration time must be %.0f ms or less.\n", kMaxIntegrationMs));
    if (std::trunc(*ms) < 1) return false;
    if (!detector) return Refuse(quiet, "Error, could not access Tamsel.");

    const uint32_t on = static_cast<uint32_t>(std::max(0.0, std::trunc(*onTime)));
    LedTimingSettings timing;
    timing.period = static_cast<uint32_t>(std::trunc(*ms));
    timing.led1OnTime = header && header->led1_off ? 0 : on;
    // LED2's own on-time from an auto-set holds until the user moves the on-time.
    timing.led2OnTime = header && header->led2_off ? 0 : m_foundLed2.value_or(on);
    timing.led3OnTime = (header && header->led3_off) || !detector->IsNewFirmware() ? 0 : on;
    timing.framesAveraged = static_cast<uint32_t>(n);
    uint32_t cycle = 0;
    if (!ComputeLedCycle(1000.0 / *ms, timing, cycle)) return false;

    // Files.
    const int interval = static_cast<int>(std::trunc(*ms));
    m_perMm = 1000.0 / *ms / speed;
    {
        PrefsFile prefs(m_context.startDir);
        prefs.SetDouble(prefs_keys::kLed1OnTime, *onTime);
        prefs.SetInt(prefs_keys::kSampleInterval, interval);
        // With the controller closed no speed was read: the stored one stays.
        if (controllerOpen) prefs.SetDouble(prefs_keys::kScanSpeed, speed);
    }
    if (header && header->userName && !header->userName->empty()) {
        UserSettingsFile file(m_context.startDir, *header->userName);
        UserSettings user = ReadUserSettings(file);
        user.led1OnTime = *onTime;
        if (!ModeUsesOneLed(mode)) user.led2OnTime = *onTime;
        if (IsMode(mode, ::DetectionMode::kUvDualFluorescence)) user.led3OnTime = *onTime;
        if (controllerOpen) {
            user.scanSpeed = speed;
            user.samplesPerMm = m_perMm;
        }
        user.sampleInterval = interval;
        user.numToAvg = n;
        if (OffersTwoPds(mode)) user.twoPdsForFluor = m_twoPds;
        WriteUserSettings(file, user);
    }
    if (header && OffersTwoPds(mode) && header->two_pds_for_fluor != m_twoPds) {
        RunHeader stored = *header;
        stored.two_pds_for_fluor = m_twoPds;
        m_context.run.StoreRunHeader(stored);
    }

    // Devices, off the GUI thread; the job holds the session and with it the drivers.
    enum class Sent { kDone, kController, kDetector };
    shell::DeviceJobRunner jobs;
    shell::JobOptions options;
    options.limitMs = kSendLimitMs;
    options.text = "Sending the LED settings...";
    options.parent = m_context.window;
    if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(true);
    ++m_sending;
    const auto outcome = jobs.Run(
        [session, controller, detector, controllerOpen, last, speed, timing, n,
         sensitivity = m_sensitivity](std::stop_token) {
            detector->SetAveraging(n);
            if (controllerOpen &&
                !instrument::SendSettingsPacket(led_setup::MakeSettingsPacket(*last, speed), controller, 0))
                return Sent::kController;
            if (!instrument::SendDetectorSettings(detector, timing.period, timing.led1OnTime, timing.led2OnTime,
                                                  timing.led3OnTime, n, sensitivity))
                return Sent::kDetector;
            return Sent::kDone;
        },
        options);
    EndSend();
    if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
    const Sent sent = outcome.value.value_or(Sent::kDetector);
    if (sent == Sent::kController) {
        const char* text =
            "Error sending updated info to Zurizidodozi ZUR. It may be necessary to reset power to the Zurizidodozi "
            "ZUR.";
        LogKeyPress(m_context.startDir, text);
        if (m_context.scanSetup)
            m_context.scanSetup->ShowRepowerFractionatorDialog();
        else
            Refuse(quiet, text);
        return false;
    }
    if (sent != Sent::kDone || !session) return false;
    instrument::EventMarker& marker = session->EnsureEventMarker();
    marker.UpdateSettings([&](Em1Settings& s) {
        if (header) {
            s.chana_wavelength = header->wavelength_a;
            s.chanb_wavelength = header->wavelength_b;
        }
        s.samples_per_sec = 1000.0 / *ms;
        if (controllerOpen) s.speed = speed;
    });
    if (m_context.run.ActivePreset())
        OfferPresetUpdate(speed, m_perMm, std::trunc(*ms), n, on, on, on, m_sensitivity);
    return true;
}

// ---- auto-set --------------------------------------------------------------------

void LedSetupPage::OnAutoSet() {
    if (m_autoSet.joinable()) {
        // The button cancels the auto-set under way; even one whose worker
        // has just ended (its result not yet handled) ends as cancelled. The
        // end is handled once the worker has stopped; until then the button
        // rests.
        m_view.ShowAutoSetState("Auto-set", true, 0);
        m_view.EnableAutoSet(false);
        RequestWalkEnd(WalkEnding::kCancel);
        return;
    }
    if (m_autoSetAfterSend) {
        // Pressed again before the walk began: there is none.
        m_autoSetAfterSend = false;
        m_view.ShowAutoSetState("Auto-set", false, 0);
        return;
    }
    LogKeyPress(m_context.startDir, "Clicked Auto-set button on LED Setup page.\n");
    if (m_sending > 0) {
        // The page's settings are on their way to the devices: the walk
        // begins once they are there, not beside them.
        m_autoSetAfterSend = true;
        m_view.ShowAutoSetState("Cancel", false, 0);
        return;
    }
    StartAutoSet();
}

void LedSetupPage::EndSend() {
    if (--m_sending > 0 || !m_autoSetAfterSend) return;
    m_post([this] {
        if (!m_autoSetAfterSend || m_sending > 0 || AutoSetActive()) return;
        m_autoSetAfterSend = false;
        if (m_leaving) {
            m_view.ShowAutoSetState("Auto-set", false, 0);
            return;
        }
        StartAutoSet();
    });
}

void LedSetupPage::StartAutoSet() {
    // From here the detector is the walk's: nothing restarts the stream or
    // sends beside it, also while the water check is up.
    m_autoSetStarting = true;
    m_walkStartOnTime = m_view.SliderValue().value_or(0);
    m_view.ShowAutoSetState("Cancel", false, 0);
    m_view.EnableAutoSet(true);
    PelkoDevice* detector = m_context.devices.Detector();
    // The GRAPH page's readers and the detector's warm-up worker leave the
    // detector to the auto-set.
    if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(true);
    const bool warmUpStopped = !detector || !detector->IsWarmUpRunning() || detector->StopWarmUpThread(kWarmUpStopMs);
    StopBackgroundThreads();
    m_view.ShowAutoSetState("Cancel", true, 0);
    m_view.Repaint();
    m_view.Message("Check", "Please ensure that water is in the nivora.", kInfoIcon);

    const ::DetectionMode mode = DetectionMode();
    const bool newFirmware = NewFirmware();
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    const std::optional<instrument::ChannelMapSwitches> switches =
        header ? std::optional(instrument::ChannelMapSwitchesOf(*header)) : std::nullopt;
    auto map = [mode, newFirmware, switches](const instrument::DetectorReading& r) {
        instrument::DetectorChannels c;
        const instrument::ChannelMapSwitches* s = switches ? &*switches : nullptr;
        if (newFirmware)
            instrument::MapDetectorChannelsNew(&r, &c, mode, s);
        else
            instrument::MapDetectorChannels(&r, &c, mode, s);
        return c;
    };
    led_setup::LedAutoSet::Hooks hooks;
    hooks.channelA = [mode, map](const instrument::DetectorReading& r) -> led_setup::LedAutoSet::Pair {
        if (IsMode(mode, ::DetectionMode::kSingleFluorescence)) return std::nullopt;
        const instrument::DetectorChannels c = map(r);
        return std::pair(c.sampleA, c.sourceA);
    };
    hooks.channelB = [mode, map](const instrument::DetectorReading& r) -> led_setup::LedAutoSet::Pair {
        if (!IsMode(mode, ::DetectionMode::kDualUv)) return std::nullopt;
        const instrument::DetectorChannels c = map(r);
        return std::pair(c.sampleB, c.sourceB);
    };
    hooks.report = [this](const led_setup::AutoSetProgress& p) { m_post([this, p] { OnAutoSetProgress(p); }); };
    hooks.restoreOnCancel = [this] { return m_restoreOnCancel.load(); };

    m_autoSetCancel = false;
    m_restoreOnCancel = true;
    m_walkEnding = WalkEnding::kNone;
    m_afterWalk = {};
    m_autoSetRunning = true;
    m_autoSetStarting = false;
    const uint64_t id = ++m_autoSetId;
    try {
        m_autoSet = std::jthread([this, id, detector, mode, warmUpStopped, hooks = std::move(hooks)] {
            led_setup::AutoSetResult result;
            if (detector && warmUpStopped)
                result = led_setup::LedAutoSet(*detector, mode, m_autoSetCancel, hooks).Run();
            m_autoSetResult = result;
            m_autoSetRunning = false;
            m_post([this, id] {
                if (id == m_autoSetId) FinishAutoSet();
            });
        });
    } catch (const std::system_error&) {
        // No thread to be had: the auto-set fails as a device step would.
        m_autoSetRunning = false;
        m_autoSetResult = led_setup::AutoSetResult{};
        m_view.ShowAutoSetState("Auto-set", false, 0);
        if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
        m_view.Message("Error", "Error, auto-set function failed.", kErrorIcon);
        RestartStreaming();
    }
}

bool LedSetupPage::CancelAutoSet() {
    m_autoSetAfterSend = false;
    RequestWalkEnd(WalkEnding::kCancel);
    return !AutoSetActive();
}

void LedSetupPage::RequestWalkEnd(WalkEnding ending, std::function<void()> then) {
    if (!m_autoSet.joinable()) {
        if (then) then();
        return;
    }
    // The first request decides whether the settings the walk started from
    // go back; the weightiest decides what follows its end.
    if (!m_autoSetCancel) m_restoreOnCancel = ending != WalkEnding::kKeepOwn;
    m_walkEnding = std::max(m_walkEnding, ending);
    if (then) m_afterWalk = std::move(then);
    m_autoSetCancel = true;
}

void LedSetupPage::OnAutoSetProgress(const led_setup::AutoSetProgress& p) {
    OnReading(p.reading);
    if (!m_autoSet.joinable() || m_autoSetCancel) return;
    m_view.SetSliderValue(p.led1OnTime, false);
    m_view.ShowAutoSetState("Cancel", true, p.percent);
}

void LedSetupPage::FinishAutoSet() {
    // Once per auto-set, when its worker has ended.
    if (!m_autoSet.joinable()) return;
    m_autoSet.join();  // the worker has cleared its running flag: it is ending
    if (m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
    led_setup::AutoSetResult r = m_autoSetResult;
    const bool found = r.end == led_setup::AutoSetEnd::kDone;
    if (m_autoSetCancel) r.end = led_setup::AutoSetEnd::kCancelled;  // the user's cancel holds
    const WalkEnding ending = std::exchange(m_walkEnding, WalkEnding::kNone);
    std::function<void()> then = std::exchange(m_afterWalk, {});
    // The slider and the next apply hold what the detector has: what the
    // walk found, what it started from, or where a kept walk got to. A
    // failed walk that could not put its start back leaves the page's.
    const bool unknown = r.end == led_setup::AutoSetEnd::kFailed && !r.restored;
    const double onTime = unknown ? m_walkStartOnTime : static_cast<double>(r.led1OnTime);
    m_view.SetSliderValue(onTime, false);
    if (!unknown && !r.restored) {
        m_sensitivity = r.sensitivity;
        if (IsMode(DetectionMode(), ::DetectionMode::kDualUv)) m_foundLed2 = r.led2OnTime;
    }
    m_view.ShowAutoSetState("Auto-set", false, 0);
    m_view.EnableAutoSet(true);
    m_view.Repaint();
    m_lastAutoSetEnd = r.end;
    if (ending == WalkEnding::kQuit) return;
    if (ending == WalkEnding::kLeave) {
        const int ms = static_cast<int>(std::trunc(onTime));
        const std::string text =
            r.restored || unknown
                ? platform::CFormat("Auto-set cancelled: the LED on-time stays at %d ms, as before the auto-set.", ms)
            : found ? platform::CFormat("Auto-set cancelled after it had completed: the LED on-time is the %d ms it "
                                        "found.",
                                        ms)
                    : platform::CFormat("Auto-set cancelled: the LED on-time is %d ms.", ms);
        m_view.Message("Auto-set", text, kInfoIcon);
        if (then) then();
        return;
    }
    // A change typed during the walk is applied once typing has settled.
    if (m_typedPending) StartSettle(true);
    if (r.end == led_setup::AutoSetEnd::kDone) {
        m_view.Message("Success",
                       platform::CFormat("Auto-set on %s completed successfully.",
                                         IsMode(DetectionMode(), ::DetectionMode::kDualUv) ? "LED1 and LED2" : "LED1"),
                       kInfoIcon);
    } else if (r.end == led_setup::AutoSetEnd::kFailed) {
        m_view.Message("Error", "Error, auto-set function failed.", kErrorIcon);
    }
    RestartStreaming();
    if (then) then();
}

bool LedSetupPage::LeaveForGraph(int next) {
    if (!ApplyScanSettings(false)) return false;
    m_context.prefs.LoadUserSettings();
    WithDetector([](PelkoDevice& d) { return d.StartStreaming(); });
    if (m_context.scanSetup) {
        m_context.scanSetup->SetDisplaySuspended(false);
        m_context.scanSetup->ResumeLiveDisplay();
    }
    m_leaving = true;
    m_context.pages.RequestPage(next);
    return true;
}

void LedSetupPage::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_LED_SETUP, button);
    if (!route) return;
    if (route->logText) LogKeyPress(m_context.startDir, route->logText);
    m_autoSetAfterSend = false;
    // The page is left once the auto-set has ended; the user is told which
    // on-time is kept.
    if (AutoSetActive()) {
        RequestWalkEnd(WalkEnding::kLeave, [this, button] { LeaveBy(button); });
        return;
    }
    LeaveBy(button);
}

void LedSetupPage::LeaveBy(int button) {
    const NavRoute* route = FindNavRoute(PAGE_LED_SETUP, button);
    if (!route || AutoSetActive()) return;
    StopBackgroundThreads();
    bool left = false;
    if (ShownByGraphPage(route->next)) {
        left = LeaveForGraph(route->next);
    } else if (route->next == PAGE_MODE) {
        ApplyScanSettings(false);  // MODE leaves whatever the apply says
        m_leaving = true;
        m_context.pages.RequestPage(PAGE_MODE);
        left = true;
    } else if (ApplyScanSettings(false)) {
        m_leaving = true;
        m_context.pages.RequestPage(route->next);
        left = true;
    }
    if (!left) RestartStreaming();
}

void LedSetupPage::Quit() {
    m_autoSetAfterSend = false;
    RequestWalkEnd(WalkEnding::kQuit);
    m_leaving = true;
    StopBackgroundThreads();
    if (m_context.runPages) m_context.runPages->Quit();
}

bool LedSetupPage::Cancel() {
    m_autoSetAfterSend = false;
    if (AutoSetActive()) {
        // Escape again once the walk has ended, its on-time told.
        RequestWalkEnd(WalkEnding::kLeave, [this] {
            if (Cancel()) m_view.EndPage();
        });
        return false;
    }
    StopBackgroundThreads();
    WithDetector([](PelkoDevice& d) { return d.StartStreaming(); });
    m_leaving = true;
    return true;
}
