#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/recording.h"
#include "data/temp_file.h"
#include "data/text_fields.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "tests/support/mode_number.h"
#include "writer_fake_host.h"

namespace {

TempFileRecord Row(double position, int mark = -1, double volume = 0.0) {
    TempFileRecord r;
    r.position = position;
    r.values[2] = position;
    r.mark = mark;
    r.fractionVolume = volume;
    r.marked = mark >= 0 || mark == -4;
    return r;
}

std::vector<int> Marks(const std::vector<TempFileRecord>& rows) {
    std::vector<int> marks;
    for (const auto& r : rows) marks.push_back(r.mark);
    return marks;
}

std::vector<double> Positions(const std::vector<TempFileRecord>& rows) {
    std::vector<double> p;
    for (const auto& r : rows) p.push_back(r.position);
    return p;
}

}  // namespace

TEST(WriterMarks, ShiftByDeadVolumeMovesMarksOntoEarlierRows) {
    // Rows every 1 mm; marks at 4 (fraction 1), 6 (event mark) and 7 (fraction 2).
    std::vector<TempFileRecord> rows;
    for (int i = 0; i <= 8; ++i) rows.push_back(Row(i));
    rows[4].mark = 1, rows[4].fractionVolume = 0.2, rows[4].marked = true;
    rows[6].mark = -4, rows[6].marked = true;
    rows[7].mark = 2, rows[7].fractionVolume = 0.3, rows[7].marked = true;
    rows[1].mark = 0, rows[1].marked = true;  // below the lowest mark that moves
    Recording::ShiftMarks(rows, 2.4, 1, false);
    // 4 - 2.4 = 1.6 lands on 2; 6 - 2.4 = 3.6 on 4; 7 - 2.4 = 4.6 on 5.
    EXPECT_EQ(Marks(rows), (std::vector<int>{-1, 0, 1, -1, -4, 2, -1, -1, -1}));
    EXPECT_EQ(rows[2].fractionVolume, 0.2);
    EXPECT_TRUE(rows[2].marked);
    EXPECT_EQ(rows[5].fractionVolume, 0.3);
    EXPECT_FALSE(rows[7].marked);
    EXPECT_EQ(rows[7].fractionVolume, 0.0);

    // With the lowest mark 0 the run-start mark moves too; a target before the
    // first row lands on the first row.
    std::vector<TempFileRecord> start = {Row(0.5), Row(1.0, 0), Row(1.5)};
    Recording::ShiftMarks(start, 5.0, 0, false);
    EXPECT_EQ(Marks(start), (std::vector<int>{0, -1, -1}));

    // Rows far apart (a loaded machine): two boundaries aim at the same row;
    // the later one takes the next free row, neither is lost.
    std::vector<TempFileRecord> sparse = {Row(0), Row(2), Row(4), Row(5, 1), Row(5.4, 2), Row(7)};
    Recording::ShiftMarks(sparse, 2.6, 1, false);
    EXPECT_EQ(Marks(sparse), (std::vector<int>{-1, 1, 2, -1, -1, -1}));

    // Sparse rows at the run's start: the boundary at 0 was passed between
    // 7.840 and 7.942 (shift 7.847), so it stands on the row at 0, not on
    // 0.134, the row nearest to 7.942 - 7.847.
    std::vector<TempFileRecord> first = {Row(0.0), Row(0.002), Row(0.040), Row(0.134), Row(7.840), Row(7.942, 0)};
    Recording::ShiftMarks(first, 7.847, 0, false);
    EXPECT_EQ(Marks(first), (std::vector<int>{0, -1, -1, -1, -1, -1}));

    // The last row takes no part when the dead volume is recovered.
    std::vector<TempFileRecord> last = {Row(0), Row(1), Row(2, 3)};
    Recording::ShiftMarks(last, 2.0, 1, true);
    EXPECT_EQ(Marks(last), (std::vector<int>{-1, -1, 3}));
}

