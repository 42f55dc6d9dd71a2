/*
 * Finds the controller's FTDI link by COM number, sends it key and settings packets, and steps its
 * menus until the wanted one shows. A walk is a loop of query and key press: a NO_KEY packet asks
 * for status, the reply gives the menu state, and the state decides the next key. Functions given
 * a lock take it again inside calls that already hold it, so VekLock must be one that a thread can
 * lock repeatedly. The settings functions at the end work through VekDevice instead, whose packet
 * reads confirm what was sent.
 */
#include "instrument/vek_menus.h"

#include <chrono>
#include <thread>

#include "instrument/vek_device.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/try_lock_for.h"
#include "platform/wait_cursor.h"
#include "shell/prefs_file.h"

namespace instrument {

namespace {

constexpr int kMaxDevices = 6;
constexpr uint32_t kSetupReadMs = 5000;
constexpr int kMaxSettingsAttempt = 5;

// Holds the given lock (if any) for a bounded time; false when it could not be taken.
class OptionalLock {
public:
    explicit OptionalLock(VekLock* lock) : lock_(lock) {
        if (lock_) taken_ = platform::TryLockForMs(*lock_, kVekLockWaitMs);
    }
    ~OptionalLock() {
        if (lock_ && taken_) lock_->unlock();
    }
    // No lock at all counts as held, so callers without one go ahead; only a timed-out wait gives
    // false.
    explicit operator bool() const { return !lock_ || taken_; }

private:
    VekLock* lock_;
    bool taken_ = false;
};

// Close comes last because the purge, reset and bit mode calls need the handle still open.
void Release(platform::FtdiLink& link) {
    link.Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    link.ResetDevice();
    link.SetBitMode(0x80, 0x20);
    link.Close();
}

bool WriteKey(platform::FtdiLink* link, int menuState, uint8_t key, uint8_t value) {
    return SendCmd1Raw(link, EncodeCmd1(MakeKeyPacket(key, menuState, value)));
}

// A status query and its reply; 0 when no reply came, -1 when the write failed.
int QueryOnce(platform::FtdiLink* link, VekLock* lock, Cmd1KeyPacket& reply) {
    // NO_KEY makes SendVekKey leave the reply unread, so the read below can pick it up.
    if (!SendVekKey(link, VEK_MAIN, NO_KEY, lock)) return -1;
    return ReadVekReply(link, reply, lock) ? 1 : 0;
}

// Walk to a scan menu through SETUP with the given key.
bool GoToScanMenu(platform::FtdiLink* link, VekLock* lock, uint8_t key, int target) {
    OptionalLock held(lock);
    if (!held) return false;
    const int s = GetVekMenuState(link, lock);
    if (s < VEK_MAIN) return false;
    if (s == target) return true;
    if (!GoToVekSetup(link, lock)) return false;
    if (!SendVekKey(link, s, key, lock)) return false;
    int state = GetVekMenuState(link, lock);
    // The key is repeated only while SETUP still shows. Any other state ends the loop, and the
    // final comparison tells arrival from a wrong menu or a lost reply.
    for (int n = 0; state == VEK_SETUP && n < kMaxWalkKeys; ++n) {
        if (!SendVekKey(link, VEK_SETUP, key, lock)) return false;
        state = GetVekMenuState(link, lock);
    }
    return state == target;
}

}  // namespace

std::unique_ptr<platform::FtdiLink> OpenControllerLink(int comNumber, int baud, uint32_t timeoutMs) {
    for (int index = 0; index < kMaxDevices; ++index) {
        std::string serial;
        if (!platform::FtdiListSerialByIndex(index, serial)) continue;
        auto link = platform::FtdiLink::OpenBySerialNumber(serial);
        // A listed device that will not open ends the whole search, unlike one with another COM
        // number, which is released and passed over.
        if (!link) return nullptr;
        int number = 0;
        if (!link->GetComPortNumber(number) || number != comNumber) {
            Release(*link);
            continue;
        }
        link->SetBitMode(0x80, 0x20);
        if (!link->SetBaudRate(baud)) link->SetBaudRate(9600);  // an unusable setting still gets a link
        link->SetDataCharacteristics(8, 0, 0);
        link->SetTimeouts(timeoutMs, timeoutMs);
        // FTDI chips hold back a partly filled USB packet until this timer runs out, so 2 ms
        // brings short replies in sooner than the usual 16 ms.
        link->SetLatencyTimer(2);
        link->SetFlowControl(0);
        link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
        return link;
    }
    return nullptr;
}

std::unique_ptr<platform::FtdiLink> OpenFtdiByComPort(int comNumber, const std::string& startDir) {
    int baud = 0;
    {
        // The inner block destroys the preferences object before the link is opened.
        PrefsFile prefs(startDir);
        baud = prefs.GetInt(prefs_keys::kBaudRate);
    }
    return OpenControllerLink(comNumber, baud);
}

// The first device that will not open or tell its port number stops the listing. Ports found
// before it are kept, and the answer is still true if there are some.
bool EnumerateFtdiComPorts(std::vector<int>& comNumbers) {
    platform::WaitCursor wait;
    comNumbers.clear();
    for (int index = 0; index < kMaxDevices; ++index) {
        std::string serial;
        if (!platform::FtdiListSerialByIndex(index, serial)) continue;
        auto link = platform::FtdiLink::OpenBySerialNumber(serial);
        if (!link) break;
        link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
        int number = 0;
        const bool known = link->GetComPortNumber(number);
        link->Close();
        if (!known) break;
        comNumbers.push_back(number);
    }
    return !comNumbers.empty();
}

bool WriteBytesPaced(platform::FtdiLink* link, const uint8_t* bytes, size_t count, size_t& written,
                     uint32_t delayMs) {
    written = 0;
    if (!link) return false;
    for (size_t i = 0; i < count; ++i) {
        // The deadline is set before the write, so the write's own time counts towards the pause:
        // with a 5 ms delay and a 2 ms write, 3 ms are slept. The last byte is followed by a pause
        // too, which spaces it from the next packet.
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        size_t n = 0;
        if (!link->Write(bytes + i, 1, n)) return false;
        written += n;
        // Slept, not spun: the pause between bytes costs no CPU.
        std::this_thread::sleep_until(next);
    }
    return true;
}

bool SendCmd0Raw(platform::FtdiLink* link, const Cmd0Bytes& packet) {
    size_t written = 0;
    // A write can succeed yet take no byte, and nothing is resent, so the count must be compared
    // as well.
    return WriteBytesPaced(link, packet.data(), packet.size(), written, kRawPacingMs) && written == packet.size();
}

bool SendCmd1Raw(platform::FtdiLink* link, const Cmd1Bytes& packet) {
    size_t written = 0;
    return WriteBytesPaced(link, packet.data(), packet.size(), written, kRawPacingMs) && written == packet.size();
}

bool SendVekKey(platform::FtdiLink* link, int menuState, uint8_t key, VekLock* lock) {
    if (!link) return false;
    link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    OptionalLock held(lock);
    if (!held || !WriteKey(link, menuState, key, 0)) return false;
    if (key != NO_KEY) {
        Cmd1KeyPacket reply;
        ReadVekReply(link, reply, lock);  // its absence is not an error
    }
    return true;
}

bool SendVekKeyValue(platform::FtdiLink* link, int menuState, uint8_t key, float seconds, VekLock* lock) {
    if (!link) return false;
    link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    // Written as a negated range so that NaN is refused too. The upper bound is what one byte
    // holds in tenths of a second.
    if (!(seconds >= 0.0f && seconds <= 25.5f)) return false;
    // The cast cuts off, so 2.5 s becomes 25, 1.29 s becomes 12 and 25.5 s becomes 255. The small
    // addend keeps a product just below a whole tenth from losing that tenth.
    const uint8_t value = static_cast<uint8_t>(seconds * 10.0f + 0.0001f);
    OptionalLock held(lock);
    if (!held || !WriteKey(link, menuState, key, value)) return false;
    if (key != NO_KEY) {
        // Sent at most three times until the controller answers.
        Cmd1KeyPacket reply;
        for (int send = 1; send < 3; ++send) {
            if (ReadVekReply(link, reply, lock)) return true;
            if (!WriteKey(link, menuState, key, value)) return false;
        }
        // The result is ignored: after three unanswered sends the function still returns true,
        // which therefore means written, not acknowledged.
        ReadVekReply(link, reply, lock);
    }
    return true;
}

bool ReadVekReply(platform::FtdiLink* link, Cmd1KeyPacket& reply, VekLock* lock) {
    if (!link) return false;
    constexpr size_t kBuffer = 4096;
    std::vector<uint8_t> buffer(kBuffer, 0);
    size_t collected = 0;
    OptionalLock held(lock);
    if (!held) return false;
    const uint32_t start = platform::TimeMs();
    // Leaving room for one more packet keeps the next read inside the buffer. The time is checked
    // only between reads, so a read that blocks can stretch the wait.
    while (collected < kBuffer - kCmd1Size && platform::TimeMs() - start < kVekReplyWaitMs) {
        size_t n = 0;
        if (!link->Read(buffer.data() + collected, kCmd1Size, n)) return false;
        collected += n;
        size_t at = 0;
        // The search covers everything collected so far, so a packet split over two reads or
        // preceded by stray bytes is still found.
        if (collected >= kCmd1Size && FindCmd1Packet(buffer.data(), collected, at, reply)) return true;
    }
    return false;
}

// Asks a second time only after silence, not after a failed write. Both failures come back as 0,
// so callers can't tell them apart.
int GetVekMenuState(platform::FtdiLink* link, VekLock* lock) {
    Cmd1KeyPacket reply;
    int r = QueryOnce(link, lock, reply);
    if (r == 0) r = QueryOnce(link, lock, reply);
    return r > 0 ? reply.ucUVMenuStatus : 0;
}

// Makes up to three rounds of at most two queries, six in all. A reply whose menu state is 0 does
// not count as an answer.
bool PingVek(platform::FtdiLink* link) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Cmd1KeyPacket reply;
        int r = QueryOnce(link, nullptr, reply);
        if (r < 0) continue;
        if (r == 0) r = QueryOnce(link, nullptr, reply);
        if (r > 0 && reply.ucUVMenuStatus != 0) return true;
    }
    return false;
}

