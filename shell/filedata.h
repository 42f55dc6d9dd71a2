#pragma once
// Sectioned settings files (prefs.cfg, dual_uv.cfg, users' settings.txt,
// solutions.txt, rotors.txt, preset-run files).
//
// Format: "[section]" header lines, key lines "key value" (one blank between
// key and value), any other line kept as it stands. On disk lines end with
// CR LF; in memory with LF. A section's keys run to the next '[' anywhere in
// the text. The whole file is held in memory; the object writes it back when
// it is destroyed (or on Save) if the setters changed its text. The exact
// placement rules below keep files byte-identical to the ones older
// installations wrote.
//
// A UTF-8 byte-order mark is skipped on reading and survives a write-back.
// A file that is not 8-bit text (a UTF-16 or UTF-32 mark, or a zero byte in
// the text), one larger than kMaxFileBytes, or one with a line longer than
// kMaxLineBytes is refused: it reads as empty, is never written back, and
// ReadError() names it (the line, for a long one).
//
// A file that is not a regular file (a device, a folder, a link to one) and
// an empty file are refused as well: nothing is read, nothing is ever written
// into them (an empty settings file is one whose settings were lost).
//
// One rule for every settings file: a line the program cannot use is told
// (file, line, why; the notifier tells each file once while its lines stay
// the same, when the reading pass ends) and the file is held: it is not
// written back, whatever the setters change, until the user mends those
// lines. Such lines are:
// - damaged lines, which are not read at all: a byte 0x1A with more bytes
//   after it (the text ends there, as in text mode; the line it cuts is not
//   read), a line holding control bytes, a value that is a number but not a
//   usable one (nan, inf, beyond +-1e15), and a last line without a line end
//   in a file whose other lines end with CR LF (the file was cut short: what
//   this program and the editors it meets write ends every line);
// - a key given again in its section with another value (the first counts)
//   and a section given again (its lines are never reached);
// - a value a typed reader could not use (NoteUnusable: not a number, out of
//   its range) or a line a table's reader could not use (NoteLineProblem).
//   Such lines are remembered for the program's run by their text, so that a
//   later pass on the same file, one that only writes, holds it too.
//
// Usage: one short-lived object per pass:
//     filedata dual(JoinPath(startDir, "dual_uv.cfg"));
//     int only = dual.GetInt("[prefs]", "dualuv_only");
//     dual.SetInt("[prefs]", "dualuv_only", 1);   // written back on destruction
// (prefs.cfg is opened through PrefsFile, shell/prefs_file.h.)
//
// A missing file is never created: setters then change only memory. Create
// the file first (for example with CreateEmptyUserFile) when it must exist.
// Numbers are read and written in the C locale whatever the user's locale.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/line_problem.h"
#include "shell/settings_key.h"

class filedata {
public:
    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxFileBytes = 1 << 20;

    // Opens and reads the file (relative names are taken against the current
    // folder at construction; '\' and '/' both separate, a name missing in its
    // exact case is found case-insensitively). A file that cannot be read, or
    // is refused as not text, gives an empty, closed object.
    explicit filedata(const std::string& fileName);
    virtual ~filedata();
    filedata(const filedata&) = delete;
    filedata& operator=(const filedata&) = delete;

    // Writes the text back now when open and changed, then closes the object
    // (later setters change only memory). Returns the number of memory-text
    // bytes written; 0 when nothing was written or the write failed (the old
    // file then stays intact and WriteError() says why). A text that setters
    // left as it was read is not written: IsChanged() afterwards tells a
    // failed write (or a file that was never open) from nothing to write.
    int Save();

    // Offset of the blank after the key name (the text length when the key
    // name ends the text); -1 when the section is missing; -2 when the key is
    // missing from the section.
    int FindKey(std::string_view section, std::string_view key);

    // "%d" / "%lf" of the value; 0 when missing or not a number.
    int GetInt(std::string_view section, std::string_view key);
    double GetDouble(std::string_view section, std::string_view key);
    // The value after the one blank up to the line end; nullopt when the key
    // is missing (or its name ends the text). An empty value gives "".
    std::optional<std::string> GetString(std::string_view section, std::string_view key);
    // Reads up to count numbers into out, fills the rest with 0.0, returns how
    // many were read (0 and all zero when the key is missing).
    int GetDoubleArray(std::string_view section, std::string_view key, int count, double* out);

    // A value is one line: a text is written up to its first line end (or
    // zero byte or 0x1A). A value that reading would take for damage (bytes
    // that are not text, a number beyond +-1e15, nan, inf) is not written:
    // nothing changes.
    void SetString(std::string_view section, std::string_view key, std::string_view text);
    void SetInt(std::string_view section, std::string_view key, int value);
    // Values beyond +-1e30 (and NaN) are ignored: nothing changes.
    void SetDouble(std::string_view section, std::string_view key, double value);
    // Each number written as " %lf".
    void SetDoubleArray(std::string_view section, std::string_view key, int count, const double* values);
    // Removes the key's whole line.
    void DeleteKey(std::string_view section, std::string_view key);