TEST(WriterMarks, AMarkAfterAGapInTheRowsLandsOnItsBoundaryLessTheShift) {
    // Rows every 0.1 mm, then none from 28.83 to 29.13 (a stalled reader):
    // the boundary at 29.047 (tubing 1.047 mm, fractions 2 mm) was passed in
    // the gap; moved back by 1.047 it stands on the first row at 28.0, not
    // on 27.8 (the gap's start less the shift).
    std::vector<TempFileRecord> rows;
    for (int i = 250; i <= 288; ++i) rows.push_back(Row(i / 10.0));
    rows.push_back(Row(28.83));
    rows.push_back(Row(29.13, 14, 1.0));
    const FractionGrid grid{1.047, 2.0, 30};
    const auto markedAt = [](const std::vector<TempFileRecord>& r) {
        for (const TempFileRecord& row : r)
            if (row.mark == 14) return row.position;
        return -1.0;
    };

    std::vector<TempFileRecord> saved = rows;
    Recording::ShiftMarks(saved, 1.047, 1, false, &grid);
    EXPECT_DOUBLE_EQ(markedAt(saved), 28.0);

    std::vector<TempFileRecord> unknown = rows;
    Recording::ShiftMarks(unknown, 1.047, 1, false);
    EXPECT_DOUBLE_EQ(markedAt(unknown), 27.8) << "without the boundaries: the gap's earliest place";

    // A boundary outside the gap (a mark not from the grid) leaves the earliest place.
    const FractionGrid elsewhere{1.5, 2.0, 30};
    std::vector<TempFileRecord> off = rows;
    Recording::ShiftMarks(off, 1.047, 1, false, &elsewhere);
    EXPECT_DOUBLE_EQ(markedAt(off), 27.8);

    // Rescue reads the boundaries from its temp file's shift line and places the
    // mark as the save does; a temp file without them keeps the earliest place.
    const auto rescued = [&](const std::optional<FractionGrid>& g) {
        std::string text = "Data File: tempFile1.csv\n" + Recording::MarkShiftLine(1.047, 1, g) +
                           "Data Columns:\nSampleA, SourceA, Position, AbsA, Fraction Number, Fraction Volume (ml)\n";
        for (const TempFileRecord& r : rows) {
            text += platform::CFormat("1000, 2000, %.3f, 0.301030, ", r.position);
            text += r.mark > 0 ? platform::CFormat("%d, %.3f\n", r.mark, r.fractionVolume) : std::string(", \n");
        }
        return Recording::PlaceTempFileMarks(text);
    };
    EXPECT_NE(rescued(grid).find("28.000, 0.301030, 14, 1.000"), std::string::npos) << rescued(grid);
    EXPECT_NE(rescued(std::nullopt).find("27.800, 0.301030, 14, 1.000"), std::string::npos) << rescued(std::nullopt);
}

TEST(WriterMarks, TempFileMovesABoundaryBackAmongPendingRows) {
    const std::string folder = FreshTestFolder();
    CTempFile file(1.0, DetectionMode::kSingleUv);
    ASSERT_TRUE(file.Create(platform::JoinPath(folder, "t.csv")));
    file.AddRecord(Row(0.0, 0), ModeNumber(0));  // run start: written at once
    EXPECT_EQ(file.PendingCount(), 0u);
    for (double p : {0.5, 1.0, 1.5, 2.0}) file.AddRecord(Row(p), ModeNumber(0));
    EXPECT_EQ(file.PendingCount(), 4u) << "rows wait for the next boundary";
    file.AddRecord(Row(2.5, 1, 0.131), ModeNumber(0));
    EXPECT_EQ(file.PendingCount(), 0u);
    std::string text;
    ASSERT_TRUE(platform::ReadTextFile(file.GetFilePath(), text));
    EXPECT_EQ(text,
              "0, 0, 0.000, 0.000000, R, 0.000\n"
              "0, 0, 0.500, 0.000000, , \n"
              "0, 0, 1.000, 0.000000, , \n"
              "0, 0, 1.500, 0.000000, 1, 0.131\n"
              "0, 0, 2.000, 0.000000, , \n"
              "0, 0, 2.500, 0.000000, , \n");
}

