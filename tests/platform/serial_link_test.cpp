/*
 * Exercises serial device discovery and the two ways of opening a port, by serial number through
 * FtdiLink and by COM number through SerialPort, without hardware. Each test gets its own folder
 * holding a ports file and a fake sysfs tree, and pseudo terminals stand in for devices: the test
 * drives one side while the link opens the slave path. A port has to be declared in the ports file
 * before it can be opened by serial or COM number. The configuration folder and sysfs root are
 * process-wide settings, so the fixture sets them before each test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/ftdi_link.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"

using namespace platform;

namespace {

// A fresh configuration folder with an empty sysfs, so real devices of the
// machine running the tests never show up.
class SerialLinkTest : public ::testing::Test {
protected:
    // The folder is named after the running test, which keeps tests apart, and is emptied first
    // because a ports file, a COM number table or fake devices from an earlier run would change
    // the results.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = JoinPath(TEST_OUTPUT_DIR, std::string("serial_") + info->name());
        RemoveFolderTree(folder_);
        ASSERT_TRUE(MakeFolders(folder_));
        SetSerialConfigFolder(folder_);
        SetSysfsRootForTest(JoinPath(folder_, "sys"));
    }
    // Later tests in the same process would otherwise keep looking into this test's folder.
    void TearDown() override {
        SetSysfsRootForTest("/sys");
        SetSerialConfigFolder(CurrentFolder());
    }
    // Replaces the whole ports file, so a test passes all its ports in one call.
    void Declare(const std::vector<DeclaredPort>& ports) {
        ASSERT_TRUE(WritePortsFile(JoinPath(folder_, kPortsFileName), ports));
    }
    // Writes a fake sysfs entry of a USB serial adapter.
    void FakeUsbSerial(const std::string& tty, const std::string& vendor, const std::string& serial,
                       const std::string& product) {
        // Mirrors the sysfs layout: the USB device folder holds idVendor, serial and product, the
        // port lies two levels below it, and the class entry's "device" link points at the port.
        // The values end in a newline as in real sysfs files, so the reader has to strip it.
        const std::string usb = JoinPath(folder_, "sys/devices/usb1/1-" + tty);
        const std::string port = JoinPath(usb, "1-1:1.0/" + tty);
        ASSERT_TRUE(MakeFolders(port));
        ASSERT_TRUE(AtomicReplace(JoinPath(usb, "idVendor"), vendor + "\n"));
        ASSERT_TRUE(AtomicReplace(JoinPath(usb, "serial"), serial + "\n"));
        ASSERT_TRUE(AtomicReplace(JoinPath(usb, "product"), product + "\n"));
        const std::string cls = JoinPath(folder_, "sys/class/tty/" + tty);
        ASSERT_TRUE(MakeFolders(cls));
        // symlink fails if the name already exists, so a tty name can be faked only once per test.
        ASSERT_EQ(::symlink(port.c_str(), JoinPath(cls, "device").c_str()), 0);
    }
    std::string folder_;
};

}  // namespace

TEST_F(SerialLinkTest, PortsFileRoundTripAndBadLines) {
    const std::string path = JoinPath(folder_, kPortsFileName);
    std::vector<DeclaredPort> ports = {{"/dev/pts/7", "SER1", "Vek Controller", 5, true},
                                       {"/dev/pts/8", "SER2", "Serial Port", 9, false}};
    ASSERT_TRUE(WritePortsFile(path, ports));
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, text));
    // Adds four lines to the two good ones: one without tabs, one whose number field is a word,
    // one whose number is 300, and a blank one with a CRLF end. Each is dropped without disturbing
    // the others.
    ASSERT_TRUE(AtomicReplace(path, text + "no tabs here\n/dev/x\tS\tD\tzero\n/dev/y\tS\tD\t300\n\r\n"));
    const auto back = ReadPortsFile(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].serialNumber, "SER1");
    EXPECT_EQ(back[0].description, "Vek Controller");
    EXPECT_EQ(back[0].comNumber, 5);
    EXPECT_TRUE(back[0].ftdi);
    EXPECT_FALSE(back[1].ftdi);
    // A file that does not exist reads as an empty list.
    EXPECT_TRUE(ReadPortsFile(JoinPath(folder_, "missing.txt")).empty());
}

TEST_F(SerialLinkTest, ComNumbersStayWithTheirSerialNumbers) {
    EXPECT_EQ(ComNumberForSerial("A1", {}), 3);
    EXPECT_EQ(ComNumberForSerial("B2", {7}), 8);  // above numbers declared ports use
    EXPECT_EQ(ComNumberForSerial("A1", {}), 3);   // unchanged on the next start
    // C3 gets 9 although 4 to 7 are free, because a new number goes above those already handed
    // out, here 3 and 8.
    EXPECT_EQ(ComNumberForSerial("C3", {}), 9);
    std::string table;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder_, kComNumberTableName), table));
    // One line per serial number, tab-separated, in the order the numbers were given.
    EXPECT_EQ(table, "A1\t3\nB2\t8\nC3\t9\n");
}

// Of six candidates three are listed. OTHER has another vendor id, GONE names a path that does not
// exist, and PLAIN is declared with its FTDI flag off. FTA precedes FTB although its entry was
// made second, and the declared SIM1 follows the sysfs devices.
TEST_F(SerialLinkTest, SysfsDevicesOfVendor0403AreListedFirst) {
    FakeUsbSerial("ttyUSB1", "0403", "FTB", "FT232R USB UART");
    FakeUsbSerial("ttyUSB0", "0403", "FTA", "Vek");
    FakeUsbSerial("ttyUSB2", "10c4", "OTHER", "Not FTDI");
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    Declare({{pty.SlavePath(), "SIM1", "Pelko USB", 6, true},
             {"/dev/does-not-exist", "GONE", "Unplugged", 7, true},
             {pty.SlavePath(), "PLAIN", "Serial Port", 9, false}});
    const auto devices = ListFtdiDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].serialNumber, "FTA");
    EXPECT_EQ(devices[0].path, "/dev/ttyUSB0");
    EXPECT_EQ(devices[0].description, "Vek");
    EXPECT_EQ(devices[1].serialNumber, "FTB");
    EXPECT_GT(devices[0].comNumber, 6);  // new numbers never collide with declared ones
    EXPECT_NE(devices[0].comNumber, devices[1].comNumber);
    EXPECT_EQ(devices[2].serialNumber, "SIM1");
    EXPECT_EQ(devices[2].comNumber, 6);
    std::string serial;
    // The index counts from zero in the same order as ListFtdiDevices, so 2 is the last valid one
    // here.
    EXPECT_TRUE(FtdiListSerialByIndex(2, serial));
    EXPECT_EQ(serial, "SIM1");
    EXPECT_FALSE(FtdiListSerialByIndex(3, serial));
    // Both declarations name the same terminal, so COM 9 and COM 6 lead to one path; the FTDI flag
    // does not matter for this lookup.
    EXPECT_EQ(ComPortPath(9), pty.SlavePath());
    EXPECT_EQ(ComPortPath(6), pty.SlavePath());
}

TEST_F(SerialLinkTest, ReadWriteTimeoutsAndExclusiveOpen) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    Declare({{pty.SlavePath(), "SIM1", "Pelko USB", 6, true}});
    auto link = FtdiLink::OpenBySerialNumber("SIM1");
    ASSERT_TRUE(link);
    EXPECT_FALSE(FtdiLink::OpenBySerialNumber("SIM1"));  // no sharing
    EXPECT_FALSE(FtdiLink::OpenBySerialNumber("NOPE"));
    int com = 0;
    ASSERT_TRUE(link->GetComPortNumber(com));
    EXPECT_EQ(com, 6);
    EXPECT_TRUE(link->SetBitMode(0x80, 0x20));
    EXPECT_TRUE(link->SetBaudRate(230400));
    // An unsupported rate is refused rather than rounded to a near one.
    EXPECT_FALSE(link->SetBaudRate(12345));
    EXPECT_TRUE(link->SetDataCharacteristics(8, 0, 0));
    EXPECT_TRUE(link->SetFlowControl(0));
    EXPECT_TRUE(link->SetLatencyTimer(2));
    EXPECT_TRUE(link->SetTimeouts(150, 150));
    EXPECT_TRUE(link->SetDtr());  // a pty has no modem lines: accepted
    EXPECT_TRUE(link->ClrRts());
    EXPECT_TRUE(link->Purge(kFtdiPurgeRx | kFtdiPurgeTx));

    // Write reaches the other side; a short read returns at its time-out.
    size_t n = 0;
    const uint8_t out[3] = {1, 2, 3};
    ASSERT_TRUE(link->Write(out, 3, n));
    EXPECT_EQ(n, 3u);
    uint8_t got[8] = {};
    size_t gotCount = 0;
    // The terminal's Read succeeds with a count of zero while nothing has arrived, so it is
    // polled, with sleeps adding up to about 200 ms.
    for (int i = 0; i < 100 && gotCount == 0; ++i) {
        ASSERT_TRUE(pty.Read(got, sizeof got, gotCount));
        if (!gotCount) SleepMs(2);
    }
    EXPECT_EQ(gotCount, 3u);
    const uint8_t in[2] = {9, 8};
    ASSERT_TRUE(pty.Write(in, 2));
    uint8_t buffer[10];
    const uint32_t start = TimeMs();
    // Ten bytes are asked for and two are waiting, so the read holds on for the rest until the 150
    // ms time-out, then succeeds with n = 2. The lower limit of 140 leaves room for clock
    // rounding.
    ASSERT_TRUE(link->Read(buffer, 10, n));
    const uint32_t elapsed = TimeMs() - start;
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_GE(elapsed, 140u);
    EXPECT_LT(elapsed, 1000u);

    // Purge empties what is waiting.
    ASSERT_TRUE(pty.Write(in, 2));
    // Gives the bytes time to cross the terminal before they are counted.
    SleepMs(20);
    EXPECT_EQ(link->BytesAvailable(), 2u);
    EXPECT_TRUE(link->Purge(kFtdiPurgeRx));
    EXPECT_EQ(link->BytesAvailable(), 0u);

    link->Close();
    // A closed link fails its reads, unlike a time-out, which succeeds with a short count.
    EXPECT_FALSE(link->Read(buffer, 1, n));
    EXPECT_TRUE(FtdiLink::OpenBySerialNumber("SIM1"));  // free again
}

TEST_F(SerialLinkTest, UnpluggedDeviceFailsAtOnce) {
    auto pty = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty->Open());
    Declare({{pty->SlavePath(), "SIM1", "Vek Controller", 5, true}});
    auto link = FtdiLink::OpenBySerialNumber("SIM1");
    ASSERT_TRUE(link);
    // The time-outs are far above the one second allowed below, so a read or write that waited for
    // its time-out instead of noticing the hang-up would fail the test.
    link->SetTimeouts(5000, 5000);
    EXPECT_FALSE(link->IsHungUp());
    pty->Close();
    EXPECT_TRUE(link->IsHungUp()) << "seen without a read or write";
    uint8_t buffer[4];
    size_t n = 0;
    const uint32_t start = TimeMs();
    EXPECT_FALSE(link->Read(buffer, 4, n));
    EXPECT_FALSE(link->Write(buffer, 4, n));
    EXPECT_LT(TimeMs() - start, 1000u);
    link->Close();
    // A closed link also reports itself as hung up.
    EXPECT_TRUE(link->IsHungUp());
}

TEST_F(SerialLinkTest, PlainSerialPortByComNumber) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    Declare({{pty.SlavePath(), "PLAIN", "Serial Port", 9, false}});
    EXPECT_TRUE(ListFtdiDevices().empty());  // not an FTDI device
    SerialPort port;
    // No port is declared as COM 42, so there is no path to open.
    EXPECT_FALSE(port.Open(42, 9600));
    ASSERT_TRUE(port.Open(9, 9600));
    port.SetReadTimeout(100);
    uint8_t buffer[16];
    // Starts at a value the read must overwrite, so the zero below is known to come from Read.
    size_t n = 99;
    const uint32_t start = TimeMs();
    // Silence until the time-out counts as success with no bytes; only a lost port makes Read
    // return false.
    ASSERT_TRUE(port.Read(buffer, sizeof buffer, n));
    EXPECT_EQ(n, 0u);
    EXPECT_GE(TimeMs() - start, 90u);
    const std::string line = "1,2,3,4,5\r\n";
    ASSERT_TRUE(pty.Write(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    ASSERT_TRUE(port.Read(buffer, sizeof buffer, n));
    EXPECT_GT(n, 0u);
    pty.Close();
    bool failed = false;
    // The read above may have returned only part of the 11-byte line, so what remains can still
    // arrive before the failure shows. A few reads are allowed for that.
    for (int i = 0; i < 5 && !failed; ++i) failed = !port.Read(buffer, sizeof buffer, n);
    EXPECT_TRUE(failed);
}
