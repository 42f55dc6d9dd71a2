#pragma once
// Append-only log file. Construction appends a time-stamp line
// "%d-%02d-%02d   %02d:%02d:%02d" (local time); Write appends text exactly as
// given. Lines end with CR LF on disk. The file is opened and closed for each
// write, so it may be read or deleted while the program runs; a file that
// cannot be opened loses the entry silently.
#include <string>

class DebugFile {
public:
    // A relative path is taken inside folder (or the current folder when
    // folder is empty). The process's current folder is never changed.
    DebugFile(const std::string& path, const std::string& folder = std::string());
    virtual ~DebugFile() = default;

    void Write(const std::string& text);

    // The time-stamp line for the current local time, with its line end.
    static std::string TimeStampLine();

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
