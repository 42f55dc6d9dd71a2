#include "shell/filedata.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Errors another holder of the file can cause for a moment; anything else
// (no such file, no permission) will not go away by waiting.
bool IsTransient(int error) {
    return error == EINTR || error == EAGAIN || error == EBUSY || error == ETXTBSY || error == EMFILE ||
           error == ENFILE || error == ENOMEM;
}

std::string AbsolutePath(const std::string& name) {
    std::string path = platform::NormalizePath(name);
    if (!path.empty() && path[0] == '/') return path;
    return platform::JoinPath(platform::CurrentFolder(), path);
}

// The text is one buffer but may hold zero bytes (a binary file); number
// reading stops at the first one as the C functions would.
std::string NumberText(const std::string& text, size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] != '\0') ++end;
    return text.substr(from, end - from);
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Marks of the 16- and 32-bit encodings; their text also holds zero bytes,
// which catches such a file without a mark.
bool HasWideMark(std::string_view bytes) {
    return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

}  // namespace

filedata::filedata(const std::string& fileName) {
    const std::string path = platform::ResolvePath(AbsolutePath(fileName));
    // Up to 1000 tries, 1 ms apart, while another holder is in the way.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string bytes;
        errno = 0;
        if (platform::ReadFileBytes(path, bytes)) {
            std::string_view disk = bytes;
            if (disk.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
                mark_ = kUtf8Mark;
                disk.remove_prefix(kUtf8Mark.size());
            }
            // The text ends at a 0x1A; what follows is kept for the write-back.
            const size_t end = disk.find('\x1A');
            const std::string_view read = disk.substr(0, end);
            if (HasWideMark(bytes) || read.find('\0') != std::string_view::npos) {
                // Read as 8-bit text it would hide its keys and any write-back
                // would spoil it: leave it alone.
                readError_ = platform::CFormat("Error, file %s is not 8-bit text; it was not read and is left as it is.",
                                               path.c_str());
                mark_.clear();
                return;
            }
            if (end != std::string_view::npos) tail_ = disk.substr(end);
            text_ = platform::FromDiskText(read);
            readText_ = text_;
            path_ = path;
            open_ = true;
            return;
        }
        if (!IsTransient(errno)) break;
        platform::SleepMs(1);
    }
}

namespace {

std::mutex& WriteFailureMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& WriteFailureNotifier() {
    static std::function<void(const std::string&)> notifier;
    return notifier;
}

}  // namespace

filedata::~filedata() {
    if (open_) WriteBack();
}

int filedata::Save() {
    if (!open_) return 0;
    return WriteBack() ? static_cast<int>(text_.size()) : 0;
}

bool filedata::WriteBack() {
    open_ = false;
    if (!IsChanged()) return false;
    // Write a temporary and rename it over the file: a failure leaves the old
    // file whole instead of no file or half a file.
    writeError_.clear();
    if (!platform::AtomicReplace(path_, mark_ + platform::ToDiskText(text_) + tail_, &writeError_)) {
        std::function<void(const std::string&)> notify;
        {
            std::lock_guard<std::mutex> lock(WriteFailureMutex());
            notify = WriteFailureNotifier();
        }
        if (notify)
            notify(platform::CFormat("Error, unable to save file %s (%s); the file is left as it was.", path_.c_str(),
                                     writeError_.c_str()));
        return false;
    }
    readText_ = text_;
    return true;
}

void filedata::SetWriteFailureNotifier(std::function<void(const std::string&)> notifier) {
    std::lock_guard<std::mutex> lock(WriteFailureMutex());
    WriteFailureNotifier() = std::move(notifier);
}

long long filedata::QueryFileSize(const std::string& fileName) {
    return static_cast<long long>(platform::FileSize(AbsolutePath(fileName)));
}

namespace filedata_text {

std::optional<size_t> FindSection(std::string_view text, std::string_view section) {
    const size_t n = section.size();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t at = text.find(section, pos);
        if (at == std::string_view::npos) break;
        bool lineStart = at == 0 || IsLineEnd(text[at - 1]);
        size_t after = at + n;
        bool lineEnd = after == text.size() || IsLineEnd(text[after]);
        if (lineStart && lineEnd) return after;
        pos = at + 1;
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(std::string_view text, size_t from, std::string_view key) {
    const size_t n = key.size();
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (c == '[') return std::nullopt;
        if (i == 0 || !IsLineEnd(text[i - 1])) continue;
        if (text.compare(i, n, key) != 0) continue;
        size_t after = i + n;
        if (after > text.size()) continue;
        if (after == text.size()) return after;
        if (text[after] == ' ') return after;
        // A longer name (comport2 for comport): search on after it.
        if (n > 0) i = after - 1;
    }
    return std::nullopt;
}

int ReadNumbers(std::string_view numbers, int count, double* out) {
    // Number reading stops at a zero byte as the C functions would.
    const std::string rest(numbers.substr(0, numbers.find('\0')));
    const char* s = rest.c_str();
    int read = 0;
    while (read < count) {
        char* end = nullptr;
        double value = platform::CStrtod(s, &end);
        if (end == s) break;
        out[read++] = value;
        // Step over the white space and the whole word the number came from.
        while (*s && IsSpace(*s)) ++s;
        while (*s && !IsSpace(*s)) ++s;
    }
    return read;
}

}  // namespace filedata_text

