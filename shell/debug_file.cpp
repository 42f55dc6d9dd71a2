/*
 * Fixes the log's full path once at construction, then appends each entry through ToDiskText.
 */
#include "shell/debug_file.h"

#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

DebugFile::DebugFile(const std::string& path, const std::string& folder) {
    std::string p = platform::NormalizePath(path);
    // Made absolute here, so a later change of the current folder does not move the log. An empty
    // path takes this branch too.
    if (p.empty() || p[0] != '/') p = platform::JoinPath(folder.empty() ? platform::CurrentFolder() : folder, p);
    path_ = p;
    Write(TimeStampLine());
}

void DebugFile::Write(const std::string& text) {
    platform::AppendToFile(path_, platform::ToDiskText(text));
}

std::string DebugFile::TimeStampLine() {
    platform::LocalTime t = platform::Now();
    return platform::CFormat("%d-%02d-%02d   %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute, t.second);
}
