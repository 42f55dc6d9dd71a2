// The MODE page's logic without a display: the detection mode of the LEDs,
// the layouts of the device types, the rotor keys of the user's file, the
// save that checks before it writes, the preset list, the forward requests.
#include "tests/support/mode_number.h"
#include "workflow/mode_page.h"

#include <gtest/gtest.h>

#include "data/fluor_led_settings.h"
#include "data/preset_run_file.h"
#include "pages/page_code.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "shell/nav_buttons.h"
#include "shell/user_folders.h"
#include "tests/data/settings_loader_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_page_context.h"
#include "tests/workflow/two_dye_fluor_table.h"

using namespace mode_ids;

namespace {

// LedChoice itself is ordered used, shown, text. Here shown comes last so that most cases can
// leave it out.
LedChoice Led(bool used, const char* text, bool shown = true) { return LedChoice{used, shown, text}; }

}  // namespace

// ---------------------------------------------------------------- detection mode

TEST(ModePageLeds, DetectionModeFromTheTickedLeds) {
    // The mode follows from how many of the LEDs count as UV and how many as fluor: one UV is 0,
    // one fluor 1, two UV 2, one of each 3, one UV with two fluor 4, two fluor 5, two UV with one
    // fluor 7. Other combinations fall back to 0, so 0 does not prove that a UV LED is ticked.
    struct Case {
        const char* what;
        LedChoice led1, led2, led3;
        int mode;
    };
    // What a text counts as depends on the LED. "Fluorescence" on LED1 counts as nothing, so with
    // 280 nm on LED2 one UV is left and the mode is 0. An empty LED3 text is not counted even when
    // ticked. A hidden LED2 is ignored as well: 340 nm alone gives 1, where counting the 280 nm
    // would give 3.
    const Case cases[] = {
        {"260 alone", Led(true, "260 nm"), Led(false, "280 nm"), Led(false, ""), 0},
        {"260 + Fluorescence", Led(true, "260 nm"), Led(true, "Fluorescence"), Led(false, ""), 3},
        {"260 + 280", Led(true, "260 nm"), Led(true, "280 nm"), Led(false, ""), 2},
        {"two UV + LED3", Led(true, "260 nm"), Led(true, "280 nm"), Led(true, "Fluorescence"), 7},
        {"UV + two fluor", Led(true, "280 nm"), Led(true, "Fluorescence"), Led(true, "Fluorescence"), 4},
        {"LED2 fluor + LED3", Led(false, "260 nm"), Led(true, "Fluorescence"), Led(true, "Fluorescence"), 5},
        {"LED2 fluor alone", Led(false, "260 nm"), Led(true, "Fluorescence"), Led(false, ""), 1},
        {"LED1 typed 340 counts as fluor", Led(true, "340 nm"), Led(true, "Fluorescence"), Led(false, ""), 5},
        {"254 is an absorbance LED", Led(true, "254 nm"), Led(true, "280 nm"), Led(false, ""), 2},
        {"LED2 typed 254 is UV", Led(true, "260 nm"), Led(true, "254"), Led(false, ""), 2},
        {"LED1 text without number", Led(true, "abc"), Led(false, ""), Led(false, ""), 0},
        {"LED1 'Fluor' text counts nothing", Led(true, "Fluorescence"), Led(true, "280 nm"), Led(false, ""), 0},
        {"LED3 without a FLUOR2 row", Led(true, "260 nm"), Led(true, "280 nm"), Led(true, ""), 2},
        {"hidden LED2 (one-LED detector)", Led(true, "340 nm"), Led(true, "280 nm", false), Led(false, ""), 1},
        {"no LED", Led(false, "260 nm"), Led(false, "280 nm"), Led(false, ""), 0},
        {"three UV: no such mode", Led(true, "260 nm"), Led(true, "280 nm"), Led(true, "260 nm"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectionModeFromLeds(c.led1, c.led2, c.led3), ModeNumber(c.mode)) << c.what;
}

TEST(ModePageLeds, DeviceTypesShowTheLedsTheDetectorHas) {
    // The two headers differ only in the last value, the LED2 wavelength. 280 is UV and needs no
    // fluor controls; 470 is fluorescence and brings up the FLUOR1 ones.
    const LedHeaderView uvHeader{true, false, false, false, 280.0};
    const LedHeaderView fluorHeader{true, false, false, false, 470.0};
    const int led2[] = {kLed2Box, kLed2BoxLabel, kLed2Label, kLed2List};
    const int led3[] = {kLed3Box, kLed3BoxLabel, kLed3Label, kLed3Edit, kEditFluor2, kFluor2Text};
    const int fluor1[] = {kEditFluor1, kFluor1Text, kFluor1Label, kFluor1Name};

    ControlVisibility one;
    LayoutDeviceType1(one);
    for (int id : led2) EXPECT_FALSE(IsShown(one, id)) << id;
    for (int id : led3) EXPECT_FALSE(IsShown(one, id)) << id;
    for (int id : fluor1) EXPECT_FALSE(IsShown(one, id)) << id;
    EXPECT_TRUE(IsShown(one, kLed1Box));

    // Starts from the one-LED layout, so type 2 has to switch the LED2 controls back on and cannot
    // rely on their being visible already.
    ControlVisibility two = one;
    LayoutDeviceType2(two, uvHeader);
    for (int id : led2) EXPECT_TRUE(IsShown(two, id)) << id;
    for (int id : led3) EXPECT_FALSE(IsShown(two, id)) << id;
    for (int id : fluor1) EXPECT_FALSE(IsShown(two, id)) << "a UV LED2 needs no fluor: " << id;
    ControlVisibility twoFluor = one;
    LayoutDeviceType2(twoFluor, fluorHeader);
    for (int id : fluor1) EXPECT_TRUE(IsShown(twoFluor, id)) << id;

    ControlVisibility three = one;
    // The LED2 text decides about the FLUOR1 controls: "Fluorescence" shows them here, "280 nm"
    // hides the edit button further down.
    LayoutNewFirmware(three, "Fluorescence", true, true);
    for (int id : led2) EXPECT_TRUE(IsShown(three, id)) << id;
    for (int id : led3) EXPECT_TRUE(IsShown(three, id)) << id;
    for (int id : fluor1) EXPECT_TRUE(IsShown(three, id)) << id;
    for (int id : {kDeviceType1, kDeviceType1Label, kDeviceType2, kDeviceType2Label})
        EXPECT_FALSE(IsShown(three, id)) << "the newer detector has no type choice: " << id;
    ControlVisibility threeOff;
    // With the last flag false, LED3 keeps its tick box, so it can still be switched on, but loses
    // its edit button and label.
    LayoutNewFirmware(threeOff, "280 nm", true, false);
    EXPECT_TRUE(IsShown(threeOff, kLed3Box));
    EXPECT_FALSE(IsShown(threeOff, kLed3Edit));
    EXPECT_FALSE(IsShown(threeOff, kLed3Label)) << "the LED3 label goes with its control";
    EXPECT_FALSE(IsShown(threeOff, kEditFluor1));
}

TEST(ModePageLeds, LayoutForModeShowsTheControlsOfEachMode) {
    const LedHeaderView header{true, false, false, false, 280.0};
    struct Case {
        int mode;
        bool dualUvOnly;
        bool led1Row, led2Row, fluor1Button, fluor2Text;
    };
    // Mode 5 has no LED1 row but shows the FLUOR1 button and the FLUOR2 text. Mode 7 keeps both
    // LED rows and adds only the FLUOR2 text.
    const Case cases[] = {
        {0, false, true, true, false, false}, {2, false, true, true, false, false},
        {5, false, false, true, true, true},  {7, false, true, true, false, true},
        {5, true, true, true, false, false},  // dual-UV-only detectors lay every mode out as 2
    };
    for (const Case& c : cases) {
        ControlVisibility v;
        // The mode passed in comes back even when a dual-UV-only detector is laid out as mode 2:
        // mode 5 returns 5. The layout does not change the mode.
        EXPECT_EQ(LayoutForMode(v, ModeNumber(c.mode), c.dualUvOnly, header), ModeNumber(c.mode));
        EXPECT_EQ(IsShown(v, kLed1List), c.led1Row) << c.mode;
        EXPECT_EQ(IsShown(v, kLed2List), c.led2Row) << c.mode;
        EXPECT_EQ(IsShown(v, kEditFluor1), c.fluor1Button) << c.mode;
        EXPECT_EQ(IsShown(v, kFluor2Text), c.fluor2Text) << c.mode;
    }
    ControlVisibility v;
    EXPECT_EQ(LayoutForMode(v, ModeNumber(9), false, header), DetectionMode::kSingleUv) << "a mode outside 0..7 is 0";
}

// ---------------------------------------------------------------- settings keys

TEST(ModePageSettings, RotorKeysWrittenNewReadOldTemperatureShifted) {
    const std::string dir = TestScratchDir();
    const std::string path = platform::JoinPath(dir, "settings.txt");
    // The file starts with the older two-number keys only, which lets the same rotor be read first
    // through the old keys and later through the new ones.
    ASSERT_TRUE(platform::AtomicReplace(path, "[user_settings]\r\nspeed_01-03 old speed\r\nvolume_01-03 0.7\r\n"
                                              "temperature_01-03 -20.000000\r\n\r\n"));
    {
        filedata file(path);
        EXPECT_EQ(RotorKey(file, "speed", 1, 3, ModeNumber(2), true), "speed_01-03-02") << "writers use three numbers";
        // The last argument tells writing from reading. A reader falls back to speed_01-03 here
        // because the file has no speed_01-03-02.
        EXPECT_EQ(RotorKey(file, "speed", 1, 3, ModeNumber(2), false), "speed_01-03") << "readers take the older key";
        ModeRunFields run;
        ReadRunKeys(file, 1, 3, ModeNumber(2), run);
        EXPECT_EQ(run.speed, "old speed");
        EXPECT_EQ(run.volume, "0.7");
        // Temperatures are stored 25 lower than shown, so the stored -20 reads as 5.0.
        EXPECT_EQ(run.temperature, "5.0");
        ModeRunFields missing;
        ReadRunKeys(file, 0, 0, ModeNumber(0), missing);
        EXPECT_EQ(missing.temperature, "4.0") << "4 deg C when the key is missing";
    }
    {
        filedata file(path);
        ModeRunFields run;
        // The blanks around the text are deliberate: the stored gradient is expected without them.
        run.gradient = "  5-20% glycerol ";
        run.pct1 = "5";
        run.pct2 = "20";
        run.volume = "0.2";
        run.temperature = "4";
        run.tubes = "x";
        // Changes the open file in memory. The speed was never set in this record, so no new speed
        // key may appear.
        WriteRunKeys(file, run, 1, 3, ModeNumber(2));
        // A positive result means the file was written. Without this save the reopened file below
        // would still hold only the old keys.
        ASSERT_GT(file.Save(), 0);
    }
    filedata file(path);
    const char* S = "[user_settings]";
    EXPECT_DOUBLE_EQ(file.GetDouble(S, "temperature_01-03-02"), -21.0) << "4 deg C is stored as 4 - 25";
    EXPECT_EQ(file.GetString(S, "gradient_01-03-02").value_or(""), "5-20% glycerol");
    EXPECT_EQ(file.GetInt(S, "numtubes_01-03-02"), 2) << "a tube count that is no number is 2";
    // A negative index from FindKey means that the key does not exist.
    EXPECT_LT(file.FindKey(S, "speed_01-03-02"), 0) << "an empty speed leaves its key alone";
    ModeRunFields back;
    // Both temperature keys now exist. The three-number one has to win: -21 gives 4.0, while the
    // old -20 would give 5.0.
    ReadRunKeys(file, 1, 3, ModeNumber(2), back);
    EXPECT_EQ(back.temperature, "4.0");
}

TEST(ModePageSettings, ChecksRefuseInOrder) {
    ModeRunFields run;
    run.gradient = "g";
    run.pct1 = "5";
    run.pct2 = "20";
    run.volume = "1";
    run.temperature = "4";
    // False means no error. Speed and tube count are left unset here and the check still passes,
    // so neither is required.
    EXPECT_FALSE(CheckRunFields(run));
    struct Case {
        const char* what;
        void (*spoil)(ModeRunFields&);
        const char* text;
    };
    const Case cases[] = {
        {"no gradient", [](ModeRunFields& r) { r.gradient = "   "; }, "Please fill out the gradient field."},
        {"percentage", [](ModeRunFields& r) { r.pct2 = "x5"; }, "Invalid gradient percentage."},
        {"volume", [](ModeRunFields& r) { r.volume = ""; }, "Please fill out the sample vol field."},
        {"temperature", [](ModeRunFields& r) { r.temperature = "warm"; }, "Error, invalid temperature."},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so one spoilt field never carries over into the next
        // check.
        ModeRunFields spoilt = run;
        c.spoil(spoilt);
        auto error = CheckRunFields(spoilt);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->text, c.text) << c.what;
    }

    const FluorLEDSettings table = TwoDyeFluorTable();
    ASSERT_TRUE(table.IsValid());
    // A table without rows, set against the valid one to show that "Fluorescence" on LED2 needs a
    // FLUOR1 row behind it.
    FluorLEDSettings none;
    ModeLedFields leds;
    leds.led[0] = Led(true, "260 nm");
    leds.led[1] = Led(true, "Fluorescence");
    EXPECT_FALSE(CheckLedFields(leds, &table));
    auto noRow = CheckLedFields(leds, &none);
    ASSERT_TRUE(noRow) << "Fluorescence without a FLUOR1 row would store 0 nm";
    // A readable number is not enough: 0 nm on LED1 is refused, and the message calls that LED
    // Channel A.
    leds.led[0] = Led(true, "0 nm");
    EXPECT_EQ(CheckLedFields(leds, &table)->text, "Error, invalid Channel A wavelength.");
    leds.led[0] = Led(false, "");
    leds.led[1] = Led(false, "");
    EXPECT_EQ(CheckLedFields(leds, &table)->text, "Error, need to select at least one LED.");

    // The user name becomes a folder name, so an empty name, path separators and parent steps are
    // refused. CON is a reserved device name on Windows.
    for (const char* name : {"", "../x", "a/b", "AH-629/38", "CON"}) EXPECT_TRUE(CheckUserName(name)) << name;
    EXPECT_FALSE(CheckUserName("Walker"));
}

// ---------------------------------------------------------------- saving

namespace {

// Each test starts with an empty Users folder, a prefs.cfg naming another user, and a run header
// for maker 1 and model 3. Those two numbers are the 01-03 in the keys the tests look up.
class ModePageSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TestScratchDir();
        // The last user is Demo, so a save for Walker shows up as a change and a failed save as
        // none.
        ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(dir_, "prefs.cfg"), "[prefs]\r\nlastuser Demo\r\n\r\n"));
        platform::MakeFolders(platform::JoinPath(dir_, "Users"));
        RunHeader header;
        header.userName = "Walker";
        header.manufacturer_index = 1;
        header.rotormodel_index = 3;
        services_.header = header;
        fluor_ = TwoDyeFluorTable();
        // The services keep a pointer, not a copy, so a test can swap in another table for a while
        // and has to put this one back.
        services_.fluorLeds = &fluor_;
    }

    // The page as the user left it: a full rotor run, LED1 260 nm, LED2 280 nm.
    void Fill(ModePage& page, const std::string& user) {
        // Form() gives a reference, so these lines edit the page itself. The texts form a complete
        // run that saves without an error; tests then spoil single fields.
        ModeForm& f = page.Form();
        f.user = user;
        f.run.gradient = "10-40%";
        f.run.pct1 = "10";
        f.run.pct2 = "40";
        f.run.volume = "0.5";
        f.run.temperature = "4";
        f.run.speed = "35";
        f.leds.led[0] = Led(true, "260 nm");
        f.leds.led[1] = Led(true, "280 nm");
        f.leds.led[2] = Led(false, "");
        f.led3Text.clear();
    }

    std::string Prefs() {
        std::string text;
        platform::ReadTextFile(platform::JoinPath(dir_, "prefs.cfg"), text);
        return text;
    }

    std::string dir_;
    // Declared before services_, which points to it, so it is destroyed after it.
    FluorLEDSettings fluor_;
    TestPageServices services_;
};

}  // namespace

