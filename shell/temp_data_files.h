#pragma once
// The TEMP folder under the start folder holds the temp data files (*.csv)
// of recordings until they are saved; after a crash the newest one is found
// by the "Date:" and "Time:" lines of its header block.
#include <cstdint>
#include <string>
#include <vector>

std::string GetTempFolder(const std::string& startFolder);
// TEMP holds at least one *.csv file (not a folder).
bool TempFolderHasCsvFiles(const std::string& startFolder);
// Full path of the *.csv file in TEMP whose header has the latest date and
// time (of equal ones, the last by name); empty when there is none.
std::string GetNewestTempFilePath(const std::string& startFolder);

// Seconds since 1970 (local time) of the header's "Date: y-m-d" and
// "Time: h:m:s" lines; 0 when either is missing or they form no valid time.
int64_t ReadDataFileDateTime(const std::string& path);
// The names (files in folder) ordered by ReadDataFileDateTime, oldest first;
// equal times keep their order, files without a time come first.
std::vector<std::string> SortByDataFileDateTime(const std::string& folder, const std::vector<std::string>& names);
