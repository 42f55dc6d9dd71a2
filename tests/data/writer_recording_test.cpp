#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/recording.h"
#include "data/standalone_settings.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "writer_fake_host.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/data/";

SampleRecord Sample(double position, std::initializer_list<std::pair<int, double>> values) {
    SampleRecord s;
    s[kSlotPosition] = position;
    s[kSlotPosition2] = position;
    for (const auto& [slot, value] : values) s[slot] = value;
    return s;
}

// The settings every golden run shares.
void CommonSettings(FakeRecordingHost& host, const RotorTable& rotors) {
    host.context.softwareVersion = "2.01B";
    host.context.detector = HeaderDetectorInfo{1.25, 2, 20, 4, 12, 9, 0};
    host.context.controllerFirmware = "4.210";
    host.context.slowDownDistance = 10.5;
    host.context.failSafeDistance = 5.0;
    host.context.rotorTable = &rotors;
    host.context.totalDeadVolume = 0.625;
    host.context.hasSession = true;
    host.context.zeros = std::array<double, 4>{1200, 1500.5, 1100.3, 1400.7};
    platform::LocalTime t;
    t.year = 2026, t.month = 12, t.day = 12, t.hour = 9, t.minute = 5, t.second = 7;
    host.context.now = t;
    host.run.length_of_tubing = 290;
    host.run.speed = 0.5;
    host.run.total_distance = 80;
    host.run.num_fractions = 10;
    host.run.fraction_distance = 8;
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    return bytes;
}

}  // namespace

TEST(WriterGolden, SingleUvByDistance) {
    const std::string folder = FreshTestFolder();
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    FakeRecordingHost host;
    CommonSettings(host, rotors);
    host.mode = DetectionMode::kSingleUv;
    RunHeader& h = host.header;
    h.userName = "alice";
    h.experimentName = "run1";
    h.gradient = "Sucrose";
    h.grad_pct1 = 10, h.grad_pct2 = 50, h.grad_units = 1;
    h.manufacturer = "Beckman", h.model = "SW41Ti", h.speed = "35000", h.time_w2t = "2:00";
    h.W2T = "1.5", h.time_exponent = 11, h.numtubes = 6, h.samplevolume = "0.5";
    h.wavelength_a = 260, h.start_recording_when = 1;
    host.boundaries = {{1.0, 0, 0.0}, {3.0, 1, 0.131}};

    Recording recording(host);
    const std::string temp = platform::JoinPath(folder, "tempFile2026121295.csv");
    ASSERT_TRUE(recording.StartRecording(temp, &host.header));
    EXPECT_EQ(host.header.volume_per_mm, 0.0655) << "the header block sets the run's volume per mm";
    const double rows[][4] = {{0.5, 1000, 2000, 0.301030}, {1.0, 1001, 2001, 0.300813}, {1.5, 1002, 2002, 0.300597},
                              {2.0, 1003, 2003, 0.300380}, {2.0, 1004, 2004, 0.300164}, {2.5, 1005, 2005, 0.299948},
                              {3.0, 1006, 2006, 0.299732}, {3.5, 1007, 2007, 0.299517}};
    for (const auto& r : rows)
        recording.WriteSampleToTempFile(Sample(r[0], {{kSlotSampleA, r[1]}, {kSlotSourceA, r[2]}, {kSlotOdA, r[3]}}));
    EXPECT_EQ(recording.GetRowCount(), 8);

    const std::string data = platform::JoinPath(folder, "golden_single_uv_distance.csv");
    ASSERT_TRUE(recording.SaveDataFile(data));
    EXPECT_EQ(ReadBytes(data), ReadBytes(kFixtures + "golden_single_uv_distance.csv"));
    EXPECT_FALSE(platform::FileExists(temp)) << "a saved recording's temp file is deleted";
    EXPECT_EQ(recording.GetLastRecordingPath(), data);
    EXPECT_TRUE(host.shown.empty());
    // Saving twice: nothing happens.
    EXPECT_FALSE(recording.SaveDataFile(data + "2"));
    EXPECT_FALSE(platform::FileExists(data + "2"));
}

