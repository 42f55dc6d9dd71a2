// Damaged settings files (prefs.cfg, the rotor table, a user's settings
// file, a preset) are told in one box that names the file, the line and why,
// and keep their bytes through a start, a run and the program's end: the
// program writes nothing into them, not even the defaults it writes into a
// whole file. A 50 MB line is refused at once.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/user_folders.h"
#include "tests/app/noted_boxes_session.h"
#include "workflow/mode_page_presets.h"
#include "workflow/mode_page.h"
#include "workflow/summary_info_dlg.h"

namespace {

using mode_ids::kPresetRadio1;

class SettingsDamage : public NotedBoxesSession {
protected:
    void SetUp() override {
        NotedBoxesSession::SetUp();
        sim_->SetPistonPosition(300);
    }

    void Exit() {
        page_.reset();
        ASSERT_TRUE(GuiWait([] { return LiveIntake::LiveThreadCount() == 0; }, 30000));
        platform::PumpEvents(300);
    }

    // The boxes holding every one of the texts.
    int BoxesWith(const std::vector<std::string>& texts) const {
        int n = 0;
        for (const std::string& box : boxes_) {
            bool all = true;
            for (const std::string& t : texts) all = all && box.find(t) != std::string::npos;
            n += all ? 1 : 0;
        }
        return n;
    }

    std::string Path(const std::string& file) const { return platform::JoinPath(folder_, file); }

    static std::string Read(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
        return bytes;
    }

    // The 1-based line of a byte offset.
    static int LineAt(const std::string& bytes, size_t offset) {
        return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(offset), '\n'));
    }
};

// Damage made at the start of the line that begins with `anchor`: the
// damaged bytes and that line's number.
struct Damaged {
    std::string bytes;
    int line = 0;
};

Damaged Insert(const std::string& good, const std::string& anchor, const std::string& what) {
    const size_t at = good.find("\n" + anchor);
    EXPECT_NE(at, std::string::npos) << anchor;
    Damaged d;
    d.bytes = good.substr(0, at + 1) + what + good.substr(at + 1);
    d.line = 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at + 1), '\n'));
    return d;
}

Damaged ReplaceValue(const std::string& good, const std::string& key, const std::string& value) {
    const size_t at = good.find("\n" + key + " ");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = good.find("\r\n", at + 1);
    Damaged d;
    d.bytes = good.substr(0, at + 1) + key + " " + value + good.substr(end);
    d.line = 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at + 1), '\n'));
    return d;
}

// The key's line given again, right after it, with another value: the
// damaged line is the second, the first counts.
Damaged Repeat(const std::string& good, const std::string& key, const std::string& value) {
    const size_t at = good.find("\n" + key + " ");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = good.find("\r\n", at + 1) + 2;
    Damaged d;
    d.bytes = good.substr(0, end) + key + " " + value + "\r\n" + good.substr(end);
    d.line = 2 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at + 1), '\n'));
    return d;
}

// The file cut in the middle of its last line.
Damaged CutShort(const std::string& good) {
    const size_t lastLine = good.rfind('\n', good.size() - 3) + 1;
    Damaged d;
    d.bytes = good.substr(0, lastLine + (good.size() - 2 - lastLine) / 2);
    d.line = 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(lastLine), '\n'));
    return d;
}

}  // namespace

