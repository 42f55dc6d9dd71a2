#pragma once
// The program's command line: one optional flag, /t, -t, /T or -T, selects
// test mode. Every other parameter is ignored.
#include <string>
#include <vector>

class CSRCommandLineInfo {
public:
    CSRCommandLineInfo() = default;
    virtual ~CSRCommandLineInfo() = default;

    // One parameter; isFlag when it was written with a leading '/' or '-'
    // (already stripped from text).
    virtual void ParseParam(const std::string& text, bool isFlag, bool isLast);

    bool m_testFlag = false;
};

// Feeds every argument after the program name to info.ParseParam, stripping
// one leading '/' or '-' from flags.
void ParseCommandLine(const std::vector<std::string>& arguments, CSRCommandLineInfo& info);