TEST_F(ModePageSave, ASaveThatFailsStoresNothing) {
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    // A copy, not a reference: the comparison after each case needs the header as it was before
    // the first save.
    const RunHeader before = *services_.header;
    const std::string prefsBefore = Prefs();
    struct Case {
        const char* what;
        void (*spoil)(ModeForm&);
        const char* message;
    };
    // Messages are recorded as title, a bar, then text. A null message means that the case checks
    // only that exactly one was shown, not its wording.
    const Case cases[] = {
        {"no gradient", [](ModeForm& f) { f.run.gradient.clear(); }, "Fill out gradient|Please fill out the gradient field."},
        {"bad temperature", [](ModeForm& f) { f.run.temperature = "warm"; }, "Error|Error, invalid temperature."},
        {"no LED", [](ModeForm& f) { f.leds.led[0].used = f.leds.led[1].used = false; },
         "Error|Error, need to select at least one LED."},
        {"fluor LED2 without a row", [](ModeForm& f) { f.leds.led[1].text = "Fluorescence"; }, nullptr},
        {"user out of its folder", [](ModeForm& f) { f.user = "../outside"; }, nullptr},
        {"model-like user name", [](ModeForm& f) { f.user = "AH-629/38"; }, nullptr},
    };
    for (const Case& c : cases) {
        FluorLEDSettings empty;
        // The case's name chooses the table: a name containing "row" gets the empty one. Renaming
        // a case, or adding one with those letters in it, changes what it tests.
        services_.fluorLeds = std::string(c.what).find("row") != std::string::npos ? &empty : &fluor_;
        // Refilled on every pass, because the previous case spoilt the page's form in place.
        Fill(page, "Walker");
        c.spoil(page.Form());
        services_.messages.clear();
        EXPECT_FALSE(page.SaveModePage(true)) << c.what;
        ASSERT_EQ(services_.messages.size(), 1u) << c.what;
        if (c.message) {
            EXPECT_EQ(services_.messages[0], c.message) << c.what;
        }
        EXPECT_EQ(*services_.header, before) << c.what << ": the run header is untouched";
        EXPECT_EQ(Prefs(), prefsBefore) << c.what << ": prefs.cfg is untouched";
        EXPECT_FALSE(platform::FileExists(GetUserSettingsPath(dir_, "Walker"))) << c.what;
        EXPECT_FALSE(platform::FolderExists(platform::JoinPath(dir_, "outside"))) << c.what;
        // Not even an empty user folder may be left behind, so the checks have to come before any
        // folder is made.
        EXPECT_EQ(platform::ListFolder(platform::JoinPath(dir_, "Users")).size(), 0u) << c.what;
    }
    // The empty table lives for one pass of the loop, so the pointer must not be left on it.
    services_.fluorLeds = &fluor_;
    EXPECT_TRUE(services_.requests.empty());
}

