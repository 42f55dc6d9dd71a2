/*
 * Runs the zero page: it starts a zero, watches the readings that follow until they hold steady,
 * then computes and stores the final zero. ZeroPageFeed carries samples from the reader into the
 * shared ZeroStability and posts a notice to the page, which plots and evaluates. m_zeroRunning,
 * m_verifying, m_stable and m_closing hold the page's progress: OnStartZeroOd begins the zero,
 * OnZeroStepDone moves on to verifying, CheckStability waits out the hold and Accept finishes.
 * Leaving is split in two, because the page must outlive a zero whose handler is still running.
 */
#include "detector_setup/zero_cal_page.h"

#include <atomic>

#include "pages/navigation_table.h"
#include "pages/page_context.h"
#include "pages/page_zero_routines.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "shell/big_message_box.h"
#include "shell/detection_modes.h"
#include "shell/nav_buttons.h"

// The page's link with the GRAPH page. Shared: a reading handed over while
// the page goes keeps it alive until the call returns. The reader uses only
// the verification list (its own lock) and the poster; the page pointer is
// GUI-thread only.
class ZeroPageFeed : public ZeroPageLink {
public:
    ZeroPageFeed(std::shared_ptr<ZeroStability> stability, ZeroCalPage::Poster post)
        : m_stability(std::move(stability)), m_post(std::move(post)) {}

    // The sample goes into the list on the calling thread; the page is touched only in the posted
    // call. Nothing is posted when Add returns false.
    void AddSample(const SampleRecord& sample, DetectionMode mode) override {
        ZeroPlot plot;
        if (!m_stability->Add(sample, mode, &plot)) return;
        std::weak_ptr<ZeroPageFeed> self = m_self;
        m_post([self, plot = std::move(plot)] {
            // Both tests are needed: the feed may be gone by the time the call runs, or it may
            // outlive the page, whose destructor clears m_page.
            if (auto feed = self.lock(); feed && feed->m_page) feed->m_page->OnZeroDataChanged(plot);
        });
    }
    void AddFluorescenceSample(double first, double second) override {
        if (!m_stability->AddFluorescence(first, second)) return;
        std::weak_ptr<ZeroPageFeed> self = m_self;
        // There is no plot to pass on for a fluorescence sample; the notice just prompts another
        // stability check.
        m_post([self] {
            if (auto feed = self.lock(); feed && feed->m_page) feed->m_page->OnZeroDataChanged(std::nullopt);
        });
    }
    bool IsShown() const override { return m_shown; }
    void OnZeroStepDone() override {
        if (m_page) m_page->OnZeroStepDone();
    }
    void ShowCountdown(bool show, double seconds) override {
        if (m_page) m_page->ShowCountdown(show, seconds);
    }
    bool IsBusy() const override { return m_page && m_page->IsBusy(); }
    bool IsStable() const override { return m_page && m_page->m_stable; }
    // Once the page is gone the link reports closing, but neither busy nor stable.
    bool IsClosing() const override { return !m_page || m_page->IsClosing(); }
    void BringUp() override {
        if (m_view) m_view->BringUp();
    }
    void Leave() override {
        if (m_page) m_page->LeaveZeroPage();
    }

    std::shared_ptr<ZeroStability> m_stability;
    ZeroCalPage::Poster m_post;
    // Weak, because a feed holding a shared pointer to itself would not be freed.
    std::weak_ptr<ZeroPageFeed> m_self;
    std::atomic<bool> m_shown{false};
    ZeroCalPage* m_page = nullptr;
    ZeroCalView* m_view = nullptr;
};

// m_stability is built from m_clock, so m_clock has to be declared before it: members are
// initialised in order of declaration.
ZeroCalPage::ZeroCalPage(PageContext& context, ZeroCalView& view, Poster post, std::function<uint32_t()> clockMs)
    : m_context(context), m_view(view), m_clock(std::move(clockMs)),
      m_stability(std::make_shared<ZeroStability>(m_clock)) {
    m_feed = std::make_shared<ZeroPageFeed>(m_stability, std::move(post));
    m_feed->m_self = m_feed;
    m_feed->m_page = this;
    m_feed->m_view = &m_view;
}

// The pointers are cleared first, so a notice still waiting in the queue finds no page and does
// nothing.
ZeroCalPage::~ZeroCalPage() {
    m_feed->m_page = nullptr;
    m_feed->m_view = nullptr;
    m_feed->m_shown = false;
    m_stability->SetVerifying(false);
    if (m_context.zero) m_context.zero->DetachZeroPage(m_feed.get());
}

// Without a clock passed to the constructor, the platform's millisecond counter is used.
uint32_t ZeroCalPage::Now() const { return m_clock ? m_clock() : platform::TimeMs(); }

DetectionMode ZeroCalPage::DetectionMode() const { return m_context.run.DetectionMode(); }

std::string ZeroCalPage::CountdownText(double seconds) {
    // Adding 0.5 before the cut rounds to the nearest second: 9.6 gives ":10 sec" and 4.4 gives
    // ":04 sec".
    return platform::CFormat(":%02d sec", static_cast<int>(seconds + 0.5));
}

