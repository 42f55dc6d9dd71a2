#pragma once
// Files that make serial ports findable and their COM numbers stable:
// - the ports file "station_ports.txt": ports declared by hand or by the
//   station simulator, one a line: path TAB serial number TAB description
//   TAB COM number [TAB "plain" for a plain serial port, not an FTDI device];
// - the COM number table "com_numbers.txt": serial number TAB COM number,
//   one a line; a new serial number gets the next free number.
// Both live in the serial configuration folder: the current folder at start
// unless SetSerialConfigFolder names another.
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kPortsFileName = "station_ports.txt";
inline constexpr const char* kComNumberTableName = "com_numbers.txt";

struct DeclaredPort {
    std::string path;
    std::string serialNumber;
    std::string description;
    int comNumber = 0;
    bool ftdi = true;  // false: a plain serial port, reached only by COM number
};

void SetSerialConfigFolder(const std::string& folder);
std::string SerialConfigFolder();
// Root of the sysfs tree to enumerate ("/sys"); tests point it at a fake
// tree or an empty folder.
void SetSysfsRootForTest(const std::string& root);
std::string SysfsRoot();

// Reads a ports file; lines that do not parse are skipped.
std::vector<DeclaredPort> ReadPortsFile(const std::string& path);
// Writes a ports file atomically.
bool WritePortsFile(const std::string& path, const std::vector<DeclaredPort>& ports);

// COM number of a serial number from the table in the configuration folder;
// a serial number not yet in the table gets the lowest number above every
// number in use (taken numbers passes numbers used by declared ports) and is
// stored. 0 when the table cannot be written.
int ComNumberForSerial(const std::string& serialNumber, const std::vector<int>& taken);

}  // namespace platform
