#pragma once
// The key-press log: every button press and menu command is appended to
// pressKeyLog.txt in the start folder as a time-stamp line and the caller's
// message (callers end their messages with "\n"; "%" is written as it stands).
#include <string>

void LogKeyPress(const std::string& startFolder, const std::string& message);
