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

// Why a line (no CR in it) does not read as text or as a value; "" when it does.
std::string PieceDamage(std::string_view line) {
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

// Why a line does not read as text or as a value; "" when it does. The keys
// are read with a lone CR ending a line as well: each piece is a line of its own.
std::string LineDamage(std::string_view line) {
    for (size_t start = 0;;) {
        const size_t cr = line.find('\r', start);
        const std::string reason = PieceDamage(line.substr(start, cr == std::string_view::npos ? cr : cr - start));
        if (!reason.empty() || cr == std::string_view::npos) return reason;
        start = cr + 1;
    }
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

// Lines typed readers and table readers could not use, by file: each line's
// text and why, so that every later pass holds the file while it has them.
struct KnownProblem {
    std::string lineText;
    std::string reason;
};
std::map<std::string, std::vector<KnownProblem>>& KnownProblems() {
    static std::map<std::string, std::vector<KnownProblem>> known;
    return known;
}

// Keys a stored format holds twice by design: a preset's [scan_settings]
// has sample_interval as the scan's interval and again as the LED timing's
// period (every reader takes the first).
bool RepeatIsTheFormats(std::string_view section, std::string_view key) {
    return section == "[scan_settings]" && key == "sample_interval";
}

// Two values of one key that read the same: equal texts, or equal numbers.
bool SameValue(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
        return v;
    };
    a = trim(a);
    b = trim(b);
    if (a == b) return true;
    auto number = [](std::string_view v) -> std::optional<double> {
        const std::string copy(v);
        char* end = nullptr;
        const double value = platform::CStrtod(copy.c_str(), &end);
        if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
        return value;
    };
    const std::optional<double> x = number(a), y = number(b);
    return x && y && *x == *y;
}

// A line's text as a box shows it: at most 80 bytes.
std::string Shown(std::string_view line) {
    if (line.size() <= 80) return std::string(line);
    return std::string(line.substr(0, 77)) + "...";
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
        ++linesNotRead_;
    }
    const size_t last = starts.size() - 1;
    const bool lastOpen = lineEnd(last) > starts[last];
    if (tailBytes > 1) {
        damage_.push_back({static_cast<int>(last) + 1,
                           platform::CFormat("a byte 0x1A ends the text here; the %zu bytes after it were not read",
                                             tailBytes - 1)});
        blank[last] = lastOpen;
        ++linesNotRead_;
    } else if (lastOpen && disk.find("\r\n") != std::string_view::npos) {
        // Every earlier line end a CR LF, none after the last line: cut short.
        bool bareLf = false;
        for (size_t i = 0; i < disk.size() && !bareLf; ++i) bareLf = disk[i] == '\n' && (i == 0 || disk[i - 1] != '\r');
        if (!bareLf && !blank[last]) {
            damage_.push_back({static_cast<int>(last) + 1,
                               "the last line has no line end: the file was cut short; the line was not read"});
            blank[last] = true;
            ++linesNotRead_;
        }
    }
    std::sort(damage_.begin(), damage_.end(), [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    for (size_t index = starts.size(); index-- > 0;)
        if (blank[index]) text_.erase(starts[index], lineEnd(index) - starts[index]);
}

std::string filedata::DamageText() const {
    if (damage_.empty()) return {};
    return LineProblemsText(
        platform::CFormat("Error, file %s is damaged. The program cannot use these lines; the file is left as "
                          "it is, and settings are not saved into it until they are mended:",
                          path_.c_str()),
        damage_);
}

void filedata::TellDamage() {
    if (where_.empty()) return;
    std::function<void(const std::string&)> notify;
    const std::string text = !readError_.empty() ? readError_ : DamageText();
    {
        std::lock_guard<std::mutex> lock(DamageMutex());
        std::map<std::string, std::string>& told = ToldDamage();
        const auto last = told.find(where_);
        if (last != told.end()) {
            if (last->second == text) return;
            // Mended, or damaged otherwise: what was told goes.
            ToldTexts().erase(last->second);
            told.erase(last);
        }
        if (text.empty()) return;
        told[where_] = text;
        notify = DamageNotifier();
        // A reader that told this text itself (FirstTelling) had the box shown.
        if (notify && !ToldTexts().insert(text).second) return;
    }
    if (notify) notify(text);
}

void filedata::Refuse(const std::string& error) {
    readError_ = error;
    mark_.clear();
}

void filedata::AddProblem(int line, const std::string& reason, bool remember) {
    for (const LineProblem& p : damage_)
        if (p.line == line) return;
    damage_.push_back({line, reason});
    std::sort(damage_.begin(), damage_.end(), [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    if (!remember || path_.empty()) return;
    const std::string lineText(LineOfRead(line));
    std::lock_guard<std::mutex> lock(DamageMutex());
    std::vector<KnownProblem>& known = KnownProblems()[path_];
    for (const KnownProblem& k : known)
        if (k.lineText == lineText) return;
    known.push_back({lineText, reason});
}

std::string_view filedata::LineOfRead(int line) const {
    size_t start = 0;
    for (int n = 1; n < line; ++n) {
        start = readText_.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = readText_.find('\n', start);
    return std::string_view(readText_).substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void filedata::NoteUnusable(std::string_view section, std::string_view key, const std::string& why) {
    if (!open_) return;
    // Lines are named as the file has them: setters may have moved them since.
    const std::optional<size_t> sectionEnd = filedata_text::FindSection(readText_, section);
    if (!sectionEnd) return;
    const std::optional<size_t> at = filedata_text::FindKey(readText_, *sectionEnd, key);
    if (!at) return;
    const int line = 1 + static_cast<int>(std::count(readText_.begin(), readText_.begin() + static_cast<long>(*at), '\n'));
    std::string_view shown = LineOfRead(line);
    while (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
    AddProblem(line, Shown(shown) + " " + why, true);
}

void filedata::NoteLineProblem(int line, const std::string& reason) {
    if (!open_ || line < 1) return;
    AddProblem(line, reason, true);
}

void filedata::NoteKnownProblems() {
    std::vector<KnownProblem> known;
    {
        std::lock_guard<std::mutex> lock(DamageMutex());
        auto found = KnownProblems().find(path_);
        if (found == KnownProblems().end()) return;
        known = found->second;
    }
    std::vector<KnownProblem> still;
    for (const KnownProblem& k : known) {
        // The first line of that text that has no problem noted yet.
        int line = 1;
        size_t start = 0;
        bool matched = false;
        while (start <= text_.size()) {
            size_t end = text_.find('\n', start);
            if (end == std::string::npos) end = text_.size();
            const bool taken = std::any_of(damage_.begin(), damage_.end(), [&](const LineProblem& p) { return p.line == line; });
            if (!taken && std::string_view(text_).substr(start, end - start) == k.lineText) {
                AddProblem(line, k.reason, false);
                matched = true;
                break;
            }
            if (end == text_.size()) break;
            start = end + 1;
            ++line;
        }
        // A line mended (by the user, or gone) is forgotten.
        if (matched) still.push_back(k);
    }
    std::lock_guard<std::mutex> lock(DamageMutex());
    if (still.empty())
        KnownProblems().erase(path_);
    else
        KnownProblems()[path_] = std::move(still);
}

void filedata::NoteRepeats() {
    // The memory text's lines, each with its number.
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = text_.find('\n', start);
        lines.push_back(std::string_view(text_).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    auto headerName = [](std::string_view line) {
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    std::map<std::string, size_t, std::less<>> sections;  // name -> its first line
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i].front() != '[') continue;
        const std::string name(headerName(lines[i]));
        const auto [first, added] = sections.emplace(name, i);
        if (!added) {
            AddProblem(static_cast<int>(i) + 1,
                       platform::CFormat("%s is given again (first on line %zu); the lines under it are not read",
                                         Shown(name).c_str(), first->second + 1),
                       false);
            continue;
        }
        // Its keys run to the first '[' anywhere, as a search does.
        std::map<std::string_view, size_t> keys;  // key -> its first line
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const std::string_view line = lines[j];
            if (!line.empty() && line.front() == '[') break;
            const size_t blank = line.find(' ');
            if (blank != std::string_view::npos && blank > 0 && line.find('[') >= blank) {
                const std::string_view key = line.substr(0, blank);
                const auto [earlier, fresh] = keys.emplace(key, j);
                if (!fresh && !RepeatIsTheFormats(name, key) &&
                    !SameValue(lines[earlier->second].substr(blank + 1), line.substr(blank + 1))) {
                    std::string_view counted = lines[earlier->second];
                    while (!counted.empty() && counted.back() == '\r') counted.remove_suffix(1);
                    AddProblem(static_cast<int>(j) + 1,
                               platform::CFormat("%s is given again; the one used is on line %zu: %s",
                                                 Shown(key).c_str(), earlier->second + 1, Shown(counted).c_str()),
                               false);
                }
            }
            if (line.find('[') != std::string_view::npos) break;
        }
    }
}

void filedata::SetDamageNotifier(std::function<void(const std::string&)> notifier) {
    std::lock_guard<std::mutex> lock(DamageMutex());
    DamageNotifier() = std::move(notifier);
}

void filedata::ForgetToldDamage() {
    std::lock_guard<std::mutex> lock(DamageMutex());
    ToldDamage().clear();
    ToldTexts().clear();
    KnownProblems().clear();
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
    where_ = path;
    // A device, a folder, a link to one or to nothing: no settings file, and
    // a write-back would put a file in its place.
    if (platform::PathExists(path) && !platform::FileExists(path)) {
        Refuse(platform::CFormat("Error, file %s is not a regular file (a device, a folder or a link to one); it "
                                 "was not read and is never replaced.",
                                 path.c_str()));
        return;
    }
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
                Refuse(platform::CFormat("Error, file %s is not 8-bit text; it was not read and is left as it is.",
                                         path.c_str()));
                return;
            }
            // Its settings were lost (a write cut short, a disk that was full):
            // keys written into it would pass for the whole file.
            if (disk.empty()) {
                Refuse(platform::CFormat("Error, file %s is empty: no settings were read from it and none are "
                                         "saved into it.",
                                         path.c_str()));
                return;
            }
            // A settings file is a few kilobytes: one of megabytes, or a line of
            // kilobytes, is no settings file, and searching it would hold the
            // program for seconds per key.
            if (const std::optional<int> line = FirstLongLine(read, kMaxLineBytes)) {
                Refuse(platform::CFormat(
                    "Error, file %s, line %d: a line longer than %zu bytes; the file was not read and is left as it is.",
                    path.c_str(), *line, kMaxLineBytes));
                return;
            }
            if (cut) {
                Refuse(platform::CFormat("Error, file %s is larger than %zu bytes; it was not read and is left as it is.",
                                         path.c_str(), kMaxFileBytes));
                return;
            }
            if (end != std::string_view::npos) tail_ = disk.substr(end);
            text_ = platform::FromDiskText(read);
            path_ = path;
            open_ = true;
            NoteDamage(read, tail_.size());
            readText_ = text_;
            NoteRepeats();
            NoteKnownProblems();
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
    TellDamage();
}

int filedata::Save() {
    TellDamage();
    if (!open_) return 0;
    return WriteBack() ? static_cast<int>(text_.size()) : 0;
}

bool filedata::WriteBack() {
    open_ = false;
    // A held file stays as it is until the user mends it (told as read).
    if (!IsChanged() || IsHeld()) return false;
    // Every line goes out with CR LF: a last line left without its line end
    // would read back as a line cut short, and the file as damaged.
    if (!text_.empty() && text_.back() != '\n') text_.push_back('\n');
    // A text of no lines is written as one empty line: an empty file is
    // one whose settings were lost, and is refused.
    if (text_.empty()) text_ = "\n";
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
    // "%d" would store a wrapped value: a whole number beyond int is no value
    // the program can use, and its line is told.
    if (value > INT_MAX || value < INT_MIN || errno == ERANGE) {
        NoteUnusable(section, key, "is out of range for a whole number; it reads as 0");
        return 0;
    }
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