TEST_F(ModePageSave, SavesPerRotorAndModeAndTheHeaderFollows) {
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    Fill(page, "Walker");
    // 260 and 280 nm are both ticked, which is mode 2, so this save goes to the keys ending in
    // 01-03-02.
    ASSERT_TRUE(page.SaveModePage(true)) << ::testing::PrintToString(services_.messages);
    // Dual UV with 2 in the key; the same user in mode 0 keeps its own values.
    Fill(page, "Walker");
    // With LED2 off only 260 nm is left. That is mode 0, and the second save goes to the keys
    // ending in 01-03-00.
    page.Form().leds.led[1].used = false;
    page.Form().run.volume = "0.9";
    ASSERT_TRUE(page.SaveModePage(true));

    filedata file(GetUserSettingsPath(dir_, "Walker"));
    ASSERT_TRUE(file.IsOpen());
    const char* S = "[user_settings]";
    // Both volumes survive side by side: the second save must not touch the keys of the first
    // mode.
    EXPECT_EQ(file.GetString(S, "volume_01-03-02").value_or(""), "0.5");
    EXPECT_EQ(file.GetString(S, "volume_01-03-00").value_or(""), "0.9");
    // The user's file holds 1 for the mode that the run header below holds as kSingleUv, so the
    // two numbers must not be compared directly.
    EXPECT_EQ(file.GetInt(S, "wavelength_type"), 1);
    EXPECT_EQ(file.GetInt(S, "led2_off"), 1);
    EXPECT_EQ(file.GetString(S, "date").value_or("").size(), 10u);
    EXPECT_EQ(filedata(platform::JoinPath(dir_, "prefs.cfg")).GetString("[prefs]", "lastuser").value_or(""), "Walker");

    const RunHeader& h = *services_.header;
    EXPECT_EQ(h.wavelength_type, DetectionMode::kSingleUv);
    EXPECT_DOUBLE_EQ(h.wavelength_a, 260.0);
    EXPECT_TRUE(h.led2_off);
    // The header follows the latest save, so it has 0.9 and not the 0.5 of the first mode.
    EXPECT_EQ(h.samplevolume.value_or(""), "0.9");
    EXPECT_DOUBLE_EQ(h.grad_pct2, 40.0);
    // The header holds the temperature in plain degrees; the shift by 25 belongs to the stored
    // keys.
    EXPECT_DOUBLE_EQ(h.temperature, 4.0);
    EXPECT_EQ(h.userName.value_or(""), "Walker");
}

