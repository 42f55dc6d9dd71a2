#include "shell/filedata.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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

// 1-based number of the first line longer than limit; nullopt when none is.
std::optional<int> FirstLongLine(std::string_view text, size_t limit) {
    int line = 1;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const size_t length = (end == std::string_view::npos ? text.size() : end) - start;
        if (length > limit) return line;
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
        ++line;
    }
}

// Beyond any quantity a setting holds; the engine writes no such number.
constexpr double kMaxSettingMagnitude = 1e15;

// Why a line does not read as text or as a value; "" when it does.
std::string LineDamage(std::string_view line) {
    for (char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
            return platform::CFormat("bytes that are not text (0x%02X)", c);
    }
    if (line.empty() || line[0] == '[') return {};
    // Every word after the first that is a whole number must be a usable one.
    size_t i = 0;
    bool first = true;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i == start) break;
        if (std::exchange(first, false)) continue;
        const std::string word(line.substr(start, i - start));
        char* end = nullptr;
        const double value = platform::CStrtod(word.c_str(), &end);
        if (end == word.c_str() + word.size() && (!std::isfinite(value) || std::fabs(value) > kMaxSettingMagnitude))
            return platform::CFormat("%s is not a usable number", word.c_str());
    }
    return {};
}

std::mutex& DamageMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& DamageNotifier() {
    static std::function<void(const std::string&)> notifier;
    return notifier;
}

// What was told of each file, by path.
std::map<std::string, std::string>& ToldDamage() {
    static std::map<std::string, std::string> told;
    return told;
}

std::set<std::string>& ToldTexts() {
    static std::set<std::string> told;
    return told;
}

}  // namespace

std::string LineProblemsText(const std::string& headline, const std::vector<LineProblem>& problems) {
    std::string text = headline;
    constexpr size_t kListed = 10;
    for (size_t i = 0; i < problems.size() && i < kListed; ++i)
        text += platform::CFormat("\nline %d: %s", problems[i].line, problems[i].reason.c_str());
    if (problems.size() > kListed) text += platform::CFormat("\nand %zu more.", problems.size() - kListed);
    return text;
}

void filedata::NoteDamage(std::string_view disk, size_t tailBytes) {
    // Line starts of the memory text; a damaged line is blanked (its line
    // end kept), so it is not read and the lines keep their numbers.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text_.size(); ++i)
        if (text_[i] == '\n') starts.push_back(i + 1);
    auto lineEnd = [&](size_t index) {
        return index + 1 < starts.size() ? starts[index + 1] - 1 : text_.size();
    };
    std::vector<bool> blank(starts.size(), false);
    for (size_t index = 0; index < starts.size(); ++index) {
        const std::string reason =
            LineDamage(std::string_view(text_).substr(starts[index], lineEnd(index) - starts[index]));
        if (reason.empty()) continue;
        damage_.push_back({static_cast<int>(index) + 1, reason + "; the line was not read"});
        blank[index] = true;
    }
    const size_t last = starts.size() - 1;
    const bool lastOpen = lineEnd(last) > starts[last];
    if (tailBytes > 1) {
        damage_.push_back({static_cast<int>(last) + 1,
                           platform::CFormat("a byte 0x1A ends the text here; the %zu bytes after it were not read",
                                             tailBytes - 1)});
        blank[last] = lastOpen;
    } else if (lastOpen && disk.find("\r\n") != std::string_view::npos) {
        // Every earlier line end a CR LF, none after the last line: cut short.
        bool bareLf = false;
        for (size_t i = 0; i < disk.size() && !bareLf; ++i) bareLf = disk[i] == '\n' && (i == 0 || disk[i - 1] != '\r');
        if (!bareLf && !blank[last]) {
            damage_.push_back({static_cast<int>(last) + 1,
                               "the last line has no line end: the file was cut short; the line was not read"});
            blank[last] = true;
        }
    }
    std::sort(damage_.begin(), damage_.end(), [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    for (size_t index = starts.size(); index-- > 0;)
        if (blank[index]) text_.erase(starts[index], lineEnd(index) - starts[index]);
}

std::string filedata::DamageText() const {
    if (damage_.empty()) return {};
    return LineProblemsText(
        platform::CFormat("Error, file %s is damaged. It was read without these lines and is left as it is; "
                          "settings are not saved into it until it is mended:",
                          path_.c_str()),
        damage_);
}

void filedata::TellDamage() const {
    std::function<void(const std::string&)> notify;
    const std::string text = DamageText();
    {
        std::lock_guard<std::mutex> lock(DamageMutex());
        std::map<std::string, std::string>& told = ToldDamage();
        if (text.empty()) {
            told.erase(path_);
            return;
        }
        std::string& last = told[path_];
        if (last == text) return;
        last = text;
        notify = DamageNotifier();
    }
    if (notify) notify(text);
}

void filedata::SetDamageNotifier(std::function<void(const std::string&)> notifier) {
    std::lock_guard<std::mutex> lock(DamageMutex());
    DamageNotifier() = std::move(notifier);
}

void filedata::ForgetToldDamage() {
    std::lock_guard<std::mutex> lock(DamageMutex());
    ToldDamage().clear();
    ToldTexts().clear();
}

void filedata::ForgetToldTexts() {
    std::lock_guard<std::mutex> lock(DamageMutex());
    ToldTexts().clear();
}

bool filedata::FirstTelling(const std::string& text) {
    std::lock_guard<std::mutex> lock(DamageMutex());
    return ToldTexts().insert(text).second;
}

filedata::filedata(const std::string& fileName) {
    const std::string path = platform::ResolvePath(AbsolutePath(fileName));
    // Up to 1000 tries, 1 ms apart, while another holder is in the way.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string bytes;
        bool cut = false;
        errno = 0;
        if (platform::ReadFileBytes(path, bytes, kMaxFileBytes, &cut)) {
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
            // A settings file is a few kilobytes: one of megabytes, or a line of
            // kilobytes, is no settings file, and searching it would hold the
            // program for seconds per key.
            if (const std::optional<int> line = FirstLongLine(read, kMaxLineBytes)) {
                readError_ = platform::CFormat(
                    "Error, file %s, line %d: a line longer than %zu bytes; the file was not read and is left as it is.",
                    path.c_str(), *line, kMaxLineBytes);
                mark_.clear();
                return;
            }
            if (cut) {
                readError_ = platform::CFormat(
                    "Error, file %s is larger than %zu bytes; it was not read and is left as it is.", path.c_str(),
                    kMaxFileBytes);
                mark_.clear();
                return;
            }
            if (end != std::string_view::npos) tail_ = disk.substr(end);
            text_ = platform::FromDiskText(read);
            path_ = path;
            open_ = true;
            NoteDamage(read, tail_.size());
            readText_ = text_;
            TellDamage();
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
    // A damaged file stays as it is until the user mends it (told on reading).
    if (!IsChanged() || IsDamaged()) return false;
    // Every line goes out with CR LF: a last line left without its line end
    // would read back as a line cut short, and the file as damaged.
    if (!text_.empty() && text_.back() != '\n') text_.push_back('\n');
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
    // A line the next reading would refuse as damaged would keep every later
    // setting out of the file.
    if (!LineDamage(std::string(key) + tail).empty()) return;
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
