/*
 * Walks the arguments from index 1 and sets the test flag on an exact one-letter match, so "/test"
 * or a bare "t" changes nothing.
 */
#include "shell/sr_command_line_info.h"

void CSRCommandLineInfo::ParseParam(const std::string& text, bool isFlag, bool isLast) {
    if (isFlag && (text == "t" || text == "T")) m_testFlag = true;
}

void ParseCommandLine(const std::vector<std::string>& arguments, CSRCommandLineInfo& info) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        bool isFlag = !arg.empty() && (arg[0] == '/' || arg[0] == '-');
        info.ParseParam(isFlag ? arg.substr(1) : arg, isFlag, i + 1 == arguments.size());
    }
}
