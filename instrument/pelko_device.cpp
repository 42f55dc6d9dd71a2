/*
 * Drives the Pelko detector over an FTDI serial link that carries both commands with their
 * one-byte answers and the stream of measurement frames. Setting commands go through Transact,
 * which holds the I/O lock from the write to the answer. Readers feed waiting bytes to the frame
 * scanner in batches, ReadFrame takes one reading at a time from it, and ReadAveraged combines
 * such readings into a sample. Timing blocks are sent with streaming stopped, so streaming has to
 * be started again afterwards. A link that fails during a command or a batch read is dropped for
 * all threads by LinkFailed.
 */
#include "instrument/pelko_device.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "data/em1_settings.h"
#include "data/sample_record.h"
#include "data/user_settings.h"
#include "instrument/detector_lock.h"
#include "instrument/detector_services.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"
#include "platform/try_lock_for.h"
#include "shell/device_limits.h"
#include "shell/filedata.h"

namespace instrument {

namespace {

constexpr uint32_t kIoLockMs = 5000;

// Times travel as ms / 2 in one byte.
uint8_t Units(uint32_t ms) { return static_cast<uint8_t>(std::min<uint32_t>(ms, PelkoDevice::kMaxWireMs) / 2); }

// Holds the I/O mutex for a scope but waits no longer than kIoLockMs, so every user must test it
// before touching the link. The mutex is recursive: a method that holds it can still call Command
// or Transact, which lock it again.
class IoLock {
public:
    explicit IoLock(platform::RecursiveTimedMutex& m) : m_mutex(m) {
        m_locked = platform::TryLockForMs(m_mutex, kIoLockMs);
    }
    ~IoLock() {
        if (m_locked) m_mutex.unlock();
    }
    explicit operator bool() const { return m_locked; }

private:
    platform::RecursiveTimedMutex& m_mutex;
    bool m_locked = false;
};

}  // namespace

// ---- lifetime ---------------------------------------------------------------

PelkoDevice::PelkoDevice(int comNumber, DetectorServices* services) : m_comNumber(comNumber), m_services(services) {
    m_spikeFilter.Reset();
    m_window = m_averager.Window();
    if (OpenLink()) {
        // A detector left streaming would put frames where the version reply is read, so it is
        // stopped first, with up to three tries.
        for (int i = 0; i < 3 && !StopStreamingOnce(); ++i) {
        }
        ReadVersion();
    }
}

PelkoDevice::~PelkoDevice() {
    // Both threads are joined before the link is stopped and closed, so neither can still be using
    // this object while it is taken down.
    StopWarmUpThread(kLockWaitMs);
    // Every wait inside both threads is bounded, so these joins end.
    if (m_warmUpThread.joinable()) m_warmUpThread.join();
    WaitForCollectorPulse(kLockWaitMs);
    if (m_pulseThread.joinable()) m_pulseThread.join();
    if (m_streaming && m_link) {
        for (int i = 0; i < 3 && !StopStreamingOnce(); ++i) {
        }
    }
    if (m_link) m_link->Close();
}

void PelkoDevice::ThreadEnded(std::atomic<bool>& running) {
    {
        // The flag changes under the mutex so that a waiter between its test and its sleep cannot
        // miss the notification.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        running = false;
    }
    m_stopCv.notify_all();
}

bool PelkoDevice::WaitForEnd(const std::atomic<bool>& running, uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // True when the thread has ended, false when the time ran out first; the predicate absorbs
    // spurious wake-ups.
    return m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !running; });
}

