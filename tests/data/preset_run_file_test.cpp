/*
 * Writes, reads back and edits preset run files in scratch folders, and compares both the stored
 * text and the records it yields. A typical test sets the station's state on a TestSettingsHost,
 * builds a PresetRunFile over a path and that host, then calls Write, an updater or a reader. Data
 * flows from records and host into the text, and back into records and, for air/rinse routines and
 * fluorescence rows, into the host. Stored routines are applied by the constructor, so the text
 * must be on disk before PresetRunFile is built. Several read-backs use a second host, which keeps
 * the writer's state from satisfying a check.
 */
#include "data/preset_run_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/data/settings_loader_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/told_damage.h"

using platform::JoinPath;

namespace {
// The read result is dropped, so a failed read shows only when the returned text does not match
// what the test expects. Tests that compare exact bytes call ReadFileBytes instead.
std::string ReadMemoryText(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

// A failed ASSERT returns from this helper only; the calling test carries on, and the path in the
// message tells which write went wrong.
void WriteFile(const std::string& path, const std::string& memoryText) {
    ASSERT_TRUE(platform::AtomicReplace(path, platform::ToDiskText(memoryText))) << path;
}

// userName is set although a preset does not store it, so the round trip can show it missing.
// volume_per_mm and solute stay unset: the first reaches the file as an argument of Write, the
// second is filled from the gradient on reading.
RunHeader SampleHeader() {
    RunHeader h;
    h.userName = "lab1";
    h.manufacturer = "Maker";
    h.model = "SW41";
    h.gradient = "Sucrose";
    h.samplevolume = "0.5";
    h.grad_pct1 = 10;
    h.grad_pct2 = 50;
    h.aufs = 3;
    h.grad_units = 1;
    h.manufacturer_index = 2;
    h.numtubes = 6;
    h.rotormodel_index = 4;
    h.time_exponent = 11;
    // Stored as the difference from 25: 4.0 becomes -21.000000 in the file, and -21 + 25 gives 4.0
    // again.
    h.temperature = 4.0;
    h.wavelength_a = 260;
    h.wavelength_b = 280;
    h.wavelength_type = DetectionMode::kDualUv;
    h.start_recording_when = 3;
    h.dontuse_dual_chanB = true;
    h.led2_off = true;
    return h;
}

// Some values show up again in the scan section: total_distance 80 is the written scan_distance,
// and 10 samples per second at speed 0.5 give samples_per_mm 10 / 0.5 = 20. The tubing length is
// left out because Write takes it as an argument.
Em1Settings SampleEm1() {
    Em1Settings e;
    e.aufs = 2;
    e.deadvolume = 0.68;
    e.fraction_distance = 5;
    e.samples_per_sec = 10;
    e.speed = 0.5;
    e.total_distance = 80;
    e.chana_wavelength = 260;
    e.chanb_wavelength = 280;
    e.num_fractions = 16;
    e.number_active = true;
    e.start_dist = 0.25;
    return e;
}

// Members are constructed in the order they are declared, not in the order of the initializer
// list, so dir has to stay ahead of host, which is built from it. The preset itself is not created
// here; a test writes it or lets Write do so.
struct Preset {
    explicit Preset(const std::string& name) : dir(TestScratchDir(name)), host(dir) {
        path = JoinPath(dir, "preset.txt");
    }
    std::string dir, path;
    TestSettingsHost host;
};
}  // namespace

TEST(PresetRunFile, FullWriteOfAPositionRunReadsBackTheSameRecords) {
    Preset t("preset_position");
    t.host.session = t.host.controller = true;
    // The second number of the pair is the one written as atod_gain 3.
    t.host.controllerSetup = std::make_pair(int16_t{49}, uint8_t{3});  // 0.50 mm/s
    t.host.detectorAveraging = 4;
    t.host.currentSolution = CalSolution{"Std", 1.5, 0.0, {{0.9, 1.1, 0.8, 1.2, 0.35, 0.2}}};
    // Counted from 0 here and from 1 in the file, so 2 is written as soln_index 3.
    t.host.currentSolutionIndex = 2;
    // The slot picks the key: 0 is air_rinse_dry, 1 is air_rinse_before_run, 2 is air_rinse_test.
    // Slot 1 stays empty here and gets no line in the written section.
    t.host.routines[0] = AirRinseRoutineState{"A15", false};
    t.host.routines[2] = AirRinseRoutineState{"R1A10", true};
    RunHeader header = SampleHeader();
    Em1Settings em1 = SampleEm1();
    // Seeds the LED times and the sensitivity, which neither the records nor the host state set
    // above supply; the values 40, 30, 20 and 5 must come through the full write.
    WriteFile(t.path, "[scan_settings]\nsample_interval 100\nled1ontime 40\nled2ontime 30\npx2ontime 20\n"
                      "tamsel_sensitivity 5\nnum_to_avg 4\n");
    PresetRunFile preset(&header, &em1, t.path, t.host);
    ASSERT_NE(preset.ReadLedTiming(), nullptr);
    // The arguments end up in three sections: 1.25 as maxvol_per_fraction, 150.0 as
    // length_of_tubing and 0.0123 as volume_per_mm.
    ASSERT_TRUE(preset.Write(1.25, 150.0, 0.0123));
    EXPECT_EQ(t.host.messages.back(), "Preset run saved successfully to: " + t.path);

    const std::string text = ReadMemoryText(t.path);
    // The whole text is compared, which fixes key order, number of decimals and blank lines as
    // well as values. sample_interval stands there twice, first with decimals and later as a whole
    // number at the head of the LED lines; a reader takes the first, so swapping the two groups
    // would change what is read.
    const std::string expected =
        "[experiment_settings]\nmanufacturer Maker\nmodel SW41\ngrad_pct1 10.000000\ngrad_pct2 50.000000\n"
        "volume_per_mm 0.012300\ngradient Sucrose\naufs 3\ngrad_units 1\nmanufacturer_index 2\nnumtubes 6\n"
        "rotormodel_index 4\ntime_exponent 11\nsamplevolume 0.5\ntemperature -21.000000\nwavelength_a 260.0\n"
        "wavelength_b 280.0\nwavelength_type 2\ntwo_pds_for_fluor 0\nstart_recording_when 3\n"
        "dontuse_dual_chanA 0\ndontuse_dual_chanB 1\nled1_off 0\nled2_off 1\nled3_off 0\n\n"
        "\n[em1_settings]\ndeadvolume 0.680000\nlength_of_tubing 150.00\nfraction_distance 5.000000\n"
        "samples_per_sec 10.000000\nspeed 0.500000\ntotal_distance 80.000000\nchana_wavelength 260.000000\n"
        "chanb_wavelength 280.000000\naufs 2\ndelaytype 0\ngry_axis 0\ngyx_axis 0\nnum_fractions 16\n"
        "signal_type 0\nnumber_active 1\ndistance_active 0\nvolume_active 0\nflow_rate 0.00\n"
        "runtime_minutes 0\nstart_dist 0.25\n\n"
        "[scan_settings]\nscan_distance 80.00\nautosend_eventmarks 1\nscan_speed 0.50\n"
        "samples_per_mm 20.000000\nmaxvol_per_fraction 1.25\nauto_y_axis 1\nauto_yy_axis 1\n"
        "sample_interval 100.000000\natod_gain 3\nnum_to_avg 4\nsample_interval 100\nled1ontime 40\n"
        "led2ontime 30\npx2ontime 20\ntamsel_sensitivity 5\n"
        "[solution]\nname Std\nk1_a 0.900000\nk2_a 1.100000\nk1_b 0.800000\nk2_b 1.200000\n"
        "concentration 1.500000\nabs_260 0.350000\nabs_280 0.200000\nsoln_index 3\n\n"
        "\n[air_rinse]\nair_rinse_dry A15\nair_rinse_dry_disable 0\nair_rinse_test R1A10\n"
        "air_rinse_test_disable 1\n";
    EXPECT_EQ(text, expected);

    // Read back into fresh records.
    TestSettingsHost other(t.dir);
    // With null records and a host that was given no state, whatever this object returns has to
    // come from the file or from a fallback.
    PresetRunFile back(nullptr, nullptr, t.path, other);
    RunHeader read;
    ASSERT_TRUE(back.ReadExperimentSettings(&read));
    // Copied after Write rather than taken from SampleHeader(), since the file also holds the
    // volume_per_mm that was handed to Write and the sample does not set it.
    RunHeader want = header;
    want.userName.reset();  // not stored in presets
    want.solute = "Sucrose";  // the gradient's material
    EXPECT_EQ(read, want);
    ASSERT_NE(back.ReadEm1Settings(), nullptr);
    Em1Settings wantEm1 = em1;
    EXPECT_EQ(*back.ReadEm1Settings(), wantEm1);
    const ScanSettings& scan = *back.GetScanSettings();
    EXPECT_EQ(scan.scan_distance, 80);
    EXPECT_EQ(scan.scan_speed, 0.5);
    EXPECT_EQ(scan.samples_per_mm, 20);
    EXPECT_EQ(scan.maxvol_per_fraction, 1.25);
    EXPECT_EQ(scan.sample_interval, 100);  // the first sample_interval line
    EXPECT_EQ(scan.atod_gain, 3);
    EXPECT_EQ(scan.num_to_avg, 4);
    // soln_index 3 in the file, less 1.
    EXPECT_EQ(scan.solutionIndex, 2);
    ASSERT_TRUE(scan.solution);
    EXPECT_EQ(scan.solution->name, "Std");
    EXPECT_EQ(scan.solution->constants[0], 0.9);
    // The writer's solution had 0.0 in this field and the file has no key for it, so it is worked
    // out from the concentration on reading: 1.5 x 20.4225 = 30.63375.
    EXPECT_NEAR(scan.solution->mgPer100ml, 1.5 * 20.4225, 1e-9);
    const LedTimingSettings* timing = back.ReadLedTiming();
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->period, 100u);
    EXPECT_EQ(timing->led1OnTime, 40u);
    EXPECT_EQ(timing->sensitivity, 5u);
    EXPECT_EQ(timing->framesAveraged, 4u);
    // The written text has no key for the cycle, so the test asks only that it is not zero.
    EXPECT_GT(timing->cycle, 0u);
    // No call above asked for routines; constructing the reader was enough to put them into this
    // host. Slot 1 had no line and stays empty.
    ASSERT_TRUE(other.routines[0]);
    EXPECT_EQ(other.routines[0]->text, "A15");
    ASSERT_TRUE(other.routines[2]);
    EXPECT_TRUE(other.routines[2]->disabled);
    EXPECT_FALSE(other.routines[1]);
}

