#pragma once
// Driver of the detector unit: opens its FTDI link by COM number, asks the
// firmware version, sends the one- and two-byte commands with their echo
// checks, applies LED timing blocks, starts and stops streaming, reads frames
// into averaged readings, pulses the collector and the gutter line, and runs
// the warm-up (pelko_warm_up.cpp) and collector-pulse (pelko_pulse_thread.cpp)
// threads. The session holds it beside the controller's driver.
//
// Every link transaction (one command, one ReadFrame) holds an internal lock,
// so commands from several threads never interleave on the wire. The
// detector mutex (DetectorMutex) is the coarser lock the readers, the pulse
// thread and the settings calls share; it is taken with time-outs.
// The queries the GUI asks (IsOpen, IsStreaming, GetAveraging, the timing
// block, the firmware) read published copies and never wait on either lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "data/led_timing_settings.h"
#include "instrument/detector_averager.h"
#include "instrument/detector_frame_scanner.h"
#include "instrument/detector_protocol.h"
#include "instrument/detector_reading.h"
#include "instrument/spike_filter.h"
#include "platform/timed_mutex.h"
#include "shell/detection_modes.h"
#include "shell/device_limits.h"

struct Em1Settings;
struct SampleRecord;

namespace platform {
class FtdiLink;
}

namespace instrument {

class DetectorServices;

// How frames are decoded in alternating mode: the detection mode and the
// dual-UV choice in force (a reader hands over the run's settings).
struct DetectorDecoding {
    DetectionMode detectionMode = DetectionMode::kSingleUv;
    bool dualUvAlternating = false;
};

class PelkoDevice {
public:
    static constexpr int kBaudRate = 230400;
    static constexpr uint32_t kLinkTimeoutMs = 1000;
    static constexpr uint32_t kMaxWireMs = kMaxDetectorTimeMs;
    static constexpr uint32_t kPulseMs = ::kCollectorPulseMs;
    // Queued once when the link is lost.
    static constexpr const char* kLinkLostText =
        "Error, lost the connection to the Pelko detector. Check its USB cable.";
    // Queued once when a streaming line stays silent for a whole link time-out.
    static constexpr const char* kStoppedSendingText = "Error, the Pelko detector stopped sending data.";
    // Longest wait for the detector mutex or a thread to end.
    static constexpr uint32_t kLockWaitMs = 10000;
    // A read of the streaming line comes at most once in this time and takes
    // every byte come meanwhile: one wake-up for several frames.
    static constexpr uint32_t kReadBatchMs = 10;
    // Outside a recording, while a page averages the live samples (the zero
    // calibration takes one every 10 ms at most).
    static constexpr uint32_t kLiveReadBatchMs = 40;
    // Otherwise nothing needs a sample sooner than this (the display
    // refreshes once a second); 100 ms of the fastest frames fit the scanner.
    static constexpr uint32_t kIdleReadBatchMs = 100;

    // Opens the detector on this COM number (services may be null: then
    // nothing is queued and no lamp is switched).
    PelkoDevice(int comNumber, DetectorServices* services);
    ~PelkoDevice();
    PelkoDevice(const PelkoDevice&) = delete;
    PelkoDevice& operator=(const PelkoDevice&) = delete;

    // False once the link failed; never waits.
    bool IsOpen() const { return m_open; }
    // A read or write found the device gone (the link is dropped); never waits.
    bool IsLinkLost() const { return m_linkLost; }
    int ComNumber() const { return m_comNumber; }

    // Streaming.
    bool StopStreamingOnce();
    bool StopStreaming();  // up to three attempts
    bool StartStreaming();
    bool IsStreaming() const { return m_streaming; }
    bool IsStopped() const { return m_stopped; }

    // Single commands; false without a link or on a wrong echo.
    bool SetSamplePeriod(uint32_t cycleMs, uint32_t periodMs);
    // recompute >= 0: afterwards fit the LED cycle to the new on-time.
    bool SetLed1OnTime(uint32_t ms, int recompute = 0, int attempt = 0);
    bool SetLed2OnTime(uint32_t ms, int recompute = 0, int attempt = 0);
    bool SetLed3OnTime(uint32_t ms, int recompute = 0, int attempt = 0);
    bool SetPx2OnTime(uint32_t ms);
    bool SetSensitivity(int level);
    bool SetAlternatingMode(bool on);
    bool SetGutterSignal(bool on);  // 0x0D / 0x0E firmware
    bool SetGutterLine(bool on);    // DTR line of older firmware
    // Collector pulse commands; report queues read failures for the user.
    bool CollectorPulseOn(bool report = true);
    bool CollectorPulseOff(bool report = true);
    // Starts a pulse of ms on its own thread; false while one still runs.
    bool StartCollectorPulse(uint32_t ms = kPulseMs);
    // Waits (bounded) for a running pulse thread; true when none runs.
    bool WaitForCollectorPulse(uint32_t maxMs = kLockWaitMs);
    // Drops what was received and not yet read as frames.
    bool PurgeReceive();