bool PelkoDevice::OpenLink() {
    for (const platform::FtdiDeviceInfo& info : platform::ListFtdiDevices()) {
        if (info.comNumber != m_comNumber) continue;
        std::unique_ptr<platform::FtdiLink> link = platform::FtdiLink::OpenBySerialNumber(info.serialNumber);
        if (!link) continue;
        int number = 0;
        // The list gave the serial number; the opened device itself must confirm the COM number,
        // or it is released and the search goes on.
        if (!link->GetComPortNumber(number) || number != m_comNumber) {
            link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
            link->ResetDevice();
            link->SetBitMode(0x80, 0x20);
            link->Close();
            continue;
        }
        link->SetBitMode(0x80, 0x20);
        // These settings must all be accepted before the link is kept. m_link is assigned only at
        // the end, so a half-configured link never becomes the device's link.
        if (!link->SetBaudRate(kBaudRate) || !link->SetDataCharacteristics(8, 0, 0) ||
            !link->SetTimeouts(kLinkTimeoutMs, kLinkTimeoutMs)) {
            link->Close();
            continue;
        }
        link->SetLatencyTimer(2);
        link->SetFlowControl(0);
        link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
        link->SetDtr();
        m_link = std::move(link);
        m_open = true;
        return true;
    }
    std::printf("Error, unable to open COM port #%d.\n", m_comNumber);
    return false;
}

void PelkoDevice::ReadVersion() {
    IoLock io(m_ioMutex);
    if (!io || !m_link) return;
    m_link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    const uint8_t query = PELKO_VERSION;
    size_t written = 0;
    if (!m_link->Write(&query, 1, written)) {
        std::fputs("Error trying to write data.\n", stdout);
        LinkFailed();
        return;
    }
    if (written != 1) {
        std::fputs("Error, could not write any bytes.\n", stdout);
        return;
    }
    // The reply comes as one burst: wait the full time-out for its first
    // byte, then take what follows until the line goes quiet.
    uint8_t reply[kVersionReplyMax] = {};
    size_t got = 0;
    if (!m_link->Read(reply, 1, got)) {
        std::printf("Error, trying to receive version data, %u of 32 bytes received.\n", 0u);
        LinkFailed();
        return;
    }
    if (got == 0) {
        std::fputs("Error, timeout waiting for version response.\n", stdout);
        return;
    }
    size_t total = 1;
    // A pause of 50 ms now ends the reply. The normal time-out is restored below, or later
    // commands would give up on their answers too early.
    m_link->SetTimeouts(50, kLinkTimeoutMs);
    while (total < kVersionReplyMax) {
        size_t more = 0;
        if (!m_link->Read(reply + total, kVersionReplyMax - total, more) || more == 0) break;
        total += more;
    }
    m_link->SetTimeouts(kLinkTimeoutMs, kLinkTimeoutMs);
    m_firmware = IdentifyDetectorFirmware(reply, total);
    // Frames are cut by this length, so it has to follow the firmware just identified. The early
    // returns above leave both as they were.
    m_scanner.SetFrameLength(static_cast<size_t>(m_firmware.frameLength));
}

bool PelkoDevice::FirmwareContains(const std::string& text) const {
    return m_firmware.versionText.find(text) != std::string::npos;
}

// ---- reporting ----------------------------------------------------------------

void PelkoDevice::Queue(const std::string& text) {
    if (m_services) m_services->QueueErrorMessage(text);
}

void PelkoDevice::ReportOnce(std::atomic<bool>& flag, const char* text) {
    // exchange returns the old value, so of two threads reporting at once only one queues the
    // text. Clearing the flag arms the message again.
    if (!flag.exchange(true)) Queue(text);
}

void PelkoDevice::Lamps(bool on) {
    if (m_services) m_services->SetStatusLamps(on);
}

void PelkoDevice::LinkFailed() {
    // A hang-up or vanished device: drop the link so that every later call
    // fails at once, and tell the user once.
    if (m_link) m_link->Close();
    m_link.reset();
    m_open = false;
    m_linkLost = true;
    m_streaming = false;
    ReportOnce(m_reportedLost, kLinkLostText);
}

// ---- commands -----------------------------------------------------------------

bool PelkoDevice::Transact(uint8_t command, const uint8_t* value, uint8_t& answer, bool purgeFirst) {
    // The lock spans the write and the read, so the answer byte belongs to this command and not to
    // another thread's.
    IoLock io(m_ioMutex);
    if (!io || !m_link) return false;
    // Clears old bytes, which would otherwise be read as the answer.
    if (purgeFirst) m_link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    uint8_t bytes[2] = {command, value ? *value : uint8_t{0}};
    const size_t count = value ? 2 : 1;
    size_t written = 0;
    if (!m_link->Write(bytes, count, written)) {
        LinkFailed();
        return false;
    }
    if (written != count) return false;
    size_t got = 0;
    if (!m_link->Read(&answer, 1, got)) {
        LinkFailed();
        return false;
    }
    // A time-out is not a lost link: the link stays open, and the message comes once until an
    // answer clears the flag.
    if (got != 1) {
        ReportOnce(m_reportedSilent, "Error, the Pelko detector does not answer.");
        return false;
    }
    m_reportedSilent = false;
    return true;
}

