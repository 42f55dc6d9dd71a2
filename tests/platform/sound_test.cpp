/*
 * Checks the lengths of the shipped WAV files and that playing a sound blocks only for a bounded
 * time. Playback needs the Qt application to exist first, and whether a sound is really heard
 * depends on the machine, so both outcomes are accepted.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "tests/support/qt_app.h"

TEST(Sound, ShippedSoundsAreShortWavFiles) {
    EXPECT_NEAR(platform::WavDurationMs(RESOURCES_DIR "/beep.wav"), 250, 2);
    EXPECT_NEAR(platform::WavDurationMs(RESOURCES_DIR "/BonkNoise.wav"), 350, 2);
    EXPECT_EQ(platform::WavDurationMs(RESOURCES_DIR "/missing.wav"), 0u);
}

TEST(Sound, PlayingReturnsWithinItsBoundAndSilentlyWithoutFile) {
    EnsureQtApp();
    std::string dir = platform::JoinPath(TEST_OUTPUT_DIR, "sound");
    platform::MakeFolders(dir);
    std::string notWav = platform::JoinPath(dir, "not.wav");
    // Carries the RIFF and WAVE marks but no usable sound behind them, so checking the marks alone
    // would not reject it.
    ASSERT_TRUE(platform::AtomicReplace(notWav, "RIFF1234WAVEjunk"));
    struct Case {
        std::string path;
        uint32_t boundMs;
    };
    const Case cases[] = {
        {RESOURCES_DIR "/no_such_sound.wav", 200},
        {notWav, 200},
        // Played to the end where there is a device; at once where there is none.
        {RESOURCES_DIR "/beep.wav", 250 + 2500},
    };
    for (const Case& c : cases) {
        uint32_t start = platform::TimeMs();
        bool played = platform::PlaySoundFile(c.path);
        uint32_t took = platform::TimeMs() - start;
        EXPECT_LE(took, c.boundMs) << c.path;
        if (played) {
            // A true result means the call waited for the sound; 200 leaves some slack below the
            // clip's 250 ms.
            EXPECT_GE(took, 200u) << c.path;
        }
    }
}
