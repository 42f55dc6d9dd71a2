// The per-rotor keys of a user's settings file read into one record and
// written back in the bytes the pages have always written.
#include "data/rotor_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/filedata.h"
#include "tests/data/records_test_dir.h"

namespace {

// The untouched originals. The tests change copies in a fresh folder and compare the result with
// these.
const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

// The mode is part of a rotor's identity: the same two numbers under another mode are another
// rotor.
constexpr RotorId kScanRotor{0, 0, DetectionMode::kSingleUv};
constexpr RotorId kModeRotor{1, 3, DetectionMode::kDualUv};
constexpr RotorId kOlderRotor{2, 14, DetectionMode::kDualUv};  // keys without the mode

// The expected records are compared whole, so a value read into a member left unset here fails the
// test too.
RotorSettings ScanRotor() {
    RotorSettings r;
    r.fractionDistance = 2.5;
    r.startDistance = 1.0;
    r.fractionCount = 20;
    r.deadVolume = 0.475;
    r.stopDistance = 51.0;
    r.autoSendEventMarks = 1;
    r.numberActive = 0;
    r.volumeActive = 1;
    r.distanceActive = 0;
    return r;
}

// Numbers held as text keep their spelling: "1.50" must not turn into "1.5", or writing it back
// would change the file.
RotorSettings ModeRotor() {
    RotorSettings r;
    r.speed = "35000";
    r.gradient = "10-40% sucrose";
    r.gradientPct1 = "10";
    r.gradientPct2 = "40";
    r.gradientUnits = 2;
    r.spinTime = "2:30";
    r.w2t = "1.50";
    r.w2tExponent = "11";
    r.sampleVolume = "0.50";
    r.tubeCount = 6;
    r.temperature = -21.0;
    return r;
}

RotorSettings OlderRotor() {
    RotorSettings r;
    r.fractionDistance = 4.0;
    r.fractionCount = 12;
    r.speed = "41000";
    r.gradient = "5-20% glycerol";
    r.gradientPct1 = "5";
    r.temperature = -20.5;
    return r;
}

TEST(RotorSettings, EachRotorReadsItsOwnKeys) {
    filedata f(CopyOfSettingsFixture("user_settings_rotors.txt"));
    const struct {
        const char* what;
        RotorId rotor;
        RotorSettings expected;
    } cases[] = {
        {"SCAN SETUP's keys", kScanRotor, ScanRotor()},
        {"MODE's keys", kModeRotor, ModeRotor()},
        {"keys of the older form", kOlderRotor, OlderRotor()},
        {"the same rotor in another mode", {1, 3, DetectionMode::kSingleUv}, RotorSettings{}},
        {"a rotor the file does not know", {5, 5, DetectionMode::kSingleUv}, RotorSettings{}},
    };
    // The last two rows expect a default record: rotor 1, 3 has values under dual UV, but asking
    // for it under single UV must not find them.
    for (const auto& c : cases) EXPECT_EQ(ReadRotorSettings(f, c.rotor), c.expected) << c.what;
    EXPECT_EQ(RotorKeyName(rotor_keys::kFractionDistance, kOlderRotor, f, false), "distance_02_14");
    // True puts the mode at the end even for a rotor with older keys, so distance_02_14 becomes
    // distance_02_14_02. With false, the mode rotor below still gets its mode.
    EXPECT_EQ(RotorKeyName(rotor_keys::kFractionDistance, kOlderRotor, f, true), "distance_02_14_02");
    EXPECT_EQ(RotorKeyName(rotor_keys::kSpeed, kModeRotor, f, false), "speed_01-03-02");
}

TEST(RotorSettings, WritingWhatWasReadKeepsEveryByte) {
    const std::string path = CopyOfSettingsFixture("user_settings_rotors.txt");
    {
        filedata f(path);
        // The older rotor is left out because writing it adds keys under the full names, which
        // would change the file.
        for (RotorId rotor : {kScanRotor, kModeRotor}) WriteRotorSettings(f, rotor, ReadRotorSettings(f, rotor));
        EXPECT_FALSE(f.IsChanged());
    }
    EXPECT_EQ(DiskBytes(path), DiskBytes(kFixtures + "user_settings_rotors.txt"));
}

// An older rotor's values go back under the full names, each new key under
// its section's header; the older keys stay, and the full ones are read from
// then on. Only the members set are written.
TEST(RotorSettings, AnOlderRotorIsWrittenUnderItsFullNames) {
    const std::string path = CopyOfSettingsFixture("user_settings_rotors.txt");
    {
        filedata f(path);
        WriteRotorSettings(f, kOlderRotor, ReadRotorSettings(f, kOlderRotor));
        // A second write with a single member set: the values written just before must survive it,
        // so the record read back holds both them and 60.25.
        RotorSettings stop;
        stop.stopDistance = 60.25;
        WriteRotorSettings(f, kOlderRotor, stop);
        RotorSettings expected = OlderRotor();
        expected.stopDistance = 60.25;
        EXPECT_EQ(ReadRotorSettings(f, kOlderRotor), expected);
        // The neighbours must read as before, which shows that the added keys did not disturb
        // theirs.
        EXPECT_EQ(ReadRotorSettings(f, kScanRotor), ScanRotor());
        EXPECT_EQ(ReadRotorSettings(f, kModeRotor), ModeRotor());
        // The reads above go through the open object; the comparison below needs the changes on
        // disk, so the save comes first and must report more than 0.
        EXPECT_GT(f.Save(), 0);
    }
    EXPECT_EQ(DiskBytes(path), DiskBytes(kFixtures + "user_settings_rotors_written.txt"));
}

}  // namespace