bool PelkoDevice::Command(uint8_t command) {
    uint8_t answer = 0;
    // An answer alone is not enough; it must also be the echo expected for this command.
    return Transact(command, nullptr, answer) && PelkoEchoMatches(command, 0, answer);
}

bool PelkoDevice::CommandWithValue(uint8_t command, uint8_t value) {
    uint8_t answer = 0;
    return Transact(command, &value, answer) && PelkoEchoMatches(command, value, answer);
}

bool PelkoDevice::StopStreamingOnce() {
    // Once stopped, a further call sends nothing and succeeds, so callers may repeat it freely.
    if (!m_stopped) {
        // The flags change before the link is free again: a reader that
        // takes it next must not wait on the stopped line as a streaming one.
        IoLock io(m_ioMutex);
        if (!io || !Command(PELKO_STOP_STREAMING)) return false;
        m_stopped = true;
        m_streaming = false;
    }
    Lamps(false);
    return true;
}

bool PelkoDevice::StopStreaming() {
    for (int i = 0; i < 3; ++i)
        if (StopStreamingOnce()) return true;
    return false;
}

bool PelkoDevice::StartStreaming() {
    // Cleared before the attempt, so that after a failed start a stop really sends its command
    // instead of returning early.
    m_stopped = false;
    if (!IsOpen()) return false;
    if (!m_streaming && !StartStreamingLocked()) return false;
    Lamps(true);
    return true;
}

bool PelkoDevice::StartStreamingLocked() {
    IoLock io(m_ioMutex);
    if (!io) return false;
    // Asked again under the lock: two starts at once (the warm-up thread's
    // and a reader's) would send a second start into the stream, read a
    // frame byte as its echo and stop the detector the first had started,
    // leaving it silent while said to stream.
    if (m_streaming) return true;
    uint8_t answer = 0;
    if (!Transact(PELKO_START_STREAMING, nullptr, answer) || answer != PELKO_START_STREAMING) {
        // The detector may stream all the same (its echo lost or late):
        // its frames would then stand where every later start reads its
        // echo, and the stream would never be taken up. Stopped, the
        // line is quiet for the next try.
        uint8_t ignored = 0;
        Transact(PELKO_STOP_STREAMING, nullptr, ignored);
        return false;
    }
    // Bytes from before the start must not be joined to the new stream. The flag is set last,
    // still under the lock, so a second starter finds a line that is ready.
    if (m_link) m_link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    m_scanner.Reset();
    m_noiseRun = 0;
    m_streaming = true;
    return true;
}

bool PelkoDevice::SetSamplePeriod(uint32_t cycleMs, uint32_t periodMs) {
    m_doubleRate = true;
    // The wire carries half the milliseconds, so an odd period is rounded up: 251 becomes 252.
    if (periodMs % 2 == 1) periodMs = std::min(periodMs + 1, kMaxWireMs);
    // Larger periods do not fit the wire's byte.
    if (periodMs > kMaxWireMs) return false;
    // A cycle that does not fit twice into the period takes the whole period: with a period of
    // 100, a cycle of 60 becomes 100 and one of 50 stays. The cycle therefore never exceeds the
    // period and fits the byte as well.
    if (cycleMs > periodMs / 2) cycleMs = periodMs;
    platform::SleepMs(100);
    if (!CommandWithValue(PELKO_LED_CYCLE, Units(cycleMs))) return false;
    std::lock_guard<std::mutex> lock(m_blockMutex);
    // Stores what the wire could carry: a cycle of 51 is sent as 25 and kept as 50. Only the cycle
    // is sent; the period is kept here for later calculations.
    m_block.cycle = (cycleMs / 2) * 2;
    m_block.period = periodMs;
    return true;
}