static bool QueryLimit(platform::FtdiLink* link, VekLock* lock, uint8_t bit) {
    // Held over both the query and its reply, so that no other user of the lock can read the reply
    // in between.
    OptionalLock held(lock);
    if (!held || !SendVekKey(link, VEK_MAIN, NO_KEY, lock)) return false;
    Cmd1KeyPacket reply;
    if (!ReadVekReply(link, reply, lock)) return false;
    // A cleared bit means the switch is reached. False also stands for a busy lock or a missing
    // reply, so it does not prove that the piston is away from the limit.
    return (reply.ucCntlInfo & bit) == 0;
}

bool QueryLowerLimit(platform::FtdiLink* link, VekLock* lock) { return QueryLimit(link, lock, kVekLowerLimitBit); }
bool QueryUpperLimit(platform::FtdiLink* link, VekLock* lock) { return QueryLimit(link, lock, kVekUpperLimitBit); }

bool GoToVekMain(platform::FtdiLink* link, VekLock* lock) {
    OptionalLock held(lock);
    if (!held) return false;
    int s = GetVekMenuState(link, lock);
    if (s < VEK_MAIN) return false;
    // The state is read afresh after each key, since a key may go unheeded; kMaxWalkKeys bounds
    // the presses if the menu never moves.
    for (int n = 0; s > VEK_MAIN && n < kMaxWalkKeys; ++n) {
        if (!SendVekKey(link, s, KEY_5, lock)) return false;
        s = GetVekMenuState(link, lock);
    }
    return s == VEK_MAIN;
}

