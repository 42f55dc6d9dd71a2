#pragma once
// The run's fraction settings and the mark schedule: decides when the
// collector must get a mark, and, when the session was built for a ZA-1 UV
// monitor, reads the ZA-1's FTDI converter (request 0x20, a 16-byte header,
// (header[0] & 7) x 16 payload bytes and their 8-bit sum) and turns elapsed
// time into position.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "data/em1_settings.h"
#include "data/run_settings.h"
#include "platform/ftdi_link.h"


namespace instrument {

class AcquisitionSession;
class SessionServices;
class VekDevice;

// The 8-bit sum of the payload (bytes 16 .. length-2) equals the last byte.
bool IsEm1ChecksumValid(const uint8_t* block, size_t length);

class EventMarker {
public:
    static constexpr uint8_t kRequest = 0x20;
    static constexpr int kRingSize = 100;
    // Absorbance units at a reading of 65535, by the AUFS index.
    static constexpr double kFullScale[8] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0};

    // converter: the ZA-1's link, owned from now on; null without a ZA-1.
    // settings: the run's settings in force (the session's RunSettingsNow);
    // their marker block, when they have one, is the block a run uses.
    EventMarker(std::unique_ptr<platform::FtdiLink> converter, SessionServices* services,
                RunSettingsSource settings);
    ~EventMarker();
    EventMarker(const EventMarker&) = delete;
    EventMarker& operator=(const EventMarker&) = delete;

    // A copy of the marker's settings block (any thread): the user's, which
    // a run takes at its START.
    Em1Settings Settings() const;
    // Replaces the whole block at once (GUI thread): the readers see the
    // old block or the new one, never a mix of both.
    void SetSettings(const Em1Settings& settings);
    // Changes a copy of the block with change, then hands it over whole.
    // The GUI thread is the only writer, so nothing is lost between.
    template <class Change>
    void UpdateSettings(Change change) {
        Em1Settings next = Settings();
        change(next);
        SetSettings(next);
    }

    // Mark schedule (detector reader, per sample): true when a boundary
    // passed at this position made a mark due.
    bool CheckMarkDue(double position);
    bool IsMarkPending() const { return m_markPending; }
    void AdvanceFraction() { m_markPending = true; }
    // The recording closed the fraction of the pending mark on the sample
    // that passed its boundary: taking the mark closes none.
    void NoteFractionClosed() { m_fractionClosed = true; }
    // Takes a pending mark; while the session records its fraction closes
    // (unless it was closed on its sample). False when no mark was pending.
    bool TakePendingMark(VekDevice* controller, AcquisitionSession* session);
    void SetLastMarkPosition(double position) { m_lastMarkPosition = position; }
    // The boundaries start again at position, whole fractions apart: the
    // first is due on the next sample there or past it (a meniscus search
    // that gave up: the run's fractions are counted from there).
    void RestartScheduleAt(double position);
    double GetLastMarkPosition() const { return m_lastMarkPosition; }

    void Start();
    void Stop();
    bool IsRunning() const { return m_running; }
    bool IsStopped() const { return m_stopped; }

    // ZA-1.
    bool HasEm1Converter() const { return m_converter != nullptr; }
    bool ReadEm1Sample(double& reading, int& trigger, int& third);
    double ScaleEm1Reading(double reading) const;
    bool UsesRawEm1Scale() const;
    double GetPosition() const { return m_clockPosition; }
    void CheckRunEnd();
    int TriggerCount() const { return m_triggerCount; }

    // Dead volume: ml over the run's volume per mm; 0 where that would
    // divide by zero (no run header, volume per mm 0).
    double GetDeadVolumeDistance() const;
    double GetTotalDeadVolume(double tubingLength) const;
    double GetTotalDeadVolumeDistance() const;

private:
    // What one sample works with: the run's settings, the block in force and
    // its dead volume's travel.
    struct InForce {
        std::shared_ptr<const RunSettings> run;
        Em1Settings block;
        double deadDistance = 0.0;
    };
    InForce Current() const;
    void CheckRunEnd(const InForce& now);
    void Drain();

    // Written by the GUI thread, read per sample by the readers: a reader
    // copies the block once and works on its copy.
    mutable std::mutex m_settingsMutex;
    Em1Settings m_settings;
    SessionServices* m_services;
    RunSettingsSource m_runSettings;
    std::unique_ptr<platform::FtdiLink> m_converter;

    std::atomic<double> m_lastMarkPosition{0.0};
    // Where the schedule's first boundary lies since a restart; NaN: at the
    // start distance plus the dead volume's travel.
    std::atomic<double> m_firstBoundary{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<bool> m_markPending{false};
    std::atomic<bool> m_fractionClosed{false};
    double m_lastAverage = 0.0;
    int m_readings[kRingSize] = {};
    int m_writeIndex = 0;
    int m_fillCount = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_startRequested{false};
    std::atomic<bool> m_stopped{false};
    bool m_triggerLatch = false;
    std::atomic<bool> m_clockRunning{false};
    std::atomic<double> m_clockPosition{0.0};
    int m_readingsDelivered = 0;
    std::atomic<int> m_triggerCount{0};
    uint32_t m_clockStart = 0;
    bool m_clockStarted = false;
};

}  // namespace instrument
