#pragma once
// The logic of the LED Setup page for a controller without the detector
// board: the controller's own SAMPLE and SOURCE counts live, the A-to-D gain
// (pC), piston speed, samples per mm and pulse time; applying stores them in
// prefs.cfg and the user settings file and sends the settings packet.
//
// Threads: the poll worker reads the controller's packets, sleeping between
// reads, and holds the status lock only to copy the last one; the GUI gets
// copies posted at most twice a second. Device sends run as device jobs
// (progress and STOP) after the poll worker has been joined.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instrument/controller_packet.h"
#include "shell/device_job_runner.h"
#include "shell/device_limits.h"

struct PageContext;

struct PlainLedSetupFields {
    int perMmIndex = -1;    // samples per mm list, "10".."30"
    std::string speedText;  // piston speed combo text
    std::string pulseText;  // pulse time combo text, ms
    int pcIndex = 6;        // "50".."350"
    std::string timeToScanLabel, timeToScanText;
    std::string pointsLabel, pointsText;
};

class PlainLedSetupView {
public:
    virtual ~PlainLedSetupView() = default;
    virtual void ShowFields(const PlainLedSetupFields& fields) = 0;
    // Channel A SAMPLE, SOURCE; channel B SAMPLE, SOURCE.
    virtual void ShowCounts(const std::array<std::string, 4>& counts) = 0;
    virtual int Message(const std::string& caption, const std::string& text, unsigned type) = 0;
    // The frame on the pC list: none (the blink tick stops too), the
    // blinking red one, or the steady magenta one after a pC send.
    enum class PcFrame { kNone, kBlinking, kSteady };
    virtual void SetPcFrame(PcFrame frame) = 0;
    // While counts come in the blink tick runs, so saturated counts blink.
    virtual void KeepBlinkTick() = 0;
};

class PlainLedSetupPage {
public:
    using Poster = std::function<void(std::function<void()>)>;
    static constexpr double kMaxSpeed = kMaxPistonSpeedMmPerS;
    static constexpr uint32_t kPollSleepMs = 20;
    static constexpr uint32_t kPcSettleMs = 1000;
    static constexpr uint32_t kPostEveryMs = 500;
    static constexpr uint32_t kSaturated = 1044125;

    PlainLedSetupPage(PageContext& context, PlainLedSetupView& view, Poster post);
    ~PlainLedSetupPage();
    PlainLedSetupPage(const PlainLedSetupPage&) = delete;
    PlainLedSetupPage& operator=(const PlainLedSetupPage&) = delete;

    static const std::vector<std::string>& PerMmItems();
    static const std::vector<std::string>& SpeedItems();
    static const std::vector<std::string>& PulseItems();
    static const std::vector<std::string>& PcItems();
    // The first entry strictly nearer than the best so far (from 1000).
    static int SelectNearestEntry(const std::vector<std::string>& items, double value);
    // REFRESH's pulse: 1000 / (speed x per mm) within 60..500 in tens; none
    // when the speed is outside (0, 6.5].
    static std::optional<int> RefreshPulse(double speed, double perMm);
    // pcpotval 0 is "350" (the last entry), 6 is "50"; others are held to 0..6.
    static int PcIndexForPot(int pot);
    static int PotForPcIndex(int index) { return 6 - index; }
    // The four count texts (A SAMPLE, A SOURCE, B SAMPLE, B SOURCE): in the
    // blink phase a saturated count is empty; in fluorescence B SOURCE is
    // shown 3500 lower.
    static std::array<std::string, 4> CountTexts(const std::array<uint32_t, 4>& values, bool fluorescence,
                                                  bool blinkPhase);

    // Every showing: the lists from the user's settings, then apply, then
    // the setup menu and the poll worker.
    void OnShow();
    // The setup menu and the poll worker of a visit still going on.
    void OnStart(int visit);
    void OnRefresh();
    void OnPerMmChanged(int index);
    void OnPulseText(const std::string& text);
    void OnSpeedText(const std::string& text);
    void OnSpeedIndex(int index);
    void OnPcChanged(int index);
    // CALIBRATE, SCAN SETUP (apply must succeed) and USER (leaves anyway).
    bool Leave(int next);
    // The close box answered YES: the poll worker ends and the program quits.
    void Quit();
    // Escape: the visit ends where it stands; the GRAPH page reads again.
    void EndVisit();
    // Escape: the visit ends and the controller goes back to its setup
    // menu; the next page stays as it was.
    void Escape();
    // The blink tick (GUI thread): saturated counts blink with it.
    void OnBlinkTick(bool phase);

    bool ApplyLedSetupSettings();
    void StartPoll();
    void StopPoll();
    bool IsPolling() const { return m_poll.joinable(); }

    // The preset run the run follows: its settings into the page, applied
    // (OnShow); after an apply, changed settings offered back to it.
    void LoadPresetIntoPage();
    void OfferPresetUpdate(double speed, double perMm, double interval, int gain);

    const PlainLedSetupFields& Fields() const { return m_fields; }
    int StatusPosts() const { return m_statusPosts; }
    // The readings last shown: A SAMPLE, A SOURCE, B SAMPLE, B SOURCE.
    const std::array<uint32_t, 4>& LastCounts() const { return m_lastCounts; }

private:
    void OnStatus(const instrument::Cmd0SettingsPacket& status);
    void ShowCounts();
    void StopLive();
    void ResumeReaders();
    void ShowDerived();
    std::optional<double> Number(const std::string& text) const;
    // waitMs: a pause before the send (off the GUI thread).
    bool Send(const instrument::Cmd0SettingsPacket& last, double speed, uint16_t interval, uint8_t gain,
              uint32_t waitMs = 0);

    PageContext& m_context;
    PlainLedSetupView& m_view;
    Poster m_post;
    PlainLedSetupFields m_fields;
    bool m_holdPerMm = false;
    bool m_refreshedAtSaturation = false;
    bool m_loadingPreset = false;  // REFRESH applies the preset; nothing is offered back meanwhile
    bool m_readersPaused = false;
    int m_statusPosts = 0;
    // Counts the visits; a setup-menu walk that ends after its visit did
    // starts nothing.
    int m_visit = 0;
    // Counts each poll start and stop: the counts a stopped poll posted are
    // dropped when they arrive.
    int m_pollRun = 0;
    std::array<uint32_t, 4> m_lastCounts{};
    bool m_haveCounts = false;
    bool m_blinkPhase = false;

    // Every device job of the page, one at a time.
    shell::DeviceJobRunner m_jobs;
    std::mutex m_statusMutex;
    instrument::Cmd0SettingsPacket m_status;
    std::jthread m_poll;
};