TEST_F(ModePageSave, Led2WavelengthSetsTheAbsBTrace) {
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    struct Case {
        const char* led2;
        bool absB;
    };
    // "254" without a unit counts as UV just as "280 nm" does, while a typed 470 nm counts as
    // fluorescence and switches the trace off.
    for (const Case& c : {Case{"280 nm", true}, Case{"254", true}, Case{"Fluorescence", false}, Case{"470 nm", false}}) {
        Fill(page, "Walker");
        page.Form().leds.led[1].text = c.led2;
        // Set to the opposite of what is expected, so a save that left the trace alone would fail
        // the case.
        services_.traces[5] = !c.absB;
        ASSERT_TRUE(page.SaveModePage(true)) << c.led2 << ::testing::PrintToString(services_.messages);
        EXPECT_EQ(services_.traces[5], c.absB) << c.led2;
    }
    // 470 comes from the last case of the loop: a typed wavelength reaches the header even though
    // it turns the Abs B trace off.
    EXPECT_DOUBLE_EQ(services_.header->wavelength_b, 470.0);
}

// ---------------------------------------------------------------- leaving

TEST_F(ModePageSave, ForwardRequestsAreServedOnceInOrder) {
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    // Both requests are pending at once. SCAN was set last but is served first, so the page's own
    // order decides, not the order of setting.
    services_.SetForwardRequest(kForwardPostRun);
    services_.SetForwardRequest(kForwardScan);
    EXPECT_EQ(page.OnShow(), std::optional<int>(kForwardActionScan));
    EXPECT_EQ(page.OnShow(), std::optional<int>(kForwardActionPostRun));
    EXPECT_EQ(page.OnShow(), std::nullopt) << "each request is consumed once";

    // The GRAPH page's action after GO TO GRAPH only when the save held.
    Fill(page, "Walker");
    // Without a gradient the save fails, so the action must neither change the page nor leave a
    // follow-up for GRAPH.
    page.Form().run.gradient.clear();
    page.OnModeForward(kForwardActionZero);
    EXPECT_TRUE(services_.requests.empty());
    EXPECT_TRUE(services_.graphFollowUps.empty());
    Fill(page, "Walker");
    page.OnModeForward(kForwardActionZero);
    // The action is handed on as a button id, to be carried out once the GRAPH page is there.
    EXPECT_EQ(services_.graphFollowUps, std::vector<int>{CNavButtons::kZero});
    // One load in total: the failed attempt above did not load the user's settings.
    EXPECT_EQ(services_.userSettingsLoads, 1);
    // AUTO asks for its page directly.
    page.OnModeForward(kForwardActionAuto);
    EXPECT_EQ(services_.requests.back(), PAGE_AUTO);
}