    // Timing.
    bool ApplyLedTiming(const LedTimingSettings& block, DetectionMode detectionMode);
    // Settings as the pages send them; takes the detector mutex.
    bool SendSettings(uint32_t periodMs, uint32_t led1, uint32_t led2, uint32_t led3, int framesAveraged,
                      int sensitivity);
    // [user_settings] of a user settings file; starts streaming when applied.
    bool ApplyUserSettings(const std::string& path);
    void SetAveraging(int n);

    // Readings. ReadFrame answers a frame already received, else the next
    // valid frame within 2 frame lengths of bytes read from the link (read
    // in batches, kReadBatchMs apart); ReadAveragedSample the moving average.
    // Without a decoding, the services are asked for it (once a call).
    std::optional<DetectorReading> ReadFrame();
    std::optional<DetectorReading> ReadFrame(const DetectorDecoding& decoding);
    bool ReadAveragedSample(DetectorReading& out);
    bool ReadAveragedSample(DetectorReading& out, const DetectorDecoding& decoding,
                            const std::function<bool()>& goOn = nullptr);
    // The same, asking goOn before every frame: false ends the read at once
    // (false; the entries completed so far stay for the next read), so a
    // long window never holds its reader past a stop.
    bool ReadAveragedSample(DetectorReading& out, const std::function<bool()>& goOn);
    // Entries of the moving average held so far, at most GetAveraging():
    // while fewer are held, the next averaged read waits for the rest.
    int AveragedEntries() const { return m_entriesHeld; }
    SpikeFilter& GetSpikeFilter() { return m_spikeFilter; }
    // The time between reads of the streaming line, within kReadBatchMs ..
    // kIdleReadBatchMs: longer batches wake the reader less often.
    void SetReadBatchMs(uint32_t ms);
    uint32_t ReadBatchMs() const { return m_readBatchMs; }
    // How long until the next batch of the streaming line is due; 0 when
    // frames already received may wait to be read. Never waits: a reader
    // sleeps this before it takes the detector's locks, so that commands of
    // other threads get the detector while the line fills.
    uint32_t BatchDueInMs() const;
    // Bytes dropped while looking for frames (noise, broken frames).
    uint64_t DroppedBytes() const { return m_droppedBytes; }

    // Accessors.
    LedTimingSettings GetLedTiming() const;
    uint32_t GetIntegrationTime() const { return GetLedTiming().period; }
    uint32_t GetLed1OnTime() const { return GetLedTiming().led1OnTime; }
    uint32_t GetLed2OnTime() const { return GetLedTiming().led2OnTime; }
    uint32_t GetLed3OnTime() const { return GetLedTiming().led3OnTime; }
    uint32_t GetPx2OnTime() const { return GetLedTiming().px2OnTime; }
    int GetSensitivity() const { return static_cast<int>(GetLedTiming().sensitivity); }
    int GetAveraging() const { return m_window; }
    double GetFirmwareVersion() const { return m_firmware.versionNumber; }
    const std::string& GetVersionText() const { return m_firmware.versionText; }
    bool FirmwareContains(const std::string& text) const;
    bool IsNewFirmware() const { return m_firmware.longFrame; }
    const DetectorFirmware& Firmware() const { return m_firmware; }
    bool IsDoubleRate() const { return m_doubleRate; }
    uint32_t GetCollectorPulseMs() const { return m_pulseMs; }

    // Threads.
    bool StartWarmUpThread();
    bool IsWarmUpRunning() const { return m_warmUpRunning; }
    // Asks the warm-up thread to end and waits at most maxMs.
    bool StopWarmUpThread(uint32_t maxMs = kLockWaitMs);