bool GoToVekSetup(platform::FtdiLink* link, VekLock* lock) {
    OptionalLock held(lock);
    if (!held) return false;
    int s = GetVekMenuState(link, lock);
    if (s < VEK_MAIN) return false;
    for (int n = 0; s == VEK_MAIN && n < kMaxWalkKeys; ++n) {
        if (!SendVekKey(link, s, KEY_1, lock)) return false;
        s = GetVekMenuState(link, lock);
    }
    // Steps back from deeper menus, including one the loop above may have run into past SETUP.
    for (int n = 0; s > VEK_SETUP && n < kMaxWalkKeys; ++n) {
        if (!SendVekKey(link, s, KEY_5, lock)) return false;
        s = GetVekMenuState(link, lock);
    }
    return s == VEK_SETUP;
}

bool GoToVekMscn(platform::FtdiLink* link, VekLock* lock) { return GoToScanMenu(link, lock, KEY_3, VEK_MSCN); }
bool GoToVek4Scn(platform::FtdiLink* link, VekLock* lock) { return GoToScanMenu(link, lock, KEY_2, VEK_4SCN); }

bool WaitForSetupMode(Cmd0SettingsPacket& out, VekDevice* device) {
    if (!device) return false;
    // Drops packets received earlier, so that old settings are not taken for the ones read after
    // the walk.
    device->Purge();
    // The caller says what failed: a box from here would hold a worker.
    if (!device->GoToSetupMenu()) return false;
    const uint32_t start = platform::TimeMs();
    while (platform::TimeMs() - start < kSetupReadMs)
        if (device->ReadCmd0Packet(out)) return true;
    return false;
}

