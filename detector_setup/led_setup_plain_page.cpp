/*
 * Keeps the field texts of the LED setup page, checks and stores them, sends them to the
 * controller and shows live counts. OnShow fills and applies the fields and posts OnStart, which
 * walks the controller into its setup menu and then starts the poll worker. The worker posts
 * packets to OnStatus, which shows the counts and may trigger a refresh. Buttons can act while a
 * send is waiting, so m_visit and m_pollRun are compared afterwards to drop work of an earlier
 * visit or poll. The poll has to be stopped before settings are sent.
 */
#include "detector_setup/led_setup_plain_page.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "data/rotor_table.h"
#include "detector_setup/led_setup_packet.h"
#include "pages/page_code.h"
#include "pages/page_context.h"
#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "shell/detection_modes.h"
#include "shell/device_job_runner.h"
#include "shell/filedata.h"
#include "shell/prefs_file.h"
#include "shell/user_folders.h"
#include "shell/user_settings_file.h"

namespace {

constexpr uint32_t kSendLimitMs = 30000;
constexpr unsigned kOk = 0;

std::vector<std::string> MakeItems(int count, const std::function<std::string(int)>& item) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(item(i));
    return items;
}

}  // namespace

PlainLedSetupPage::PlainLedSetupPage(PageContext& context, PlainLedSetupView& view, Poster post)
    : m_context(context), m_view(view), m_post(std::move(post)) {}

PlainLedSetupPage::~PlainLedSetupPage() {
    StopPoll();
    ResumeReaders();
}

// Entries run from 10 to 30, and entry i stands for 10 + i. Other methods compute from the index
// that way without parsing the text, so the list and those sums must change together.
const std::vector<std::string>& PlainLedSetupPage::PerMmItems() {
    static const std::vector<std::string> items =
        MakeItems(21, [](int i) { return platform::CFormat("%.0f", 10.0 + i); });
    return items;
}

// Entries 0 to 99 are 0.01 to 1.00 in steps of 0.01, and 100 to 154 are 1.1 to 6.5 in steps of
// 0.1; OnSpeedIndex repeats this formula.
const std::vector<std::string>& PlainLedSetupPage::SpeedItems() {
    static const std::vector<std::string> items = MakeItems(155, [](int i) {
        return i < 100 ? platform::CFormat("%.2f", (i + 1) * 0.01) : platform::CFormat("%.1f", (i - 100) * 0.1 + 1.1);
    });
    return items;
}

const std::vector<std::string>& PlainLedSetupPage::PulseItems() {
    static const std::vector<std::string> items =
        MakeItems(45, [](int i) { return platform::CFormat("%d", i == 0 ? 60 : 60 + 10 * i); });
    return items;
}

const std::vector<std::string>& PlainLedSetupPage::PcItems() {
    static const std::vector<std::string> items = {"50", "100", "150", "200", "250", "300", "350"};
    return items;
}

