/*
 * Reads and writes two tab-separated tables, one of declared ports and one that ties serial
 * numbers to COM numbers. Both readers share the same line splitter, field splitter and number
 * parser, so the two tables follow the same rules for line ends and number range. Files are
 * rewritten whole through AtomicReplace. The folder and sysfs root are process-wide settings
 * behind g_mutex, returned as copies.
 */
#include "platform/serial_ports_file.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_folder;
// Tells "never set" apart from a folder set to an empty string.
bool g_folderSet = false;
std::string g_sysfsRoot = "/sys";

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    // Empty fields between tabs are kept, but one after a final tab is not: "a\t\tb" gives three
    // parts, "a\tb\t" gives two.
    std::istringstream in(line);
    while (std::getline(in, part, '\t')) parts.push_back(part);
    return parts;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Callers rely on this: ReadPortsFile looks at line[0] without a check.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long v = CStrtol(text.c_str(), &end, 10);
    // The whole field must be a number from 1 to 255; "12x", "0" and "256" are refused and leave
    // value unchanged.
    if (end == text.c_str() || *end != '\0' || v <= 0 || v > 255) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

void SetSerialConfigFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
    g_folderSet = true;
}

std::string SerialConfigFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folderSet ? g_folder : CurrentFolder();
}

void SetSysfsRootForTest(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sysfsRoot = root;
}

std::string SysfsRoot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sysfsRoot;
}

std::vector<DeclaredPort> ReadPortsFile(const std::string& path) {
    std::vector<DeclaredPort> ports;
    std::string text;
    if (!ReadFileBytes(path, text)) return ports;
    for (const std::string& line : Lines(text)) {
        if (line[0] == '#') continue;
        const auto parts = SplitTabs(line);
        if (parts.size() < 4 || parts[0].empty() || parts[1].empty()) continue;
        DeclaredPort p;
        p.path = parts[0];
        p.serialNumber = parts[1];
        p.description = parts[2];
        if (!ParseInt(parts[3], p.comNumber)) continue;
        // Only the exact word "plain" in the fifth field clears the flag; a missing or different
        // field means an FTDI device.
        p.ftdi = !(parts.size() >= 5 && parts[4] == "plain");
        ports.push_back(p);
    }
    return ports;
}

bool WritePortsFile(const std::string& path, const std::vector<DeclaredPort>& ports) {
    // The leading '#' makes ReadPortsFile skip this heading.
    std::string text = "# path\tserial number\tdescription\tCOM number[\tplain]\n";
    for (const auto& p : ports) {
        text += p.path + "\t" + p.serialNumber + "\t" + p.description + "\t" + std::to_string(p.comNumber);
        if (!p.ftdi) text += "\tplain";
        text += "\n";
    }
    return AtomicReplace(path, text);
}

int ComNumberForSerial(const std::string& serialNumber, const std::vector<int>& taken) {
    // Held across reading, choosing and rewriting, so two threads cannot give the same number to
    // different serial numbers. It has to be separate from g_mutex, which SerialConfigFolder locks
    // below.
    static std::mutex tableMutex;
    std::lock_guard<std::mutex> lock(tableMutex);
    const std::string path = JoinPath(SerialConfigFolder(), kComNumberTableName);
    std::string text;
    ReadFileBytes(path, text);
    std::vector<std::pair<std::string, int>> table;
    for (const std::string& line : Lines(text)) {
        const auto parts = SplitTabs(line);
        int com = 0;
        if (parts.size() >= 2 && !parts[0].empty() && ParseInt(parts[1], com)) table.emplace_back(parts[0], com);
    }
    for (const auto& [serial, com] : table)
        if (serial == serialNumber) return com;
    int next = 3;  // low numbers belong to built-in ports on the system the settings come from
    // Gaps are not filled: with 3 and 7 in the table and 9 taken, the new number is 10, not 4.
    for (const auto& entry : table) next = std::max(next, entry.second + 1);
    for (int t : taken) next = std::max(next, t + 1);
    // A larger number would be refused by ParseInt when the table is next read.
    if (next > 255) return 0;
    text.clear();
    // The table is rebuilt from the parsed rows, so lines that did not parse are not carried over.
    for (const auto& [serial, com] : table) text += serial + "\t" + std::to_string(com) + "\n";
    text += serialNumber + "\t" + std::to_string(next) + "\n";
    return AtomicReplace(path, text) ? next : 0;
}

}  // namespace platform
