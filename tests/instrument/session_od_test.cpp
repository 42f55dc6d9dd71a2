// The session's arithmetic: O.D., ratio, fluorescence, calibration numbers
// and the serial line parser, against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "data/calibration_constants.h"
#include "data/export_file_format.h"
#include "instrument/acquisition_session.h"
#include "instrument/optical_density.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/serial_ports_file.h"
#include "platform/text_file.h"
#include "shell/filedata.h"
#include "tests/instrument/session_test_services.h"

namespace {

using namespace instrument;
using export_format::IsMissing;
using K = CalibrationConstants;

// Tests for one exact NaN. Comparing values cannot do this, since a NaN equals nothing, and
// std::isnan would accept any other NaN too. The bits are copied with memcpy because reading a
// double through an integer pointer is undefined.
bool IsNaNPattern(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0x7FFFFFFFFFFFFFFFull;
}

// The cases follow O.D. = -k1 x log10(k2 x sample / source). For "k2 moves the zero" this is 2 x
// 50 / 1000 = 0.1, so the O.D. is 1.0.
TEST(SessionOdTest, OpticalDensityAgainstHandValues) {
    struct Case {
        const char* name;
        double sample, source, k1, k2;
        double od;  // NAN: the missing-value marker
    };
    const Case cases[] = {
        {"ratio 1 on water", 500, 1000, 1.0, 2.0, 0.0},
        {"ratio 0.1", 100, 1000, 1.0, 1.0, 1.0},
        {"k1 scales", 100, 1000, 0.5, 1.0, 0.5},
        {"k2 moves the zero", 50, 1000, 1.0, 2.0, 1.0},
        {"ratio 2 gives a negative O.D.", 2000, 1000, 1.0, 1.0, -std::log10(2.0)},
        {"zero SAMPLE", 0, 1000, 1.0, 1.0, NAN},
        {"zero SOURCE", 100, 0, 1.0, 1.0, NAN},
        {"both zero", 0, 0, 1.0, 1.0, NAN},
        {"negative count", -5, 1000, 1.0, 1.0, NAN},
        {"k2 zero", 100, 1000, 1.0, 0.0, NAN},
        {"infinite count", INFINITY, 1000, 1.0, 1.0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double od = ComputeOpticalDensity(c.sample, c.source, c.k1, c.k2);
        // This holds for the refused cases too, because the missing-value marker is itself a
        // finite number. No infinity or NaN may come out of the function.
        EXPECT_TRUE(std::isfinite(od));
        // NAN in the table is only a sign for the test; the function returns the marker in its
        // place.
        if (std::isnan(c.od))
            EXPECT_TRUE(IsMissing(od));
        else
            EXPECT_NEAR(od, c.od, 1e-12);
    }
}

// Two kinds of "no ratio" are kept apart. A divisor of exactly zero gives the NaN pattern, while a
// missing operand or an overflow gives the finite missing-value marker.
TEST(SessionOdTest, RatioKeepsTheStoredNaNForAnExactZero) {
    EXPECT_TRUE(IsNaNPattern(ComputeOdRatio(0.3, 0.0)));
    EXPECT_TRUE(IsNaNPattern(ComputeOdRatio(0.0, 0.0)));
    EXPECT_DOUBLE_EQ(ComputeOdRatio(0.3, 0.6), 0.5);
    EXPECT_TRUE(IsMissing(ComputeOdRatio(export_format::kMissingValue, 0.6)));
    EXPECT_TRUE(IsMissing(ComputeOdRatio(0.3, export_format::kMissingValue)));
    // The quotient would be 1e600, far above the largest double of about 1.8e308, and so infinite.
    EXPECT_TRUE(IsMissing(ComputeOdRatio(1e300, 1e-300))) << "overflow is not a ratio";

    SampleRecord s;
    s[kSlotSampleA] = 100;
    s[kSlotSourceA] = 1000;
    s[kSlotSampleB] = 0;  // a dark channel
    s[kSlotSourceB] = 1000;
    CalibrationConstants k;
    k[K::kK1A] = k[K::kK1B] = 1.0;
    k[K::kK2A] = k[K::kK2B] = 1.0;
    ApplyOpticalDensity(s, &k);
    EXPECT_DOUBLE_EQ(s[kSlotOdA], 1.0);
    EXPECT_TRUE(IsMissing(s[kSlotOdB]));
    // The O.D. of channel B is the marker here and not 0, so the ratio is missing too and does not
    // become the NaN pattern.
    EXPECT_TRUE(IsMissing(s[kSlotRatio]));
    // Without calibration the O.D. slots stay and only the ratio is remade.
    SampleRecord held;
    held[kSlotOdA] = 0.4;
    held[kSlotOdB] = 0.8;
    ApplyOpticalDensity(held, nullptr);
    EXPECT_EQ(held[kSlotOdA], 0.4);
    EXPECT_DOUBLE_EQ(held[kSlotRatio], 0.5);
}

TEST(SessionOdTest, CalibrationFromWaterAndStandard) {
    // Starting values that no valid calibration here gives, so the results below must have been
    // written by the call.
    double k1 = -1, k2 = -1;
    // The water ratio 0.5 gives k2 = 1 / 0.5 = 2, which puts water at O.D. 0. The standard then
    // reads 0.05 x 2 = 0.1, one decade, and k1 = 1.0 / 1 fits it to its stated O.D. of 1.0.
    ASSERT_TRUE(ComputeChannelCalibration(0.5, 0.05, 1.0, k1, k2));
    EXPECT_DOUBLE_EQ(k2, 2.0);
    EXPECT_DOUBLE_EQ(k1, 1.0);
    // Putting the two measurements back through the formula must return water as 0 and the
    // standard as 1.
    EXPECT_NEAR(ComputeOpticalDensity(50, 100, k1, k2), 0.0, 1e-12);
    EXPECT_NEAR(ComputeOpticalDensity(5, 100, k1, k2), 1.0, 1e-12);
    // No calibration from a zero water ratio or a standard that reads as water.
    EXPECT_FALSE(ComputeChannelCalibration(0.0, 0.05, 1.0, k1, k2));
    // A standard equal to water has a log of 0, and k1 would need a division by it. In the next
    // case a zero standard has no log at all.
    EXPECT_FALSE(ComputeChannelCalibration(0.5, 0.5, 1.0, k1, k2));
    EXPECT_FALSE(ComputeChannelCalibration(0.5, 0.0, 1.0, k1, k2));
    // The three refusals ran on the same variables, so k1 still holds the result of the first,
    // accepted call.
    EXPECT_DOUBLE_EQ(k1, 1.0) << "untouched on refusal";
}

// Gives each test its own folder and a session without hardware. The session keeps a pointer to
// the services, so a test can change the mode, user or run header after making it and the next
// call sees the change.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the time in the folder name keep the settings files of one test or
        // run away from another's.
        folder = platform::JoinPath(TEST_OUTPUT_DIR,
                                    std::string("session_") + info->name() + "_" + std::to_string(platform::TimeMs()));
        platform::MakeFolders(platform::JoinPath(folder, "sys"));
        // Port lookup is pointed at an empty folder before any session is made, so a port present
        // on the test machine cannot be opened by chance.
        platform::SetSysfsRootForTest(platform::JoinPath(folder, "sys"));
        platform::SetSerialConfigFolder(folder);
        services.startFolder = folder;
    }
    // A plain COM port session on a port that does not exist: the parser
    // is fed by hand.
    std::unique_ptr<AcquisitionSession> SerialSession() {
        return std::make_unique<AcquisitionSession>(folder, 77, 9600, false, nullptr, false, 2, 0, &services);
    }
    // Puts bytes into the session's line buffer as if the port had delivered them; nothing is
    // parsed until ParseSerialSample is called.
    void Feed(AcquisitionSession& session, const std::string& text) {
        session.FeedSerialBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    std::string folder;
    SessionTestServices services;
};

TEST_F(SessionFixture, SerialLinesParseIntoSamples) {
    auto session = SerialSession();
    EXPECT_FALSE(session->IsPortOpen());
    SampleRecord s;
    // Reading fails for want of a port, yet the session can still be fed and parsed by hand below.
    EXPECT_EQ(session->ReadNextSample(s, false, false), AcquisitionSession::kNoSource);

    // Holds a good line, one with six numbers, an empty one, one with a letter and the start of
    // another. On the wire both samples come first, then both sources, then the position in
    // hundredths.
    Feed(*session, "100,200,50,60,1234\r\n100,200,50,60,1234,7\r\n\n12,x\r\n5,6,");
    ASSERT_EQ(session->ParseSerialSample(s), AcquisitionSession::kSampleOk);
    EXPECT_EQ(s[kSlotSampleA], 100);
    EXPECT_EQ(s[kSlotSampleB], 200);
    EXPECT_EQ(s[kSlotSourceA], 50);
    EXPECT_EQ(s[kSlotSourceB], 60);
    EXPECT_DOUBLE_EQ(s[kSlotPosition], 12.34);
    EXPECT_DOUBLE_EQ(s[kSlotPosition2], 12.34);
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kBadLine) << "a sixth number drops the line";
    // This is the line "12,x". The empty line before it is passed over without a result.
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kBadLine);
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kPartialLine);
    // The "5,6," left over from the first piece is joined with these bytes to 5,6,7,8,9. A CR
    // alone is enough to end the line.
    Feed(*session, "7,8,9\r");
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kSampleOk);
    EXPECT_EQ(s[kSlotSampleA], 5);
    EXPECT_DOUBLE_EQ(s[kSlotPosition], 0.09);
}