int filedata::FindSection(std::string_view section) {
    sectionFound_ = false;
    const std::optional<size_t> end = filedata_text::FindSection(text_, section);
    if (!end) return -1;
    sectionFound_ = true;
    sectionEnd_ = *end;
    return static_cast<int>(*end);
}

int filedata::FindKey(std::string_view section, std::string_view key) {
    if (FindSection(section) < 0) return -1;
    const std::optional<size_t> at = filedata_text::FindKey(text_, sectionEnd_, key);
    return at ? static_cast<int>(*at) : -2;
}

int filedata::GetInt(std::string_view section, std::string_view key) {
    int p = FindKey(section, key);
    if (p < 0) return 0;
    std::string number = NumberText(text_, static_cast<size_t>(p));
    char* end = nullptr;
    errno = 0;
    long value = platform::CStrtol(number.c_str(), &end, 10);
    if (end == number.c_str()) return 0;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double filedata::GetDouble(std::string_view section, std::string_view key) {
    int p = FindKey(section, key);
    if (p < 0) return 0.0;
    std::string number = NumberText(text_, static_cast<size_t>(p));
    char* end = nullptr;
    double value = platform::CStrtod(number.c_str(), &end);
    if (end == number.c_str()) return 0.0;
    return value;
}

std::optional<std::string> filedata::GetString(std::string_view section, std::string_view key) {
    int p = FindKey(section, key);
    if (p < 0 || static_cast<size_t>(p) >= text_.size()) return std::nullopt;
    size_t from = static_cast<size_t>(p) + 1;
    size_t to = from;
    while (to < text_.size() && !IsLineEnd(text_[to]) && text_[to] != '\0') ++to;
    return text_.substr(from, to - from);
}

int filedata::GetDoubleArray(std::string_view section, std::string_view key, int count, double* out) {
    if (count <= 0 || out == nullptr) return 0;
    int read = 0;
    int p = FindKey(section, key);
    if (p >= 0) read = filedata_text::ReadNumbers(std::string_view(text_).substr(static_cast<size_t>(p)), count, out);
    for (int i = read; i < count; ++i) out[i] = 0.0;
    return read;
}

void filedata::InsertText(std::string_view text, size_t offset) {
    if (offset > text_.size()) offset = text_.size();
    text_.insert(offset, text);
}

void filedata::DeleteToLineEnd(size_t offset) {
    size_t end = offset;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text_[i]); };
    while (end < text_.size() && (byte(end) >= 32 || byte(end) == '\t')) ++end;
    while (end < text_.size()) {
        unsigned char c = byte(end);
        if (c == '\n' || c == '\r') {
            ++end;
            break;
        }
        if (c <= 8 || c == 11 || c == 12) {
            ++end;
            continue;
        }
        break;
    }
    if (offset < text_.size()) text_.erase(offset, end - offset);
}

// tail is the value as it follows the key: " V" (or " n1 n2 ..." for arrays).
void filedata::SetValue(std::string_view section, std::string_view key, const std::string& tail) {
    std::string keyLine = std::string(key) + tail + "\n";
    if (text_.empty()) {
        InsertText(std::string(section) + "\n" + keyLine, 0);
        return;
    }
    int p = FindKey(section, key);
    if (p >= 0) {
        DeleteToLineEnd(static_cast<size_t>(p));
        InsertText(tail + "\n", static_cast<size_t>(p));
    } else if (p == -2) {
        size_t at = sectionEnd_;
        while (at < text_.size() && !IsLineEnd(text_[at])) ++at;
        if (at == text_.size()) {
            // The header is the last line and has no line end: end it first.
            InsertText("\n" + keyLine, at);
        } else {
            while (at < text_.size() && IsLineEnd(text_[at])) ++at;
            InsertText(keyLine, at);
        }
    } else {
        // A last line without a line end keeps its own section: end it first.
        std::string block = std::string(section) + "\n" + keyLine;
        if (!IsLineEnd(text_.back())) block.insert(0, "\n");
        InsertText(block, text_.size());
    }
}

void filedata::SetString(std::string_view section, std::string_view key, std::string_view text) {
    // A line end inside a value would start a line of its own that the next
    // search could take for a key or a section; a 0x1A would end the text
    // for the next reader.
    size_t cut = text.find_first_of(std::string_view("\r\n\0\x1A", 4));
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    SetValue(section, key, " " + std::string(text));
}

void filedata::SetInt(std::string_view section, std::string_view key, int value) {
    SetValue(section, key, platform::CFormat(" %d", value));
}

void filedata::SetDouble(std::string_view section, std::string_view key, double value) {
    if (std::isnan(value) || value > 1e30 || value < -1e30) return;
    SetValue(section, key, platform::CFormat(" %lf", value));
}

void filedata::SetDoubleArray(std::string_view section, std::string_view key, int count, const double* values) {
    std::string tail;
    for (int i = 0; i < count && values != nullptr; ++i) tail += platform::CFormat(" %lf", values[i]);
    SetValue(section, key, tail);
}

void filedata::DeleteKey(std::string_view section, std::string_view key) {
    if (!text_.empty()) {
        int p = FindKey(section, key);
        if (p >= 0) {
            size_t start = static_cast<size_t>(p);
            while (start > 0 && !IsLineEnd(text_[start - 1])) --start;
            DeleteToLineEnd(start);
        }
    }
}
