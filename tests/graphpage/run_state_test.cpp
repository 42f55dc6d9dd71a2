#include "graphpage/run_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/file_system.h"
#include "tests/support/mode_number.h"
#include "tests/support/scratch_dir.h"

namespace {

std::unique_ptr<DataSet> LoadFixture(const char* name) {
    return std::make_unique<DataSet>(platform::JoinPath(FIXTURES_DIR, std::string("data/") + name));
}

std::unique_ptr<RunHeader> Header(int mode, const char* user) {
    auto header = std::make_unique<RunHeader>();
    header->wavelength_type = ModeNumber(mode);
    header->userName = user;
    return header;
}

}  // namespace

// Pages and presets hold copies: what they change reaches the live header
// only when they store it back, and a stored header replaces the contents
// in place, so the live header the session and recording point at stays.
TEST(RunState, PagesWorkOnDeepCopiesOfTheLiveHeader) {
    RunState run(TestScratchDir("run_state_copies"));
    EXPECT_FALSE(run.RunHeaderSnapshot().has_value());
    run.StoreRunHeader(*Header(2, "bob"));  // no live header: nothing is made
    EXPECT_EQ(run.LiveRunHeader(), nullptr);

    run.SetRunHeader(Header(2, "ann"));
    RunHeader* live = run.LiveRunHeader();
    // Without a session the answers come from files only; the live header is
    // still the one that is copied and stored.
    EXPECT_EQ(run.RunHeaderNow(), nullptr);
    run.SetSessionSource([] { return std::shared_ptr<instrument::AcquisitionSession>(); });
    RunHeader copy = run.EnsureRunHeader();
    copy.wavelength_type = DetectionMode::kDualUvSingleFluorescence;
    copy.userName = "bob";
    EXPECT_EQ(live->wavelength_type, DetectionMode::kDualUv) << "a copy changes nothing";
    run.StoreRunHeader(copy);
    EXPECT_EQ(run.LiveRunHeader(), live) << "stored in place";
    EXPECT_EQ(live->wavelength_type, DetectionMode::kDualUvSingleFluorescence);
    EXPECT_EQ(live->userName.value_or(""), "bob");
}

// The files answer in order: opened file, the partner window's first
// compared file, this window's first compared file.
TEST(RunState, FilesAnswerInTheirOrder) {
    RunState run(TestScratchDir("run_state_order"));
    RunState partner(TestScratchDir("run_state_partner"));
    run.SetPartner(&partner);
    EXPECT_EQ(run.DetectionMode(), DetectionMode::kSingleUv);
    EXPECT_FALSE(run.FileRunParameters().has_value());
    EXPECT_EQ(run.CountLoadedDataSets(false), 0);

    run.SetDataFile(1, LoadFixture("layout09_time_single_od.csv"));
    EXPECT_EQ(run.RunHeaderNow(), run.DataFile(1)->GetRunHeader());
    partner.SetDataFile(1, LoadFixture("layout01_distance_dual_od.csv"));
    EXPECT_EQ(run.RunHeaderNow(), partner.DataFile(1)->GetRunHeader()) << "the partner's before this window's";
    run.SetDataFile(0, LoadFixture("layout01_distance_dual_od.csv"));
    EXPECT_EQ(run.RunHeaderNow(), run.DataFile(0)->GetRunHeader()) << "the opened file first";
    EXPECT_EQ(run.CountLoadedDataSets(false), 1);
    EXPECT_EQ(run.CountLoadedDataSets(true), 1);

    // Slots outside 0..4 hold nothing.
    run.SetDataFile(5, LoadFixture("layout01_distance_dual_od.csv"));
    run.SetDataFile(-1, LoadFixture("layout01_distance_dual_od.csv"));
    EXPECT_EQ(run.DataFile(5), nullptr);
    EXPECT_EQ(run.DataFile(-1), nullptr);
    run.Clear();
    EXPECT_EQ(run.DataFile(0), nullptr);
    EXPECT_EQ(run.LiveRunHeader(), nullptr);
}

// The user's detection mode: UV wavelengths fill in only where the header
// has none (0 or missing LEDs read as 260 and 280 nm), channel B only in the
// dual OD modes.
TEST(RunState, UserDetectionModeFillsMissingWavelengths) {
    RunState run(TestScratchDir("run_state_mode"));
    run.ApplyUserDetectionMode(ModeNumber(2), 255.0, 285.0);  // no header: nothing
    EXPECT_EQ(run.LiveRunHeader(), nullptr);
    struct Case {
        int mode;
        double headerA, led1, led2;
        double wantA, wantB;
    } cases[] = {
        {2, 0.0, 255.0, 285.0, 255.0, 285.0},
        {2, 0.0, 0.0, 0.0, 260.0, 280.0},
        {2, 254.0, 0.0, 0.0, 254.0, 280.0},
        {0, 0.0, 265.0, 285.0, 265.0, 0.0},
        {1, 0.0, 265.0, 285.0, 0.0, 0.0},  // fluorescence only: no UV
    };
    for (const Case& c : cases) {
        run.SetRunHeader(std::make_unique<RunHeader>());
        run.LiveRunHeader()->wavelength_a = c.headerA;
        run.ApplyUserDetectionMode(ModeNumber(c.mode), c.led1, c.led2);
        const RunHeader& h = *run.LiveRunHeader();
        EXPECT_EQ(h.wavelength_type, ModeNumber(c.mode));
        EXPECT_EQ(h.wavelength_a, c.wantA) << "mode " << c.mode;
        EXPECT_EQ(h.wavelength_b, c.wantB) << "mode " << c.mode;
    }
}

// Reader threads read the live header's mode and recording switch while the
// GUI thread replaces the header and stores copies into it: every answer is
// one header's (the sanitizer builds catch a read of a freed header).
TEST(RunState, ReadersSeeWholeHeadersWhileTheGuiReplacesThem) {
    RunState run(TestScratchDir("run_state_threads"));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop) {
            const int mode = StoredMode(run.DetectionMode());
            const int when = run.StartRecordingWhen();
            if (mode < 0 || mode > 7 || when < 0 || when > 3) ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto header = Header(i % 8, i % 2 ? "ann" : "bob");
        header->start_recording_when = i % 4;
        if (i % 2 == 0) run.SetRunHeader(std::move(header));
        else run.StoreRunHeader(*header);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}
