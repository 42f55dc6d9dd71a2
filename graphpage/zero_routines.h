#pragma once
// The GRAPH page's zero routines: the O.D. zero against pure water, the O.D.
// zero with Factor B, the fluorescence zero in the dark and its removal, the
// ZERO (F2) button, and the opening of the zero calibration page. The page
// (CTarvolinDlg) owns one and forwards to it.
//
// The readings are averaged for 5 s by the averaging window of the detector
// setup folder, which app/ registers here (SetZeroAveraging): the window
// runs the reads off the GUI thread with a countdown and a Cancel, and the
// routine goes on with the result on the GUI thread. No message is shown
// while a device lock is held: the averaging hands back its failure text.
//
// The zero calibration page attaches its link here while it exists; the
// detector reader feeds it through that link (never a widget) and the
// routines call it back when a zero was taken.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "data/sample_averages.h"
#include "data/sample_record.h"

class CTarvolinDlg;
class QWidget;

namespace instrument {
class AcquisitionSession;
}

// A sample with the number the intake gave it: a new reading has a new
// number, whatever its values.
struct NumberedSample {
    SampleRecord sample;
    uint64_t number = 0;
};

struct ZeroAveragingRequest {
    std::shared_ptr<instrument::AcquisitionSession> session;
    // Take the GRAPH page's newest samples (the readers run); else read the
    // devices directly.
    bool liveSamples = false;
    double seconds = 5.0;
    int detectionMode = 0;
    // Any thread: the GRAPH page's newest sample.
    std::function<NumberedSample()> latestSample;
    // GUI thread, while the averaging runs: the remaining seconds for the
    // zero calibration page (which then shows the countdown instead of the
    // averaging window); null when no zero page is open.
    std::function<void(double remaining)> countdown;
    QWidget* parent = nullptr;
};

struct ZeroAveragingResult {
    enum class End { kDone, kCancelled, kFailed };
    End end = End::kFailed;
    SampleAverages averages;
    // Why it failed ("Error, ..."), for the caller to show; empty otherwise.
    std::string errorText;
};

using ZeroAveraging = std::function<ZeroAveragingResult(const ZeroAveragingRequest&)>;
// app/ registers the averaging window (null removes it).
void SetZeroAveraging(ZeroAveraging averaging);

// What the GRAPH page asks of an open zero calibration page.
class ZeroPageLink {
public:
    virtual ~ZeroPageLink() = default;
    // Detector reader thread: one reading, or its fluorescence values.
    virtual void AddSample(const SampleRecord& sample, int detectionMode) = 0;
    virtual void AddFluorescenceSample(double first, double second) = 0;
    // Any thread: the page is up (the device reader then idles).
    virtual bool IsShown() const = 0;
    // GUI thread.
    virtual void OnZeroStepDone() = 0;
    virtual void ShowCountdown(bool show, double seconds) = 0;
    virtual bool IsBusy() const = 0;
    virtual bool IsClosing() const = 0;
    virtual void BringUp() = 0;
    // GUI thread: the page is left (it goes from the event loop).
    virtual void Leave() {}
};

// What the zero calibration page asks of the GRAPH page.
class PageZeroRoutines {
public:
    virtual ~PageZeroRoutines() = default;
    virtual void AttachZeroPage(std::shared_ptr<ZeroPageLink> link) = 0;
    virtual void DetachZeroPage(const ZeroPageLink* link) = 0;
    // True when a zero was taken and stored; false when it was declined,
    // cancelled or failed (the user was told why).
    virtual bool ZeroOD(int averagingArgument, bool skipPrompt) = 0;
    virtual bool IsDeviceReaderRunning() = 0;
    virtual bool StartDeviceReaderThread() = 0;
    virtual void SetDisplaySuspended(bool suspended) = 0;
    // Clears the live display rings (REFRESH).
    virtual void Refresh() = 0;
    // The GRAPH page's own ZERO button is being handled.
    virtual bool IsZeroButtonActive() = 0;
    // The detector's sample period (ms); 0 without a detector.
    virtual int DetectorIntegrationMs() = 0;
    // Stores a final zero as the run user's calibration; false without a
    // session or calibration constants.
    virtual bool StoreZero(double ratioA, double meanSourceA, double ratioB, double meanSourceB) = 0;
    // The page was left: the GRAPH page deletes it from its event loop.
    virtual void PostZeroPageClosed() = 0;
    // An open zero calibration page is left (the LED Setup page takes the
    // detector); nothing without one.
    virtual void CloseZeroPage() {}
};

class ZeroRoutines : public PageZeroRoutines {
public:
    static constexpr double kAveragingSeconds = 5.0;

    explicit ZeroRoutines(CTarvolinDlg& page);
    ~ZeroRoutines() override;
    ZeroRoutines(const ZeroRoutines&) = delete;
    ZeroRoutines& operator=(const ZeroRoutines&) = delete;

    void OnBnClickedZero();
    void OpenZeroCalibration();
    bool ZeroOD(int averagingArgument, bool skipPrompt) override;
    bool ZeroODWithFactorB(int averagingArgument, bool skipPrompt);
    bool ZeroFluorescence(int averagingArgument, bool skipPrompt);
    void RemoveFluorescenceZero();

    // Detector reader thread: the reading goes to an open zero page.
    void FeedZeroCalibration(const SampleRecord& sample, int detectionMode);
    // Any thread.
    bool IsZeroPageShown() const;
    // GUI thread: a zero page is open and not closing (the display is then
    // never suspended).
    bool KeepsDisplayLive() const;
    uint32_t LastZeroTime() const { return m_lastZeroTime; }

    // PageZeroRoutines
    void AttachZeroPage(std::shared_ptr<ZeroPageLink> link) override;
    void DetachZeroPage(const ZeroPageLink* link) override;
    bool IsDeviceReaderRunning() override;
    bool StartDeviceReaderThread() override;
    void SetDisplaySuspended(bool suspended) override;
    void Refresh() override;
    bool IsZeroButtonActive() override { return m_zeroFromGraphButton; }
    int DetectorIntegrationMs() override;
    bool StoreZero(double ratioA, double meanSourceA, double ratioB, double meanSourceB) override;
    void PostZeroPageClosed() override;
    void CloseZeroPage() override;

private:
    std::shared_ptr<ZeroPageLink> Link() const;
    // The common 5 s averaging; none when it failed or was cancelled (a
    // failure was shown).
    std::optional<SampleAverages> Average(int averagingArgument);
    // The ratio questions; true when the zero is to be taken.
    bool RatiosAccepted(const SampleAverages& averages, bool factorB);
    std::pair<double, double> DarkReadings(const SampleAverages& averages, double zero1, double zero2);
    // After a fluorescence zero: the session, the user's file and prefs.cfg.
    void StoreFluorescenceZeros(double first, double second);
    void FinishZeroStep(bool sound);
    int Message(const std::string& caption, const std::string& text, unsigned type);

    CTarvolinDlg& m_page;
    mutable std::mutex m_linkMutex;  // held only to copy the link
    std::shared_ptr<ZeroPageLink> m_link;
    bool m_zeroFromGraphButton = false;
    bool m_openingZeroPage = false;
    bool m_averaging = false;
    uint32_t m_lastZeroTime = 0;
};