// ---------------------------------------------------------------- presets

TEST(ModePagePresets, RemovingAndMissingFilesKeepTheListRight) {
    const std::string dir = TestScratchDir();
    const std::string path = platform::JoinPath(dir, "settings.txt");
    // The count is 4 and the stored selection is 3. The loop below adds the entry keys, numbered
    // from 1 and padded to three digits, as in file001_01-03.
    std::string text = "[user_settings]\r\n\r\n[preset_runs]\r\nnumber_01-03 4\r\ncurrent_run_01-03 3\r\n";
    for (int i = 1; i <= 4; ++i) text += platform::CFormat("file%03d_01-03 p%d.txt\r\n", i, i);
    ASSERT_TRUE(platform::AtomicReplace(path, text + "\r\n"));
    const PresetListKeys keys{1, 3};
    {
        filedata file(path);
        // Positions count from 0 and entry keys from 1, so position 1 is p2.txt. The later entries
        // move down one place, p3 to entry 2 and p4 to entry 3, and the new count, 3, is returned.
        EXPECT_EQ(RemovePresetEntry(file, keys, 1), 3);
        ASSERT_GT(file.Save(), 0);
    }
    filedata file(path);
    EXPECT_EQ(file.GetInt("[preset_runs]", keys.Count()), 3);
    // The selection goes from 3 to 1, the position that was removed, so it stays inside the
    // shorter list.
    EXPECT_EQ(file.GetInt("[preset_runs]", keys.Selection()), 1);
    EXPECT_EQ(file.GetString("[preset_runs]", keys.Entry(2)).value_or(""), "p3.txt");
    EXPECT_EQ(file.GetString("[preset_runs]", keys.Entry(3)).value_or(""), "p4.txt");
    EXPECT_EQ(file.GetString("[preset_runs]", keys.Entry(4)).value_or(""), "p4.txt") << "a left-over, ignored";

    // p3 is gone from the disk: reported once, the gap closed.
    std::array<bool, kMaxShownPresets> reported{};
    // Decides which entries count as present, so the test needs no preset files on disk.
    auto usable = [](const std::string& p) { return p != "p3.txt"; };
    // Reads p1, p3 and p4. p3 fails the check and is listed as missing, p4 moves up behind p1, and
    // the count drops from 3 to 2.
    PresetList first = LoadPresetList(file, keys, true, reported, usable);
    EXPECT_EQ(first.missing, std::vector<std::string>{"p3.txt"});
    EXPECT_EQ(first.shown, (std::vector<std::string>{"p1.txt", "p4.txt"}));
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.selection, 1);
    // Puts the missing name back in the same place. The array still remembers the first report, so
    // the second load stays quiet.
    file.SetString("[preset_runs]", keys.Entry(2), "p3.txt");
    file.SetInt("[preset_runs]", keys.Count(), 2);
    PresetList again = LoadPresetList(file, keys, true, reported, usable);
    EXPECT_TRUE(again.missing.empty()) << "the same radio's missing file is told once";

    // More than five entries (a hand-edited count): five are shown.
    filedata many(path);
    // This object was read from disk again, so the edits above, which were never saved, are not in
    // it.
    many.SetInt("[preset_runs]", keys.Count(), 7);
    for (int i = 1; i <= 7; ++i) many.SetString("[preset_runs]", keys.Entry(i), platform::CFormat("q%d.txt", i));
    std::array<bool, kMaxShownPresets> none{};
    // Nothing is missing this time. The five shown entries are a limit on display only: the count
    // stays 7, and the selection comes back as -1 with the third argument false.
    PresetList seven = LoadPresetList(many, keys, false, none, [](const std::string&) { return true; });
    EXPECT_EQ(seven.shown.size(), 5u);
    EXPECT_EQ(seven.count, 7);
    EXPECT_EQ(seven.selection, -1);
    // The list already holds more than the five that can be shown, so a further entry is refused.
    EXPECT_FALSE(AddPresetEntry(many, keys, "q8.txt"));
    // Removing the only entry leaves count 0 and selection 0.
    filedata one(path);
    one.SetInt("[preset_runs]", keys.Count(), 1);
    EXPECT_EQ(RemovePresetEntry(one, keys, 0), 0);
    EXPECT_EQ(one.GetInt("[preset_runs]", keys.Selection()), 0);
}