    // The detector mutex: readers, pulse thread and settings calls.
    platform::TimedMutex& DetectorMutex() { return m_detectorMutex; }

private:
    bool OpenLink();
    // The services' decoding; asked only when alternating frames need it.
    DetectorDecoding AskDecoding() const;
    // Under m_ioMutex: waits for the line's next bytes (at most the link's
    // time-out) no sooner than a batch after the last read, and feeds every
    // byte come by then to the scanner. False when the link failed.
    bool FillScanner(size_t& got);
    // Under m_ioMutex: feeds what already waits on the line to the scanner.
    void TakeWaitingBytes();
    // The averaged reads; goOn (when given) is asked before every frame.
    bool ReadAveraged(DetectorReading& out, const DetectorDecoding& decoding, const std::function<bool()>& goOn);
    void ReadVersion();
    // One command transaction: purge (unless told not to), write, read one
    // answer byte. Answers false without a link or on a link failure.
    bool Transact(uint8_t command, const uint8_t* value, uint8_t& answer, bool purgeFirst = true);
    // The start command under the I/O lock, unless the stream runs already.
    bool StartStreamingLocked();
    bool Command(uint8_t command);                // echo equals the command
    bool CommandWithValue(uint8_t command, uint8_t value);  // echo equals the value
    bool SetLedOnTime(uint8_t command, uint32_t LedTimingSettings::*field, uint32_t ms, int recompute,
                      int attempt);
    bool CollectorPulse(bool on, bool report);
    bool ApplySettingsLocked(uint32_t periodMs, uint32_t led1, uint32_t led2, uint32_t led3, int framesAveraged,
                             int sensitivity);
    void LinkFailed();
    void ReportOnce(std::atomic<bool>& flag, const char* text);
    void Queue(const std::string& text);
    void Lamps(bool on);
    void CollectorPulseThread();
    void WarmUpThread();
    int WarmUp();
    bool WaitForStop(uint32_t ms);  // warm-up's interruptible sleep
    // Clears a thread's running flag and wakes its waiters.
    void ThreadEnded(std::atomic<bool>& running);
    // Waits at most ms for a running flag to clear; true when it did.
    bool WaitForEnd(const std::atomic<bool>& running, uint32_t ms);
    bool WithSessionLock(bool (PelkoDevice::*command)());
    bool WarmUpShouldEnd();

    const int m_comNumber;
    DetectorServices* const m_services;
    std::unique_ptr<platform::FtdiLink> m_link;
    mutable platform::RecursiveTimedMutex m_ioMutex;
    platform::TimedMutex m_detectorMutex;
    // Whether the link is up, for the queries that may not wait on m_ioMutex.
    std::atomic<bool> m_open{false};

    DetectorFirmware m_firmware;
    mutable std::mutex m_blockMutex;
    LedTimingSettings m_block;
    mutable platform::TimedMutex m_averagerMutex;
    DetectorAverager m_averager;
    std::atomic<int> m_window{0};  // the averager's window, published
    std::atomic<int> m_entriesHeld{0};  // its history's size, published
    SpikeFilter m_spikeFilter;

    // Under m_ioMutex; its dropped-byte count is published in m_droppedBytes.
    DetectorFrameScanner m_scanner;
    uint64_t m_noiseRun = 0;  // bytes dropped since the last frame cut, under m_ioMutex
    // Written under m_ioMutex; read by BatchDueInMs without it.
    std::atomic<uint32_t> m_lastFillMs{0};
    std::atomic<bool> m_mayHoldFrame{false};
    std::atomic<uint32_t> m_readBatchMs{kReadBatchMs};
    std::atomic<uint64_t> m_droppedBytes{0};

    std::atomic<bool> m_streaming{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_doubleRate{true};
    std::atomic<bool> m_linkLost{false};
    std::atomic<bool> m_reportedLost{false};
    std::atomic<bool> m_reportedSilent{false};
    std::atomic<bool> m_reportedGarbage{false};

    std::atomic<uint32_t> m_pulseMs{kPulseMs};
    std::thread m_pulseThread;
    std::atomic<bool> m_pulseRunning{false};

    std::thread m_warmUpThread;
    std::atomic<bool> m_warmUpRunning{false};
    // Guards the warm-up's stop request; its condition variable also
    // carries the ends of both threads.
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopWarmUp = false;
};

// The detector board to measure with: none when there is no detector or
// its link is not open; the controller then measures through its own
// photodiodes (the LED Setup page without the board, the calibration).
inline PelkoDevice* DetectorBoard(PelkoDevice* detector) {
    return detector && detector->IsOpen() ? detector : nullptr;
}

// The page-level calls: false when there is no detector.
bool SendDetectorSettings(PelkoDevice* device, uint32_t periodMs, uint32_t led1, uint32_t led2, uint32_t led3,
                          int framesAveraged, int sensitivity);
// Opens a temporary device on the port; true when it answers a version.
bool ProbeDetectorPort(int comNumber, DetectorServices* services);
// True when the larger of two counts is below saturation (900000).
bool IsBelowSaturation(double a, double b);

}  // namespace instrument