Cmd0Bytes BuildSettingsPacket(const Cmd0SettingsPacket& s) {
    Cmd0SettingsPacket p;
    p.header = s.header;
    // Recomputed rather than copied, so header and complement add up to 0xFF whatever the caller's
    // struct held: 0x10 gives 0xEF.
    p.complement = static_cast<uint8_t>(0xFF - s.header);
    p.ucDutyCycleA = s.ucDutyCycleA;
    p.ucWavelenghtA = s.ucWavelenghtA;
    p.ucWavelenghtB = s.ucWavelenghtB;
    p.ucRotor = s.ucRotor;
    p.ucATODGain = s.ucATODGain == 0 ? 1 : s.ucATODGain;
    p.uiIntegrationTime = s.uiIntegrationTime;
    p.uiScanDist = s.uiScanDist;
    p.uiTubeTopPistonPos = s.uiTubeTopPistonPos;
    p.uiTubeEndPistonPos = s.uiTubeEndPistonPos;
    p.iScanSpeed = s.iScanSpeed;  // big-endian on the wire like every other field
    return EncodeCmd0(p);
}

bool SendSettingsPacket(const Cmd0SettingsPacket& settings, VekDevice* device, int attempt) {
    platform::WaitCursor wait;
    if (!device) return false;
    // The bound is inclusive: starting at 1 allows five sends, at 4 two, and at 6 none, which
    // returns false. Only a missing echo leads to another round; a failed send ends the loop at
    // once.
    for (int a = attempt; a <= kMaxSettingsAttempt; ++a) {
        device->Purge();
        const Cmd0Bytes packet = BuildSettingsPacket(settings);
        if (!device->SendCmd0Packet(packet)) {
            device->Purge();
            return false;
        }
        Cmd0SettingsPacket sent;
        // The comparison uses the values decoded from the packet, not the caller's settings,
        // because building it may change them: a gain of 0 goes out as 1 and is expected back as
        // 1.
        IsValidCmd0Packet(packet.data(), sent);
        if (device->WaitForCmd0Echo(sent)) return true;
    }
    return false;
}

}  // namespace instrument