TEST(WriterMarks, MergeFractionMarksForBufferedRows) {
    const std::vector<double> positions = {0, 1, 2, 3, 4, 5, 6};
    struct Case {
        std::vector<int> marks;
        double offset;
        bool excludeLast;
        std::vector<int> expected;
    } cases[] = {
        {{-1, -1, -1, -1, 1, -1, -1}, 2.0, false, {-1, 1, -1, -1, 0, -1, -1}},   // lands one before the nearest (2)
        {{-1, -1, -2, -1, -1, -1, -1}, 1.0, false, {2 - 4, -1, 0, -1, -1, -1, -1}},  // nearest 1 -> index 0
        {{-1, 5, -1, -1, -1, -1, -1}, 3.0, false, {5, 0, -1, -1, -1, -1, -1}},   // nearest 0 -> index 0
        {{-1, -1, -1, -1, -4, -1, 3}, 2.0, false, {-1, -1, -1, 3, -4, -1, 0}},   // -4 stays put
        {{-1, -1, -1, -1, -1, -1, 3}, 2.0, true, {-1, -1, -1, -1, -1, -1, 3}},   // last entry excluded
        {{-1, -1, -1, 2, -1, -1, -1}, 0.0, false, {-1, -1, -1, 2, -1, -1, -1}},  // offset 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Recording::MergeMarks(c.marks, positions, c.offset, c.excludeLast), c.expected);
    }
    EXPECT_EQ(Recording::MergeMarks({1, 2}, {0.0}, 1.0, false), (std::vector<int>{1, 2})) << "lengths differ";
}

TEST(WriterRows, AlignmentAtFirstMarkAndAtMeniscus) {
    std::vector<TempFileRecord> rows = {Row(0.5), Row(1.0, 0), Row(1.5), Row(2.0, 1)};
    Recording::AlignRowsAtFirstMark(rows);
    EXPECT_EQ(Positions(rows), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(rows[0].values[2], 1.0) << "value columns keep the recorded position";

    std::vector<TempFileRecord> unmarked = {Row(0.5), Row(1.0)};
    Recording::AlignRowsAtFirstMark(unmarked);
    EXPECT_EQ(unmarked.size(), 2u) << "no boundary: rows kept, not lost";

    // Positions rise to 10.0, then the zero is set at the meniscus.
    std::vector<TempFileRecord> meniscus;
    for (double p : {2.0, 4.0, 6.0, 7.0, 8.0, 10.0, 0.0, 0.5}) meniscus.push_back(Row(p));
    Recording::AlignRowsAtMeniscus(meniscus, 2);
    // b = 5, m = 1: step (10 - 4) / 4 = 1.5; rows 1..5 keep their spacing back from -1.5.
    EXPECT_EQ(Positions(meniscus), (std::vector<double>{-7.5, -5.5, -4.5, -3.5, -1.5, 0.0, 0.5}));
    EXPECT_EQ(meniscus[0].values[2], -7.5);
    EXPECT_EQ(meniscus[5].values[2], 0.0);

    std::vector<TempFileRecord> noZero = {Row(1), Row(2)};
    Recording::AlignRowsAtMeniscus(noZero, 2);
    EXPECT_EQ(Positions(noZero), (std::vector<double>{1, 2}));
}

TEST(WriterRows, DuplicateRemovalKeepsNumberedRowsAndDropsStalledOnes) {
    const std::string header = "Nivora Text Data File: x.csv\nData Columns:\n"
                               "Sample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n";
    const std::string rows = "1.000, 2.000, 1.00, 0.1, , \n"
                             "1.000, 2.000, 1.00, 0.1, , \n"      // stalled: dropped
                             "1.000, 2.000, 1.00, 0.1, 3, 0.200\n"  // numbered: kept
                             "1.000, 2.000, 0.50, 0.1, M, 0.000\n"  // letter and going back: dropped
                             "1.000, 2.000, 0.00, 0.1, , \n"      // exactly 0: kept
                             "1.000, 2.000, 1.50, 0.1, R, 0.000\n"  // letter but advancing: kept
                             "garbage\n";
    const auto cleaned = Recording::RemoveDuplicateRows(header + rows);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, header +
                            "1.000, 2.000, 1.00, 0.1, , \n"
                            "1.000, 2.000, 1.00, 0.1, 3, 0.200\n"
                            "1.000, 2.000, 0.00, 0.1, , \n"
                            "1.000, 2.000, 1.50, 0.1, R, 0.000\n");

    std::string numbered = header;
    for (int i = 0; i < 5; ++i) numbered += "1.000, 2.000, 1.00, 0.1, " + std::to_string(i + 1) + ", 0.100\n";
    EXPECT_EQ(*Recording::RemoveDuplicateRows(numbered), numbered) << "numbered rows always stay";
    EXPECT_FALSE(Recording::RemoveDuplicateRows("no header\n1, 2, 3, 4, , \n"));
}