TEST_F(SettingsDamage, EachDamagedFileIsToldByLineAndKeepsItsBytesThroughAStart) {
    const std::string garbage("\x01\x02\xFE\x7F\x1B[2J\x03", 9);
    struct Case {
        const char* name;
        const char* file;
        std::function<Damaged(const std::string&)> damage;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"0x1A in prefs.cfg", "prefs.cfg", [](const std::string& g) { return Insert(g, "[scan]", "\x1A"); },
         "a byte 0x1A ends the text here"},
        {"inf in prefs.cfg", "prefs.cfg", [](const std::string& g) { return ReplaceValue(g, "meniscus_loss", "inf"); },
         "inf is not a usable number"},
        {"1e23 as prefs.cfg's maxdist", "prefs.cfg",
         [](const std::string& g) { return ReplaceValue(g, "maxdist", "1e23"); }, "1e23 is not a usable number"},
        {"a 50 MB line in prefs.cfg", "prefs.cfg",
         [](const std::string& g) { return ReplaceValue(g, "xaxisposrange", std::string(50u << 20, '9')); },
         "a line longer than"},
        {"garbage in the rotor table", "Text Files/rotors.txt",
         [&](const std::string& g) { return Insert(g, "SW32", garbage + "\r\n"); }, "bytes that are not text"},
        {"the rotor table cut short", "Text Files/rotors.txt", [](const std::string& g) { return CutShort(g); },
         "the last line has no line end"},
        {"0x1A in the user's file", "Users/Demo/settings.txt",
         [](const std::string& g) { return Insert(g, "led1_off", "\x1A"); }, "a byte 0x1A ends the text here"},
        {"nan in the user's file", "Users/Demo/settings.txt",
         [](const std::string& g) { return ReplaceValue(g, "sampleinterval", "nan"); }, "nan is not a usable number"},
        {"the user's file cut short", "Users/Demo/settings.txt", [](const std::string& g) { return CutShort(g); },
         "the last line has no line end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.file);
        const std::string good = Read(path);
        const Damaged damaged = c.damage(good);
        ASSERT_TRUE(platform::AtomicReplace(path, damaged.bytes));
        boxes_.clear();
        // A start through LED Setup (which saves its settings) to ZERO, then the end.
        ASSERT_TRUE(StartAgain(PAGE_ZERO)) << ::testing::PrintToString(boxes_) << WalkLog();
        GuiWait([&] { return !QApplication::activeModalWidget(); }, 5000);
        const std::string name = std::string(c.file).substr(std::string(c.file).rfind('/') + 1);
        const std::string line = platform::CFormat("line %d: ", damaged.line);
        EXPECT_EQ(BoxesWith({"Error, file ", name, line, c.why}), 1) << ::testing::PrintToString(boxes_);
        ASSERT_NO_FATAL_FAILURE(Exit());
        EXPECT_TRUE(Read(path) == damaged.bytes) << "the damaged file was written";
        ASSERT_TRUE(platform::AtomicReplace(path, good));
    }
}

// A damaged rotor table stays as it is through a day: start, a run on the
// station, the end.
TEST_F(SettingsDamage, ADamagedRotorTableIsUnchangedAfterADaysUse) {
    const std::string path = Path("Text Files/rotors.txt");
    const std::string good = Read(path);
    // Garbage among the Rotorwerk rows (the shipped user's rotor stays
    // readable) and the "Volumes" block cut short in its last line.
    Damaged damaged = CutShort(Insert(good, "RW 55 Swing", std::string("\x02\x7F\x1B", 3) + "\r\n").bytes);
    ASSERT_TRUE(platform::AtomicReplace(path, damaged.bytes));
    ASSERT_TRUE(StartAgain()) << ::testing::PrintToString(boxes_) << WalkLog();
    EXPECT_EQ(BoxesWith({"rotors.txt", "line 4: bytes that are not text",
                         platform::CFormat("line %d: the last line has no line end", damaged.line)}),
              1)
        << ::testing::PrintToString(boxes_);
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000))
        << ::testing::PrintToString(boxes_);
    ClickStop();
    ASSERT_TRUE(GuiWait([&] { return !page_->Hosts().IsRecording() && !QApplication::activeModalWidget(); }, 60000));
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_TRUE(Read(path) == damaged.bytes) << "the rotor table was written";
}

