#include "shell/log_key_press.h"

#include <mutex>

#include "platform/file_system.h"
#include "shell/debug_file.h"

void LogKeyPress(const std::string& startFolder, const std::string& message) {
    // Keeps an entry's two lines together when a worker logs at the same time.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    DebugFile log(platform::JoinPath(startFolder, "pressKeyLog.txt"), startFolder);
    log.Write(message);
}