// Returns the index of the closest number. The strict comparison gives ties to the earlier entry,
// so 12.5 among the samples per mm picks 12, index 2. Entries that don't parse are skipped, and a
// value 1000 or more away from every entry gives index 0.
int PlainLedSetupPage::SelectNearestEntry(const std::vector<std::string>& items, double value) {
    int best = 0;
    double distance = 1000;
    for (size_t i = 0; i < items.size(); ++i) {
        double v = 0;
        if (platform::CScan(items[i].c_str(), "%lf", &v) != 1) continue;
        if (std::fabs(v - value) < distance) {
            distance = std::fabs(v - value);
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::optional<int> PlainLedSetupPage::RefreshPulse(double speed, double perMm) {
    if (!(speed > 0 && speed <= kMaxSpeed) || !(perMm > 0)) return std::nullopt;
    // The interval is held between 60 and 500 ms, then rounded to the nearest ten: 0.2 mm/s at 16
    // per mm gives 312.5 and so 310, and 1 mm/s at 30 gives 33.3 and so 60.
    const double pulse = std::clamp(1000.0 / (speed * perMm), 60.0, 500.0);
    return static_cast<int>(std::trunc(pulse / 10 + 0.5)) * 10;
}

// The stored pot value runs against the list: pot 0 is the last entry, 350, and pot 6 the first,
// 50. Values out of range are clamped.
int PlainLedSetupPage::PcIndexForPot(int pot) { return 6 - std::clamp(pot, 0, 6); }

std::optional<double> PlainLedSetupPage::Number(const std::string& text) const {
    double v = 0;
    // Scanning %lf can yield inf or nan, which would slip through later checks or sums, so they
    // count as no number.
    if (platform::CScan(text.c_str(), "%lf", &v) != 1 || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- showing -------------------------------------------------------------------

void PlainLedSetupPage::OnShow() {
    // Starting values for when there is no user, or when the user's stored speed or interval is
    // zero or less.
    double speed = 0.2;
    double interval = 100;
    int pot = 0;
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (header && header->userName && !header->userName->empty()) {
        UserSettingsFile user(m_context.startDir, *header->userName);
        if (const double v = user.GetDouble(user_keys::kScanSpeed); v > 0) speed = v;
        if (const double v = user.GetDouble("[scan]", "sampleinterval"); v > 0) interval = v;
        pot = user.GetInt("[scan]", "pcpotval");
    }
    m_fields.speedText = platform::CFormat(speed > 1 ? "%.1f" : "%.2f", speed);
    m_fields.pulseText = platform::CFormat("%.0f", interval);
    m_fields.pcIndex = PcIndexForPot(pot);
    // With the defaults this is 1000 / 100 / 0.2 = 50 samples per mm, past the end of the list, so
    // 30 is chosen.
    m_fields.perMmIndex = SelectNearestEntry(PerMmItems(), 1000.0 / interval / speed);
    m_refreshedAtSaturation = false;
    m_haveCounts = false;
    // The waits below can run button handlers that end the visit, so the number is kept here and
    // compared afterwards.
    const int visit = ++m_visit;
    ShowDerived();
    m_view.SetPcFrame(PlainLedSetupView::PcFrame::kBlinking);
    // The GRAPH page's reader leaves the controller's packets to this page
    // from its first send on.
    if (m_context.devices.Controller() && m_context.scanSetup && !std::exchange(m_readersPaused, true))
        m_context.scanSetup->SetReadersPaused(true);
    LoadPresetIntoPage();
    // A button pressed while the settings go out may have left the page.
    if (visit != m_visit) return;
    ApplyLedSetupSettings();
    if (visit != m_visit) return;
    m_post([this, visit] { OnStart(visit); });
}

// The setup menu is entered without holding the GUI: the page takes events
// while the menu walk runs (a send from a button queues behind it), and
// the poll worker starts when it ends, unless the visit ended meanwhile.
void PlainLedSetupPage::OnStart(int visit) {
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller || visit != m_visit) return;
    // Shared by both ways of entering the menu. A stale visit is dropped first, and a job that
    // didn't finish is treated like a walk that failed.
    auto entered = [this, visit](shell::JobOutcome<bool> outcome) {
        if (visit != m_visit) return;
        if (!outcome.Done() || !*outcome.value) {
            m_view.Message("LED Setup", "Error, unable to enter setup mode.", kOk);
            return;
        }
        m_view.SetPcFrame(PlainLedSetupView::PcFrame::kBlinking);
        StartPoll();
    };
    auto enter = [controller](std::stop_token) {
        controller->Purge();
        return controller->GoToSetupMenu();
    };
    if (m_jobs.Start(enter, entered, kSendLimitMs)) return;
    // Only a menu walk of an earlier visit can still run: wait behind it.
    shell::JobOptions options;
    options.limitMs = kSendLimitMs;
    options.cancellable = true;
    options.text = "Entering the controller's setup mode...";
    options.parent = m_context.window;
    entered(m_jobs.Run(enter, options));
}

void PlainLedSetupPage::ShowDerived() {
    // The whole tube the piston can scan, as prefs.cfg keeps it.
    const double maxDist = m_context.run.RunHeaderCopy() ? ReadMaxDist(m_context.startDir) : 0.0;
    if (maxDist > 0) {
        const std::optional<double> speed = Number(m_fields.speedText);
        m_fields.timeToScanLabel = platform::CFormat("Time to scan %.1f mm gradient", maxDist);
        // Distance over speed gives seconds, then minutes: 75 mm at 0.2 mm/s is 375 s, shown as
        // 6.25.
        if (speed && *speed > 0) m_fields.timeToScanText = platform::CFormat("%.2f", maxDist / *speed / 60.0);
        m_fields.pointsLabel = platform::CFormat("Data points per %.1f mm gradient", maxDist);
        if (m_fields.perMmIndex >= 0)
            m_fields.pointsText = platform::CFormat(
                "%d", static_cast<int>(std::trunc((10.0 + m_fields.perMmIndex) * maxDist + 0.5)));
    }
    m_view.ShowFields(m_fields);
}

// ---- lists -------------------------------------------------------------------------

void PlainLedSetupPage::OnPerMmChanged(int index) {
    m_fields.perMmIndex = index;
    if (std::exchange(m_holdPerMm, false)) return;
    // The pulse is taken as the nearest list entry, not the typed text. For 100 ms that is entry
    // 4, and with 20 samples per mm the speed becomes 1000 / 100 / 20 = 0.50.
    const int pulseIndex = SelectNearestEntry(PulseItems(), Number(m_fields.pulseText).value_or(0));
    if (index >= 0)
        m_fields.speedText = platform::CFormat("%.2f", 1000.0 / (60.0 + 10.0 * pulseIndex) / (10.0 + index));
    ShowDerived();
}

// Here the typed pulse is used as it stands, so 125 ms at 20 per mm gives a speed of 0.40. Text
// that isn't a positive number leaves the speed alone.
void PlainLedSetupPage::OnPulseText(const std::string& text) {
    m_fields.pulseText = text;
    const std::optional<double> pulse = Number(text);
    if (pulse && *pulse > 0 && m_fields.perMmIndex >= 0)
        m_fields.speedText = platform::CFormat("%.2f", 1000.0 / *pulse / (10.0 + m_fields.perMmIndex));
    ShowDerived();
}

void PlainLedSetupPage::OnSpeedText(const std::string& text) {
    m_fields.speedText = text;
    ShowDerived();
}

void PlainLedSetupPage::OnSpeedIndex(int index) {
    if (index < 0) return;
    m_fields.speedText = SpeedItems()[static_cast<size_t>(std::min(index, 154))];
    // The same formula as SpeedItems. Entry 99 is 1.00 mm/s, which gives 16.67 + 0.5, cut to 17
    // samples per mm, index 7 in the list; at 0.50 the target of 33 is beyond the list and 30 is
    // taken.
    const double speed = index < 100 ? (index + 1) * 0.01 : (index - 100) * 0.1 + 1.1;
    // The samples per mm the shortest pulse (60 ms) gives.
    const double target = std::trunc(16.666666666666668 / speed + 0.5);
    m_holdPerMm = true;
    m_fields.perMmIndex = SelectNearestEntry(PerMmItems(), target);
    ShowDerived();
}

void PlainLedSetupPage::OnPcChanged(int index) {
    if (index < 0) return;
    const int visit = m_visit;
    // Noted before StopLive ends the poll, so that polling comes back only if it was running.
    const bool wasPolling = IsPolling();
    StopLive();
    m_fields.pcIndex = index;
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (controller) {
        // The last packet supplies the values this page doesn't set; without one nothing is sent.
        if (const std::optional<instrument::Cmd0SettingsPacket> last = controller->GetLastCmd0()) {
            const std::optional<double> speed = Number(m_fields.speedText);
            const std::optional<double> pulse = Number(m_fields.pulseText);
            // The controller settles on the new gain for a second first.
            Send(*last, speed.value_or(0.2), static_cast<uint16_t>(pulse.value_or(100)),
                 static_cast<uint8_t>(index + 1), kPcSettleMs);
            m_view.SetPcFrame(PlainLedSetupView::PcFrame::kSteady);
        }
    }
    // A button pressed during the send may have left the page.
    if (wasPolling && visit == m_visit) StartPoll();
}

// Recomputes the pulse time from speed and samples per mm, then applies. A speed that RefreshPulse
// refuses keeps the old pulse and is left for ApplyLedSetupSettings to judge. After an early
// return or a failed apply the poll stays stopped.
void PlainLedSetupPage::OnRefresh() {
    const int visit = m_visit;
    StopLive();
    if (m_fields.perMmIndex < 0) return;
    const double perMm = 10.0 + m_fields.perMmIndex;
    const std::optional<double> speed = Number(m_fields.speedText);
    if (!speed) return;
    if (const std::optional<int> pulse = RefreshPulse(*speed, perMm)) {
        m_fields.pulseText = platform::CFormat("%d", *pulse);
        ShowDerived();
    }
    // Leaving during the send (the saturated first reading refreshes by
    // itself) ends the visit: no poll behind it.
    if (ApplyLedSetupSettings() && !m_loadingPreset && visit == m_visit) StartPoll();
}

// ---- applying ----------------------------------------------------------------------

bool PlainLedSetupPage::Send(const instrument::Cmd0SettingsPacket& last, double speed, uint16_t interval,
                             uint8_t gain, uint32_t waitMs) {
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller) return false;
    instrument::Cmd0SettingsPacket base = last;
    base.ucATODGain = gain;
    const instrument::Cmd0SettingsPacket packet = led_setup::MakeSettingsPacket(base, speed, interval);
    shell::JobOptions options;
    options.limitMs = kSendLimitMs;
    options.cancellable = true;
    options.text = "Sending the settings to the controller...";
    options.parent = m_context.window;
    // Run waits for the job, yet the GUI can take events meanwhile, so the worker gets its own
    // copies of the packet and the wait time.
    const auto outcome = m_jobs.Run(
        [controller, packet, waitMs](std::stop_token) {
            if (waitMs) platform::SleepMs(waitMs);
            controller->Purge();
            const bool sent = instrument::SendSettingsPacket(packet, controller, 0);
            controller->Purge();
            return sent;
        },
        options);
    const bool sent = outcome.value.value_or(false);
    if (sent) m_fields.pcIndex = gain - 1;
    m_view.ShowFields(m_fields);
    return sent;
}

bool PlainLedSetupPage::ApplyLedSetupSettings() {
    // The worker reads from the same controller, so it is joined before the packets go out.
    StopPoll();
    instrument::VekDevice* controller = m_context.devices.Controller();
    const std::optional<instrument::Cmd0SettingsPacket> last =
        controller ? controller->GetLastCmd0() : std::optional<instrument::Cmd0SettingsPacket>();
    if (!last) {
        m_view.Message("LED Setup", "Error trying to get settings from Zurizidodozi ZUR.", kOk);
        return false;
    }
    const std::optional<double> speed = Number(m_fields.speedText);
    if (!speed || *speed <= 0 || *speed > kMaxSpeed) {
        m_view.Message("LED Setup",
                       platform::CFormat("Error, invalid scan speed. Must be greater than %.2f mm/sec and less than or "
                                         "equal to %.2f mm/sec.",
                                         0.0, kMaxSpeed),
                       kOk);
        return false;
    }
    if (m_fields.perMmIndex < 0) {
        m_view.Message("LED Setup", "Invalid samples per mm.", kOk);
        return false;
    }
    const std::optional<double> interval = Number(m_fields.pulseText);
    if (!interval || *interval <= 0) {
        m_view.Message("LED Setup", "Invalid sample interval.", kOk);
        return false;
    }
    const int gain = m_fields.pcIndex + 1;
    {
        // Stored ahead of the send, so the values are kept even when the send fails.
        PrefsFile prefs(m_context.startDir);
        prefs.SetDouble(prefs_keys::kSampleInterval, *interval);
        prefs.SetDouble(prefs_keys::kScanSpeed, *speed);
        // 7 - gain turns the gain back into the pot value: entry 0 has gain 1 and pot 6, the
        // reverse of PcIndexForPot.
        prefs.SetInt(prefs_keys::kPcPotVal, 7 - gain);
        prefs.SetInt(prefs_keys::kADutyCycle, 50);
        prefs.SetInt(prefs_keys::kBDutyCycle, 50);
    }
    const std::optional<RunHeader> header = m_context.run.RunHeaderCopy();
    if (header && header->userName && !header->userName->empty()) {
        UserSettingsFile user(m_context.startDir, *header->userName);
        user.SetDouble(user_keys::kScanSpeed, *speed);
        user.SetDouble("[scan]", "sampleinterval", *interval);
        user.SetInt("[scan]", "pcpotval", 7 - gain);
        user.SetInt("[scan]", "a_dutycycle", 50);
        user.SetInt("[scan]", "b_dutycycle", 50);
    }
    // The packet takes 16 bits, so 70000 is held at 65535, and 100.9 is cut to 100.
    const uint16_t ms = static_cast<uint16_t>(std::clamp(std::trunc(*interval), 0.0, 65535.0));
    if (!Send(*last, *speed, ms, static_cast<uint8_t>(gain))) {
        m_view.Message("LED Setup",
                       "Error sending updated info to Zurizidodozi ZUR. It may be necessary to reset power to the "
                       "Zurizidodozi ZUR.",
                       kOk);
        return false;
    }
    if (!m_loadingPreset && m_context.run.ActivePreset())
        OfferPresetUpdate(*speed, 10.0 + m_fields.perMmIndex, *interval, gain);
    return true;
}

bool PlainLedSetupPage::Leave(int next) {
    StopLive();
    // The visit ends here: a menu walk that ends while the settings go out
    // starts no poll behind them.
    ++m_visit;
    const bool applied = ApplyLedSetupSettings();
    // Only PAGE_MODE may be reached with settings that failed to apply; for another page the poll
    // restarts and the window stays.
    if (!applied && next != PAGE_MODE) {
        StartPoll();
        return false;
    }
    ResumeReaders();
    m_context.pages.RequestPage(next);
    return true;
}

void PlainLedSetupPage::EndVisit() {
    // Raised first so that a job or post still under way finds its visit over.
    ++m_visit;
    StopLive();
    ResumeReaders();
}

// Unlike Leave, this sends no settings and requests no page; it ends the visit and puts the
// controller in its setup menu.
void PlainLedSetupPage::Escape() {
    EndVisit();
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller) return;
    shell::JobOptions options;
    options.limitMs = kSendLimitMs;
    options.cancellable = true;
    options.text = "Entering the controller's setup mode...";
    options.parent = m_context.window;
    m_jobs.Run([controller](std::stop_token) { return controller->GoToSetupMenu(); }, options);
}

void PlainLedSetupPage::Quit() {
    EndVisit();
    if (m_context.runPages) m_context.runPages->Quit();
}

void PlainLedSetupPage::ResumeReaders() {
    // The exchange lets the readers go once per pause, however many ending paths call this.
    if (std::exchange(m_readersPaused, false) && m_context.scanSetup) m_context.scanSetup->SetReadersPaused(false);
}

// Every button, the pC list and REFRESH stop the blinking, the frames and
// the poll worker first; a stopped tick leaves every count shown.
void PlainLedSetupPage::StopLive() {
    m_view.SetPcFrame(PlainLedSetupView::PcFrame::kNone);
    m_blinkPhase = false;
    StopPoll();
}

// ---- the poll worker ------------------------------------------------------------------

void PlainLedSetupPage::StartPoll() {
    instrument::VekDevice* controller = m_context.devices.Controller();
    if (!controller || m_poll.joinable()) return;
    controller->Purge();
    m_view.KeepBlinkTick();
    const int run = ++m_pollRun;
    auto poll = [this, controller, run](std::stop_token stop) {
        uint8_t count = 0;
        uint32_t lastPost = 0;
        while (!stop.stop_requested()) {
            instrument::Cmd0SettingsPacket packet;
            // Each read is bounded by the driver; the lock is held only to copy.
            if (controller->ReadCmd0Packet(packet)) {
                // Only odd or even matters, so the wrap from 255 to 0 keeps the sequence intact.
                ++count;
                std::lock_guard<std::mutex> lock(m_statusMutex);
                m_status = packet;
            }
            // The unsigned difference stays right when the millisecond clock wraps: from
            // 4294967290 to 10 is 16.
            const uint32_t now = platform::TimeMs();
            if (count % 2 == 0 && now - lastPost > kPostEveryMs) {
                lastPost = now;
                instrument::Cmd0SettingsPacket copy;
                {
                    std::lock_guard<std::mutex> lock(m_statusMutex);
                    copy = m_status;
                }
                // Counts posted before a stop are stale: a saturated one
                // would start a REFRESH (and a poll) after the user left.
                m_post([this, copy, run] {
                    if (run == m_pollRun) OnStatus(copy);
                });
            }
            platform::SleepMs(kPollSleepMs);
        }
    };
    try {
        m_poll = std::jthread(poll);
    } catch (const std::system_error&) {
        // No thread to be had: no live counts until the next start.
    }
}

void PlainLedSetupPage::StopPoll() {
    // Raised even when no thread is running, so that posts already queued fail the run check.
    ++m_pollRun;
    if (!m_poll.joinable()) return;
    m_poll.request_stop();
    m_poll.join();  // one bounded read and one sleep at most
}

std::array<std::string, 4> PlainLedSetupPage::CountTexts(const std::array<uint32_t, 4>& values, bool fluorescence,
                                                         bool blinkPhase) {
    std::array<std::string, 4> counts;
    for (size_t i = 0; i < 4; ++i) {
        if (blinkPhase && values[i] >= kSaturated) continue;
        // Entry 3, channel B's source, loses 3500 in fluorescence modes. The signed type lets 3000
        // come out as -500 where an unsigned one would wrap.
        const long long shown = static_cast<long long>(values[i]) - (i == 3 && fluorescence ? 3500 : 0);
        counts[i] = platform::CFormat("%d", static_cast<int>(shown));
    }
    return counts;
}

void PlainLedSetupPage::ShowCounts() {
    if (!m_haveCounts) return;
    m_view.ShowCounts(CountTexts(m_lastCounts, ModeHasFluorescence(m_context.run.DetectionMode()), m_blinkPhase));
}

void PlainLedSetupPage::OnBlinkTick(bool phase) {
    m_blinkPhase = phase;
    ShowCounts();
}

void PlainLedSetupPage::OnStatus(const instrument::Cmd0SettingsPacket& status) {
    ++m_statusPosts;
    // Channel A SAMPLE, SOURCE; channel B SAMPLE, SOURCE.
    m_lastCounts = {status.readings[1], status.readings[3], status.readings[0], status.readings[2]};
    m_haveCounts = true;
    if (m_context.scanSetup)
        m_context.scanSetup->SetLatestCounts(m_lastCounts[0], m_lastCounts[1], m_lastCounts[2], m_lastCounts[3]);
    ShowCounts();
    // Tested on the raw readings, before the 3500 is taken off for display.
    const bool saturated =
        std::any_of(m_lastCounts.begin(), m_lastCounts.end(), [](uint32_t v) { return v >= kSaturated; });
    // The flag is set only when a count is saturated and is cleared in OnShow, so one visit
    // refreshes by itself at most once; otherwise a lasting saturation would start the refresh
    // again with each new status.
    if (saturated && !std::exchange(m_refreshedAtSaturation, true)) OnRefresh();
}