bool PelkoDevice::SetLedOnTime(uint8_t command, uint32_t LedTimingSettings::*field, uint32_t ms, int recompute,
                               int attempt) {
    if (ms > kMaxWireMs) return false;
    if (command == PELKO_LED3_ON_TIME && !IsNewFirmware()) return false;
    bool sent = false;
    // The caller's starting attempt counts towards the three tries, so a start of 3 or more sends
    // nothing and fails. Only a wrong echo is tried again; a failed exchange ends the call.
    for (; attempt < 3; ++attempt) {
        uint8_t answer = 0;
        const uint8_t value = Units(ms);
        if (!Transact(command, &value, answer)) return false;
        if (answer == value) {
            sent = true;
            break;
        }
        platform::SleepMs(100);
    }
    if (!sent) return false;

    // The block is copied so that the mutex is free again before SetSamplePeriod, which locks it
    // itself; a std::mutex cannot be locked twice by one thread.
    LedTimingSettings block;
    {
        std::lock_guard<std::mutex> lock(m_blockMutex);
        m_block.*field = (ms / 2) * 2;
        block = m_block;
    }
    // A negative recompute leaves the cycle alone. ApplyLedTiming passes -1 because it sends the
    // cycle itself afterwards.
    if (recompute < 0 || block.cycle == 0 || block.period == 0) return true;
    uint32_t cycle = 0;
    // The period is turned into samples per second: 500 ms gives 2.0. If the new on-time leads to
    // another cycle, that cycle has to be sent as well.
    ComputeLedCycle(1000.0 / block.period, block, cycle);
    if (cycle == block.cycle) return true;
    return SetSamplePeriod(cycle, block.period);
}

bool PelkoDevice::SetLed1OnTime(uint32_t ms, int recompute, int attempt) {
    return SetLedOnTime(PELKO_LED1_ON_TIME, &LedTimingSettings::led1OnTime, ms, recompute, attempt);
}
bool PelkoDevice::SetLed2OnTime(uint32_t ms, int recompute, int attempt) {
    return SetLedOnTime(PELKO_LED2_ON_TIME, &LedTimingSettings::led2OnTime, ms, recompute, attempt);
}
bool PelkoDevice::SetLed3OnTime(uint32_t ms, int recompute, int attempt) {
    return SetLedOnTime(PELKO_LED3_ON_TIME, &LedTimingSettings::led3OnTime, ms, recompute, attempt);
}

bool PelkoDevice::SetPx2OnTime(uint32_t ms) {
    if (ms > kMaxWireMs) return false;
    if (!CommandWithValue(PELKO_PX2_ON_TIME, Units(ms))) return false;
    std::lock_guard<std::mutex> lock(m_blockMutex);
    // Kept as the even value the wire carried: 7 is sent as 3 and stored as 6.
    m_block.px2OnTime = (ms / 2) * 2;
    return true;
}

bool PelkoDevice::SetSensitivity(int level) {
    // Checked before the cast to a byte, which would otherwise wrap. The stored level changes only
    // after the detector has confirmed it.
    if (level < 0 || level > 7) return false;
    if (!CommandWithValue(PELKO_SENSITIVITY, static_cast<uint8_t>(level))) return false;
    std::lock_guard<std::mutex> lock(m_blockMutex);
    m_block.sensitivity = static_cast<uint32_t>(level);
    return true;
}

bool PelkoDevice::SetAlternatingMode(bool on) {
    if (!Command(on ? PELKO_ALTERNATING_ON : PELKO_ALTERNATING_OFF)) return false;
    std::lock_guard<std::mutex> lock(m_blockMutex);
    m_block.alternating = on ? 1 : 0;
    return true;
}

bool PelkoDevice::SetGutterSignal(bool on) { return Command(on ? PELKO_GUTTER_ON : PELKO_GUTTER_OFF); }

bool PelkoDevice::SetGutterLine(bool on) {
    IoLock io(m_ioMutex);
    if (!io || !m_link) return false;
    // The line works inverted: on clears DTR and off sets it. OpenLink sets DTR, so a fresh link
    // starts with the line off.
    return on ? m_link->ClrDtr() : m_link->SetDtr();
}