TEST(WriterGolden, DualUvByTime) {
    const std::string folder = FreshTestFolder();
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    const StandaloneSettings standalone(10, 300, 22.5, "Superdex", 2.5, "Buffer A", "Buffer B");
    FakeRecordingHost host;
    CommonSettings(host, rotors);
    host.context.standalone = standalone;
    host.mode = DetectionMode::kDualUv;
    host.timeBased = true;
    host.run.flow_rate = 0.6;
    host.run.runtime_minutes = 90.7;
    host.run.vol_per_frac = 0.5;
    host.run.start_dist = 5.0;  // cleared in a time-based run: every sample counts
    host.header.experimentName = "";
    host.header.wavelength_a = 260, host.header.wavelength_b = 280;
    host.header.start_recording_when = 3;  // "OK start" in a time-based run
    host.boundaries = {{1.0, 0, 0.0}, {2.0, 1, 9.9}, {3.0, 2, 0.02}};

    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile1.csv"), &host.header));
    for (int i = 0; i <= 5; ++i) {
        const double p = 0.5 + 0.5 * i;
        SampleRecord s = Sample(p, {{kSlotSampleA, 99.0 + i}, {kSlotSourceA, 199.0 + i}, {kSlotSampleB, 109.0 + i},
                                    {kSlotSourceB, 209.0 + i}, {kSlotOdA, 0.099 + 0.001 * i},
                                    {kSlotOdB, 0.198 + 0.002 * i}, {kSlotRatio, 0.5}});
        if (i == 5) s[kSlotOdB] = 0.0, s[kSlotRatio] = RatioNotANumber();
        recording.WriteSampleToTempFile(s);
    }
    const std::string data = platform::JoinPath(folder, "golden_dual_uv_time.csv");
    ASSERT_TRUE(recording.SaveDataFile(data));
    EXPECT_EQ(ReadBytes(data), ReadBytes(kFixtures + "golden_dual_uv_time.csv"));
}

// Meniscus start: marks move back by the dead volume within the rows after the
// position zero (a search from the first row would put fraction 1 on the row
// at 1.0 mm before the meniscus, which the alignment cuts off), then at most
// four rows before the meniscus stay, with negative positions.
TEST(WriterGolden, UvWithFluorescenceMeniscusStart) {
    const std::string folder = FreshTestFolder();
    const RotorTable rotors = RotorTable::Parse("Beckman\nSW41Ti 12.0 0.0655 3.5\n");
    FakeRecordingHost host;
    CommonSettings(host, rotors);
    FluorLEDEntry fitc;
    fitc.name = "FITC", fitc.excitationWavelength = 470, fitc.exFilterCentre = 470, fitc.exFilterWidth = 40;
    fitc.emFilterCentre = 525, fitc.emFilterWidth = 50;
    host.context.fluor1 = fitc;
    host.mode = DetectionMode::kUvSingleFluorescence;
    host.deadDistance = 1.0;
    host.header.userName = "bob", host.header.experimentName = "menisc";
    host.header.manufacturer = "Beckman", host.header.model = "SW41Ti";
    host.header.wavelength_a = 260, host.header.start_recording_when = 2;
    host.boundariesAtSample = {{9, 1, 0.131}, {12, 2, 0.131}};

    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile7.csv"), &host.header));
    const double positions[] = {1, 2, 3, 4, 5, 6, 0, 0.5, 1, 1.5, 2, 2.5, 3};
    for (int i = 0; i < 13; ++i)
        recording.WriteSampleToTempFile(Sample(positions[i], {{kSlotSampleA, 500.0 + i}, {kSlotSourceA, 900.0 + i},
                                                              {kSlotSampleB, 50.0 + i}, {kSlotOdA, 0.01 * i}}));
    const std::string data = platform::JoinPath(folder, "golden_uv_fluor_meniscus.csv");
    ASSERT_TRUE(recording.SaveDataFile(data));
    EXPECT_EQ(ReadBytes(data), ReadBytes(kFixtures + "golden_uv_fluor_meniscus.csv"));
}

