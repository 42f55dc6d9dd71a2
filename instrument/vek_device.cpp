/*
 * Talks to the controller over an FTDI link: commands go out as keys or paced packets, and replies
 * gather in a byte ring that the packet readers search. written_ and consumed_ are running totals
 * whose difference is the unread count. commandLock_ keeps command sequences whole, readLock_
 * guards the ring and the link's reads, and packetsMutex_ guards the last packets and the
 * observers. Where they nest, they are taken in that order.
 */
#include "instrument/vek_device.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/ftdi_link.h"
#include "platform/try_lock_for.h"
#include "shell/big_message_box.h"
#include "shell/debug_file.h"

namespace instrument {

namespace {

std::mutex g_warningMutex;
VekWarningHandler g_warningHandler;

void Warn(const std::string& text) {
    // The handler is copied and called outside the mutex, so it may itself set another handler
    // without deadlock.
    VekWarningHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_warningMutex);
        handler = g_warningHandler;
    }
    if (handler) handler(text);
    else BigMessageBox("Warning", text, MB_ICONEXCLAMATION, nullptr, 0);
}

// Takes a timed mutex for at most ms; releases it on destruction if taken.
class TimedHold {
public:
    TimedHold(platform::TimedMutex* m, uint32_t ms) : m_(m) {
        // With a null mutex nothing is taken, and Taken() is false just as after a time-out.
        if (m_) taken_ = platform::TryLockForMs(*m_, ms);
    }
    ~TimedHold() {
        if (m_ && taken_) m_->unlock();
    }
    bool Taken() const { return taken_; }

private:
    platform::TimedMutex* m_;
    bool taken_ = false;
};

}  // namespace

void SetVekWarningHandler(VekWarningHandler handler) {
    std::lock_guard<std::mutex> lock(g_warningMutex);
    g_warningHandler = std::move(handler);
}

VekDevice::VekDevice(const std::string& folder, int comNumber, int baud, int interByteDelayMs,
                     platform::TimedMutex* externalLock)
    : folder_(folder), comNumber_(comNumber), baud_(baud), interByteDelayMs_(interByteDelayMs),
      externalLock_(externalLock) {
    Open();
    // A failed open leaves link_ null, which the other methods check for. The version is asked for
    // here only, so Reopen keeps the earlier result.
    if (link_) CheckMenuVersion();
}

VekDevice::~VekDevice() {
    if (link_) link_->Close();
}

bool VekDevice::Open() {
    link_ = OpenControllerLink(comNumber_, baud_, 100);
    open_ = link_ != nullptr;
    if (open_) ++linkOpens_;
    return open_;
}

bool VekDevice::IsUnplugged() const {
    const platform::FtdiLink* link = link_.get();
    return !link || link->IsHungUp();
}

// If either lock is not free in time, it returns false with the old link untouched. Both are held
// while link_ is replaced, since senders and readers use the raw pointer.
bool VekDevice::Reopen() {
    if (!platform::TryLockForMs(commandLock_, kVekLockWaitMs)) return false;
    std::lock_guard<VekLock> lock(commandLock_, std::adopt_lock);
    // The reader thread may be in a read step: the link changes only under the read lock.
    if (!platform::TryLockForMs(readLock_, kPurgeLockWaitMs)) return false;
    std::lock_guard<platform::TimedMutex> read(readLock_, std::adopt_lock);
    open_ = false;
    if (link_) link_->Close();
    link_.reset();
    // Bytes of the old link must not be joined with the first ones of the new link into a packet.
    written_ = consumed_ = 0;
    {
        // What the old link last said is no position of the piston now.
        std::lock_guard<std::mutex> packets(packetsMutex_);
        lastReading_.reset();
    }
    return Open();
}

// Without a reply the version fields stay as they were. Equal versions give no warning.
void VekDevice::CheckMenuVersion() {
    if (!SendVekKey(link_.get(), VEK_MAIN, NO_KEY, &commandLock_)) return;
    Cmd1KeyPacket reply;
    if (!ReadVekReply(link_.get(), reply, &commandLock_)) return;
    const int v = reply.ucUVMenuVersion;
    if (v < kHostMenuVersion) {
        firmwareOlder_ = true;
        Warn("Warning: UV unit firmware should be upgraded to match Nivora software!");
    } else if (v > kHostMenuVersion) {
        firmwareNewer_ = true;
        Warn("Warning: Nivora software should be upgraded to match UV firmware!");
    }
    firmwareVersion_ = v <= 24 ? "4.202 or earlier" : v == 25 ? "4.207" : v == 26 ? "4.210" : "Higher than 4.210";
}