bool PelkoDevice::CollectorPulse(bool on, bool report) {
    // The filter is told before the wait for the lock, and it keeps this state even when the
    // command then fails.
    m_spikeFilter.SetPulse(on);
    IoLock io(m_ioMutex);
    if (!io || !m_link) return false;
    const uint8_t command = on ? PELKO_COLLECTOR_ON : PELKO_COLLECTOR_OFF;
    // Frames wait on the line up to a read batch: they are kept, the purge
    // only clears the way for the answer.
    if (m_streaming) TakeWaitingBytes();
    m_link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    size_t written = 0;
    if (!m_link->Write(&command, 1, written)) {
        LinkFailed();
        return false;
    }
    if (written != 1) return false;
    uint8_t answer = 0;
    size_t got = 0;
    if (!m_link->Read(&answer, 1, got)) {
        LinkFailed();  // its own message says what went wrong
        return false;
    }
    // Only silence depends on report; a failed write or read has already gone through LinkFailed.
    if (got != 1) {
        if (report) Queue(on ? "Error reading collector pulse on data." : "Error reading collector pulse off data.");
        return false;
    }
    return true;
}

bool PelkoDevice::CollectorPulseOn(bool report) { return CollectorPulse(true, report); }
bool PelkoDevice::CollectorPulseOff(bool report) { return CollectorPulse(false, report); }

bool PelkoDevice::PurgeReceive() {
    IoLock io(m_ioMutex);
    if (!io || !m_link) return false;
    // The bytes of the last read batch go too: the next reading is new.
    m_scanner.Reset();
    m_noiseRun = 0;
    return m_link->Purge(platform::kFtdiPurgeRx);
}

LedTimingSettings PelkoDevice::GetLedTiming() const {
    std::lock_guard<std::mutex> lock(m_blockMutex);
    return m_block;
}

void PelkoDevice::SetAveraging(int n) {
    // A count outside the range changes nothing, and neither does a time-out on the lock below.
    if (n < 1 || n > DetectorAverager::kMaxWindow) return;
    std::unique_lock<platform::TimedMutex> lock(m_averagerMutex, std::defer_lock);
    if (!platform::TryLockForMs(lock, kLockWaitMs)) return;
    m_averager.SetWindow(n);
    m_window = m_averager.Window();
    m_entriesHeld = m_averager.HistorySize();
    // The averager mutex is taken before the block mutex, the same order as in ReadAveraged; the
    // opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> blockLock(m_blockMutex);
    m_block.framesAveraged = static_cast<uint32_t>(n);
}

// ---- timing blocks ------------------------------------------------------------

bool PelkoDevice::ApplyLedTiming(const LedTimingSettings& requested, DetectionMode detectionMode) {
    // On a running stream, frame bytes would stand where the answers are read. This method does
    // not start the stream again.
    if (!StopStreaming()) return false;
    LedTimingSettings b = requested;
    if (b.cycle == 0 || b.period == 0) return false;
    b.led1OnTime = std::min(b.led1OnTime, b.cycle);
    b.led2OnTime = std::min(b.led2OnTime, b.cycle);
    b.led3OnTime = std::min(b.led3OnTime, b.cycle);
    // px2 must end 8 ms before the cycle does.
    if (b.cycle < 8)
        b.px2OnTime = 0;
    else if (b.cycle - 8 < b.px2OnTime)
        b.px2OnTime = b.cycle - 8;
    {
        IoLock io(m_ioMutex);
        if (io && m_link) m_link->ClrRts();
    }
    // The on-times go out with -1, so none of them triggers a cycle of its own before the one sent
    // below.
    if (!SetLed1OnTime(b.led1OnTime, -1) || !SetLed2OnTime(b.led2OnTime, -1)) return false;
    bool period = false;
    for (int attempt = 0; attempt < 6 && !period; ++attempt) {
        period = SetSamplePeriod(b.cycle, b.period);
        // Sends a command only if another thread has started the stream meanwhile, which clears
        // m_stopped; otherwise it returns at once.
        if (!period && attempt < 5) StopStreaming();
    }
    if (!period) return false;
    if (IsNewFirmware() && !SetLed3OnTime(b.led3OnTime, -1)) return false;
    if (!SetPx2OnTime(b.px2OnTime)) return false;
    if (b.sensitivity > 7 || !SetSensitivity(static_cast<int>(b.sensitivity))) return false;

    // Firmware without these commands is finished here, and that counts as success.
    if (!m_firmware.alternatingCommands) return true;
    const bool dualUvAlternating = m_services && m_services->IsDualUvAlternating();
    const bool on = WantsAlternatingMode(m_firmware, detectionMode, dualUvAlternating);
    if (!on) return SetAlternatingMode(false);
    if (SetAlternatingMode(true)) return true;
    // This may run on a worker: the GUI thread shows the text.
    Queue("Error setting alternating mode.");
    return false;
}