TEST(PresetRunFile, FailedWriteKeepsTheOldPreset) {
    Preset t("preset_failed_write");
    WriteFile(t.path, "[scan_settings]\nscan_distance 5.00\n");
    RunHeader header = SampleHeader();
    PresetRunFile preset(&header, nullptr, t.path, t.host);
    // The header is valid, yet a position preset also needs the station's session and controller.
    // Without them Write gives up before it tells the user anything.
    EXPECT_FALSE(preset.Write(1, 1, 1));  // no session: no message, nothing written
    EXPECT_TRUE(t.host.messages.empty());
    t.host.session = t.host.controller = true;
    // Session and controller are now there but controllerSetup is still unset, which is a
    // different failure: this one is told in a message.
    EXPECT_FALSE(preset.Write(1, 1, 1));  // no settings packet
    EXPECT_EQ(t.host.messages, (std::vector<std::string>{"Error, unable to get setup data."}));
    // Neither failure may truncate or partly rewrite the file, so the seeded text has to be there
    // unchanged.
    EXPECT_EQ(ReadMemoryText(t.path), "[scan_settings]\nscan_distance 5.00\n");
}

TEST(PresetRunFile, TimeBasedPresetHasOnlyTheScanDistanceAndItsRinseIsNotApplied) {
    Preset t("preset_time_based");
    // A time-based host needs no session, controller or setup packet: the Write below succeeds
    // with none of them set.
    t.host.timeBased = true;
    t.host.standalone = StandaloneSettings(1.0, 30.0, 0.0, "Agarose", 0.2, "Tris", "");
    t.host.routines[1] = AirRinseRoutineState{"R2A5", false};
    Em1Settings em1 = SampleEm1();
    PresetRunFile preset(nullptr, &em1, t.path, t.host);
    ASSERT_TRUE(preset.Write(0, 100, 0));
    std::string text = ReadMemoryText(t.path);
    size_t scan = text.find("[scan_settings]\n");
    // Must stop the test here, as substr throws when its start is npos.
    ASSERT_NE(scan, std::string::npos);
    // Cuts from the scan header up to the standalone header, so it also checks that the two
    // sections are adjacent. Were the second header absent, the cut would run to the end of the
    // text and the comparison would fail.
    EXPECT_EQ(text.substr(scan, text.find("[standalone_settings]") - scan), "[scan_settings]\nscan_distance 80.00\n");
    EXPECT_NE(text.find("air_rinse_before_run R2A5\n"), std::string::npos);

    TestSettingsHost other(t.dir);
    other.timeBased = true;
    PresetRunFile back(nullptr, nullptr, t.path, other);
    // The file does hold R2A5 for slot 1, but a time-based host must not receive it from the
    // constructor.
    EXPECT_FALSE(other.routines[1]);
    ASSERT_TRUE(back.GetStandaloneSettings());
    EXPECT_EQ(back.GetStandaloneSettings()->column_matrix, "Agarose");
    EXPECT_EQ(back.GetStandaloneSettings()->temp, 4.0);  // 0 reads as 4
}