TEST(WriterHeader, DualUvWithAnUnusedChannel) {
    RunHeader header;
    header.wavelength_a = 260, header.wavelength_b = 280;
    HeaderBlockContext c;
    c.runParameters = Em1Settings{};
    c.detectionMode = DetectionMode::kDualUv;
    c.hasSession = true;
    c.detector = HeaderDetectorInfo{};
    header.dontuse_dual_chanB = true;
    std::string text = WriteHeaderBlock("f.csv", header, c);
    EXPECT_NE(text.find("Channel A (LED1) Wavelength: 260 nm\nChannel B (LED2) Wavelength: N.A.\n"), std::string::npos);
    EXPECT_NE(text.find("Sample A Zero: 0\nSource A Zero: 0.0\n\n"), std::string::npos) << "only channel A zeros";
    EXPECT_EQ(text.find("Sample B Zero"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Data Columns:\nSampleA, SourceA, Position, AbsA, Fraction Number, Fraction Volume (ml)\n"));

    header.dontuse_dual_chanA = true;  // both unused: channel A's mark wins
    c.timeBased = true;
    text = WriteHeaderBlock("f.csv", header, c);
    EXPECT_NE(text.find("Channel A (LED1) Wavelength: N.A.\n"), std::string::npos);
    EXPECT_EQ(text.find("Zero:"), std::string::npos);
    EXPECT_EQ(text.find("Fractionator Firmware"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Time (sec), SampleB, SourceB, Volume (ml), AbsB, Fraction Number, Fraction Volume (ml)\n"));
    EXPECT_NE(text.find("*** FPLC / LC ***\n*** FRACTIONATION"), std::string::npos) << "no standalone settings";
}

TEST(WriterHeader, ModeSevenFluorescenceAndLedLines) {
    RunHeader header;
    header.wavelength_a = 260.9, header.wavelength_b = 280;
    header.start_recording_when = 3;
    HeaderBlockContext c;
    c.runParameters = Em1Settings{};
    c.detectionMode = DetectionMode::kDualUvSingleFluorescence;
    c.detector = HeaderDetectorInfo{0.61, 0, 10, 1, 11, 12, 13};
    // LED3 excites the fluorescence, through the dye of the table's list 2.
    FluorLEDEntry fitc, cy5;
    fitc.name = "FITC", fitc.excitationWavelength = 470, fitc.exFilterCentre = 470, fitc.exFilterWidth = 40;
    fitc.emFilterCentre = 525, fitc.emFilterWidth = 50;
    cy5.name = "Cy5", cy5.excitationWavelength = 625, cy5.exFilterCentre = 620, cy5.exFilterWidth = 30;
    cy5.emFilterCentre = 680, cy5.emFilterWidth = 40;
    c.fluor1 = fitc;
    c.fluor2 = cy5;
    const std::string text = WriteHeaderBlock("f.csv", header, c);
    for (const char* line : {"Pelko Firmware Version: 0.61\n", "Start mode: Slow-down distance with rinse\n",
                             "Scanning mode: DUAL OD WITH SINGLE FLUORESCENCE SCAN\n",
                             "Channel A (LED1) Wavelength: 261 nm\nChannel B (LED2) Wavelength: 280 nm\n"
                             "Channel C (LED3) FLuor: Cy5\nExcitation (LED3) Wavelength: 625 nm\n"
                             "Excitation filter A: 620/30 nm\nEmission filter A: 680/40 nm\n",
                             "Sensitivity: 7\n", "LED1 (260 nm) On Time: 11 ms\nLED2 (280 nm) On Time: 12 ms\n"
                                                 "LED3 (625 nm) On Time: 13 ms\n",
                             "Data Samples/mm: 0.00\n", "User: \n\nExperiment name: \n\n", "Rotor Manufacturer: \n",
                             "Gradient: \n", "w2t: \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Zero:"), std::string::npos) << "no session, no zero lines";

    c.runParameters.reset();
    EXPECT_EQ(WriteHeaderBlock("f.csv", header, c), "") << "no run parameters, no header";
}

TEST(WriterRecording, StartDistanceAndTimeBasedFractionVolume) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.run.start_dist = 5.0;
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "t.csv"), &host.header));
    for (double p : {3.0, 4.9, 5.0, 6.0}) {
        SampleRecord s;
        s[kSlotPosition] = p;
        recording.WriteSampleToTempFile(s);
    }
    EXPECT_EQ(Positions(recording.GetRows()), (std::vector<double>{5.0, 6.0}));
    recording.EndRecording();
}