// The order of the tests is the rank of the states: closing hides a running zero, and a running
// zero hides a verification.
ZeroPageState ZeroCalPage::State() const {
    if (m_closing) return ZeroPageState::kClosing;
    if (m_zeroRunning) return ZeroPageState::kZeroing;
    if (m_verifying) return ZeroPageState::kVerifying;
    return m_stable ? ZeroPageState::kAccepted : ZeroPageState::kIdle;
}

void ZeroCalPage::OnShow() {
    m_closing = false;
    // Read afresh each time the page is shown, and passed on so that the verification works with
    // the same settings.
    LoadZeroCalSettings(m_context.startDir, &m_settings);
    m_stability->SetSettings(m_settings);
    if (auto header = m_context.run.RunHeaderCopy(); header && IsMode(DetectionMode(), ::DetectionMode::kDualUv))
        m_stability->SetPlotChannels(!header->dontuse_dual_chanA, !header->dontuse_dual_chanB);
    m_feed->m_shown = true;
    if (m_context.zero) m_context.zero->AttachZeroPage(m_feed);
    if (ModeIsFluorescenceOnly(DetectionMode())) m_view.ShowStartButton("Start Zero OD (UV)", false);
    // On a return to the page during a verification the graph stays as it was.
    if (!IsBusy()) m_view.ShowGraph(false);
    m_view.Refresh();
}

// Hiding does not end a verification; readings go on being judged.
void ZeroCalPage::OnHide() { m_feed->m_shown = false; }

void ZeroCalPage::ResetZeroButtons() {
    m_view.ShowStartButton("Start Zero OD (UV)", !ModeIsFluorescenceOnly(DetectionMode()));
    m_view.ShowGraph(false);
    m_view.EnableZeroSettings(true);
    m_view.ShowCountdownText(false, "");
    m_view.Refresh();
}

void ZeroCalPage::OnStartZeroOd() {
    m_view.ShowPressNext(false);
    // The same button starts and stops: busy without a zero running means a verification is under
    // way, and the press ends it.
    if (IsBusy() && !m_zeroRunning) {
        // "Stop Zero OD (UV)": the verification ends.
        m_verifying = false;
        m_stability->SetVerifying(false);
        ResetZeroButtons();
        return;
    }
    if (m_zeroRunning) return;
    m_view.ShowStartButton("Stop Zero OD (UV)", false);
    m_stableA = m_stableB = false;
    m_stableSince.reset();
    PageZeroRoutines* zero = m_context.zero;
    if (zero && !zero->IsDeviceReaderRunning()) zero->StartDeviceReaderThread();
    // An earlier acceptance is dropped before the new zero begins, so one that is declined or
    // fails leaves the page without an accepted zero.
    m_stable = false;
    // Must be set before ZeroOD: the page can be left during that call, and LeaveZeroPage then
    // holds back the closing notice because of this flag.
    m_zeroRunning = true;
    const bool taken = zero && zero->ZeroOD(m_settings.verificationTime, false);
    if (m_closing) {
        // Left while the zero ran: the page goes now that nothing of it is
        // on the stack any more.
        m_zeroRunning = false;
        if (zero) zero->PostZeroPageClosed();
        return;
    }
    if (!taken) {
        // Declined, cancelled or failed: nothing to verify.
        m_zeroRunning = false;
        ResetZeroButtons();
        return;
    }
    m_view.ShowStartButton("Stop Zero OD (UV)", true);
}

// Ends the zero and opens the verification. The flags change before the display is refreshed, so
// the view is drawn from the new state.
void ZeroCalPage::OnZeroStepDone() {
    m_view.ShowGraph(true);
    m_view.ShowCountdownText(false, "");
    m_zeroRunning = false;
    m_verifying = true;
    // Readings from before the zero never count towards its verification.
    m_stability->SetVerifying(true);
    m_stability->Restart();
    if (m_context.zero) {
        m_context.zero->SetDisplaySuspended(false);
        if (m_context.zero->IsZeroButtonActive()) {
            // A zero of the GRAPH page's own button is not verified.
            m_verifying = false;
            m_stability->SetVerifying(false);
        }
    }
    m_view.Refresh();
}

void ZeroCalPage::ShowCountdown(bool show, double seconds) {
    if (show) {
        m_view.ShowStartButton("Stop Zero OD (UV)", false);
        // Hiding the countdown does not enable the settings again; ResetZeroButtons does that when
        // the zero or its verification ends.
        m_view.EnableZeroSettings(false);
    }
    m_view.ShowCountdownText(show && !m_closing, CountdownText(seconds));
}

// Posted notices can arrive late. After the page was left they are dropped, and after a stop they
// no longer plot, while CheckStability returns at once.
void ZeroCalPage::OnZeroDataChanged(const std::optional<ZeroPlot>& plot) {
    if (m_closing) return;
    if (plot && m_verifying) m_view.ShowPlot(*plot);
    CheckStability();
}

