#pragma once
// What the zero routines and the zero calibration page share: the averaging
// a page window registers, the link the page attaches while it exists, and
// the routines a page asks for. The GRAPH page implements the routines
// (graphpage/run/zero_routines.h); the detector setup pages use them through
// the page context.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/sample_averages.h"
#include "data/sample_record.h"
#include "shell/detection_modes.h"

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
    DetectionMode detectionMode = DetectionMode::kSingleUv;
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
// The registered averaging; empty when none.
ZeroAveraging RegisteredZeroAveraging();

// What the GRAPH page asks of an open zero calibration page.
class ZeroPageLink {
public:
    virtual ~ZeroPageLink() = default;
    // Detector reader thread: one reading, or its fluorescence values.
    virtual void AddSample(const SampleRecord& sample, DetectionMode detectionMode) = 0;
    virtual void AddFluorescenceSample(double first, double second) = 0;
    // Any thread: the page is up (the device reader then idles).
    virtual bool IsShown() const = 0;
    // GUI thread.
    virtual void OnZeroStepDone() = 0;
    virtual void ShowCountdown(bool show, double seconds) = 0;
    virtual bool IsBusy() const = 0;
    // The zero was verified stable and accepted.
    virtual bool IsStable() const = 0;
    virtual bool IsClosing() const = 0;
    virtual void BringUp() = 0;
    // GUI thread: the page is left (it goes from the event loop).
    virtual void Leave() {}
};

// An open zero calibration page's verification as other pages see it.
struct ZeroPageStatus {
    bool busy = false;
    bool stable = false;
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
    // The open zero calibration page's status; none without one. GUI thread.
    virtual std::optional<ZeroPageStatus> OpenZeroPageStatus() { return std::nullopt; }
};