bool PelkoDevice::ApplySettingsLocked(uint32_t periodMs, uint32_t led1, uint32_t led2, uint32_t led3,
                                      int framesAveraged, int sensitivity) {
    // The callers hold the detector mutex, so the whole series of commands runs without another
    // settings change in between.
    LedTimingSettings b;
    b.period = periodMs;
    b.led1OnTime = led1;
    b.led2OnTime = led2;
    b.led3OnTime = led3;
    b.px2OnTime = 0;
    // A negative sensitivity becomes 8, outside the valid 0 to 7, so ApplyLedTiming returns false
    // instead of sending it.
    b.sensitivity = sensitivity < 0 ? 8u : static_cast<uint32_t>(sensitivity);
    b.framesAveraged = framesAveraged < 0 ? 0u : static_cast<uint32_t>(framesAveraged);
    ChannelMapSwitches switches;
    if (m_services && m_services->GetChannelMapSwitches(switches)) {
        // Switched-off LEDs get 0 before the cycle is computed, so that the cycle is worked out
        // from the times really sent.
        if (switches.led1Off) b.led1OnTime = 0;
        if (switches.led2Off) b.led2OnTime = 0;
        if (switches.led3Off) b.led3OnTime = 0;
    }
    if (!IsNewFirmware()) b.led3OnTime = 0;
    if (periodMs == 0) return false;  // no rate to fit a cycle to
    ComputeLedCycle(1000.0 / periodMs, b, b.cycle);
    const DetectionMode mode = m_services ? m_services->GetRunDetectionMode() : DetectionMode::kSingleUv;
    const bool applied = ApplyLedTiming(b, mode);
    // The averaging is set whether or not the timings were accepted; a count outside the range
    // keeps the present window.
    if (framesAveraged >= 1 && framesAveraged <= DetectorAverager::kMaxWindow) SetAveraging(framesAveraged);
    return applied;
}

bool PelkoDevice::SendSettings(uint32_t periodMs, uint32_t led1, uint32_t led2, uint32_t led3, int framesAveraged,
                               int sensitivity) {
    DetectorLock lock(m_detectorMutex);
    if (!lock.owns_lock()) return false;
    return ApplySettingsLocked(periodMs, led1, led2, led3, framesAveraged, sensitivity);
}

bool PelkoDevice::ApplyUserSettings(const std::string& path) {
    // A size of zero or less ends here, before any default settings could be sent to the detector.
    if (filedata::QueryFileSize(path) <= 0) return false;
    UserSettings user;
    {
        filedata file(path);
        user = ReadUserSettings(file);
    }
    const uint32_t t = static_cast<uint32_t>(user.led1OnTime);
    bool applied;
    {
        DetectorLock lock(m_detectorMutex);
        if (!lock.owns_lock()) return false;
        // The one stored on-time serves all three LEDs, and the sensitivity is the highest level,
        // 7.
        applied = ApplySettingsLocked(static_cast<uint32_t>(user.sampleInterval), t, t, t, user.numToAvg, 7);
    }
    // Streaming resumes only after complete success, and after the detector lock has been released
    // by the scope above.
    return applied && StartStreaming();
}

bool SendDetectorSettings(PelkoDevice* device, uint32_t periodMs, uint32_t led1, uint32_t led2, uint32_t led3,
                          int framesAveraged, int sensitivity) {
    return device && device->SendSettings(periodMs, led1, led2, led3, framesAveraged, sensitivity);
}