void ZeroCalPage::CheckStability() {
    if (!m_verifying || m_stable) return;
    const ::DetectionMode mode = DetectionMode();
    const ZeroEvaluation now = m_stability->Evaluate(mode);
    // Without a full span of readings there is no verdict yet, and both marks and hold stay as
    // they are.
    if (!now.spanned) return;
    // Recomputed at every evaluation: a channel that strays loses its mark
    // and the hold starts again.
    m_stableA = now.stableA;
    m_stableB = now.stableB;
    m_view.Refresh();
    if (!now.stable) {
        m_stableSince.reset();
        return;
    }
    // The hold runs from the first stable evaluation of an unbroken series. If the readings turn
    // stable at 5000 ms, stray at 6000 and are stable again at 7000, it counts from 7000.
    if (!m_stableSince) m_stableSince = Now();
    if (Now() - *m_stableSince < kAcceptHoldMs) return;
    Accept();
}

void ZeroCalPage::Accept() {
    const ::DetectionMode mode = DetectionMode();
    // Verifying ends before the computation and the messages, so further notices cannot lead to a
    // second acceptance.
    m_verifying = false;
    m_zeroRunning = false;
    m_stability->SetVerifying(false);
    PageZeroRoutines* zero = m_context.zero;
    const ZeroFinal final = m_stability->ComputeZero(zero ? zero->DetectorIntegrationMs() : 0, mode);
    std::string error;
    switch (final.status) {
    // The status says that the values are fit to store; the storing happens here and can still
    // fail. An error text left empty is what marks success below.
    case ZeroFinal::Status::kStored:
        if (!zero || !zero->StoreZero(final.ratioA, final.meanSourceA, final.ratioB, final.meanSourceB))
            error = "Error, the zero could not be stored: no calibration is loaded.";
        break;
    case ZeroFinal::Status::kRatioOutOfRange:
        error = platform::CFormat(
            "Error, the ratio of the sample and source values (%.6f) is out of the normal range; the zero was not "
            "stored.",
            final.ratioA);
        break;
    case ZeroFinal::Status::kSourceZero:
        error = "Error, the SOURCE A readings were all 0; the zero was not stored.";
        break;
    case ZeroFinal::Status::kTooFew:
        error = platform::CFormat("Error, too few readings for the zero (%d of %d); the zero was not stored.",
                                  final.held, final.needed);
        break;
    case ZeroFinal::Status::kNoIntegration:
        error = "Error, the detector's sample period is unknown; the zero was not stored.";
        break;
    }
    if (!error.empty()) {
        // A failed zero clears the channel marks and leaves m_stable false; the user has to start
        // a new one.
        m_stableA = m_stableB = false;
        ResetZeroButtons();
        m_view.Message("Error", error, MB_ICONSTOP);
        return;
    }
    m_stable = true;
    ResetZeroButtons();
    m_view.ShowPressNext(true);
    m_view.Message("Calibrated", "Zero Calculated.", MB_ICONINFORMATION);
}

void ZeroCalPage::ApplySettings(const ZeroCalSettings& settings) {
    m_settings = settings;
    m_stability->SetSettings(settings);
    m_view.Refresh();
}

// m_closing goes first, so late notices are ignored and the countdown text stays hidden.
// Verification is ended before the link is detached.
void ZeroCalPage::LeaveZeroPage() {
    m_closing = true;
    m_verifying = false;
    m_stability->SetVerifying(false);
    ResetZeroButtons();
    m_view.HidePage();
    m_feed->m_shown = false;
    if (PageZeroRoutines* zero = m_context.zero) {
        zero->SetDisplaySuspended(true);
        zero->Refresh();
        zero->DetachZeroPage(m_feed.get());
        // While the zero runs its handler is still on the stack: the page
        // goes once it has returned.
        if (!m_zeroRunning) zero->PostZeroPageClosed();
    }
}

void ZeroCalPage::Quit() {
    LeaveZeroPage();
    if (m_context.runPages) m_context.runPages->Quit();
}

void ZeroCalPage::Navigate(int button) {
    const NavRoute* route = FindNavRoute(PAGE_ZERO, button);
    if (!route) return;
    // The page is hidden but not left: it stays attached and m_closing stays false, so the zero
    // can still be accepted.
    if (route->next == PAGE_PRE_RUN && IsBusy()) {
        // The verification goes on behind the PRE-RUN page.
        m_view.HidePage();
        m_feed->m_shown = false;
        m_context.pages.RequestPage(route->next);
        return;
    }
    // With the zero accepted while the page was out of sight, it is only closed; no change of page
    // is requested.
    if (route->next == PAGE_SCAN_SETUP && m_stable && !m_view.IsPageVisible()) {
        LeaveZeroPage();
        return;
    }
    // The members are used once more after this call, so LeaveZeroPage must not destroy the page.
    LeaveZeroPage();
    m_context.pages.RequestPage(route->next);
}