// The caller holds readLock_, and n may not exceed kCmd0Size, the size of the buffer. False means
// that nothing new arrived, and the packet readers then stop without searching the old bytes
// again.
bool VekDevice::FillRing(size_t n) {
    if (!link_) return false;
    uint8_t buffer[kCmd0Size];
    size_t got = 0;
    if (!link_->Read(buffer, n, got) || got == 0) return false;
    for (size_t i = 0; i < got; ++i) ring_[(written_ + i) % kRingSize] = buffer[i];
    written_ += static_cast<uint32_t>(got);
    // A stream that never forms a packet may not outgrow the ring: the oldest bytes go.
    if (written_ - consumed_ > kRingSize) consumed_ = written_ - static_cast<uint32_t>(kRingSize);
    return true;
}

// Copies without consuming, so the caller decides afterwards how far consumed_ moves.
void VekDevice::CopyUnread(uint8_t* out, size_t offset, size_t count) const {
    for (size_t k = 0; k < count; ++k) out[k] = ring_[(consumed_ + offset + k) % kRingSize];
}

bool VekDevice::ReadCmd3Packet(Cmd3ProbePacket& out) {
    if (!link_ || !platform::TryLockForMs(readLock_, kReadLockWaitMs)) return false;
    std::lock_guard<platform::TimedMutex> lock(readLock_, std::adopt_lock);
    if (!FillRing(kCmd3Size)) return false;
    const size_t unread = written_ - consumed_;
    if (unread < kCmd3Size) return false;
    // A packet may run over the ring's end, so the search works on a straight copy.
    std::vector<uint8_t> window(unread);
    CopyUnread(window.data(), 0, unread);
    size_t start = 0;
    Cmd3ProbePacket p;
    if (!FindCmd3Packet(window.data(), unread, start, p)) {
        // Keeps the last kCmd3Size - 1 bytes, which may be the start of a packet still arriving.
        // With exactly kCmd3Size unread, a single byte goes.
        consumed_ += static_cast<uint32_t>(unread - kCmd3Size + 1);
        return false;
    }
    // Skips whatever came before the packet as well; bytes behind it stay for the next call.
    consumed_ += static_cast<uint32_t>(start + kCmd3Size);
    out = p;
    std::lock_guard<std::mutex> packets(packetsMutex_);
    lastCmd3_ = p;
    lastReading_ = PistonReading{p.iPistonPos, p.iPistonSpeed, ReadingSource::kScan};
    return true;
}

bool VekDevice::ReadCmd2Packet(Cmd2DataPacket& out) {
    if (!link_ || !platform::TryLockForMs(readLock_, kReadLockWaitMs)) return false;
    std::lock_guard<platform::TimedMutex> lock(readLock_, std::adopt_lock);
    if (!FillRing(kCmd2Size)) return false;
    const size_t unread = written_ - consumed_;
    if (unread < kCmd2Size) return false;
    std::vector<uint8_t> window(unread);
    CopyUnread(window.data(), 0, unread);
    size_t start = 0;
    Cmd2DataPacket p;
    if (!FindCmd2Packet(window.data(), unread, start, p)) {
        consumed_ += static_cast<uint32_t>(unread - kCmd2Size + 1);
        return false;
    }
    consumed_ += static_cast<uint32_t>(start + kCmd2Size);
    out = p;
    std::function<void(const Cmd2DataPacket&)> observer;
    {
        std::lock_guard<std::mutex> packets(packetsMutex_);
        lastCmd2_ = p;
        // The position's bits are read as signed, so 65436 becomes -100.
        lastReading_ = PistonReading{static_cast<int16_t>(p.uiPistonPos), p.iPistonspeed, ReadingSource::kData};
        observer = cmd2Observer_;
    }
    // Called outside packetsMutex_, so the observer can use the getters or replace itself. The
    // read lock is still held: a slow observer holds up other reads and purges.
    if (observer) observer(p);
    return true;
}