TEST_F(ModePageSave, APresetKeepsItsOwnHeader) {
    // Set in the services before the page is made, with the same fluor table, so the preset is
    // loaded against the rows the page itself uses.
    TestSettingsHost host(dir_);
    host.fluor = fluor_;
    services_.settingsHost = &host;
    const std::string presets = platform::JoinPath(dir_, "PRESET RUNS");
    platform::MakeFolders(presets);
    const std::string preset = platform::JoinPath(presets, "Walker_x_g_.txt");
    ASSERT_TRUE(platform::AtomicReplace(
        preset, "[experiment_settings]\r\ngradient 5-20%\r\ngrad_pct1 5.000000\r\ngrad_pct2 20.000000\r\n"
                "samplevolume 0.3\r\ntemperature -21.000000\r\nwavelength_a 280.000000\r\nwavelength_b 260.000000\r\n"
                "wavelength_type 2\r\nmanufacturer_index 1\r\nrotormodel_index 3\r\n\r\n"));
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    Fill(page, "Walker");
    ASSERT_TRUE(page.SaveModePage(true));
    // The preset is added to an empty list, so it gets position 0, the one the radio call below
    // picks.
    ASSERT_TRUE(page.CanAddPreset());
    page.AddPreset(preset);
    page.OnPresetRadio(0);
    ASSERT_NE(services_.ActivePreset(), nullptr) << ::testing::PrintToString(services_.messages);
    EXPECT_TRUE(services_.PresetActive());
    EXPECT_EQ(page.Form().run.gradient, "5-20%");
    // The page was filled with 260 nm on LED1 and the preset has 280 as its first wavelength, so
    // this text can only come from the preset.
    EXPECT_EQ(page.Form().leds.led[0].text, "280 nm");
    EXPECT_EQ(services_.header->gradient.value_or(""), "5-20%");
    // The preset file has no user name, so the live header has to keep the one it had.
    EXPECT_EQ(services_.header->userName.value_or(""), "Walker");
    // Two records: changing the live header leaves the preset's as it was.
    RunHeader* own = services_.ActivePreset()->GetRunHeader();
    ASSERT_NE(own, nullptr);
    // Compares addresses: equal contents are fine, but a shared record would let edits of the live
    // run leak into the preset.
    EXPECT_NE(own, &*services_.header);
    services_.header->gradient = "changed";
    EXPECT_EQ(own->gradient.value_or(""), "5-20%");

    // A changed page asks to update the preset; No drops the preset.
    page.Form().run.volume = "0.8";
    services_.answer = 7;  // No
    services_.messages.clear();
    // Answering No does not cancel the save. The page's values are still saved, and only the link
    // to the preset is given up.
    ASSERT_TRUE(page.SaveModePage(true));
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_NE(services_.messages[0].find("Settings have changed."), std::string::npos);
    // The preset and the flag that says one is active have to go together.
    EXPECT_EQ(services_.ActivePreset(), nullptr);
    EXPECT_FALSE(services_.PresetActive());
}