TEST(PresetRunFile, StoredValuesAndTheirFallbacks) {
    // One preset text with the check that belongs to it. A failed ASSERT inside a check leaves
    // only that lambda, so the remaining cases still run.
    struct Case {
        const char* text;
        std::function<void(PresetRunFile&, TestSettingsHost&)> check;
    };
    // Declared ahead of the cases because some of their lambdas capture it by reference.
    ToldDamage told;  // a value the preset cannot use is told by the file
    const Case cases[] = {
        {"[experiment_settings]\nmodel X\n",
         [](PresetRunFile& p, TestSettingsHost&) {
             RunHeader h;
             ASSERT_TRUE(p.ReadExperimentSettings(&h));
             // A missing temperature falls back to 4.0 directly. It is not treated as a stored 0,
             // which the next case shows to mean 25.
             EXPECT_EQ(h.temperature, 4.0);
             EXPECT_FALSE(h.gradient);
             EXPECT_EQ(p.GetScanSettings()->solutionIndex, 1);
         }},
        {"[experiment_settings]\ntemperature 0\n",
         [](PresetRunFile& p, TestSettingsHost&) {
             RunHeader h;
             ASSERT_TRUE(p.ReadExperimentSettings(&h));
             // The stored number is an offset from 25, so 0 is a real value and gives 0 + 25.
             EXPECT_EQ(h.temperature, 25.0);
         }},
        {"[scan_settings]\nsample_interval 600\n",
         [](PresetRunFile& p, TestSettingsHost&) {
             // 600 is beyond the usable range and gives 500 in both places that hold the interval:
             // the scan settings as a double, the LED timing as a whole number. The keys absent
             // from the text take the timing's fallbacks of 10, 7 and 1.
             EXPECT_EQ(p.GetScanSettings()->sample_interval, 500.0);
             EXPECT_EQ(p.ReadLedTiming()->period, 500u);
             EXPECT_EQ(p.ReadLedTiming()->led1OnTime, 10u);
             EXPECT_EQ(p.ReadLedTiming()->sensitivity, 7u);
             EXPECT_EQ(p.ReadLedTiming()->framesAveraged, 1u);
         }},
        {"[scan_settings]\nsample_interval -3\nled2ontime -7\n",
         [](PresetRunFile& p, TestSettingsHost&) {
             // A negative interval also gives 500, so 500 is the fallback and not merely an upper
             // limit. The negative on-time likewise becomes 10 instead of wrapping round to a huge
             // unsigned number.
             EXPECT_EQ(p.ReadLedTiming()->period, 500u);
             EXPECT_EQ(p.ReadLedTiming()->led2OnTime, 10u);
         }},
        {"[scan_settings]\noverlay /no/such/file.csv\n",
         [](PresetRunFile& p, TestSettingsHost&) { EXPECT_FALSE(p.GetScanSettings()->overlay); }},
        {"[solution]\nname S\nk1_a 0\nk2_a 1\nsoln_index 0\n",
         [](PresetRunFile& p, TestSettingsHost&) {
             EXPECT_EQ(p.GetScanSettings()->solution->constants[0], 0.0);  // no session solution
             // Less 1, a stored 0 would be index -1; the reader uses 1 instead, the same index as
             // for a preset with no solution at all.
             EXPECT_EQ(p.GetScanSettings()->solutionIndex, 1);
         }},
        {"[experiment_settings]\naufs 99\nwavelength_type nonsense\n",
         [&told](PresetRunFile& p, TestSettingsHost& host) {
             RunHeader h;
             ASSERT_TRUE(p.ReadExperimentSettings(&h));
             // Out of range and not a number both fall back, to 0 and to single UV, while the read
             // itself still succeeds.
             EXPECT_EQ(h.aufs, 0);
             EXPECT_EQ(h.wavelength_type, DetectionMode::kSingleUv);
             // messages[0] is evaluated only if the expectation fails, that is when there is at
             // least one message, so an empty list is no problem here.
             EXPECT_TRUE(host.messages.empty()) << host.messages[0];
             ASSERT_EQ(told.texts.size(), 1u);
             EXPECT_NE(told.texts[0].find("\nline 2: aufs 99 is out of range"), std::string::npos) << told.texts[0];
             EXPECT_NE(told.texts[0].find("\nline 3: wavelength_type nonsense is not a number"), std::string::npos)
                 << told.texts[0];
         }},
        {"[air_rinse]\nair_rinse_dry ../../x\nair_rinse_test A5\n",
         [](PresetRunFile&, TestSettingsHost& host) {
             // A refused routine leaves its own slot empty and does not stop the next line from
             // being applied.
             EXPECT_FALSE(host.routines[0]);
             ASSERT_TRUE(host.routines[2]);
             EXPECT_EQ(host.routines[2]->text, "A5");
         }},
        // The routine's own rule: a longer text is kept (its first 15 steps
        // run), a third digit is refused.
        {"[air_rinse]\nair_rinse_dry A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1\nair_rinse_test A123\n",
         [&told](PresetRunFile&, TestSettingsHost& host) {
             ASSERT_TRUE(host.routines[0]);
             // The text is kept at full length; the limit on steps does not shorten what is stored
             // in the host.
             EXPECT_EQ(host.routines[0]->text, "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1");
             EXPECT_FALSE(host.routines[2]);
             EXPECT_TRUE(host.messages.empty()) << host.messages[0];
             ASSERT_EQ(told.texts.size(), 1u);
             EXPECT_NE(told.texts[0].find("\nline 3: air_rinse_test A123 is not an air / rinse routine"),
                       std::string::npos)
                 << told.texts[0];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Has to come before the preset is constructed: the constructor itself reports bad rinse
        // lines, and each check counts the texts of its own case.
        told.Restart();
        Preset t("preset_values");
        WriteFile(t.path, c.text);
        PresetRunFile preset(nullptr, nullptr, t.path, t.host);
        c.check(preset, t.host);
    }
    // With a session standard, a k1 A of 0 is taken from it.
    Preset t("preset_session_solution");
    WriteFile(t.path, "[solution]\nname S\nk1_a 0\nk2_a 1\n");
    t.host.sessionSolution = CalSolution{};
    // The same stored 0 stayed 0.0 in the case without a session solution; here 0.77 must replace
    // it.
    t.host.sessionSolution->constants[0] = 0.77;
    PresetRunFile preset(nullptr, nullptr, t.path, t.host);
    EXPECT_EQ(preset.GetScanSettings()->solution->constants[0], 0.77);
}

TEST(PresetRunFile, UpdatersChangeKeysInPlace) {
    Preset t("preset_update");
    std::string missing = JoinPath(t.dir, "missing.txt");
    PresetRunFile preset(nullptr, nullptr, missing, t.host);
    ScanSettings scan;
    // Null settings are turned down before the file is looked at, so the missing file is not
    // mentioned in any message.
    EXPECT_FALSE(preset.UpdateAll(nullptr, missing));
    EXPECT_TRUE(t.host.messages.empty());
    // With real settings the missing file is the reason. An updater only edits a file that exists
    // and must not create one, as the last check of this group shows.
    EXPECT_FALSE(preset.UpdateAll(&scan, missing));
    EXPECT_EQ(t.host.messages.back(), "Error, file: " + missing + " does not exist or could not be opened.");
    EXPECT_FALSE(platform::FileExists(missing));

    WriteFile(t.path, "[experiment_settings]\nmodel Old\n\n[em1_settings]\nflow_rate 1.00\n\n[scan_settings]\n"
                      "scan_distance 10.00\nsample_interval 100.000000\nsample_interval 100\nled1ontime 40\n");
    PresetRunFile file(nullptr, nullptr, t.path, t.host);
    LedTimingSettings timing;
    timing.period = 50;
    timing.led1OnTime = 20;
    timing.sensitivity = 3;
    // Leaves the period 50 in the first sample_interval line and, as checked further down, in the
    // timing that later updates of this object use.
    ASSERT_TRUE(file.UpdateLedTiming(&timing, t.path));
    RunHeader header = SampleHeader();
    // The scan settings only point at the header, so header must outlive the updates below.
    // Through this pointer UpdateAll also rewrites the experiment section.
    scan.runHeader = &header;
    scan.scan_distance = 60;
    scan.scan_speed = 0.4;
    // Differs from the timing's period of 50 on purpose of the check below: the period has to win
    // over this 80.
    scan.sample_interval = 80;
    scan.overlay.reset();
    scan.flowRate = 0.5;
    scan.runTimeMinutes = 30;
    ASSERT_TRUE(file.UpdateAll(&scan, t.path));
    filedata check(t.path);
    EXPECT_EQ(check.GetString("[experiment_settings]", "model"), "SW41");
    EXPECT_EQ(check.GetDouble("[experiment_settings]", "temperature"), -21.0);
    // The first sample_interval line holds the LED timing's period.
    EXPECT_EQ(check.GetString("[scan_settings]", "sample_interval"), "50");
    EXPECT_EQ(check.GetDouble("[scan_settings]", "scan_distance"), 60.0);
    EXPECT_EQ(check.GetString("[scan_settings]", "overlay"), "");
    // flow_rate replaces a line that was there, while runtime_minutes and speed were not in the
    // seeded text and have to be added to the section.
    EXPECT_EQ(check.GetDouble("[em1_settings]", "flow_rate"), 0.5);
    EXPECT_EQ(check.GetInt("[em1_settings]", "runtime_minutes"), 30);
    EXPECT_EQ(check.GetDouble("[em1_settings]", "speed"), 0.4);
    EXPECT_EQ(check.GetInt("[scan_settings]", "led1ontime"), 20);

    RunHeader changed = header;
    changed.wavelength_a = 254;
    ASSERT_TRUE(file.UpdateExperimentSettings(&changed, t.path));
    filedata after(t.path);
    EXPECT_EQ(after.GetDouble("[experiment_settings]", "wavelength_a"), 254.0);
    // One header field feeds two sections: wavelength_a is also the em1 record's channel A
    // wavelength, in the file and in the record this object hands out.
    EXPECT_EQ(after.GetDouble("[em1_settings]", "chana_wavelength"), 254.0);
    EXPECT_EQ(file.ReadEm1Settings()->chana_wavelength, 254.0);

    // The same values again: nothing to write is a success, not a failed write.
    const std::function<bool()> updates[] = {
        [&] { return file.UpdateExperimentSettings(&changed, t.path); },
        [&] { return file.UpdateLedTiming(&timing, t.path); },
        [&] { return file.UpdateAll(&scan, t.path); },
    };
    for (const auto& update : updates) {
        // The first call may still change the file: UpdateAll puts wavelength_a back to 260 from
        // header after the earlier update made it 254. Only the second call is sure to find
        // nothing to change.
        EXPECT_TRUE(update());
        const std::string once = ReadMemoryText(t.path);
        t.host.messages.clear();
        EXPECT_TRUE(update());
        EXPECT_EQ(ReadMemoryText(t.path), once);
        // rfind with position 0 can match only at the start, so this is a prefix test. Having no
        // message at all passes too; a message about a failure does not.
        for (const std::string& m : t.host.messages) EXPECT_EQ(m.rfind("Preset run saved successfully", 0), 0u) << m;
    }
}

TEST(PresetRunFile, LoadRunHeaderInstallsANewHeaderKeepingTheUser) {
    Preset t("preset_load_header");
    WriteFile(t.path, "[experiment_settings]\nmodel SW41\ngradient Sucrose\n");
    t.host.header = RunHeader{};
    t.host.header->userName = "lab1";
    t.host.header->model = "old";
    PresetRunFile preset(nullptr, nullptr, t.path, t.host);
    RunHeader* loaded = preset.LoadRunHeader();
    ASSERT_NE(loaded, nullptr);
    // The returned pointer is the host's own header, not a copy, so callers see the record that
    // the rest of the station uses.
    EXPECT_EQ(loaded, t.host.GetRunHeader());
    EXPECT_EQ(loaded->model, "SW41");
    EXPECT_EQ(loaded->userName, "lab1");
    EXPECT_EQ(preset.LoadRunHeader(), loaded);  // read once
    // The file name joins user, model and gradient with underscores, here lab1, SW41 and Sucrose,
    // and ends in one more underscore.
    EXPECT_EQ(PresetRunFile::DefaultPresetPath("/s", *loaded), "/s/PRESET RUNS/lab1_SW41_Sucrose_.txt");
    // A user name alone is not enough for a file name; the result is an empty path, which callers
    // must check before writing.
    RunHeader partial;
    partial.userName = "x";
    EXPECT_EQ(PresetRunFile::DefaultPresetPath("/s", partial), "");
    // Typed names that would leave the folder or that Windows refuses make no path.
    for (const char* gradient : {"../../etc/x", "a:b", "ok?", "tab\there"}) {
        // Starts from the complete header each time, so the gradient is the only thing that can
        // make the path empty.
        RunHeader typed = *loaded;
        typed.gradient = gradient;
        EXPECT_EQ(PresetRunFile::DefaultPresetPath("/s", typed), "") << gradient;
    }
}

TEST(PresetRunFile, FluorescenceRowsAreStoredAndSelectedAgain) {
    Preset t("preset_fluor");
    const std::string table = std::string(FIXTURES_DIR) + "/data/fluor_led_settings.txt";
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(table, text));
    t.host.timeBased = true;
    t.host.fluor = FluorLEDSettings::Parse(text, table);
    // Two rows make 0 and 1 the valid indexes. The checks below rely on it: 1 is a row that
    // exists, 5 is not.
    ASSERT_EQ(t.host.fluor->GetFluor1Count(), 2);
    t.host.fluor->SetFluor1Index(1);
    RunHeader header = SampleHeader();
    PresetRunFile preset(&header, nullptr, t.path, t.host);
    ASSERT_TRUE(preset.Write(0, 0, 0));
    EXPECT_NE(ReadMemoryText(t.path).find("wavelength_b 280.0\nfluor_chan1_index 1\nfluor_chan2_index 0\n"),
              std::string::npos);

    TestSettingsHost other(t.dir);
    other.fluor = FluorLEDSettings::Parse(text, table);
    PresetRunFile back(nullptr, nullptr, t.path, other);
    RunHeader read;
    ASSERT_TRUE(back.ReadExperimentSettings(&read));
    // The reader's table was parsed afresh and nobody selected a row in it, so the 1 has to come
    // from the stored index.
    EXPECT_EQ(other.fluor->GetFluor1Index(), 1);
    EXPECT_TRUE(other.messages.empty());

    // A stored row the table does not have selects the first row; the
    // preset tells its line.
    filedata edit(t.path);
    // Edits the file behind the back of the existing reader, which has to look at the file again
    // on the next read instead of repeating its earlier result.
    edit.SetInt("[experiment_settings]", "fluor_chan1_index", 5);
    ASSERT_GT(edit.Save(), 0);
    ToldDamage told;
    told.Restart();
    ASSERT_TRUE(back.ReadExperimentSettings(&read));
    EXPECT_EQ(other.fluor->GetFluor1Index(), 0);
    EXPECT_TRUE(other.messages.empty());
    ASSERT_EQ(told.texts.size(), 1u);
    EXPECT_NE(told.texts[0].find(": fluor_chan1_index 5 is out of range"), std::string::npos) << told.texts[0];
}

TEST(PresetRunFile, APresetFromRecordsKeepsTheRunsSampleInterval) {
    // A preset made from a stored run's records starts from a blank file:
    // nothing read from that blank may stand in for the run's values.
    Preset t("preset_from_records");
    ScanSettings scan;
    // Different from what the em1 record would suggest: 10 samples per second are 100 ms apart and
    // at speed 0.5 give 20 per mm. Reading back 25 and 40 shows that the scan record's own values
    // were stored.
    scan.sample_interval = 25;
    scan.scan_speed = 0.5;
    scan.samples_per_mm = 40;
    scan.atod_gain = 3;
    ASSERT_TRUE(PresetRunFile::WriteFromRecords(SampleHeader(), SampleEm1(), scan, t.path, t.host));
    PresetRunFile back(nullptr, nullptr, t.path, t.host);
    ScanSettings read;
    back.ReadScanSettings(read);
    EXPECT_DOUBLE_EQ(read.sample_interval, 25.0);
    EXPECT_DOUBLE_EQ(read.samples_per_mm, 40.0);
    EXPECT_EQ(read.atod_gain, 3);
    // No LED timing was passed in, so no LED lines may be made up from fallbacks.
    EXPECT_EQ(ReadMemoryText(t.path).find("led1ontime"), std::string::npos);
}

TEST(PresetRunFile, KeysWrittenInTheirOrderByEachWriter) {
    // Keys a file does not hold yet are appended in the writer's order: a
    // preset from records (a blank file and every update) and an experiment
    // update of a file without those keys.
    Preset t("preset_key_order");
    ScanSettings scan;
    scan.sample_interval = 25;
    scan.scan_speed = 0.5;
    scan.samples_per_mm = 40;
    scan.atod_gain = 3;
    scan.solution = std::make_shared<const CalSolution>(CalSolution{"Std", 1.5, 30.6, {{0.9, 1.1, 0.8, 1.2, 0.35, 0.2}}});
    scan.solutionIndex = 1;
    ASSERT_TRUE(PresetRunFile::WriteFromRecords(SampleHeader(), SampleEm1(), scan, t.path, t.host));
    std::string golden;
    ASSERT_TRUE(platform::ReadFileBytes(std::string(FIXTURES_DIR) + "/data/preset_from_records.txt", golden));
    std::string text;
    // Read as bytes, so line ends count in the comparison as well as the order of the keys.
    ASSERT_TRUE(platform::ReadFileBytes(t.path, text));
    EXPECT_EQ(text, golden);

    const std::string experiment = JoinPath(t.dir, "experiment.txt");
    // Holds one em1 key and no experiment section, so the update has to add the section and its
    // keys itself.
    WriteFile(experiment, "[em1_settings]\nspeed 0.5\n");
    RunHeader header = SampleHeader();
    Em1Settings em1 = SampleEm1();
    PresetRunFile preset(&header, &em1, experiment, t.host);
    ASSERT_TRUE(preset.UpdateExperimentSettings(&header, experiment));
    ASSERT_TRUE(platform::ReadFileBytes(std::string(FIXTURES_DIR) + "/data/preset_experiment_update.txt", golden));
    ASSERT_TRUE(platform::ReadFileBytes(experiment, text));
    EXPECT_EQ(text, golden);
}

TEST(PresetRunFile, ReadAndWrittenAgainByteForByte) {
    // A preset the program wrote, read into fresh records and written again
    // with the same station values: the same bytes.
    Preset t("preset_round_trip");
    const std::string fixture = std::string(FIXTURES_DIR) + "/data/preset_position.txt";
    std::string original;
    ASSERT_TRUE(platform::ReadFileBytes(fixture, original));
    // Written without ToDiskText: the fixture is already in its disk form and must arrive
    // unaltered.
    ASSERT_TRUE(platform::AtomicReplace(t.path, original));
    t.host.session = t.host.controller = true;
    t.host.controllerSetup = std::make_pair(int16_t{49}, uint8_t{3});  // 0.50 mm/s
    t.host.detectorAveraging = 4;
    PresetRunFile preset(nullptr, nullptr, t.path, t.host);
    RunHeader header;
    ASSERT_TRUE(preset.ReadExperimentSettings(&header));
    ASSERT_NE(preset.ReadEm1Settings(), nullptr);
    ASSERT_NE(preset.ReadLedTiming(), nullptr);
    const ScanSettings& scan = *preset.GetScanSettings();
    ASSERT_TRUE(scan.solution);
    // Write takes the solution and its index from the host, not from the scan settings just read,
    // so they are handed over first. Without this step the solution section could not match.
    t.host.currentSolution = *scan.solution;
    t.host.currentSolutionIndex = scan.solutionIndex;
    // These three values are arguments of Write, so they have to be passed on from what was read
    // for the bytes to match.
    ASSERT_TRUE(preset.Write(scan.maxvol_per_fraction, preset.ReadEm1Settings()->length_of_tubing,
                             header.volume_per_mm));
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(t.path, text));
    EXPECT_EQ(text, original);
}