bool VekDevice::ReadCmd0Packet(Cmd0SettingsPacket& out) {
    if (!link_ || !platform::TryLockForMs(readLock_, kReadLockWaitMs)) return false;
    std::lock_guard<platform::TimedMutex> lock(readLock_, std::adopt_lock);
    if (!FillRing(kCmd0Size)) return false;
    const size_t unread = written_ - consumed_;
    if (unread < kCmd0Size) return false;
    std::vector<uint8_t> window(unread);
    CopyUnread(window.data(), 0, unread);
    size_t start = 0;
    Cmd0SettingsPacket p;
    // Without a packet the bytes stay: the next call searches them again with the new ones.
    if (!FindCmd0Packet(window.data(), unread, start, p)) return false;
    consumed_ += static_cast<uint32_t>(start + kCmd0Size);
    out = p;
    std::function<void(const Cmd0SettingsPacket&)> observer;
    {
        std::lock_guard<std::mutex> packets(packetsMutex_);
        lastCmd0_ = p;
        lastReading_ = PistonReading{static_cast<int16_t>(p.uiPistonPos), p.iPistonSpeed, ReadingSource::kSettings};
        observer = cmd0Observer_;
    }
    if (observer) observer(p);
    // The scan speed is read big-endian like the controller sends it.
    return p.uiIntegrationTime != 0 && p.iScanSpeed > 0;
}

bool VekDevice::Cmd0Waiting() {
    if (!platform::TryLockForMs(readLock_, kReadLockWaitMs)) return false;
    std::lock_guard<platform::TimedMutex> lock(readLock_, std::adopt_lock);
    // Counts what waits in the link alone; bytes already moved to the ring are not included.
    return link_ && link_->BytesAvailable() >= kCmd0Size;
}

std::optional<Cmd0SettingsPacket> VekDevice::GetLastCmd0() const {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    return lastCmd0_;
}

// The reading of whichever packet kind came last; empty before the first packet and after Reopen.
std::optional<VekDevice::PistonReading> VekDevice::GetLastPistonReading() const {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    return lastReading_;
}

std::optional<Cmd3ProbePacket> VekDevice::GetLastCmd3() const {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    return lastCmd3_;
}

std::optional<Cmd2DataPacket> VekDevice::GetLastCmd2() const {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    return lastCmd2_;
}

// Reads packets until one matches what was sent or kEchoWaitMs has passed. Other packets are
// consumed on the way, and one that ReadCmd0Packet refuses is not compared. The time is checked
// between reads, so the last read can run past it.
bool VekDevice::WaitForCmd0Echo(const Cmd0SettingsPacket& sent) {
    if (!link_) return false;
    const uint32_t start = platform::TimeMs();
    // Only what came in before the echo goes: purging the output too could
    // drop the packet just written before it has all gone out.
    PurgeInput();
    while (platform::TimeMs() - start < kEchoWaitMs) {
        Cmd0SettingsPacket received;
        if (ReadCmd0Packet(received) && SettingsEchoMatches(sent, received)) return true;
        std::this_thread::yield();
    }
    return false;
}

bool VekDevice::SendCmd0Packet(const Cmd0Bytes& packet) {
    if (!link_) return false;
    Purge();
    if (!platform::TryLockForMs(commandLock_, kVekLockWaitMs)) return false;
    std::lock_guard<VekLock> lock(commandLock_, std::adopt_lock);
    // The packet goes out only once the controller is in its setup menu. The command lock is held
    // from this check to the last byte, so no other command sequence can leave the menu in
    // between.
    if (GetVekMenuState(link_.get(), &commandLock_) != VEK_SETUP) {
        Purge();
        if (!GoToVekSetup(link_.get(), &commandLock_)) return false;
    }
    size_t written = 0;
    // True means that every byte was written, not that the controller took the settings;
    // WaitForCmd0Echo checks that.
    return WriteBytesPaced(link_.get(), packet.data(), packet.size(), written,
                           static_cast<uint32_t>(interByteDelayMs_)) &&
           written == packet.size();
}