bool ProbeDetectorPort(int comNumber, DetectorServices* services) {
    // The constructor does the whole test: it opens the port, stops the stream and asks for the
    // version. The destructor closes the link on return, so the port is free for the real device.
    PelkoDevice probe(comNumber, services);
    return probe.GetFirmwareVersion() > 0;
}

// The larger of the two values decides: 899999 with 10 passes, 900000 with 10 does not.
bool IsBelowSaturation(double a, double b) { return std::max(a, b) < 900000.0; }

// ---- frames -------------------------------------------------------------------

DetectorDecoding PelkoDevice::AskDecoding() const {
    DetectorDecoding decoding;
    // The defaults serve unless the firmware marks phases and alternating mode is on; only the low
    // byte of that field counts.
    if (!m_services || !m_firmware.phaseMarker || (GetLedTiming().alternating & 0xFF) == 0) return decoding;
    decoding.detectionMode = m_services->GetRunDetectionMode();
    decoding.dualUvAlternating = m_services->IsDualUvAlternating();
    return decoding;
}

std::optional<DetectorReading> PelkoDevice::ReadFrame() { return ReadFrame(AskDecoding()); }

void PelkoDevice::SetReadBatchMs(uint32_t ms) { m_readBatchMs = std::clamp(ms, kReadBatchMs, kIdleReadBatchMs); }

uint32_t PelkoDevice::BatchDueInMs() const {
    // A frame may already be held, or nothing is streaming: there is no batch to wait for.
    if (m_mayHoldFrame || !m_streaming) return 0;
    const uint32_t since = platform::TimeMs() - m_lastFillMs;
    // Copied once, so that the test and the subtraction use the same value. With a batch of 100
    // and 30 ms gone, 70 remain.
    const uint32_t batch = m_readBatchMs;
    return since < batch ? batch - since : 0;
}

bool PelkoDevice::FillScanner(size_t& got) {
    got = 0;
    const uint32_t since = platform::TimeMs() - m_lastFillMs;
    const uint32_t batch = m_readBatchMs;
    // ReadFrame holds the I/O lock during this sleep, so a command from another thread may wait
    // for the rest of the batch.
    if (since < batch) platform::SleepMs(batch - since);
    // What is waiting (as much as the scanner holds), else the next byte
    // within the link's time-out; the rest of its frame comes with the
    // next batch.
    uint8_t chunk[DetectorFrameScanner::kCapacity];
    // At least one byte is asked for, so an empty line makes Read wait. The scanner's space is the
    // upper limit, so Feed can take everything: 40 bytes waiting with space for 25 gives 25.
    const size_t want = std::min(m_scanner.Space(), std::max<size_t>(1, m_link->BytesAvailable()));
    const bool read = m_link->Read(chunk, want, got);
    m_lastFillMs = platform::TimeMs();
    if (!read) {
        LinkFailed();
        return false;
    }
    [[maybe_unused]] const size_t taken = m_scanner.Feed(chunk, got);
    assert(taken == got);
    return true;
}

void PelkoDevice::TakeWaitingBytes() {
    uint8_t chunk[DetectorFrameScanner::kCapacity];
    // Asks only for bytes already received, so it does not wait for more, and it leaves the batch
    // clock alone.
    const size_t want = std::min(m_scanner.Space(), m_link->BytesAvailable());
    size_t got = 0;
    if (want == 0 || !m_link->Read(chunk, want, got)) return;  // a failure shows with the next command
    [[maybe_unused]] const size_t taken = m_scanner.Feed(chunk, got);
    assert(taken == got);
}

