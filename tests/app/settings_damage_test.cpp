// Damaged settings files (prefs.cfg, the rotor table, a user's settings
// file, a preset) are told in one box that names the file, the line and why,
// and keep their bytes through a start, a run and the program's end: the
// program writes nothing into them, not even the defaults it writes into a
// whole file. A 50 MB line is refused at once.
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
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