TEST_F(SessionFixture, OverlongLineIsDroppedAndReadingResynchronises) {
    auto session = SerialSession();
    SampleRecord s;
    // There is no line end in these 300 characters, so the parser has to give up on length alone.
    // It reports that once and then waits for more.
    Feed(*session, std::string(300, '1'));
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kLongLine);
    EXPECT_EQ(session->DroppedSerialLines(), 1);
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kPartialLine) << "not stuck on -4";
    // The twos still belong to the line already given up. They are skipped up to the line end
    // without a second report or count, and the next call returns the line after them.
    Feed(*session, std::string(500, '2') + "\r\n1,2,3,4,500\r\n");
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kSampleOk);
    EXPECT_DOUBLE_EQ(s[kSlotPosition], 5.0);
    EXPECT_EQ(session->DroppedSerialLines(), 1);
    // The ring never grows: 10 kB of noise without a line end.
    for (int i = 0; i < 40; ++i) {
        Feed(*session, std::string(250, 'z'));
        // The result is ignored on purpose; the call only lets the parser discard the noise
        // between pieces.
        session->ParseSerialSample(s);
    }
    // The first line feed ends the noise, so that the numbers after it stand on a line of their
    // own.
    Feed(*session, "\n9,9,9,9,100\n");
    EXPECT_EQ(session->ParseSerialSample(s), AcquisitionSession::kSampleOk);
}