// The row writer formats numbers without printf; what it writes must be what
// printf writes in the C locale, ties, NaN marker and negative zero included.
TEST(WriterRows, NumbersAreWhatPrintfWrites) {
    const double values[] = {0.125, 0.375, 2.5, 3.5, 100.5, 0.0625, 1.0005, 2.675, 0.0005, -0.0, -1.5, 1e-320,
                             123456789.125, 99999.995, RatioNotANumber(), 1e15 + 0.5};
    for (double v : values) {
        std::vector<TempFileRecord> rows(1);
        rows[0].values = {v, v, v, v};
        std::string out;
        AppendRecordingRows(out, rows, 0, 0.0, false);
        EXPECT_EQ(out, platform::CFormat("%.3f, %.3f, %.2f, %.6f, , \n", v, v, v, v)) << v;
        out.clear();
        rows[0].position = v * 0.01;
        AppendRecordingRows(out, rows, 9, 0.6, false);  // time-based: the time from the position
        EXPECT_EQ(out, platform::CFormat("%.3f, %.3f, %.3f, %.3f, %.6f, , \n", v * 0.01 / 0.01, v, v, v, v)) << v;
    }
}

// In a time-based run the temp file's rows hold volumes, so its marks move
// back by the dead volume's volume, not by the distance.
TEST(WriterRecording, TimeBasedTempFileMovesMarksByVolume) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.timeBased = true;
    host.run.speed = 0.5;
    host.run.flow_rate = 0.6;
    host.deadDistance = 10.0;  // 0.2 ml at 0.6 ml/min and 0.5 mm/s
    host.boundaries = {{0.0, 0, 0.0}, {20.0, 1, 0.0}};
    Recording recording(host);
    ASSERT_TRUE(recording.StartRecording(platform::JoinPath(folder, "t.csv"), &host.header));
    for (int p = 0; p <= 20; p += 5) {
        SampleRecord s;
        s[kSlotPosition] = p;
        recording.WriteSampleToTempFile(s);
    }
    const std::string path = recording.GetTempFilePath();
    recording.EndRecording();
    std::string text;
    platform::ReadTextFile(path, text);
    EXPECT_NE(text.find("0, 0, 0.200, 0.000000, 1, 0.200\n0, 0, 0.300, 0.000000, , \n0, 0, 0.400, 0.000000, , \n"),
              std::string::npos)
        << text;
}

