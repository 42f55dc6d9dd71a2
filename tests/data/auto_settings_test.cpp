/*
 * Checks how AutoSettings keeps its three routines and its on/off choices, and how they pass to
 * and from settings files. A typical test writes a small file to the scratch folder, opens it as
 * filedata, loads it with kPrefs as the fallback and compares the result. The two loaders treat a
 * missing routine key differently: the user section fills it from the defaults, while an auto
 * section that holds routine settings leaves that routine absent. An absent routine is a null
 * pointer, which is not the same as a routine without steps. Saving changes only its own keys and
 * leaves the rest of the file as it was.
 */
#include "data/auto_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/support/scratch_dir.h"

namespace {

// prefs.cfg defaults that differ from the program's own, to tell them apart.
const AirRinseDefaults kPrefs{"A12", "R2A2", "R1A10", 4};

// Takes the text in its memory form, with plain newlines, and stores it in disk form. The check is
// an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string WriteFile(const std::string& name, const std::string& memoryText) {
    std::string path = platform::JoinPath(TestScratchDir(), name);
    EXPECT_TRUE(platform::AtomicReplace(path, platform::ToDiskText(memoryText))) << path;
    return path;
}

std::string ReadMemoryText(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

std::string TextOf(const AutoSettings& s, int kind) {
    const AirRinseRoutine* r = s.Routine(kind);
    return r ? r->GetText() : "<none>";
}

// An absent routine counts as not disabled, so a false here does not prove that there is a
// routine.
bool DisabledOf(const AutoSettings& s, int kind) {
    const AirRinseRoutine* r = s.Routine(kind);
    return r && r->IsDisabled();
}

TEST(AutoSettings, StartsWithDefinedValues) {
    AutoSettings s;
    EXPECT_TRUE(s.showDialog);
    EXPECT_TRUE(s.airDry && s.airDuringDescent && s.collectorEndPulse && s.cleaning && s.pressureTest);
    EXPECT_FALSE(s.rinseJolt);
    EXPECT_FALSE(s.recoverDeadVolume);
    EXPECT_FALSE(s.zeroInProgress);
    EXPECT_EQ(s.startDelaySeconds, 0.0f);
    EXPECT_EQ(s.airDescentSeconds, 3.0f);
    EXPECT_EQ(TextOf(s, kRoutineDry), "A15");
    EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R3A2R3A2R3A2R4A15");
    EXPECT_EQ(TextOf(s, kRoutinePressureTest), "R1R1A15");
    for (int kind : {1, 2, 3}) EXPECT_FALSE(DisabledOf(s, kind)) << kind;
}

TEST(AutoSettings, SetRoutine) {
    AutoSettings s;
    // Routine kinds run from 1 to 3, so 0 and 4 are the nearest values outside and must be
    // refused.
    EXPECT_FALSE(s.SetRoutine(0, "A1", false));
    EXPECT_FALSE(s.SetRoutine(4, "A1", false));
    EXPECT_EQ(s.Routine(0), nullptr);

    // An empty text takes the routine away and counts as success, although AirRinseRoutine itself
    // accepts an empty text as a routine without steps.
    EXPECT_TRUE(s.SetRoutine(kRoutineDry, "", false));
    EXPECT_EQ(s.Routine(kRoutineDry), nullptr);
    // A new routine stays even when its text does not parse.
    EXPECT_FALSE(s.SetRoutine(kRoutineDry, "a15", true));
    // The false above says only that the text did not parse: the slot is filled and flagged all
    // the same. The ASSERT guards the pointer used on the next lines.
    ASSERT_NE(s.Routine(kRoutineDry), nullptr);
    EXPECT_EQ(s.Routine(kRoutineDry)->GetStepCount(), 0);
    EXPECT_TRUE(s.Routine(kRoutineDry)->IsDisabled());

    EXPECT_TRUE(s.SetRoutine(kRoutineBeforeRun, "R1A1", true));
    EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R1A1");
    EXPECT_TRUE(DisabledOf(s, kRoutineBeforeRun));
}

TEST(AutoSettings, UserSectionLoadsRoutinesAndChoices) {
    std::string path = WriteFile("settings.txt",
                                 "[user_settings]\n"
                                 "air_rinse_dry A15\n"
                                 "air_rinse_dry_disable 1\n"
                                 "air_rinse_before_run a15\n"
                                 "air_rinse_br_disable 1\n"
                                 "auto_select_air_dry 0\n"
                                 "auto_select_recover_void_volume 1\n"
                                 "hide_air_rinse_dlg 1\n"
                                 "air_descent_time 7.5\n");
    AutoSettings s;
    s.pressureTest = false;  // no key: stays as it was
    filedata file(path);
    s.LoadFromUserSection(kPrefs, file);
    EXPECT_EQ(TextOf(s, kRoutineDry), "A15");
    EXPECT_TRUE(DisabledOf(s, kRoutineDry));
    // Not parsing: the default with the stored flag.
    EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R2A2");
    EXPECT_TRUE(DisabledOf(s, kRoutineBeforeRun));
    // Missing key: the default routine.
    EXPECT_EQ(TextOf(s, kRoutinePressureTest), "R1A10");
    EXPECT_FALSE(DisabledOf(s, kRoutinePressureTest));
    EXPECT_FALSE(s.airDry);
    EXPECT_TRUE(s.recoverDeadVolume);
    // A choice without a key is left alone, not reset: this one keeps its initial true, and
    // pressureTest keeps the false set before the load.
    EXPECT_TRUE(s.airDuringDescent);
    EXPECT_FALSE(s.pressureTest);
    // The key has the opposite sense of the field: hide_air_rinse_dlg 1 turns showDialog off.
    EXPECT_FALSE(s.showDialog);
    EXPECT_EQ(s.airDescentSeconds, 7.5f);
}

TEST(AutoSettings, AutoSectionWithoutAKeyHasNoRoutine) {
    // The same lines go under both section names, without a key for the pressure test routine, so
    // any difference in the result comes from the loader.
    const std::string body =
        "air_rinse_dry A15\n"
        "air_rinse_dry_disable 0\n"
        "air_rinse_before_run R3A2\n"
        "air_rinse_br_disable 0\n";
    {
        filedata file(WriteFile("settings.txt", "[user_settings]\n" + body));
        AutoSettings s;
        s.LoadFromUserSection(kPrefs, file);
        EXPECT_EQ(TextOf(s, kRoutinePressureTest), "R1A10");
    }
    {
        filedata file(WriteFile("preset.txt", "[auto_settings]\n" + body));
        AutoSettings s;
        EXPECT_TRUE(s.LoadFromAutoSection(kPrefs, &file));
        EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R3A2");
        // Here the missing key means that no such routine was stored, so the default R1A10 must
        // not appear.
        EXPECT_EQ(s.Routine(kRoutinePressureTest), nullptr);
        // Missing keys: the prefs descent time, the dialog shown, selections kept.
        EXPECT_EQ(s.airDescentSeconds, 4.0f);
        EXPECT_TRUE(s.showDialog);
        EXPECT_TRUE(s.cleaning);
    }
}

TEST(AutoSettings, AutoSectionWithoutSettingsGivesDefaultRoutinesOnly) {
    // Neither line makes the auto section count as holding settings: the routine key stands in
    // another section, and the hide flag alone is not enough.
    filedata file(WriteFile("preset.txt", "[air_rinse]\nair_rinse_dry A1\n[auto_settings]\nhide_air_rinse_dlg 1\n"));
    // A null file and a file without settings must end alike. The cast gives both list elements
    // one type, which the braced list needs.
    for (filedata* f : {static_cast<filedata*>(nullptr), &file}) {
        AutoSettings s;
        // Start from a disabled routine and an absent one, so that the defaults are seen to
        // replace the first and fill in the second.
        s.SetRoutine(kRoutineDry, "P1", true);
        s.SetRoutine(kRoutineBeforeRun, "", false);
        s.airDescentSeconds = 9.0f;
        EXPECT_FALSE(s.LoadFromAutoSection(kPrefs, f));
        EXPECT_EQ(TextOf(s, kRoutineDry), "A12");
        EXPECT_FALSE(DisabledOf(s, kRoutineDry));
        EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R2A2");
        EXPECT_EQ(TextOf(s, kRoutinePressureTest), "R1A10");
        // The section's hide flag of 1 is not applied when the load reports false.
        EXPECT_TRUE(s.showDialog);
        // The descent time also stays at 9; the default of 4 from kPrefs is not taken on this
        // path.
        EXPECT_EQ(s.airDescentSeconds, 9.0f);
    }
}

TEST(AutoSettings, MissingKeysGiveDefaults) {
    // Without hide_air_rinse_dlg the dialog shows; without air_descent_time
    // the prefs default applies; a value that is no time keeps it too.
    for (const char* extra : {"", "air_descent_time nan\n", "air_descent_time -2\n", "air_descent_time x\n"}) {
        SCOPED_TRACE(extra);
        filedata file(WriteFile("settings.txt", std::string("[user_settings]\nair_rinse_dry A15\n") + extra));
        AutoSettings s;
        // Set to false first, so that the true below must come from the load. Unlike the
        // auto_select choices, a missing hide key does change its field.
        s.showDialog = false;
        s.LoadFromUserSection(kPrefs, file);
        EXPECT_TRUE(s.showDialog);
        // The value 4 is from kPrefs; a new object starts at 3, so a load that merely skipped the
        // bad value would be noticed.
        EXPECT_EQ(s.airDescentSeconds, 4.0f);
    }
}

TEST(AutoSettings, EmptyValueGivesNoRoutineAndSaveLeavesItsLine) {
    // The key is present with nothing after it, which means no routine; a missing key would have
    // given the default A12.
    std::string path = WriteFile("settings.txt", "[user_settings]\nair_rinse_dry \nair_rinse_dry_disable 1\n");
    AutoSettings s;
    {
        filedata file(path);
        s.LoadFromUserSection(kPrefs, file);
        EXPECT_EQ(s.Routine(kRoutineDry), nullptr);
        EXPECT_FALSE(s.GetRoutine(kRoutineDry).has_value());
        s.SaveToUserSection(&file);
    }
    // The block above ends the filedata before the file is read back.
    std::string text = ReadMemoryText(path);
    // An absent routine writes nothing, so its old lines stay, the disable flag included. The
    // before-run routine had no key, was filled from the defaults by the load, and is therefore
    // written out as R2A2.
    EXPECT_NE(text.find("\nair_rinse_dry \nair_rinse_dry_disable 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nair_rinse_before_run R2A2\n"), std::string::npos) << text;
}

// Covers the three states of a routine: disabled, enabled and absent. collectorEndPulse and
// pressureTest stay true so that a saved file holds choices of both 0 and 1. The pressure test is
// chosen although its routine is absent, as the two are kept apart. The jolt and the start delay
// leave their initial values so that a load can show they were not stored.
AutoSettings ChangedSettings() {
    AutoSettings s;
    s.SetRoutine(kRoutineDry, "A9", true);
    s.SetRoutine(kRoutineBeforeRun, "R1P2A3", false);
    s.SetRoutine(kRoutinePressureTest, "", false);
    s.showDialog = false;
    s.airDry = false;
    s.airDuringDescent = false;
    s.collectorEndPulse = true;
    s.cleaning = false;
    s.pressureTest = true;
    s.recoverDeadVolume = true;
    s.rinseJolt = true;
    s.startDelaySeconds = 6.0f;
    s.airDescentSeconds = 2.5f;
    return s;
}

TEST(AutoSettings, PrefsDefaultsReplaceRoutinesAndKeepSelections) {
    AutoSettings s = ChangedSettings();
    // The pressure test routine was absent and the dry one disabled; both must come back as
    // enabled defaults.
    s.ApplyPrefsDefaults(kPrefs);
    EXPECT_EQ(TextOf(s, kRoutineDry), "A12");
    EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R2A2");
    EXPECT_EQ(TextOf(s, kRoutinePressureTest), "R1A10");
    for (int kind : {1, 2, 3}) EXPECT_FALSE(DisabledOf(s, kind)) << kind;
    EXPECT_EQ(s.airDescentSeconds, 4.0f);
    EXPECT_FALSE(s.cleaning);
    EXPECT_FALSE(s.showDialog);

    // Defaults never loaded from prefs.cfg: the program's own texts.
    s.ApplyPrefsDefaults(AirRinseDefaults{"", "bad", "", 3});
    // An empty default and one that does not parse, "bad", both fall through to the built-in text.
    // Empty does not mean "no routine" here, as it does for a value stored in a settings file.
    EXPECT_EQ(TextOf(s, kRoutineDry), "A15");
    EXPECT_EQ(TextOf(s, kRoutineBeforeRun), "R3A2R3A2R3A2R4A15");
    EXPECT_EQ(TextOf(s, kRoutinePressureTest), "R1R1A15");
}

void ExpectSameStored(const AutoSettings& a, const AutoSettings& b) {
    for (int kind : {1, 2, 3}) {
        EXPECT_EQ(TextOf(a, kind), TextOf(b, kind)) << kind;
        EXPECT_EQ(DisabledOf(a, kind), DisabledOf(b, kind)) << kind;
    }
    EXPECT_EQ(a.showDialog, b.showDialog);
    EXPECT_EQ(a.airDry, b.airDry);
    EXPECT_EQ(a.airDuringDescent, b.airDuringDescent);
    EXPECT_EQ(a.collectorEndPulse, b.collectorEndPulse);
    EXPECT_EQ(a.cleaning, b.cleaning);
    EXPECT_EQ(a.pressureTest, b.pressureTest);
    EXPECT_EQ(a.recoverDeadVolume, b.recoverDeadVolume);
    EXPECT_EQ(a.airDescentSeconds, b.airDescentSeconds);
}

// Saves into the file's user or auto section; returns the file's text.
std::string SaveInto(const AutoSettings& s, const std::string& path, bool userSection) {
    {
        // The filedata lives only inside this block, so it is gone before the file is read back.
        filedata file(path);
        if (userSection)
            s.SaveToUserSection(&file);
        else
            s.Save(&file);
    }
    return ReadMemoryText(path);
}

TEST(AutoSettings, UserFileRoundTrip) {
    // The file holds other sections the save must keep.
    std::string path = WriteFile("settings.txt", "[user_settings]\nwavelength_type 1\n[soln]\nsoln_index 2\n");
    const AutoSettings saved = ChangedSettings();
    std::string once = SaveInto(saved, path, true);
    EXPECT_NE(once.find("wavelength_type 1\n"), std::string::npos);
    EXPECT_NE(once.find("[soln]\nsoln_index 2\n"), std::string::npos);
    // The absent pressure test routine must leave no key behind.
    EXPECT_EQ(once.find("air_rinse_test"), std::string::npos);

    AutoSettings loaded;
    filedata file(path);
    loaded.LoadFromUserSection(kPrefs, file);
    // The absent test routine has no key: the user file gives the default.
    EXPECT_EQ(TextOf(loaded, kRoutinePressureTest), "R1A10");
    // Takes the filled-in default away again, since the user section cannot bring back an absent
    // routine when its key is missing.
    loaded.SetRoutine(kRoutinePressureTest, "", false);
    ExpectSameStored(saved, loaded);
    // The saved object had the jolt on and a delay of 6 seconds; the loaded one still has its
    // initial values.
    EXPECT_FALSE(loaded.rinseJolt);
    EXPECT_EQ(loaded.startDelaySeconds, 0.0f);
}

TEST(AutoSettings, PresetFileRoundTripAndSavingTwiceChangesNothing) {
    std::string path = WriteFile("preset.txt", "[experiment_settings]\nuser lab1\n[air_rinse]\nair_rinse_dry A1\n");
    const AutoSettings saved = ChangedSettings();
    std::string once = SaveInto(saved, path, false);
    // A second save must overwrite its own lines and not add them again.
    EXPECT_EQ(SaveInto(saved, path, false), once);
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test. The earlier sections must stay unchanged, even the air_rinse_dry A1 that shares
    // its key with the new section.
    EXPECT_EQ(once.rfind("[experiment_settings]\nuser lab1\n[air_rinse]\nair_rinse_dry A1\n", 0), 0u) << once;
    ASSERT_NE(once.find("[auto_settings]\n"), std::string::npos) << once;
    // Cut from the section header on, so that the A1 line in the earlier section cannot take part
    // in the checks below.
    const std::string section = once.substr(once.find("[auto_settings]\n"));
    // The newline put before each entry ties the key to the start of a line. The descent time has
    // no newline after it, which leaves room for further digits.
    for (const char* line : {"air_rinse_dry A9\n", "air_rinse_dry_disable 1\n", "air_rinse_before_run R1P2A3\n",
                             "air_rinse_br_disable 0\n", "auto_select_air_dry 0\n", "auto_select_air_descent 0\n",
                             "auto_select_move_gilson 1\n", "auto_select_cleaning 0\n",
                             "auto_select_pressure_test 1\n", "auto_select_recover_void_volume 1\n",
                             "hide_air_rinse_dlg 1\n", "air_descent_time 2.5"})
        EXPECT_NE(section.find(std::string("\n") + line), std::string::npos) << line << "\n" << once;
    EXPECT_EQ(section.find("air_rinse_test"), std::string::npos);
    // Neither the rinse jolt nor the start delay is stored.
    EXPECT_EQ(once.find("jolt"), std::string::npos);
    EXPECT_EQ(once.find("delay"), std::string::npos);

    AutoSettings loaded;
    filedata file(path);
    // The auto section brings the absent routine back as absent, so the comparison needs no
    // adjustment, unlike the user file's.
    EXPECT_TRUE(loaded.LoadFromAutoSection(kPrefs, &file));
    ExpectSameStored(saved, loaded);
}

TEST(AutoSettings, ARunnersCopySurvivesALoad) {
    AutoSettings s;
    // GetRoutine gives a copy in an optional, whereas Routine points at the routine held by the
    // settings and is null after the load below.
    std::optional<AirRinseRoutine> running = s.GetRoutine(kRoutineBeforeRun);
    ASSERT_TRUE(running.has_value());
    // The empty value makes the load remove the very routine that was copied.
    filedata file(WriteFile("settings.txt", "[user_settings]\nair_rinse_before_run \n"));
    s.LoadFromUserSection(kPrefs, file);
    EXPECT_EQ(s.Routine(kRoutineBeforeRun), nullptr);
    EXPECT_EQ(running->GetText(), "R3A2R3A2R3A2R4A15");
    EXPECT_EQ(running->GetStepCount(), 8);
}

}  // namespace