    // The same by a key of a settings file's table.
    int GetInt(const SettingsKey& key) { return GetInt(key.section, key.name); }
    double GetDouble(const SettingsKey& key) { return GetDouble(key.section, key.name); }
    std::optional<std::string> GetString(const SettingsKey& key) { return GetString(key.section, key.name); }
    void SetInt(const SettingsKey& key, int value) { SetInt(key.section, key.name, value); }
    void SetDouble(const SettingsKey& key, double value) { SetDouble(key.section, key.name, value); }
    void SetString(const SettingsKey& key, std::string_view text) { SetString(key.section, key.name, text); }

    // A reader that cannot use the key's value tells why ("is not a number;
    // its default is used"): the line is named with its text and the file is
    // held. Nothing happens when the key is missing.
    void NoteUnusable(std::string_view section, std::string_view key, const std::string& why);
    // The same for a line (1-based) a table's own reader cannot use; the
    // reason is told as it stands.
    void NoteLineProblem(int line, const std::string& reason);

    // State for callers and tests.
    bool IsOpen() const { return open_; }
    // The memory text differs from the file's (as read, or as last written).
    bool IsChanged() const { return text_ != readText_; }
    bool SectionFound() const { return sectionFound_; }
    const std::string& Text() const { return text_; }
    const std::string& Path() const { return path_; }
    const std::string& WriteError() const { return writeError_; }
    // "Error, ..." naming a file refused as not text or too long; empty otherwise.
    const std::string& ReadError() const { return readError_; }
    // The lines the program cannot use, by line; empty for a whole file.
    const std::vector<LineProblem>& Damage() const { return damage_; }
    // Some line was not read at all (its values are missing).
    bool IsDamaged() const { return linesNotRead_ > 0; }
    // The file is not written back: some line cannot be used, or the file
    // was refused.
    bool IsHeld() const { return !damage_.empty() || !readError_.empty(); }
    // "Error, file ... is damaged ..." naming the lines; empty for a whole file.
    std::string DamageText() const;

    // Size in bytes of a file on disk; 0 when it cannot be read.
    static long long QueryFileSize(const std::string& fileName);

    // Told of every write-back that failed, with an "Error, ..." text naming
    // the file and why, on the thread that wrote (the program shows it; a
    // settings write is often a destructor's, with no caller to tell).
    static void SetWriteFailureNotifier(std::function<void(const std::string&)> notifier);
    // Told of a damaged or refused file (DamageText, ReadError) on the thread
    // that read it, as its reading pass ends (Save or destruction), once while
    // the text stays the same; ForgetToldDamage tells each again.
    static void SetDamageNotifier(std::function<void(const std::string&)> notifier);
    static void ForgetToldDamage();
    // True the first time a refusal or damage text is told since then (or
    // since ForgetToldTexts, at each start of the GRAPH page): the readers
    // that tell ReadError() themselves ask, so one box tells it.
    static bool FirstTelling(const std::string& text);
    static void ForgetToldTexts();

private:
    int FindSection(std::string_view section);
    void InsertText(std::string_view text, size_t offset);
    void DeleteToLineEnd(size_t offset);
    void SetValue(std::string_view section, std::string_view key, const std::string& valueWithBlank);
    bool WriteBack();
    // Notes and blanks damaged lines of the text read from `disk` (the bytes
    // before any 0x1A); `tailBytes` bytes followed a 0x1A.
    void NoteDamage(std::string_view disk, size_t tailBytes);
    // Notes keys and sections given again.
    void NoteRepeats();
    // Notes the lines earlier passes found unusable that the text still holds.
    void NoteKnownProblems();
    // Adds a problem of a line (not twice for one line) and remembers it by
    // the line's text when `remember`.
    void AddProblem(int line, const std::string& reason, bool remember);
    // A line (1-based) of the text as read, without its line end.
    std::string_view LineOfRead(int line) const;
    void Refuse(const std::string& error);
    void TellDamage();

    bool sectionFound_ = false;
    bool open_ = false;
    size_t sectionEnd_ = 0;
    std::string text_;
    std::string readText_;    // the file's text as read or written, to tell a real change
    std::string mark_;        // UTF-8 byte-order mark the file began with, written back
    std::string tail_;        // disk bytes from the first 0x1A on, written back unread
    std::string path_;        // absolute path, set only when the file was read
    std::string where_;       // absolute path, always
    std::string writeError_;
    std::string readError_;
    std::vector<LineProblem> damage_;
    int linesNotRead_ = 0;
};

// The engine's searches and number reading on a text held elsewhere, for a
// table that keeps its file in memory and reads it by the same rules.
namespace filedata_text {
// Offset just after the first line that is `section` alone (its line end);
// nullopt when there is none.
std::optional<size_t> FindSection(std::string_view text, std::string_view section);
// From `from` on, the offset of the blank after the first line that begins
// with the key and a blank (the text length when the key name ends the text);
// nullopt when the text ends or a '[' comes first.
std::optional<size_t> FindKey(std::string_view text, size_t from, std::string_view key);
// Reads up to count "%lf" numbers from the start of `numbers` as
// GetDoubleArray does; returns how many were read (out is not padded).
int ReadNumbers(std::string_view numbers, int count, double* out);
}  // namespace filedata_text
