// The link layer against the station simulator over real pseudo-terminals:
// listing, opening by COM number, packets and commands both ways, and each
// injected fault ending in a clear failure rather than a hang.
#include <gtest/gtest.h>

#include <vector>

#include "instrument/controller_packet.h"
#include "instrument/detector_protocol.h"
#include "instrument/vek_menus.h"
#include "platform/clock.h"
#include "platform/ftdi_link.h"
#include "platform/serial_port.h"
#include "tests/support/sim_station.h"

using namespace instrument;
using platform::FtdiLink;
using station_sim::SimDevice;

namespace {

// Opens the device with this COM number the way the drivers do.
std::unique_ptr<FtdiLink> OpenCom(int com, int baud, uint32_t timeoutMs) {
    return OpenControllerLink(com, baud, timeoutMs);
}

bool WriteAll(FtdiLink& link, const std::vector<uint8_t>& bytes) {
    size_t n = 0;
    return link.Write(bytes.data(), bytes.size(), n) && n == bytes.size();
}

// Sends a key packet and reads until a CMD1 reply shows up (at most 3000 ms).
bool KeyExchange(FtdiLink& link, uint8_t key, int state, Cmd1KeyPacket& reply) {
    const Cmd1Bytes b = EncodeCmd1(MakeKeyPacket(key, state));
    if (!WriteAll(link, std::vector<uint8_t>(b.begin(), b.end()))) return false;
    std::vector<uint8_t> got;
    const uint32_t start = platform::TimeMs();
    while (platform::TimeMs() - start < 3000) {
        uint8_t chunk[10];
        size_t n = 0;
        if (!link.Read(chunk, sizeof chunk, n)) return false;
        got.insert(got.end(), chunk, chunk + n);
        size_t at = 0;
        if (FindCmd1Packet(got.data(), got.size(), at, reply)) return true;
    }
    return false;
}

// A detector command and its one-byte answer.
bool Command(FtdiLink& link, uint8_t cmd, int value, uint8_t& answer) {
    link.Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    std::vector<uint8_t> bytes{cmd};
    if (value >= 0) bytes.push_back(static_cast<uint8_t>(value));
    if (!WriteAll(link, bytes)) return false;
    size_t n = 0;
    return link.Read(&answer, 1, n) && n == 1;
}

// Reads frames byte by byte, as the driver does, until one decodes.
bool NextFrame(FtdiLink& link, size_t length, DetectorReading& r, int maxBytes = 200) {
    std::vector<uint8_t> ring;
    for (int i = 0; i < maxBytes; ++i) {
        uint8_t b;
        size_t n = 0;
        if (!link.Read(&b, 1, n) || n == 0) return false;
        ring.push_back(b);
        if (ring.size() >= length && DecodeDetectorFrame(ring.data() + ring.size() - length, length, r)) return true;
    }
    return false;
}

class LinkStationTest : public SimStationTest {};

}  // namespace

TEST_F(LinkStationTest, ListsSimulatorDevicesBySerialNumber) {
    const auto devices = platform::ListFtdiDevices();
    std::vector<std::string> serials;
    for (const auto& d : devices) serials.push_back(d.serialNumber);
    // The plain COM port is no FTDI device.
    EXPECT_EQ(serials, (std::vector<std::string>{"SIMVEK01", "SIMPLK01", "SIMZA101", "SIMDCY01"}));
    EXPECT_EQ(devices[0].comNumber, Com(SimDevice::Controller));
    EXPECT_EQ(devices[1].description, "Pelko USB");
}