std::optional<DetectorReading> PelkoDevice::ReadFrame(const DetectorDecoding& decoding) {
    if (!m_open) {
        // A lost link answers after a pause, taken outside the I/O lock,
        // so that no reader loop spins.
        if (m_linkLost) platform::SleepMs(100);
        return std::nullopt;
    }
    IoLock io(m_ioMutex);
    if (!io || !m_link) return std::nullopt;
    const bool alternating = (GetLedTiming().alternating & 0xFF) != 0 && m_firmware.phaseMarker;
    if (alternating)
        m_scanner.SetAlternating(true, decoding.dualUvAlternating, decoding.detectionMode);
    else
        m_scanner.SetAlternating(false);
    DetectorReading reading;
    // Noise is told by the bytes it spoiled, however the line batched them:
    // two frames' worth dropped with no frame cut between them.
    bool noisy = false;
    auto next = [&] {
        const uint64_t dropped = m_scanner.DroppedBytes();
        const uint64_t frames = m_scanner.Frames();
        const bool got = m_scanner.Next(reading);
        // The difference over this call is added to a member, so noise spread over several reads
        // still adds up. With frames of 20 bytes, 40 dropped bytes mark the line as noisy.
        m_noiseRun += m_scanner.DroppedBytes() - dropped;
        if (m_noiseRun >= 2 * m_scanner.FrameLength()) noisy = true;
        // Reset after the test above, so noise in front of a good frame is still noticed in the
        // same call.
        if (m_scanner.Frames() != frames) m_noiseRun = 0;
        m_droppedBytes = m_scanner.DroppedBytes();
        return got;
    };
    // Frames already received come first: reading on before taking them
    // let a backlog pile up until the held bytes overflowed.
    bool have = next();
    // Limits one call to about two frames' worth of new bytes, so that a stream without a usable
    // frame returns to the caller instead of looping on.
    size_t budget = 2 * m_scanner.FrameLength();
    while (!have && budget > 0) {
        size_t got = 0;
        if (!FillScanner(got)) return std::nullopt;
        if (got == 0) {
            // The line went quiet, so a held half of an alternating pair must not be matched with
            // a frame from after the gap.
            m_scanner.ForgetPartner();
            if (m_streaming) ReportOnce(m_reportedSilent, kStoppedSendingText);
            return std::nullopt;
        }
        // The budget is unsigned, so no more than what is left is taken off: 15 left and 30 read
        // gives 0.
        budget -= std::min(budget, got);
        have = next();
    }
    if (noisy) ReportOnce(m_reportedGarbage, "Error, the Pelko detector sends unreadable data.");
    // Enough bytes for another frame: the next read may need no batch.
    m_mayHoldFrame = m_scanner.Held() >= m_scanner.FrameLength();
    if (!have) return std::nullopt;
    // This is the time the reading was taken from the scanner, which may be a batch later than its
    // bytes arrived.
    reading.timeMs = platform::TimeMs();
    m_reportedSilent = false;
    if (!noisy) m_reportedGarbage = false;
    return reading;
}

bool PelkoDevice::ReadAveragedSample(DetectorReading& out) { return ReadAveragedSample(out, AskDecoding()); }

bool PelkoDevice::ReadAveragedSample(DetectorReading& out, const DetectorDecoding& decoding,
                                     const std::function<bool()>& goOn) {
    return ReadAveraged(out, decoding, goOn);
}

bool PelkoDevice::ReadAveragedSample(DetectorReading& out, const std::function<bool()>& goOn) {
    return ReadAveraged(out, AskDecoding(), goOn);
}

bool PelkoDevice::ReadAveraged(DetectorReading& out, const DetectorDecoding& decoding,
                               const std::function<bool()>& goOn) {
    // The link is taken frame by frame, so commands of other threads fit in
    // between while a long window fills.
    std::unique_lock<platform::TimedMutex> lock(m_averagerMutex, std::defer_lock);
    if (!platform::TryLockForMs(lock, kLockWaitMs)) return false;
    // One copy serves the whole sample, so a timing change during a long fill does not alter its
    // pairing.
    const LedTimingSettings block = GetLedTiming();
    const int pairs = DetectorAverager::PairsPerEntry(block.cycle, block.period);
    const bool read = m_averager.ReadAveraged(
        [&]() -> std::optional<DetectorReading> {
            // Updated before each frame, so the filling of the window can be followed while this
            // call is still running.
            m_entriesHeld = m_averager.HistorySize();
            // Asked before each frame, so a caller can break off a long fill; an empty function
            // means go on.
            if (goOn && !goOn()) return std::nullopt;
            return ReadFrame(decoding);
        },
        pairs, IsNewFirmware(), out);
    m_entriesHeld = m_averager.HistorySize();
    return read;
}

}  // namespace instrument
