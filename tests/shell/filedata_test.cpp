#include "shell/filedata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tests/shell/scratch_dir.h"
#include "tests/support/told_damage.h"
#include "platform/text_file.h"

using platform::JoinPath;

namespace {

std::string Fixture(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(JoinPath(FIXTURES_DIR "/shell", name), bytes)) << name;
    return bytes;
}

std::string Bytes(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

// Writes the disk bytes to a fresh file, runs the calls on one object and
// returns the file's bytes after the object is gone.
std::string g_lastApplied;  // the file of the last Apply

std::string Apply(const std::string& diskBytes, const std::function<void(filedata&)>& calls) {
    std::string path = JoinPath(ShellScratchDir("filedata_apply"), "f.cfg");
    g_lastApplied = path;
    EXPECT_TRUE(platform::AtomicReplace(path, diskBytes));
    {
        filedata f(path);
        calls(f);
    }
    return Bytes(path);
}

}  // namespace

TEST(FileData, ReadsKeysOfBasicFile) {
    std::string dir = ShellScratchDir("filedata_read");
    std::string path = JoinPath(dir, "basic.cfg");
    ASSERT_TRUE(platform::AtomicReplace(path, Fixture("basic.cfg")));
    filedata f(path);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetInt("[prefs]", "comport"), 3);  // not comport2
    EXPECT_EQ(f.GetInt("[prefs]", "comport2"), 7);
    EXPECT_EQ(f.GetInt("[prefs]", "baudrate"), 9600);
    EXPECT_EQ(f.FindKey("[prefs]", "indented"), -2);  // a line that begins with a blank is no key
    EXPECT_EQ(f.FindKey("[nosuch]", "comport"), -1);
    EXPECT_FALSE(f.SectionFound());
    EXPECT_EQ(f.FindKey("[scan]", "comport"), -2);  // keys of another section are not seen
    EXPECT_TRUE(f.SectionFound());
    EXPECT_DOUBLE_EQ(f.GetDouble("[scan]", "speed"), 0.3);
    EXPECT_EQ(f.GetString("[scan]", "title"), std::optional<std::string>(" two blanks"));
    EXPECT_EQ(f.GetString("[scan]", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(f.GetString("[scan]", "nokey"), std::nullopt);
    EXPECT_EQ(f.GetString("[scan]", "missing"), std::nullopt);
    EXPECT_EQ(f.GetInt("[scan]", "title"), 0);

    double values[3] = {9, 9, 9};
    EXPECT_EQ(f.GetDoubleArray("[scan]", "pair", 3, values), 2);
    EXPECT_DOUBLE_EQ(values[0], 1.5);
    EXPECT_DOUBLE_EQ(values[1], 2.5);
    EXPECT_DOUBLE_EQ(values[2], 0.0);
    // Fewer numbers on the line: a number at the start of the next line is read too.
    EXPECT_EQ(f.GetDoubleArray("[scan]", "arr", 3, values), 3);
    EXPECT_DOUBLE_EQ(values[2], 3.0);
    EXPECT_EQ(f.GetDoubleArray("[scan]", "missing", 3, values), 0);
    EXPECT_DOUBLE_EQ(values[0], 0.0);
    EXPECT_FALSE(f.IsChanged());
}

TEST(FileData, ChangesAreByteExact) {
    struct Case {
        const char* name;
        std::string before;
        std::function<void(filedata&)> calls;
        std::string after;
    };
    const std::string basic = Fixture("basic.cfg");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = basic;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const Case cases[] = {
        // An empty settings file is one whose settings were lost: nothing
        // written into it could pass for the whole file.
        {"an empty file is not written into", "",
         [](filedata& f) {
             f.SetString("[prefs]", "comport", "5");
             f.SetInt("[prefs]", "baudrate", 5);
         },
         ""},
        {"value replaced in place", basic, [](filedata& f) { f.SetInt("[prefs]", "baudrate", 19200); },
         replaced("baudrate 9600", "baudrate 19200")},
        {"missing key goes under header below empty lines", basic,
         [](filedata& f) { f.SetString("[prefs]", "lastuser", "lab 1"); },
         replaced("[prefs]\r\n\r\n", "[prefs]\r\n\r\nlastuser lab 1\r\n")},
        {"missing section appended", basic, [](filedata& f) { f.SetDouble("[data]", "x", 0.1); },
         basic + "[data]\r\nx 0.100000\r\n"},
        {"double array", basic,
         [](filedata& f) {
             const double v[2] = {1, -2.25};
             f.SetDoubleArray("[scan]", "pair", 2, v);
         },
         replaced("pair 1.5 2.5", "pair 1.000000 -2.250000")},
        {"huge double ignored", basic, [](filedata& f) { f.SetDouble("[scan]", "speed", 1e31); }, basic},
        {"delete key", basic, [](filedata& f) { f.DeleteKey("[prefs]", "comport"); }, replaced("comport 3\r\n", "")},
        {"LF-only file rewritten with CR LF, lone CR kept", Fixture("lf_only.cfg"),
         [](filedata& f) { f.SetInt("[a]", "k", 2); }, "[a]\r\nk 2\r\nlone\rcr 2\r\n"},
        {"last line without line end gains one", Fixture("no_final_eol.cfg"),
         [](filedata& f) { f.SetInt("[a]", "k", 2); }, "[a]\r\nk 2\r\n"},
        {"new section after unterminated last line keeps that line in its section",
         Fixture("no_final_eol.cfg"), [](filedata& f) { f.SetInt("[b]", "m", 3); }, "[a]\r\nk 1\r\n[b]\r\nm 3\r\n"},
        {"an LF file's open last line is ended with the rest", "[a]\nk 1\nm 2",
         [](filedata& f) { f.SetInt("[a]", "j", 3); }, "[a]\r\nj 3\r\nk 1\r\nm 2\r\n"},
        {"header without line end", "[a]", [](filedata& f) { f.SetInt("[a]", "k", 1); }, "[a]\r\nk 1\r\n"},
        {"bracket in a value hides later keys", Fixture("bracket_value.cfg"),
         [](filedata& f) {
             EXPECT_EQ(f.GetInt("[a]", "k"), 0);
             f.SetInt("[a]", "k", 6);
         },
         "[a]\r\nk 6\r\np x[1]\r\nk 5\r\n"},
        {"duplicated section: the first wins, and the file is held", Fixture("duplicate_section.cfg"),
         [](filedata& f) {
             EXPECT_EQ(f.GetInt("[a]", "k"), 1);
             f.SetInt("[a]", "k", 3);
         },
         Fixture("duplicate_section.cfg")},
        {"value with a line end stays one line", "[a]\r\n",
         [](filedata& f) { f.SetString("[a]", "name", "x\n[a]\ny 1"); }, "[a]\r\nname x\r\n"},
        {"a value ends before a 0x1A that would end the text", "[a]\r\nk 1\r\n",
         [](filedata& f) { f.SetString("[a]", "name", "x\x1A" "y"); }, "[a]\r\nname x\r\nk 1\r\n"},
        {"Ctrl+Z ends the text; a file with bytes after it is damaged and kept as it is", Fixture("ctrl_z.cfg"),
         [](filedata& f) {
             EXPECT_EQ(f.FindKey("[b]", "m"), -1);
             f.SetInt("[a]", "k", 4);
         },
         Fixture("ctrl_z.cfg")},
        {"a section behind Ctrl+Z is not added", Fixture("ctrl_z.cfg"),
         [](filedata& f) { f.SetInt("[b]", "m", 5); }, Fixture("ctrl_z.cfg")},
        {"UTF-8 mark skipped on reading, kept on writing", Fixture("utf8_mark.cfg"),
         [](filedata& f) {
             EXPECT_EQ(f.GetInt("[prefs]", "comport"), 3);
             f.SetInt("[prefs]", "comport", 5);
         },
         "\xEF\xBB\xBF[prefs]\r\ncomport 5\r\nbaudrate 9600\r\n"},
        {"a value set to what it was is not written", Fixture("lf_only.cfg"),
         [](filedata& f) {
             f.SetInt("[a]", "k", 1);
             f.SetString("[a]", "k", "1");
             EXPECT_FALSE(f.IsChanged());
         },
         Fixture("lf_only.cfg")},
        {"a change undone is not written", Fixture("lf_only.cfg"),
         [](filedata& f) {
             f.SetInt("[a]", "k", 9);
             EXPECT_TRUE(f.IsChanged());
             f.SetInt("[a]", "k", 1);
         },
         Fixture("lf_only.cfg")},
        {"deleting a missing key writes nothing", Fixture("lf_only.cfg"),
         [](filedata& f) { f.DeleteKey("[a]", "nosuch"); }, Fixture("lf_only.cfg")},
        {"key with an empty value", "[a]\r\nk\r\nj \r\n",
         [](filedata& f) {
             EXPECT_EQ(f.FindKey("[a]", "k"), -2);
             f.SetString("[a]", "j", "v");
         },
         "[a]\r\nk\r\nj v\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Apply(c.before, c.calls), c.after) << c.name;
    }
}

TEST(FileData, UnchangedFileIsNotRewrittenAndMissingFileNotCreated) {
    std::string dir = ShellScratchDir("filedata_nowrite");
    std::string path = JoinPath(dir, "lf.cfg");
    ASSERT_TRUE(platform::AtomicReplace(path, Fixture("lf_only.cfg")));
    {
        filedata f(path);
        EXPECT_EQ(f.GetInt("[a]", "k"), 1);
        f.SetDouble("[a]", "k", -2e30);
    }
    EXPECT_EQ(Bytes(path), Fixture("lf_only.cfg"));

    std::string missing = JoinPath(dir, "missing.cfg");
    {
        // A missing file is not retried for a second: no other holder can make it appear.
        uint32_t start = platform::TimeMs();
        filedata f(missing);
        EXPECT_LT(platform::TimeMs() - start, 500u);
        EXPECT_FALSE(f.IsOpen());
        f.SetInt("[a]", "k", 1);
        EXPECT_EQ(f.GetInt("[a]", "k"), 1);
        EXPECT_EQ(f.Save(), 0);
    }
    EXPECT_FALSE(platform::FileExists(missing));
}

TEST(FileData, SaveWritesOnceAndClosesAndFindsNameCaseInsensitively) {
    std::string dir = ShellScratchDir("filedata_save");
    std::string path = JoinPath(dir, "Prefs.cfg");
    ASSERT_TRUE(platform::AtomicReplace(path, "[prefs]\r\n"));
    filedata f(JoinPath(dir, "prefs.CFG"));
    ASSERT_TRUE(f.IsOpen());
    f.SetInt("[prefs]", "comport", 4);
    EXPECT_EQ(f.Save(), static_cast<int>(std::string("[prefs]\ncomport 4\n").size()));
    f.SetInt("[prefs]", "comport", 9);  // after Save only memory changes
    EXPECT_EQ(f.Save(), 0);
    EXPECT_EQ(Bytes(path), "[prefs]\r\ncomport 4\r\n");
    EXPECT_EQ(platform::ListFolder(dir).size(), 1u);
}

TEST(FileData, FailedWriteKeepsTheOldFile) {
    std::string dir = ShellScratchDir("filedata_fail");
    std::string path = JoinPath(dir, "prefs.cfg");
    const std::string old = Fixture("basic.cfg");
    ASSERT_TRUE(platform::AtomicReplace(path, old));
    {
        filedata f(path);
        f.SetString("[prefs]", "lastuser", "someone");
        platform::SetAtomicReplaceFailureForTest(10);
        EXPECT_EQ(f.Save(), 0);
        platform::SetAtomicReplaceFailureForTest(-1);
        EXPECT_FALSE(f.WriteError().empty());
    }
    EXPECT_EQ(Bytes(path), old);
    EXPECT_EQ(platform::ListFolder(dir).size(), 1u);  // no temporary left behind
}

// A settings file made read-only stays so: the change is refused, the file
// keeps its bytes and mode, and the failure is told, naming the file; made
// writable again the same change is saved.
TEST(FileData, ReadOnlyFileIsRefusedAndTold) {
    const std::string dir = ShellScratchDir("filedata_read_only");
    const std::string path = JoinPath(dir, "settings.txt");
    const std::string old = Fixture("basic.cfg");
    ASSERT_TRUE(platform::AtomicReplace(path, old));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    std::vector<std::string> told;
    filedata::SetWriteFailureNotifier([&](const std::string& text) { told.push_back(text); });
    {
        filedata f(path);
        f.SetString("[prefs]", "lastuser", "someone");
    }
    EXPECT_EQ(Bytes(path), old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Error, unable to save file " + path, 0), 0u) << told[0];
    EXPECT_NE(told[0].find("read-only"), std::string::npos) << told[0];

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        filedata f(path);
        f.SetString("[prefs]", "lastuser", "someone");
    }
    filedata::SetWriteFailureNotifier(nullptr);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_NE(Bytes(path).find("lastuser someone"), std::string::npos);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(FileData, DecimalCommaLocaleStillWritesAndReadsPoints) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    std::string previous = std::setlocale(LC_ALL, nullptr);
    bool set = false;
    for (const char* name : names) {
        if (std::setlocale(LC_ALL, name)) {
            set = true;
            break;
        }
    }
    if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
    std::string out = Apply("[a]\r\nv 0.5\r\n", [](filedata& f) {
        EXPECT_DOUBLE_EQ(f.GetDouble("[a]", "v"), 0.5);
        f.SetDouble("[a]", "w", 0.1);
        const double v[2] = {1.25, 2};
        f.SetDoubleArray("[a]", "arr", 2, v);
    });
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(out, "[a]\r\narr 1.250000 2.000000\r\nw 0.100000\r\nv 0.5\r\n");
}

TEST(FileData, HostileContentNeitherCrashesNorCorruptsOtherKeys) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    // Damaged files: read without their damaged lines, never written back.
    const std::string bodies[] = {
        "[a]\r\nk 1\r\nlong " + std::string(4000, 'x') + "\r\n",
        std::string("[a]\r\nk 1\r\n") + binary + "\r\n",
        "[a]\r\nk 99999999999999999999\r\nd 1e400\r\n",
    };
    for (const std::string& body : bodies) {
        std::string out = Apply(body, [](filedata& f) {
            f.GetInt("[a]", "long");
            f.GetInt("[a]", "k");
            f.GetDouble("[a]", "d");
            f.SetInt("[zz]", "new", 7);
        });
        filedata check(g_lastApplied);
        if (check.IsDamaged()) {
            EXPECT_EQ(out, body);
            continue;
        }
        EXPECT_EQ(out.rfind("[a]\r\nk ", 0), 0u);  // the other keys' lines stay as they were
        EXPECT_EQ(check.GetInt("[zz]", "new"), 7);
        EXPECT_NE(check.GetInt("[a]", "k"), 0);
    }
    Apply(bodies[0], [&](filedata& f) { EXPECT_EQ(f.GetString("[a]", "long"), std::string(4000, 'x')); });
    // A whole number beyond int is no usable value ("%d" would wrap it).
    Apply("[a]\r\nk 2147483648\r\n", [](filedata& f) { EXPECT_EQ(f.GetInt("[a]", "k"), 0); });
    Apply("[a]\r\nk -2147483648\r\n", [](filedata& f) { EXPECT_EQ(f.GetInt("[a]", "k"), -2147483647 - 1); });
}

// Damaged settings files are read without their damaged lines, named line by
// line in one text, told once, and keep their bytes whatever is set.
TEST(FileData, DamagedFilesAreToldByLineAndLeftAlone) {
    std::string garbage = "\x01\x02\xFF\x7F\x1B[2J";
    const struct {
        const char* name;
        std::string bytes;
        int line;
        const char* reason;
        int readK;  // what [a] k reads
    } cases[] = {
        {"0x1A before the last keys", "[a]\r\nj 2\r\nk 1\x1A\r\nm 3\r\n", 3, "a byte 0x1A ends the text here", 0},
        {"0x1A after a line end", std::string("[a]\r\nk 1\r\n\x1A\0\xFF", 13), 3, "a byte 0x1A ends the text here; the 2 bytes after it were not read", 1},
        {"garbage line", "[a]\r\nk 1\r\n" + garbage + "\r\nm 3\r\n", 3, "bytes that are not text (0x01)", 1},
        {"garbage in a value", "[a]\r\nk 1\x02\r\n", 2, "bytes that are not text (0x02)", 0},
        {"cut-short last line", "[a]\r\nj 2\r\nk 12", 3, "the last line has no line end", 0},
        {"nan", "[a]\r\nk nan\r\n", 2, "nan is not a usable number", 0},
        {"inf", "[a]\r\nk -inf\r\n", 2, "-inf is not a usable number", 0},
        {"1e23", "[a]\r\nk 1\r\nm 1e23\r\n", 3, "1e23 is not a usable number", 1},
        {"a number in a row", "SW32 12.0 nan 3.5\r\n", 1, "nan is not a usable number", 0},
    };
    ToldDamage told;
    filedata::ForgetToldDamage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told.texts.clear();
        const std::string after = Apply(c.bytes, [&](filedata& f) {
            EXPECT_TRUE(f.IsOpen());
            EXPECT_TRUE(f.IsDamaged());
            EXPECT_EQ(f.GetInt("[a]", "k"), c.readK);
            f.SetInt("[a]", "k", 5);
            f.SetDouble("[scan]", "maxdist", 121.2);
            EXPECT_EQ(f.Save(), 0);
        });
        EXPECT_EQ(after, c.bytes);
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_EQ(told.texts[0].rfind("Error, file " + g_lastApplied + " is damaged.", 0), 0u) << told.texts[0];
        EXPECT_NE(told.texts[0].find("\nline " + std::to_string(c.line) + ": " + c.reason), std::string::npos)
            << told.texts[0];
        // Read again as it stands: not told twice.
        { filedata again(g_lastApplied); }
        EXPECT_EQ(told.texts.size(), 1u);
    }
    // Mended, the file is whole and written again; damaged once more, told again.
    told.texts.clear();
    EXPECT_EQ(Apply("[a]\r\nk 1\r\n", [](filedata& f) { f.SetInt("[a]", "k", 5); }), "[a]\r\nk 5\r\n");
    Apply("[a]\r\nk nan\r\n", [](filedata&) {});
    EXPECT_EQ(told.texts.size(), 1u);
    // Files without CR LF line ends may end without one; so may a one-line file.
    for (const char* whole : {"[a]\nk 1", "[a]", "k 1.5e3 -2 0x10"}) {
        told.texts.clear();
        Apply(whole, [](filedata& f) { EXPECT_FALSE(f.IsDamaged()); });
        EXPECT_TRUE(told.texts.empty()) << whole;
    }
    // Written back with every line's CR LF, such a file reads back whole, not cut short.
    for (const char* whole : {"[a]\nk 1", "[a]\nk 1\r", "[a]\r\nn 2\nk 1"}) {
        told.texts.clear();
        Apply(whole, [](filedata& f) { f.SetInt("[a]", "j", 3); });
        filedata again(g_lastApplied);
        EXPECT_FALSE(again.IsDamaged()) << whole;
        EXPECT_EQ(again.GetInt("[a]", "k"), 1) << whole;
        EXPECT_EQ(again.GetInt("[a]", "j"), 3) << whole;
        EXPECT_TRUE(told.texts.empty()) << whole;
    }
    // A value the reading would take for damage (a user named Nan, a long
    // number typed as a name) is not written: the file stays whole and goes
    // on taking the other settings.
    told.texts.clear();
    const std::string kept = Apply("[a]\r\nk 1\r\n", [](filedata& f) {
        f.SetString("[a]", "user", "Nan");
        f.SetString("[a]", "name", "2222222222222222");
        f.SetString("[a]", "note", "a\x01" "b");
        f.SetDouble("[a]", "k", 1e20);
        const double pair[2] = {1.0, std::nan("")};
        f.SetDoubleArray("[a]", "pair", 2, pair);
        f.SetString("[a]", "m", "fine 2");
    });
    EXPECT_EQ(kept, "[a]\r\nm fine 2\r\nk 1\r\n");
    {
        filedata again(g_lastApplied);
        EXPECT_FALSE(again.IsDamaged());
        EXPECT_EQ(again.GetInt("[a]", "k"), 1);
    }
    EXPECT_TRUE(told.texts.empty()) << ::testing::PrintToString(told.texts);
}

