#pragma once
// The ZERO page's logic: takes the O.D. zero through the GRAPH page's zero
// routine, then verifies it against the live readings until the O.D. has
// stayed inside the tolerance band for the whole verification time, takes
// the final zero from the newest 5 s and says "PRESS NEXT".
//
// States: Idle, Zeroing, Verifying, Accepted (as Idle, with PRESS NEXT) and
// Closing. A zero that was declined, cancelled or failed returns to Idle.
//
// The detector reader reaches the page only through its link (a shared
// object registered with the GRAPH page): the readings go into the
// verification list, and a due refresh is posted, with a copy of the plot
// data, to the GUI thread. GUI thread otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "detector_setup/zero_cal_settings.h"
#include "detector_setup/zero_stability.h"
#include "shell/detection_modes.h"

struct PageContext;
class ZeroPageFeed;

enum class ZeroPageState { kIdle, kZeroing, kVerifying, kAccepted, kClosing };

// What the page logic asks of its window.
class ZeroCalView {
public:
    virtual ~ZeroCalView() = default;
    virtual void ShowStartButton(const std::string& text, bool enabled) = 0;
    virtual void EnableZeroSettings(bool enabled) = 0;
    virtual void ShowPressNext(bool show) = 0;
    virtual void ShowGraph(bool show) = 0;
    virtual void ShowCountdownText(bool show, const std::string& text) = 0;
    virtual void ShowPlot(const ZeroPlot& plot) = 0;
    // The boxes and check marks follow the page's state.
    virtual void Refresh() = 0;
    virtual int Message(const std::string& caption, const std::string& text, unsigned type) = 0;
    virtual void HidePage() = 0;
    virtual void BringUp() = 0;
    virtual bool IsPageVisible() = 0;
};

class ZeroCalPage {
public:
    // Runs a call on the GUI thread later (any thread); dropped once the
    // page's window has gone.
    using Poster = std::function<void(std::function<void()>)>;
    static constexpr uint32_t kAcceptHoldMs = 1000;

    ZeroCalPage(PageContext& context, ZeroCalView& view, Poster post, std::function<uint32_t()> clockMs = {});
    ~ZeroCalPage();
    ZeroCalPage(const ZeroCalPage&) = delete;
    ZeroCalPage& operator=(const ZeroCalPage&) = delete;

    // Every showing: the settings again, the feed attached.
    void OnShow();
    void OnHide();
    // Button 1: "Start Zero OD (UV)" starts a zero, "Stop Zero OD (UV)"
    // stops the verification.
    void OnStartZeroOd();
    // The GRAPH page's zero routine took and stored a zero.
    void OnZeroStepDone();
    void ShowCountdown(bool show, double seconds);
    // A refresh posted by the reader, with its plot data.
    void OnZeroDataChanged(const std::optional<ZeroPlot>& plot);
    void CheckStability();
    // ZERO SETTINGS ended with OK.
    void ApplySettings(const ZeroCalSettings& settings);
    void LeaveZeroPage();
    // The close box answered YES: the page is left and the program ends.
    void Quit();
    // A navigation bar button (CNavButtons id).
    void Navigate(int button);

    ZeroPageState State() const;
    bool IsBusy() const { return m_zeroRunning || m_verifying; }
    bool IsClosing() const { return m_closing; }
    // The zero was verified and stored (the PRE-RUN page reads it).
    bool m_stable = false;
    bool StableA() const { return m_stableA; }
    bool StableB() const { return m_stableB; }
    const ZeroCalSettings& Settings() const { return m_settings; }
    ZeroStability& Stability() { return *m_stability; }
    ::DetectionMode DetectionMode() const;
    // ":%02d sec" of the seconds rounded half up.
    static std::string CountdownText(double seconds);

private:
    void ResetZeroButtons();
    void Accept();
    uint32_t Now() const;

    PageContext& m_context;
    ZeroCalView& m_view;
    std::function<uint32_t()> m_clock;
    std::shared_ptr<ZeroStability> m_stability;
    std::shared_ptr<ZeroPageFeed> m_feed;
    ZeroCalSettings m_settings;
    bool m_zeroRunning = false;
    bool m_verifying = false;
    bool m_closing = false;
    bool m_stableA = false;
    bool m_stableB = false;
    std::optional<uint32_t> m_stableSince;
};