bool VekDevice::SendCmd1Packet(const Cmd1Bytes& packet) {
    if (!link_ || !platform::TryLockForMs(commandLock_, kVekLockWaitMs)) return false;
    std::lock_guard<VekLock> lock(commandLock_, std::adopt_lock);
    Purge();
    size_t written = 0;
    const bool ok = WriteBytesPaced(link_.get(), packet.data(), packet.size(), written,
                                    static_cast<uint32_t>(interByteDelayMs_)) &&
                    written == packet.size();
    std::function<void(const Cmd1Bytes&)> observer;
    {
        std::lock_guard<std::mutex> packets(packetsMutex_);
        observer = cmd1Observer_;
    }
    // Told only of packets written in full, and with the command lock still held.
    if (ok && observer) observer(packet);
    return ok;
}

void VekDevice::StoreSettingsPacket(const Cmd0Bytes& packet) {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    storedSettings_ = packet;
}

bool VekDevice::PressKey(uint8_t key) {
    if (!link_) return false;
    Purge();
    if (!SendVekKey(link_.get(), VEK_MAIN, key, &commandLock_)) return false;
    if (key == KEY_2) {
        std::lock_guard<std::mutex> packets(packetsMutex_);
        // Replaces the reading with a default one, so a position from before this key is not taken
        // for a current one.
        lastReading_ = PistonReading{};
    }
    return true;
}

bool VekDevice::SendValveCommand(uint8_t key, float seconds) {
    if (!link_ || (key != KEY_6 && key != KEY_7)) return false;
    // After the exit has shut the valves, opening is refused, while a command of 0 seconds, which
    // closes, still passes.
    if (valvesShut_ && seconds > 0.0f) return false;
    Purge();
    return SendValveKey(key, seconds);
}

bool VekDevice::SendValveCommandLocked(uint8_t key, float seconds) {
    if (!link_ || (key != KEY_6 && key != KEY_7)) return false;
    if (valvesShut_ && seconds > 0.0f) return false;
    // Unlike SendValveCommand, this does not wait for externalLock_. PurgeHeld still takes the
    // read lock, so the caller may not be holding that one.
    PurgeHeld();
    return SendValveKey(key, seconds);
}

bool VekDevice::SendValveKey(uint8_t key, float seconds) {
    // The exit's check and this send under one command lock: a routine's
    // step sent while the program leaves is either seen and closed by the
    // exit, or refused.
    if (!platform::TryLockForMs(commandLock_, kVekLockWaitMs)) return false;
    std::lock_guard<VekLock> lock(commandLock_, std::adopt_lock);
    // Checked again under the lock, since the exit may have set the flag while this call was
    // waiting.
    if (valvesShut_ && seconds > 0.0f) return false;
    return NoteValveCommand(key, seconds, SendVekKeyValue(link_.get(), VEK_MAIN, key, seconds, &commandLock_));
}

// Keeps the record that ShutValvesForExit goes by. An opening counts even when sending failed; a
// closing counts only when sent, so after a failed one the exit tries again.
bool VekDevice::NoteValveCommand(uint8_t key, float seconds, bool sent) {
    const int v = key == KEY_6 ? 0 : 1;
    // A command that may have reached the controller counts as opening it.
    if (seconds > 0.0f) {
        // 2.5 seconds give now + 2501 ms; the extra one covers a fraction of a millisecond lost in
        // the cast.
        valveOpenUntil_[v] = platform::TimeMs() + static_cast<uint32_t>(seconds * 1000.0f) + 1;
        valveOpen_[v] = true;
    } else if (sent) {
        valveOpen_[v] = false;
    }
    return sent;
}

bool VekDevice::ShutValvesForExit() {
    if (!platform::TryLockForMs(commandLock_, kVekLockWaitMs)) {
        // Even without the lock later openings are refused, but no close command has been sent,
        // hence false.
        valvesShut_ = true;
        return false;
    }
    std::lock_guard<VekLock> lock(commandLock_, std::adopt_lock);
    valvesShut_ = true;
    bool closed = true;
    for (uint8_t key : {KEY_6, KEY_7}) {
        const int v = key == KEY_6 ? 0 : 1;
        if (!valveOpen_[v]) continue;
        // Its time ran out: the controller closed it itself.
        if (static_cast<int32_t>(platform::TimeMs() - valveOpenUntil_[v]) >= 0) {
            valveOpen_[v] = false;
            continue;
        }
        // The send stands before the && so that a failure on the first valve does not skip the
        // second. It takes the command lock again on this thread, which relies on VekLock being
        // recursive.
        closed = SendValveCommand(key, 0.0f) && closed;
    }
    return closed;
}