// A long line (a file of megabytes in one line) is refused at once, naming
// the line, and the file keeps its bytes.
TEST(FileData, OverlongLineIsRefusedAtOnce) {
    const std::string dir = ShellScratchDir("filedata_long");
    const struct {
        const char* name;
        std::string bytes;
        std::string told;
    } cases[] = {
        {"50 MB line", "[prefs]\r\nmaxdist 90\r\nx " + std::string(50u << 20, '7') + "\r\n", "line 3: a line longer than"},
        {"5 kB line", "[prefs]\r\nx " + std::string(5000, 'a') + "\r\n", "line 2: a line longer than"},
        {"2 MB of short lines", [] {
             std::string many = "[prefs]\r\n";
             while (many.size() < (2u << 20)) many += "k 1\r\n";
             return many;
         }(), "is larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = JoinPath(dir, "prefs.cfg");
        ASSERT_TRUE(platform::AtomicReplace(path, c.bytes));
        {
            filedata f(path);
            EXPECT_FALSE(f.IsOpen());
            EXPECT_EQ(f.GetDouble("[prefs]", "maxdist"), 0.0);
            EXPECT_EQ(f.ReadError().rfind("Error, file " + path, 0), 0u) << f.ReadError();
            EXPECT_NE(f.ReadError().find(c.told), std::string::npos) << f.ReadError();
            f.SetDouble("[prefs]", "maxdist", 1.0);
        }
        EXPECT_TRUE(Bytes(path) == c.bytes);
    }
}

TEST(FileData, FilesThatAreNotTextAreRefusedAndLeftAlone) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"leading zero byte", Fixture("leading_nul.cfg")},
        {"UTF-16 with its mark", Fixture("utf16.cfg")},
        {"UTF-16 without a mark", Fixture("utf16.cfg").substr(2)},
        {"zero byte inside a value", std::string("[a]\r\nk 1\r\nz\0\0 3\r\n", 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = Apply(c.bytes, [&](filedata& f) {
            EXPECT_FALSE(f.IsOpen());
            EXPECT_EQ(f.GetInt("[prefs]", "comport"), 0);
            f.SetInt("[prefs]", "comport", 5);
            EXPECT_EQ(f.Save(), 0);
            EXPECT_EQ(f.ReadError(), "Error, file " + g_lastApplied + " is not 8-bit text; it was not read and is "
                                     "left as it is.");
        });
        EXPECT_EQ(after, c.bytes);
    }
    // A zero byte after the text's end does not make the file binary (it
    // is read), but bytes after a 0x1A make it damaged: it is not written.
    const std::string tailed = std::string("[a]\r\nk 1\r\n\x1A\0\xFF", 13);
    EXPECT_EQ(Apply(tailed, [](filedata& f) {
                  EXPECT_EQ(f.GetInt("[a]", "k"), 1);
                  f.SetInt("[a]", "k", 2);
              }),
              tailed);
    // A 0x1A as the very last byte (an old editor's end mark) is no damage.
    EXPECT_EQ(Apply("[a]\r\nk 1\r\n\x1A", [](filedata& f) { f.SetInt("[a]", "k", 2); }), "[a]\r\nk 2\r\n\x1A");
}