TEST_F(SessionFixture, SerialSamplesGetOdFromTheCalibration) {
    auto session = SerialSession();
    CalibrationConstants k;
    k[K::kK1A] = 1.0;
    k[K::kK2A] = 1.0;
    k[K::kK1B] = 2.0;
    k[K::kK2B] = 1.0;
    // The constants must be in place before the lines are parsed, as the O.D. is worked out along
    // with the sample.
    session->SetCalibration(k);
    SampleRecord s;
    Feed(*session, "100,10,1000,1000,0\r\n0,10,1000,1000,0\r\n");
    ASSERT_EQ(session->ParseSerialSample(s), 0);
    EXPECT_DOUBLE_EQ(s[kSlotOdA], 1.0);
    // 10 against 1000 is two decades, doubled by k1 = 2 to 4.0.
    EXPECT_DOUBLE_EQ(s[kSlotOdB], 4.0);
    EXPECT_DOUBLE_EQ(s[kSlotRatio], 0.25);
    ASSERT_EQ(session->ParseSerialSample(s), 0);
    EXPECT_TRUE(IsMissing(s[kSlotOdA])) << "zero SAMPLE: no O.D., no infinity";
    // O.D. B is not zero, so the missing O.D. A gives the finite marker as ratio and not the NaN
    // pattern.
    EXPECT_TRUE(std::isfinite(s[kSlotRatio]));
}

TEST_F(SessionFixture, FluorescenceIsScaledAfterTheZero) {
    auto session = SerialSession();
    services.userName = "ann";
    platform::MakeFolders(platform::JoinPath(folder, "Users/ann"));
    std::string error;
    // An old zero 2 is put into the file first, so the check further down shows that saving takes
    // it out and does not merely leave it unwritten.
    ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder, "Users/ann/settings.txt"),
                                        "[soln]\r\nfluor_pd_zero2 5\r\n", &error));
    // The mode has to be set before the zeros are saved, because it decides whether zero 2 is kept
    // in the user's settings.
    services.mode = DetectionMode::kUvSingleFluorescence;
    session->SetFluorescenceZeros(40000, 20000, services.GetRunUserName());
    SampleRecord in, out;
    in[kSlotSampleB] = 1080000;
    in[kSlotSourceB] = 20000;
    session->ComputeFluorescence(&in, &out);
    EXPECT_EQ(out[0], 1080000);
    EXPECT_EQ(out[1], 20000);
    // 1080000 less zero 1 of 40000 leaves 1040000, which scales to 100.0. The second reading
    // equals its zero of 20000 and gives 0.
    EXPECT_DOUBLE_EQ(out[kSlotFluor], 100.0);
    EXPECT_DOUBLE_EQ(out[kSlotFluor2], 0.0);
    session->ComputeFluorescence(nullptr, &out);  // nothing happens
    filedata file(platform::JoinPath(folder, "Users/ann/settings.txt"));
    EXPECT_EQ(file.GetDouble("[soln]", "fluor_pd_zero1"), 40000);
    EXPECT_FALSE(file.GetString("[soln]", "fluor_pd_zero2")) << "only two-channel modes keep zero 2";
    // No user: nothing changes.
    session->SetFluorescenceZeros(1, 2, std::nullopt);
    // Without a user even the zero held in the session stays as it was, not just the file.
    EXPECT_EQ(session->GetFluorescenceZero(1), 40000);
}

