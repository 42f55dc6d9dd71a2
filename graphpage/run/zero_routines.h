#pragma once
// The GRAPH page's zero routines: the O.D. zero against pure water, the O.D.
// zero with Factor B, the fluorescence zero in the dark and its removal, the
// ZERO (F2) button, and the opening of the zero calibration page. The page
// owns one and forwards to it; the routines are built with the page's parts
// they use and ask the page to do the rest through ZeroRoutinesHost.
//
// The readings are averaged for 5 s by the averaging window of the detector
// setup folder, which app/ registers (SetZeroAveraging of
// pages/page_zero_routines.h): the window runs the reads off the GUI thread
// with a countdown and a Cancel, and the routine goes on with the result on
// the GUI thread. No message is shown while a device lock is held: the
// averaging hands back its failure text.
//
// The zero calibration page attaches its link here while it exists; the
// detector reader feeds it through that link (never a widget) and the
// routines call it back when a zero was taken.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "data/sample_averages.h"
#include "data/sample_record.h"
#include "graphpage/run/zero_routines_host.h"
#include "pages/page_zero_routines.h"
#include "shell/detection_modes.h"

class LiveIntake;
class PageSwitcher;
class QWidget;
class RunState;
class ScanControl;

namespace instrument {
class AcquisitionSession;
}

class ZeroRoutines : public PageZeroRoutines {
public:
    static constexpr double kAveragingSeconds = 5.0;

    // The page's parts the routines use; built before them, they outlive them.
    struct Parts {
        const std::string& startDir;
        // The run's user and detection mode.
        RunState& run;
        // The session (null when there is none), the readers and their
        // newest sample.
        LiveIntake& intake;
        // The run's refresh and its reset.
        ScanControl& scan;
        // The page's window, the messages' parent; null without one.
        QWidget* window = nullptr;
    };

    ZeroRoutines(ZeroRoutinesHost& page, const Parts& parts);
    ~ZeroRoutines() override;
    ZeroRoutines(const ZeroRoutines&) = delete;
    ZeroRoutines& operator=(const ZeroRoutines&) = delete;

    // The page switcher, built after the routines: the zero page is opened
    // and looked up through it. Cleared before it goes; without one there
    // is no zero page.
    void SetSwitcher(PageSwitcher* switcher) { m_switcher = switcher; }

    void OnBnClickedZero();
    void OpenZeroCalibration();
    bool ZeroOD(int averagingArgument, bool skipPrompt) override;
    bool ZeroODWithFactorB(int averagingArgument, bool skipPrompt);
    bool ZeroFluorescence(int averagingArgument, bool skipPrompt);
    void RemoveFluorescenceZero();

    // Detector reader thread: the reading goes to an open zero page.
    void FeedZeroCalibration(const SampleRecord& sample, DetectionMode detectionMode);
    // Any thread.
    bool IsZeroPageShown() const;
    // GUI thread: a zero page is open and not closing (the display is then
    // never suspended).
    bool KeepsDisplayLive() const;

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
    std::optional<ZeroPageStatus> OpenZeroPageStatus() override;

private:
    std::shared_ptr<ZeroPageLink> Link() const;
    std::shared_ptr<instrument::AcquisitionSession> Session() const;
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

    ZeroRoutinesHost& m_page;
    const Parts m_parts;
    PageSwitcher* m_switcher = nullptr;
    mutable std::mutex m_linkMutex;  // held only to copy the link
    std::shared_ptr<ZeroPageLink> m_link;
    bool m_zeroFromGraphButton = false;
    bool m_openingZeroPage = false;
    bool m_averaging = false;
};