// One rule for every line the program cannot use, whoever finds it: the
// engine (a key given again with another value, a section given again) or a
// reader (a value it cannot use, a table row): the line is told with the
// file and why, once, and the file is held (not written back, in this pass
// nor in a later one that only writes) until the user mends the line.
TEST(FileData, LinesTheProgramCannotUseAreToldAndHoldTheFile) {
    ToldDamage told;
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(filedata&)> read;
        std::string toldLine;  // "" when the file is whole
    };
    const Case cases[] = {
        {"a key given again with another value", "[a]\r\nk 1\r\nj 2\r\nk 3\r\n",
         [](filedata& f) { EXPECT_EQ(f.GetInt("[a]", "k"), 1); },
         "\nline 4: k is given again; the one used is on line 2: k 1"},
        {"a section given again", "[a]\r\nk 1\r\n[b]\r\nm 2\r\n[a]\r\nk 3\r\n",
         [](filedata& f) { EXPECT_EQ(f.GetInt("[a]", "k"), 1); },
         "\nline 5: [a] is given again (first on line 1); the lines under it are not read"},
        {"a value a reader cannot use", "[a]\r\nspeed 1.01e5x\r\nk 1\r\n",
         [](filedata& f) { f.NoteUnusable("[a]", "speed", "is not a number; its default is used"); },
         "\nline 2: speed 1.01e5x is not a number; its default is used"},
        {"a whole number beyond int", "[a]\r\nk 4294967303\r\n",
         [](filedata& f) { EXPECT_EQ(f.GetInt("[a]", "k"), 0) << "not 7, as \"%d\" wraps it"; },
         "\nline 2: k 4294967303 is out of range for a whole number; it reads as 0"},
        {"a row a table's reader cannot use", "Volumes\r\nDefault_Tubing_Length -290\r\n",
         [](filedata& f) { f.NoteLineProblem(2, "volume out of range; it reads as 0"); },
         "\nline 2: volume out of range; it reads as 0"},
        {"a key given again with the same value", "[a]\r\nk 1\r\nk 1.000000\r\n", [](filedata&) {}, ""},
        {"one key in two sections", "[a]\r\nk 1\r\n[b]\r\nk 2\r\n", [](filedata&) {}, ""},
        {"a preset's two sample intervals", "[scan_settings]\r\nsample_interval 333.000033\r\nsample_interval 333\r\n",
         [](filedata&) {}, ""},
        {"a key hidden behind a '[' is not a repeat", "[a]\r\nk 1\r\np x[1]\r\nk 2\r\n", [](filedata&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.Restart();
        const bool held = !c.toldLine.empty();
        const std::string after = Apply(c.bytes, [&](filedata& f) {
            c.read(f);
            EXPECT_EQ(f.IsHeld(), held);
            EXPECT_FALSE(f.IsDamaged()) << "every line was read";
            f.SetInt("[a]", "new", 7);
        });
        if (!held) {
            EXPECT_NE(after, c.bytes) << "a whole file is written";
            EXPECT_TRUE(told.texts.empty()) << ::testing::PrintToString(told.texts);
            continue;
        }
        EXPECT_EQ(after, c.bytes) << "a held file is not written";
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_EQ(told.texts[0].rfind("Error, file " + g_lastApplied + " is damaged", 0), 0u) << told.texts[0];
        EXPECT_NE(told.texts[0].find(c.toldLine), std::string::npos) << told.texts[0];
        // A later pass that only writes holds the file too, and tells nothing new.
        {
            filedata again(g_lastApplied);
            EXPECT_TRUE(again.IsHeld());
            again.SetInt("[a]", "other", 8);
        }
        EXPECT_EQ(Bytes(g_lastApplied), c.bytes);
        EXPECT_EQ(told.texts.size(), 1u);
    }

    // Mended by hand, the file is whole again: the next pass writes it.
    told.Restart();
    Apply("[a]\r\nspeed 1.01e5x\r\n", [](filedata& f) { f.NoteUnusable("[a]", "speed", "is not a number"); });
    ASSERT_TRUE(platform::AtomicReplace(g_lastApplied, "[a]\r\nspeed 0.5\r\n"));
    {
        filedata mended(g_lastApplied);
        EXPECT_FALSE(mended.IsHeld());
        mended.SetInt("[a]", "k", 2);
    }
    EXPECT_EQ(Bytes(g_lastApplied), "[a]\r\nk 2\r\nspeed 0.5\r\n");
}

// What is at a settings file's path but is no regular file (a device, a
// link to one, a folder) and an empty file are refused: told once, nothing
// read, nothing written, never replaced. A link to a regular file is read
// and written through, and stays a link.
TEST(FileData, FilesThatAreNotRegularOrEmptyAreToldAndNeverReplaced) {
    ToldDamage told;
    told.Restart();
    const std::string dir = ShellScratchDir("filedata_regular");
    const std::string device = JoinPath(dir, "device.cfg");
    const std::string folder = JoinPath(dir, "folder.cfg");
    const std::string empty = JoinPath(dir, "empty.cfg");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    ASSERT_TRUE(platform::MakeFolder(folder));
    ASSERT_TRUE(platform::AtomicReplace(empty, ""));
    ::chmod(empty.c_str(), 0640);
    struct Case {
        std::string path;
        const char* told;
    };
    for (const Case& c : {Case{device, "is not a regular file"}, Case{folder, "is not a regular file"},
                          Case{empty, "is empty: no settings were read from it and none are saved into it."}}) {
        SCOPED_TRACE(c.path);
        for (int pass = 0; pass < 2; ++pass) {
            filedata f(c.path);
            EXPECT_FALSE(f.IsOpen());
            EXPECT_EQ(f.ReadError().rfind("Error, file " + c.path + " ", 0), 0u) << f.ReadError();
            EXPECT_NE(f.ReadError().find(c.told), std::string::npos) << f.ReadError();
            f.SetInt("[prefs]", "comport", 5);
            EXPECT_EQ(f.Save(), 0);
        }
        ASSERT_EQ(told.texts.size(), 1u) << "told once";
        EXPECT_NE(told.texts[0].find(c.told), std::string::npos);
        told.texts.clear();
    }
    char target[64] = {};
    ASSERT_GT(::readlink(device.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/zero");
    EXPECT_TRUE(platform::FolderExists(folder));
    struct stat st {};
    ASSERT_EQ(::stat(empty.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::string why;
    EXPECT_FALSE(platform::AtomicReplace(device, "x", &why)) << "a link to a device is never replaced";
    EXPECT_EQ(why, "it is not a regular file");

    // A link to a settings file: the file it names takes the change.
    const std::string real = JoinPath(dir, "real.cfg");
    const std::string link = JoinPath(dir, "link.cfg");
    ASSERT_TRUE(platform::AtomicReplace(real, "[a]\r\nk 1\r\n"));
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    {
        filedata f(link);
        EXPECT_EQ(f.GetInt("[a]", "k"), 1);
        f.SetInt("[a]", "k", 2);
    }
    EXPECT_EQ(Bytes(real), "[a]\r\nk 2\r\n");
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_TRUE(told.texts.empty()) << ::testing::PrintToString(told.texts);
}