// A recording's save leaves duplicates out while writing the rows; the file
// must be the one the text cleaning gives from all rows: positions compared
// as written (1.001 and 1.004 are both "1.00"), rows with whole fraction
// cells always kept, a zero after higher positions kept, non-numeric
// positions dropped.
// Samples taken before the piston moves all read 0: the file keeps the first
// (the run's first boundary stands on it), not a run of rows at 0. A zero
// after higher positions (a meniscus start's re-based rows) stays.
TEST(WriterRows, ARunOfRowsAtZeroKeepsItsFirst) {
    const std::vector<TempFileRecord> rows = {Row(0.0, 0, 0.5), Row(0.0), Row(0.001), Row(0.16), Row(0.3),
                                              Row(0.0),         Row(0.0), Row(0.1)};
    std::string out;
    AppendRecordingRows(out, rows, 0, 0.0, false, true);
    // Layout 0: "Sample, Source, Position(mm), ...".
    std::vector<std::string> positions;
    for (std::string_view line : text_fields::Lines(out)) {
        const size_t from = line.find(", ", line.find(", ") + 2) + 2;
        positions.emplace_back(line.substr(from, line.find(',', from) - from));
    }
    EXPECT_EQ(positions, (std::vector<std::string>{"0.00", "0.16", "0.30", "0.00", "0.10"})) << out;
}

TEST(WriterRows, DroppingRepeatsWhileWritingEqualsCleaningTheText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct RowCase {
        double position;
        int mark;
        double volume;
        double other;  // the first value column
    };
    const std::vector<RowCase> cases = {
        {0.0, -1, 0.0, 1.0},   {0.0, -1, 0.0, 2.0},    {0.5, -1, 0.0, 3.0},    {0.5, -1, 0.0, 4.0},
        {1.001, -1, 0.0, 5.0}, {1.004, -1, 0.0, 6.0},  {1.004, 2, 0.131, 7.0}, {0.9, -1, 0.0, 8.0},
        {0.9, 0, 0.05, 9.0},   {0.9, -4, 0.0, 10.0},   {nan, -1, 0.0, 11.0},   {nan, 3, 0.2, 12.0},
        {inf, -1, 0.0, 13.0},  {1.2, -1, 0.0, inf},    {1.2, 4, nan, nan},     {1.3, -1, 0.0, -0.0},
        {-0.0, -1, 0.0, 14.0}, {-0.004, -1, 0.0, 1.0}, {2.0, 5, 0.3, 15.0},    {2.0, 6, 0.3, 16.0},
        {1.99, -1, 0.0, 17.0}, {2.005, -1, 0.0, 18.0}, {2.015, -1, 0.0, 19.0},
    };
    for (int layout = 0; layout <= 8; ++layout) {
        SCOPED_TRACE(layout);
        const DataFileLayoutInfo& info = LayoutInfo(static_cast<DataFileLayout>(layout));
        int positionColumn = 0;
        for (int c = 0; c < info.valueColumnCount; ++c)
            if (info.columns[static_cast<size_t>(c)].kind == ColumnKind::Position) positionColumn = c;
        std::vector<TempFileRecord> rows;
        for (const RowCase& s : cases) {
            TempFileRecord r = Row(s.position, s.mark, s.volume);
            r.values = {};
            for (int c = 0; c < info.valueColumnCount; ++c) r.values[static_cast<size_t>(c)] = s.other + c;
            r.values[static_cast<size_t>(positionColumn)] = s.position;
            rows.push_back(r);
        }
        for (bool recover : {false, true}) {
            const std::string header = std::string("Header line\nData Columns:\n") +
                                       ColumnLine(static_cast<DataFileLayout>(layout)) + "\n";
            std::string whole = header, dropped = header;
            AppendRecordingRows(whole, rows, layout, 0.0, recover);
            AppendRecordingRows(dropped, rows, layout, 0.0, recover, true);
            const std::optional<std::string> cleaned = Recording::RemoveDuplicateRows(whole);
            ASSERT_TRUE(cleaned.has_value());
            EXPECT_EQ(dropped, *cleaned);
            EXPECT_LT(dropped.size(), whole.size()) << "some rows are repeats";
        }
    }
}