TEST_F(SessionFixture, UserCalibrationIsKeptInSessionAndSettings) {
    auto session = SerialSession();
    services.mode = DetectionMode::kDualUv;
    platform::MakeFolders(platform::JoinPath(folder, "Users/bob"));
    std::string error;
    ASSERT_TRUE(platform::AtomicReplace(platform::JoinPath(folder, "Users/bob/settings.txt"), "[soln]\r\n", &error));
    // For each channel the water ratio and source count go in. k2 is the inverse of the ratio, 1 /
    // 0.5 = 2 and 1 / 0.25 = 4, and the sample zero is ratio times source, 0.5 x 1000 and 0.25 x
    // 2000, both 500.
    SaveUserCalibration(session.get(), 0.5, 1000, 0.25, 2000, std::string("bob"));
    const std::optional<CalibrationConstants> k = session->GetCalibration();
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)[K::kK2A], 2.0);
    EXPECT_EQ((*k)[K::kSourceAZero], 1000);
    EXPECT_EQ((*k)[K::kSampleAZero], 500);
    EXPECT_EQ((*k)[K::kK2B], 4.0);
    EXPECT_EQ((*k)[K::kSampleBZero], 500);
    filedata file(platform::JoinPath(folder, "Users/bob/settings.txt"));
    EXPECT_EQ(file.GetDouble("[soln]", "k2_a"), 2.0);
    EXPECT_EQ(file.GetDouble("[soln]", "k2_b"), 4.0);
    EXPECT_EQ(file.GetDouble("[soln]", "source_b_zero"), 2000);
    // Saving also sets this flag in the user's settings, next to the constants.
    EXPECT_EQ(file.GetInt("[soln]", "useusercal"), 1);

    // Single fluorescence mode and a missing run header change nothing.
    auto other = SerialSession();
    // A second session is used because the first already has a calibration, and an unchanged one
    // could not be told from none.
    services.mode = DetectionMode::kSingleFluorescence;
    SaveUserCalibration(other.get(), 0.5, 1000, 0.25, 2000, std::nullopt);
    EXPECT_FALSE(other->GetCalibration());
    // Back to a mode other than fluorescence, so that the missing run header is the only reason
    // left to refuse.
    services.mode = DetectionMode::kSingleUv;
    services.hasRunHeader = false;
    SaveUserCalibration(other.get(), 0.5, 1000, 0.25, 2000, std::nullopt);
    EXPECT_FALSE(other->GetCalibration());
}

TEST_F(SessionFixture, StartDistanceCountsFromTheDeadVolume) {
    auto session = SerialSession();
    EXPECT_FALSE(session->IsPastStartDistance(100.0)) << "no event marker";
    services.runHeader.volume_per_mm = 0.5;
    EventMarker& marker = session->EnsureEventMarker();
    EXPECT_EQ(&marker, &session->EnsureEventMarker()) << "made once";
    EXPECT_TRUE(session->IsPastStartDistance(-5.0)) << "no start distance";
    // The distance to reach is the start distance plus the dead volume as a length: 5.0 + 1.0 /
    // 0.5 = 7.0 mm.
    marker.UpdateSettings([&](Em1Settings& s) {
        s.start_dist = 5.0;
        s.deadvolume = 1.0;  // 2 mm
    });
    EXPECT_FALSE(session->IsPastStartDistance(6.9));
    // The limit itself counts as past.
    EXPECT_TRUE(session->IsPastStartDistance(7.0));
    ASSERT_TRUE(session->GetRunParameters().has_value());
    EXPECT_EQ(session->GetDeadVolumeDistance(), 2.0);
}

}  // namespace