// The run end closes the last fraction and writes its final rows with
// AddSample; a mark there (moved back by the dead volume or not) is no
// boundary to start the file at. A run whose only marks are the run end's
// (a run on the controller alone) keeps every row; a run with a boundary
// still starts at its first one.
TEST(WriterRecording, RunEndMarksNeverCutTheRowsAway) {
    struct Case {
        const char* name;
        double deadDistance;
        bool recover;
        std::vector<FakeRecordingHost::SampleBoundary> marks;  // by sample index
        std::vector<double> positions;                          // saved rows
    } cases[] = {
        {"end mark only", 0.0, false, {{6, 1, 0.3}}, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 2.5}},
        {"end mark moved back", 1.0, false, {{6, 1, 0.3}}, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 2.5}},
        {"end and dead-volume fractions", 1.0, true, {{6, 1, 0.3}, {7, 2, 0.2}},
         {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 2.5, 6.5}},
        {"a boundary before the end", 0.0, false, {{2, 1, 0.1}, {6, 2, 0.2}}, {0.0, 0.5, 1.0, 1.5, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshTestFolder();
        FakeRecordingHost host;
        host.mode = DetectionMode::kSingleUv;
        host.header.start_recording_when = 1;
        host.header.volume_per_mm = 0.25;
        host.deadDistance = c.deadDistance;
        host.recover = c.recover;
        host.boundariesAtSample = c.marks;
        Recording recording(host);
        ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile1.csv"), &host.header));
        for (int i = 0; i <= 5; ++i)
            recording.WriteSampleToTempFile(Sample(0.5 * i, {{kSlotSampleA, 100.0 + i}, {kSlotSourceA, 200.0}}));
        // The run end: the last sample again, and with the dead volume
        // recovered a copy 4 mm further.
        recording.AddSample(Sample(2.5, {{kSlotSampleA, 105.0}, {kSlotSourceA, 200.0}}));
        if (c.recover) recording.AddSample(Sample(6.5, {{kSlotSampleA, 105.0}, {kSlotSourceA, 200.0}}), true);
        ASSERT_TRUE(recording.SaveDataFile(platform::JoinPath(folder, "run.csv")));
        std::vector<double> saved;
        for (const TempFileRecord& row : recording.GetRows()) saved.push_back(row.position);
        EXPECT_EQ(saved, c.positions);
        EXPECT_TRUE(host.shown.empty()) << host.shown.front();
    }
}

// A time-based file has no duplicate removal after it: the run end's copy
// of the last sample is written once, with the mark it closes the last
// fraction with unless the dead volume moved that mark back.
TEST(WriterRecording, ATimeBasedFileWritesItsLastSampleOnce) {
    struct Case {
        const char* name;
        double deadDistance;
        std::string lastFractionCells;  // the last row's fraction fields
    } cases[] = {
        {"closing mark on the last sample", 0.0, ", 2, 0.200"},
        {"closing mark moved back", 1.0, ", , "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshTestFolder();
        FakeRecordingHost host;
        host.timeBased = true;
        host.run.speed = 0.5;
        host.run.flow_rate = 0.6;
        host.deadDistance = c.deadDistance;
        host.boundariesAtSample = {{6, 2, 0.2}};
        Recording recording(host);
        ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile1.csv"), &host.header));
        for (int i = 0; i <= 5; ++i)
            recording.WriteSampleToTempFile(Sample(0.5 * i, {{kSlotSampleA, 100.0 + i}, {kSlotSourceA, 200.0}}));
        recording.AddSample(Sample(2.5, {{kSlotSampleA, 105.0}, {kSlotSourceA, 200.0}}));
        const std::string path = platform::JoinPath(folder, "run.csv");
        ASSERT_TRUE(recording.SaveDataFile(path));
        std::string text;
        ASSERT_TRUE(platform::ReadTextFile(path, text));
        const size_t columns = text.find("Time (sec)");
        ASSERT_NE(columns, std::string::npos);
        std::vector<std::string> rows;
        for (size_t at = text.find('\n', columns) + 1, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string row = text.substr(at, end - at);
            if (!row.empty() && row.back() == '\r') row.pop_back();
            if (!row.empty()) rows.push_back(row);
        }
        ASSERT_EQ(rows.size(), 6u) << text;
        // 2.5 mm at 0.5 mm/s: 5 s.
        EXPECT_EQ(rows.back().rfind("5.000, 105.000,", 0), 0u) << rows.back();
        EXPECT_EQ(rows.back().substr(rows.back().size() - c.lastFractionCells.size()), c.lastFractionCells);
        int marked = 0;
        for (const std::string& row : rows) marked += row.find(", 2, 0.200") != std::string::npos ? 1 : 0;
        EXPECT_EQ(marked, 1) << text;
    }
}

TEST(WriterRecording, ARefusedFileNameSavesNothingAndKeepsRecording) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.mode = DetectionMode::kSingleUv;
    host.header.start_recording_when = 1;
    Recording recording(host);
    const std::string temp = platform::JoinPath(folder, "tempFile1.csv");
    ASSERT_TRUE(recording.StartRecording(temp, &host.header));
    recording.WriteSampleToTempFile(Sample(0.0, {{kSlotSampleA, 100.0}, {kSlotSourceA, 200.0}}));
    for (const char* name : {"a|b.csv", "nul", "end. "}) {
        const std::string path = platform::JoinPath(folder, name);
        EXPECT_FALSE(recording.SaveDataFile(path)) << name;
        EXPECT_FALSE(platform::FileExists(path)) << name;
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.shown.back(), "Error: Error, unable to create file: " + path);
    }
    EXPECT_TRUE(recording.IsRecording());
    EXPECT_TRUE(platform::FileExists(temp));
    EXPECT_TRUE(recording.SaveDataFile(platform::JoinPath(folder, "run.csv")));
}