TEST_F(LinkStationTest, ControllerAnswersKeysAndStreamsPackets) {
    auto link = OpenCom(Com(SimDevice::Controller), 115200, 100);
    ASSERT_TRUE(link);
    Cmd1KeyPacket reply;
    ASSERT_TRUE(KeyExchange(*link, NO_KEY, 10, reply));
    EXPECT_EQ(reply.ucUVMenuStatus, VEK_MAIN);
    EXPECT_EQ(reply.ucUVMenuVersion, 26);
    ASSERT_TRUE(KeyExchange(*link, KEY_1, 10, reply));
    EXPECT_EQ(reply.ucUVMenuStatus, VEK_SETUP);
    EXPECT_EQ(sim_->Controller().menuState, VEK_SETUP);

    // Settings sent in SETUP come back in the controller's CMD0 stream.
    Cmd0SettingsPacket s;
    s.ucDutyCycleA = 40;
    s.ucWavelenghtA = 26;
    s.ucWavelenghtB = 28;
    s.ucATODGain = 3;
    s.uiIntegrationTime = 250;
    s.iScanSpeed = 300;
    s.uiScanDist = 7000;
    const Cmd0Bytes b = EncodeCmd0(s);
    ASSERT_TRUE(WriteAll(*link, std::vector<uint8_t>(b.begin(), b.end())));
    ASSERT_TRUE(WaitFor([&] { return sim_->Controller().settingsPacketsAccepted == 1; }));
    EXPECT_EQ(sim_->Controller().settings.iScanSpeed, 300);
    std::vector<uint8_t> got;
    Cmd0SettingsPacket echo;
    bool seen = false;
    const uint32_t start = platform::TimeMs();
    while (!seen && platform::TimeMs() - start < 3000) {
        uint8_t chunk[60];
        size_t n = 0;
        ASSERT_TRUE(link->Read(chunk, sizeof chunk, n));
        got.insert(got.end(), chunk, chunk + n);
        size_t at = 0;
        while (FindCmd0Packet(got.data(), got.size(), at, echo)) {
            got.erase(got.begin(), got.begin() + static_cast<long>(at + kCmd0Size));
            if (SettingsEchoMatches(s, echo)) {
                seen = true;
                break;
            }
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(echo.iScanSpeed, 300);
    EXPECT_EQ(echo.ucPotPosition, 128);
}

TEST_F(LinkStationTest, DetectorCommandsEchoAndFramesDecode) {
    sim_->SetChannelBaseline(0, 0xFFFFF);
    // A long read time-out: reads that wait for it stand out.
    auto link = OpenCom(Com(SimDevice::Detector), 230400, 5000);
    ASSERT_TRUE(link);
    uint8_t answer = 0;
    ASSERT_TRUE(Command(*link, PELKO_STOP_STREAMING, -1, answer));
    EXPECT_EQ(answer, 0x00);
    // Version: one read of up to 32 bytes, done when the version is in.
    link->Purge(platform::kFtdiPurgeRx | platform::kFtdiPurgeTx);
    ASSERT_TRUE(WriteAll(*link, {PELKO_VERSION}));
    uint8_t version[32];
    size_t n = 0;
    const uint32_t start = platform::TimeMs();
    ASSERT_TRUE(link->Read(version, sizeof version, n));
    EXPECT_LT(platform::TimeMs() - start, 2000u);
    const DetectorFirmware fw = IdentifyDetectorFirmware(version, n);
    EXPECT_EQ(fw.versionText, "Tamsel 0.63");
    EXPECT_EQ(fw.frameLength, 18);

    ASSERT_TRUE(Command(*link, PELKO_LED_CYCLE, PelkoTimeToWire(20), answer));
    EXPECT_EQ(answer, PelkoTimeToWire(20));
    ASSERT_TRUE(Command(*link, PELKO_SENSITIVITY, 5, answer));
    EXPECT_EQ(answer, 5);
    ASSERT_TRUE(Command(*link, PELKO_COLLECTOR_ON, -1, answer));
    platform::SleepMs(260);
    ASSERT_TRUE(Command(*link, PELKO_COLLECTOR_OFF, -1, answer));
    const auto rec = sim_->Detector();
    EXPECT_EQ(rec.cycleMs, 20);
    EXPECT_EQ(rec.sensitivity, 5);
    ASSERT_EQ(rec.collectorPulses.size(), 1u);
    EXPECT_GE(rec.collectorPulses[0].durationMs, 250u);

    ASSERT_TRUE(Command(*link, PELKO_START_STREAMING, -1, answer));
    EXPECT_EQ(answer, 0x01);
    DetectorReading r;
    ASSERT_TRUE(NextFrame(*link, 18, r));
    EXPECT_EQ(r.r[0], 0xFFFFF);  // all 20 bits
    EXPECT_TRUE(sim_->Detector().streaming);
    ASSERT_TRUE(Command(*link, PELKO_STOP_STREAMING, -1, answer));
    EXPECT_EQ(answer, 0x00);
    EXPECT_FALSE(sim_->Detector().streaming);
}

TEST_F(LinkStationTest, DetectorFaultsGiveClearFailures) {
    auto link = OpenCom(Com(SimDevice::Detector), 230400, 300);
    ASSERT_TRUE(link);
    const int port = Index(SimDevice::Detector);
    uint8_t answer = 0;

    sim_->WrongEcho(port, 1);
    ASSERT_TRUE(Command(*link, PELKO_ALTERNATING_ON, -1, answer));
    EXPECT_FALSE(PelkoEchoMatches(PELKO_ALTERNATING_ON, 0, answer));
    ASSERT_TRUE(Command(*link, PELKO_ALTERNATING_OFF, -1, answer));
    EXPECT_TRUE(PelkoEchoMatches(PELKO_ALTERNATING_OFF, 0, answer));

    // Garbage and a bad checksum in the stream: the frame after them decodes.
    // The first two frames are bad from the start: a good frame sent before
    // the faults were set would otherwise decode first on a slow machine.
    sim_->CorruptChecks(port, 2);
    ASSERT_TRUE(Command(*link, PELKO_START_STREAMING, -1, answer));
    sim_->InjectGarbage(port, 37);
    DetectorReading r;
    ASSERT_TRUE(NextFrame(*link, 18, r, 400));
    EXPECT_GT(sim_->Detector().framesSent, 2u);

    // A stall makes a read come back short at its time-out, not hang.
    sim_->Stall(port, 60000);
    link->Purge(platform::kFtdiPurgeRx);
    platform::SleepMs(50);
    link->Purge(platform::kFtdiPurgeRx);
    uint8_t buffer[18];
    size_t n = 0;
    uint32_t start = platform::TimeMs();
    ASSERT_TRUE(link->Read(buffer, sizeof buffer, n));
    EXPECT_LT(n, sizeof buffer);
    EXPECT_LT(platform::TimeMs() - start, 1000u);

    // Unplugged during a read: failure at once, not at a long time-out.
    link->SetTimeouts(5000, 5000);
    ASSERT_TRUE(sim_->Unplug(port));
    start = platform::TimeMs();
    EXPECT_FALSE(link->Read(buffer, sizeof buffer, n));
    EXPECT_LT(platform::TimeMs() - start, 2000u);
    EXPECT_FALSE(OpenCom(Com(SimDevice::Detector), 230400, 300));  // gone from the list

    // Plugged in again: found under the same COM number.
    link.reset();
    ASSERT_TRUE(sim_->Replug(port));
    link = OpenCom(Com(SimDevice::Detector), 230400, 300);
    ASSERT_TRUE(link);
    ASSERT_TRUE(Command(*link, PELKO_STOP_STREAMING, -1, answer));
}

TEST_F(LinkStationTest, ControllerFaultsGiveClearFailures) {
    auto link = OpenCom(Com(SimDevice::Controller), 115200, 100);
    ASSERT_TRUE(link);
    const int port = Index(SimDevice::Controller);
    Cmd1KeyPacket reply;

    sim_->CorruptChecks(port, 1000);  // every packet spoiled: no reply is ever valid
    const uint32_t start = platform::TimeMs();
    EXPECT_FALSE(KeyExchange(*link, NO_KEY, 10, reply));
    EXPECT_LT(platform::TimeMs() - start, 3 * 3000u) << "the exchange's own wait ends it";
    sim_->CorruptChecks(port, 0);

    sim_->SetSlowBytes(port, 3);  // a reply trickling in byte by byte is still found
    EXPECT_TRUE(KeyExchange(*link, NO_KEY, 10, reply));
    sim_->SetSlowBytes(port, 0);

    ASSERT_TRUE(sim_->Unplug(port));
    EXPECT_FALSE(KeyExchange(*link, NO_KEY, 10, reply));
}

TEST_F(LinkStationTest, Za1AndPlainComPort) {
    sim_->SetZa1Signal(4660, {});
    sim_->SetZa1Trigger(40000);
    auto link = OpenCom(Com(SimDevice::Za1), 115200, 300);
    ASSERT_TRUE(link);
    ASSERT_TRUE(WriteAll(*link, {0x20}));
    uint8_t block[33];
    size_t n = 0;
    ASSERT_TRUE(link->Read(block, 16, n));
    ASSERT_EQ(n, 16u);
    const size_t payload = (block[0] & 7) * 16;
    ASSERT_EQ(payload, 16u);
    ASSERT_TRUE(link->Read(block + 16, payload + 1, n));
    ASSERT_EQ(n, payload + 1);
    uint8_t sum = 0;
    for (size_t i = 0; i < payload; ++i) sum = static_cast<uint8_t>(sum + block[16 + i]);
    EXPECT_EQ(sum, block[16 + payload]);
    EXPECT_EQ(block[16] * 256 + block[17], 4660);
    EXPECT_EQ(block[18] * 256 + block[19], 40000);

    platform::SerialPort plain;
    ASSERT_TRUE(plain.Open(Com(SimDevice::PlainCom), 9600));
    plain.SetReadTimeout(1000);
    std::string text;
    const uint32_t start = platform::TimeMs();
    while (text.find("\r\n", text.find("\r\n") + 2) == std::string::npos && platform::TimeMs() - start < 2000) {
        char buffer[64];
        ASSERT_TRUE(plain.Read(buffer, sizeof buffer, n));
        text.append(buffer, n);
    }
    const size_t first = text.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    const std::string line = text.substr(first + 2, text.find("\r\n", first + 2) - first - 2);
    int a, b, c, d, pos;
    EXPECT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d,%d", &a, &b, &c, &d, &pos), 5) << line;
}