// ---------------------------------------------------------------- FPLC/LC panel

TEST_F(ModePageSave, TheFplcPanelStandsInForTheRotorDataOfATimeBasedRun) {
    // Set before the page is made and loaded, because it decides that the panel is shown in place
    // of the rotor data.
    services_.timeBased = true;
    const std::string userFile = GetUserSettingsPath(dir_, "Walker");
    platform::MakeFolders(GetUserFolder(dir_, "Walker"));
    ASSERT_TRUE(platform::AtomicReplace(userFile, "[user_settings]\r\n\r\n"));
    {
        filedata file(userFile);
        // 1 in the file is detection mode 0, which matches the index 0 under which the next line
        // saves the record.
        file.SetInt("[user_settings]", "wavelength_type", 1);
        StandaloneSettings(1.0, 30.0, 8.0, "Superose", 0.5, "PBS", "").SaveIndexed(&file, 0);
    }
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    Fill(page, "Walker");
    page.Form().users = {"Walker"};
    page.LoadModePage("Walker", false);
    ASSERT_TRUE(page.Form().standalonePanel);
    // Sizes are shown without needless decimals, 1.0 as "1" and 30.0 as "30", while the sample
    // volume has two, 0.5 as "0.50".
    EXPECT_EQ(page.Form().standalone.width, "1");
    EXPECT_EQ(page.Form().standalone.length, "30");
    EXPECT_EQ(page.Form().standalone.sampleVolume, "0.50");
    EXPECT_EQ(page.Form().standalone.matrix, "Superose");
    // Loading the page also hands the record to the services, so the run has it before anything is
    // saved.
    ASSERT_TRUE(services_.standalone);
    EXPECT_EQ(services_.standalone->column_size_length, 30.0);

    // A field the panel refuses: one message, and nothing stored anywhere.
    std::string fileBefore;
    // Keeps the whole file as text, so a change to any key would show, not only one in the panel's
    // own record.
    ASSERT_TRUE(platform::ReadTextFile(userFile, fileBefore));
    const RunHeader headerBefore = *services_.header;
    const std::string prefsBefore = Prefs();
    struct Case {
        const char* what;
        void (*spoil)(StandalonePanelTexts&);
        const char* message;
    };
    const Case cases[] = {
        {"no width", [](StandalonePanelTexts& t) { t.width.clear(); }, "Error|Error, invalid column size."},
        {"bad temperature", [](StandalonePanelTexts& t) { t.temperature = "cold"; },
         "Error|Error, invalid run temperature."},
        {"no volume", [](StandalonePanelTexts& t) { t.sampleVolume = "ml"; }, "Error|Error, invalid sample volume."},
    };
    for (const Case& c : cases) {
        // Kept so that the form can be restored at the end of the pass. Otherwise the next case
        // would start with two bad fields and might get the earlier message.
        StandalonePanelTexts texts = page.Form().standalone;
        c.spoil(page.Form().standalone);
        services_.messages.clear();
        EXPECT_FALSE(page.SaveModePage(true)) << c.what;
        EXPECT_EQ(services_.messages, std::vector<std::string>{c.message}) << c.what;
        std::string fileAfter;
        ASSERT_TRUE(platform::ReadTextFile(userFile, fileAfter));
        EXPECT_EQ(fileAfter, fileBefore) << c.what << ": the user's file is untouched";
        EXPECT_EQ(*services_.header, headerBefore) << c.what;
        EXPECT_EQ(Prefs(), prefsBefore) << c.what;
        // 30.0 is the length that was loaded, so a refused save leaves the record in use alone
        // too.
        EXPECT_EQ(services_.standalone->column_size_length, 30.0) << c.what;
        page.Form().standalone = texts;
    }

    // The rotor run data are not asked for: the panel's record is saved for
    // the mode and handed to the run, and the header takes its temperature
    // and sample volume.
    page.Form().run.gradient.clear();
    page.Form().standalone.length = "25";
    page.Form().standalone.temperature = "6";
    page.Form().standalone.sampleVolume = "0.25";
    // Leaves 260 nm alone, which is mode 0, so the record has to be found under index 0 below.
    page.Form().leds.led[1].used = false;
    ASSERT_TRUE(page.SaveModePage(true)) << ::testing::PrintToString(services_.messages);
    EXPECT_EQ(services_.standalone->column_size_length, 25.0);
    EXPECT_EQ(services_.header->temperature, 6.0);
    EXPECT_EQ(services_.header->samplevolume.value_or(""), "0.25");
    filedata file(userFile);
    const std::optional<StandaloneSettings> stored = StandaloneSettings::LoadIndexed(&file, 0);
    ASSERT_TRUE(stored);
    // What is on disk and what the run uses must be the same record; a difference would mean that
    // only one of them was updated.
    EXPECT_FALSE(stored->Differs(*services_.standalone));
}

TEST_F(ModePageSave, LeavingAppliesTheActivePresetsGraphSettingsAfterASave) {
    PageContext context = services_.Context(dir_);
    ModePage page(context);
    Fill(page, "Walker");
    // An empty gradient makes both saves below fail, first without and then with an active preset.
    page.Form().run.gradient.clear();
    EXPECT_FALSE(page.SaveAndSwitch(CNavButtons::kAuto));
    // Even with a preset active, the failed save has to come first in the decision and stop its
    // graph settings from being applied.
    services_.presetActive = true;
    EXPECT_FALSE(page.SaveAndSwitch(CNavButtons::kAuto));
    EXPECT_EQ(services_.presetGraphApplies, 0) << "a failed save applies nothing";
    Fill(page, "Walker");
    ASSERT_TRUE(page.SaveAndSwitch(CNavButtons::kAuto));
    // Exactly one: applied by the successful save, not added up from the failed attempts.
    EXPECT_EQ(services_.presetGraphApplies, 1);
    services_.presetActive = false;
    // Leaving for GRAPH saves as well, but with the flag off the count stays where it was.
    ASSERT_TRUE(page.GoToGraph());
    EXPECT_EQ(services_.presetGraphApplies, 1) << "no preset active";
}