// The save prepares the rows in place (marks moved back by the dead volume,
// rows aligned at the first mark); a file that cannot be written puts them
// back, so the next save writes the very file a first good save would have.
TEST(WriterRecording, AFailedWriteLeavesTheRowsForTheNextSave) {
    const std::string folder = FreshTestFolder();
    auto record = [&](FakeRecordingHost& host, Recording& recording, const std::string& temp) {
        host.mode = DetectionMode::kSingleUv;
        host.context.now = platform::LocalTime{2026, 3, 4, 12, 30, 15};  // both saves in the same second
        host.header.start_recording_when = 1;
        host.deadDistance = 1.0;
        host.boundaries = {{1.0, 0, 0.0}, {3.0, 1, 0.131}, {5.0, 2, 0.131}};
        ASSERT_TRUE(recording.StartRecording(temp, &host.header));
        for (int i = 0; i < 30; ++i)
            recording.WriteSampleToTempFile(
                Sample(0.25 * i - (i == 9 ? 0.25 : 0.0), {{kSlotSampleA, 100.0 + i}, {kSlotSourceA, 200.0 + i}}));
    };
    FakeRecordingHost firstHost, secondHost;
    Recording first(firstHost), second(secondHost);
    record(firstHost, first, platform::JoinPath(folder, "tempFile1.csv"));
    record(secondHost, second, platform::JoinPath(folder, "tempFile2.csv"));
    const std::vector<TempFileRecord> before = first.GetRows();

    const std::string nowhere = platform::JoinPath(folder, "no such folder/run.csv");
    EXPECT_FALSE(first.SaveDataFile(nowhere));
    EXPECT_TRUE(first.IsRecording());
    const std::vector<TempFileRecord> after = first.GetRows();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].position, before[i].position) << i;
        EXPECT_EQ(after[i].mark, before[i].mark) << i;
        EXPECT_EQ(after[i].fractionVolume, before[i].fractionVolume) << i;
        EXPECT_EQ(after[i].values, before[i].values) << i;
    }

    platform::MakeFolders(platform::JoinPath(folder, "a"));
    platform::MakeFolders(platform::JoinPath(folder, "b"));
    ASSERT_TRUE(first.SaveDataFile(platform::JoinPath(folder, "a/run.csv")));
    ASSERT_TRUE(second.SaveDataFile(platform::JoinPath(folder, "b/run.csv")));
    EXPECT_EQ(ReadBytes(platform::JoinPath(folder, "a/run.csv")), ReadBytes(platform::JoinPath(folder, "b/run.csv")));
    EXPECT_EQ(first.GetRows().size(), second.GetRows().size());
}

// The recording's state is read per sample and on the GUI thread while a
// writer may hold the recording's lock: the answer comes at once and is the
// true one, not "not recording" after waiting the lock out.
TEST(WriterRecording, IsRecordingAnswersWhileAWriterHoldsTheLock) {
    struct BlockingHost : FakeRecordingHost {
        std::mutex gate;
        std::condition_variable cv;
        bool inside = false, release = false;
        bool TakeNewFraction(double, int&, double&) override {
            std::unique_lock lock(gate);
            inside = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            return false;
        }
    } host;
    const std::string folder = FreshTestFolder();
    host.header.start_recording_when = 1;
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "tempFile1.csv"), &host.header));
    std::thread writer([&] { recording.WriteSampleToTempFile(Sample(1.0, {{kSlotSampleA, 100.0}})); });
    {
        std::unique_lock lock(host.gate);
        ASSERT_TRUE(host.cv.wait_for(lock, std::chrono::seconds(30), [&] { return host.inside; }));
    }
    // Asked while the writer still holds the lock (it waits for release).
    const bool recordingNow = recording.IsRecording();
    {
        std::lock_guard lock(host.gate);
        host.release = true;
    }
    host.cv.notify_all();
    writer.join();
    EXPECT_TRUE(recordingNow);
    EXPECT_EQ(recording.GetRowCount(), 1);
    recording.EndRecording();
    EXPECT_FALSE(recording.IsRecording());
}