// A preset file that is damaged or not text, chosen on the MODE page: told,
// not taken (the page keeps the run's values), not made the active preset,
// and the page's NEXT offers no write into it.
TEST_F(SettingsDamage, ADamagedPresetIsToldAndNeitherTakenNorOverwritten) {
    ASSERT_TRUE(StartAgain()) << ::testing::PrintToString(boxes_) << WalkLog();
    const std::string whole =
        "[experiment_settings]\r\nmanufacturer Rotorwerk\r\nmodel RW 40 Swing\r\ngrad_pct1 5.000000\r\n"
        "grad_pct2 20.000000\r\ngradient 5-20% glycerol\r\n\r\n[scan_settings]\r\nscan_distance 40.00\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* told;
    };
    const std::vector<Case> cases = {
        {"0x1A", whole.substr(0, 60) + "\x1A" + whole.substr(60), "a byte 0x1A ends the text here"},
        {"UTF-16", std::string("\xFF\xFE[\0e\0x\0]\0\r\0\n\0", 14), "is not 8-bit text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string preset = Path(std::string("PRESET RUNS/damaged_") + c.name + ".txt");
        ASSERT_TRUE(platform::MakeFolders(Path("PRESET RUNS")));
        ASSERT_TRUE(platform::AtomicReplace(preset, c.bytes));
        {
            const std::optional<RunHeader> header = page_->Pages().run.RunHeaderCopy();
            ASSERT_TRUE(header.has_value());
            filedata demo(GetUserSettingsPath(folder_, "Demo"));
            demo.DeleteKey("[preset_runs]", platform::CFormat("number_%02d-%02d", header->manufacturer_index,
                                                              header->rotormodel_index));
            ASSERT_TRUE(AddPresetEntry(demo, {header->manufacturer_index, header->rotormodel_index}, preset));
        }
        boxes_.clear();
        std::string gradientBefore, gradientAfter;
        bool radioChecked = true;
        ASSERT_TRUE(OnModalPage<CSummaryInfoDlg>(PAGE_MODE, [&](CSummaryInfoDlg& mode) {
            gradientBefore = mode.ControlAs<QLineEdit>(1087)->text().toStdString();
            auto* radio = mode.ControlAs<QRadioButton>(kPresetRadio1);
            ASSERT_TRUE(radio && radio->isVisible() && radio->isEnabled());
            ui_events::Click(radio, QPoint(std::min(12, radio->width() / 2), radio->height() / 2));
            ASSERT_TRUE(GuiWait([&] { return !boxes_.empty() && QApplication::activeModalWidget() == &mode; }, 20000));
            platform::PumpEvents(300);
            gradientAfter = mode.ControlAs<QLineEdit>(1087)->text().toStdString();
            radioChecked = radio->isChecked();
            // NEXT saves the page (no offer to write into the preset) and
            // leads through the pages back to the GRAPH page.
            WalkOn(true);
            ASSERT_TRUE(ClickBar(mode.NavButtons(), CNavButtons::kNext));
        }));
        ASSERT_TRUE(WaitWalkDone()) << ::testing::PrintToString(boxes_);
        EXPECT_EQ(BoxesWith({"Error, file ", preset, c.told}), 1) << ::testing::PrintToString(boxes_);
        for (const std::string& box : boxes_) EXPECT_EQ(box.find("Settings have changed"), std::string::npos) << box;
        EXPECT_EQ(gradientAfter, gradientBefore) << "the page keeps the run's values";
        EXPECT_FALSE(radioChecked);
        EXPECT_EQ(page_->Pages().run.ActivePreset(), nullptr);
        EXPECT_TRUE(Read(preset) == c.bytes) << "the preset was written";
    }
}