bool VekDevice::EnterAutoMode() {
    DebugFile log("pressKeyLog.txt", folder_);
    log.Write("entering auto mode.\n");
    if (!link_) {
        log.Write("Error, unable to enter setup mode.\n");
        return false;
    }
    // KEY_2 is sent from the setup menu: a controller already there gets it directly, any other is
    // taken there first.
    if (GetVekMenuState(link_.get(), &commandLock_) == VEK_SETUP) {
        Purge();
        SendVekKey(link_.get(), VEK_MAIN, KEY_2, &commandLock_);
        platform::SleepMs(200);
        return true;
    }
    Purge();
    if (!GoToVekSetup(link_.get(), &commandLock_)) {
        log.Write("Error, unable to enter setup mode.\n");
        return false;
    }
    Purge();
    if (!SendVekKey(link_.get(), VEK_MAIN, KEY_2, &commandLock_)) {
        log.Write("error, unable to enter auto mode.\n");
        return false;
    }
    platform::SleepMs(200);
    return true;
}

// These two purge nothing beforehand, unlike GoToSetupMenu.
bool VekDevice::GoTo4ScnMenu() { return link_ && GoToVek4Scn(link_.get(), &commandLock_); }
bool VekDevice::GoToMscnMenu() { return link_ && GoToVekMscn(link_.get(), &commandLock_); }

bool VekDevice::GoToSetupMenu() {
    if (!link_) return false;
    Purge();
    return GoToVekSetup(link_.get(), &commandLock_);
}

// Old input is purged before the question is put. False also comes back without a link, so it does
// not prove that the piston is off the limit; the same holds for IsAtUpperLimit.
bool VekDevice::IsAtLowerLimit() {
    if (!link_) return false;
    Purge();
    return QueryLowerLimit(link_.get(), &commandLock_);
}

bool VekDevice::IsAtUpperLimit() {
    if (!link_) return false;
    Purge();
    return QueryUpperLimit(link_.get(), &commandLock_);
}

void VekDevice::Purge() {
    // The session's lock keeps a sample read from being cut in half; a
    // purge still goes ahead when the lock is not free within 5000 ms.
    TimedHold hold(externalLock_, kPurgeLockWaitMs);
    PurgeHeld();
}

void VekDevice::PurgeHeld() { ClearInput(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx); }

// Leaves the output side alone, so a command still on its way out is not cut off.
void VekDevice::PurgeInput() {
    TimedHold hold(externalLock_, kPurgeLockWaitMs);
    ClearInput(platform::kFtdiPurgeRx);
}

// Waits for the read lock without a time limit, so a caller must not hold it. Ring and link are
// cleared under that one lock, which keeps a reader from joining bytes from before the purge to
// later ones.
void VekDevice::ClearInput(int linkMask) {
    // A read step holds the read lock for at most its read time-out.
    std::lock_guard<platform::TimedMutex> lock(readLock_);
    written_ = consumed_ = 0;
    std::fill(std::begin(ring_), std::end(ring_), 0);
    if (link_) link_->Purge(linkMask);
}

// An empty function removes the observer. A read that has already copied the old one may still
// call it once after this returns, so what it refers to must live that long; the other two setters
// work the same way.
void VekDevice::SetCmd0Observer(std::function<void(const Cmd0SettingsPacket&)> observer) {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    cmd0Observer_ = std::move(observer);
}

void VekDevice::SetCmd2Observer(std::function<void(const Cmd2DataPacket&)> observer) {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    cmd2Observer_ = std::move(observer);
}

void VekDevice::SetCmd1Observer(std::function<void(const Cmd1Bytes&)> observer) {
    std::lock_guard<std::mutex> lock(packetsMutex_);
    cmd1Observer_ = std::move(observer);
}

// Opens a temporary device that closes its link on return. Opening the port is not enough: the
// controller must also reach its setup menu, so a successful probe leaves it there. The
// constructor's version check can raise a warning.
bool ProbeControllerPort(int comNumber, const std::string& folder, int baud, int interByteDelayMs) {
    VekDevice probe(folder, comNumber, baud, interByteDelayMs, nullptr);
    if (!probe.IsOpen()) return false;
    probe.Purge();
    return GoToVekSetup(probe.GetFtdiHandle(), &probe.CommandLock());
}

}  // namespace instrument