namespace {

// A settings file the program cannot use in some line, or at all: how it is
// made from the shipped file, what the box says of it, and whether a run can
// be made with it.
struct DayCase {
    const char* name;
    const char* file;
    // The damaged bytes (and line, 0 for the whole file) from the shipped ones;
    // a case with a link instead sets `link`.
    std::function<Damaged(const std::string&)> damage;
    const char* link;  // the file becomes a link to this
    std::vector<std::string> told;  // texts of its one box ("line N: " added for a line)
    bool runs;          // the scan can start with it; else the day ends on the ZERO page
};

std::string CaseName(const ::testing::TestParamInfo<DayCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

const std::vector<DayCase>& DayCases() {
    static const std::vector<DayCase> cases = {
        {"trailing garbage after a user's scan speed", "Users/Demo/settings.txt",
         [](const std::string& g) { return ReplaceValue(g, "scanspeed", "1.01e5x"); }, nullptr,
         {"scanspeed 1.01e5x is not a number; its default is used"}, true},
        {"a negative tubing length in the rotor table", "Text Files/rotors.txt",
         [](const std::string& g) { return ReplaceValue(g, "Default_Tubing_Length", "-290"); }, nullptr,
         {"volume out of range"}, true},
        {"a user's settings file that links to a device", "Users/Demo/settings.txt", nullptr, "/dev/zero",
         {"is not a regular file", "never replaced"}, true},
        {"an empty prefs.cfg", "prefs.cfg", [](const std::string&) { return Damaged{}; }, nullptr,
         {"is empty: no settings were read from it and none are saved into it"}, false},
        {"a key given twice in prefs.cfg", "prefs.cfg",
         [](const std::string& g) { return Repeat(g, "showgrid", "0"); }, nullptr,
         {"showgrid is given again; the one used is on line"}, true},
        {"a key given twice in a user's file", "Users/Demo/settings.txt",
         [](const std::string& g) { return Repeat(g, "scanspeed", "4.0"); }, nullptr,
         {"scanspeed is given again; the one used is on line"}, true},
        {"a negative maxdist", "prefs.cfg", [](const std::string& g) { return ReplaceValue(g, "maxdist", "-5"); },
         nullptr, {"maxdist -5 is out of range (0 to 1000); its default is used"}, true},
    };
    return cases;
}

class SettingsDay : public SettingsDamage, public ::testing::WithParamInterface<DayCase> {};

// What a file is on disk: its bytes and mode, or what it links to.
struct OnDisk {
    bool link = false;
    std::string target;  // a link's
    mode_t mode = 0;
    std::string bytes;
    bool operator==(const OnDisk&) const = default;
};

OnDisk Look(const std::string& path) {
    OnDisk d;
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    d.link = S_ISLNK(st.st_mode);
    d.mode = st.st_mode;
    if (d.link) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n > 0) d.target.assign(target, static_cast<size_t>(n));
    } else {
        EXPECT_TRUE(platform::ReadFileBytes(path, d.bytes)) << path;
    }
    return d;
}

}  // namespace

// A whole day with a settings file the program cannot use in some line, or
// at all: the start tells it in one box (file, line, why), a run is made,
// the program ends; the file is then byte for byte and mode for mode as it
// was (a link still the same link).
TEST_P(SettingsDay, TheFileIsToldOnceAndKeptThroughADay) {
    const DayCase& c = GetParam();
    const std::string path = Path(c.file);
    Damaged damaged;
    if (c.link) {
        ASSERT_TRUE(platform::RemoveFile(path));
        ASSERT_EQ(::symlink(c.link, path.c_str()), 0);
    } else {
        damaged = c.damage(Read(path));
        ASSERT_TRUE(platform::AtomicReplace(path, damaged.bytes));
    }
    const OnDisk before = Look(path);
    // Without prefs.cfg's maxdist the rotor table does not load: SCAN SETUP
    // then says, on each NEXT, that no scan can start (and names the file).
    ASSERT_TRUE(StartAgain(c.runs ? -1 : PAGE_ZERO)) << ::testing::PrintToString(boxes_) << WalkLog();
    GuiWait([&] { return !QApplication::activeModalWidget(); }, 5000);
    std::vector<std::string> told = c.told;
    told.push_back(std::string(c.file).substr(std::string(c.file).rfind('/') + 1));
    if (damaged.line > 0) told.push_back(platform::CFormat("line %d: ", damaged.line));
    // The file's own box: it begins with the file.
    auto toldBoxes = [&] {
        int n = 0;
        for (const std::string& box : boxes_) {
            bool all = box.rfind("Error, file ", 0) == 0;
            for (const std::string& t : told) all = all && box.find(t) != std::string::npos;
            n += all ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(toldBoxes(), 1) << ::testing::PrintToString(boxes_);
    if (c.runs) {
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(
            GuiWait([&] { return page_->Hosts().IsRecording() && page_->Intake().RecordedCount() > 20; }, 60000))
            << ::testing::PrintToString(boxes_);
        ClickStop();
        ASSERT_TRUE(
            GuiWait([&] { return !page_->Hosts().IsRecording() && !QApplication::activeModalWidget(); }, 60000));
    }
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_EQ(toldBoxes(), 1) << "told once: " << ::testing::PrintToString(boxes_);
    const OnDisk after = Look(path);
    EXPECT_EQ(after.link, before.link);
    EXPECT_EQ(after.target, before.target);
    EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " was " << before.mode;
    EXPECT_TRUE(after.bytes == before.bytes) << "the file was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsDay, ::testing::ValuesIn(DayCases()), CaseName);
