/*
 * Checks the buffered writers by the exact text they leave on disk: each test fills a BufferedData
 * with small columns, fraction codes and positions, hands it to a writer together with a
 * FakeRecordingHost, and reads the file back. The fake host decides much of the result: its run
 * parameters bring the header block, its dead distance moves the codes, and its tracker supplies
 * the fraction volumes. With run parameters the rows have to be cut out from under the header
 * before comparing; without them the file is rows alone.
 */
#include <gtest/gtest.h>

#include "data/buffered_writers.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "records_test_dir.h"
#include "writer_fake_host.h"

namespace {

std::string Text(const std::string& path) {
    std::string text;
    platform::ReadTextFile(path, text);
    return text;
}

// The rows after the column-header line (the whole text without a header).
std::string Rows(const std::string& text) {
    const size_t columns = text.find("Data Columns:\n");
    if (columns == std::string::npos) return text;
    // 14 is the length of "Data Columns:\n", so the search starts on the line of column names, and
    // the rows begin one character after that line's newline.
    return text.substr(text.find('\n', columns + 14) + 1);
}

}  // namespace

TEST(WriterBuffered, RowFormsOfEachWriter) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.hasRunParameters = false;  // no event marker: no header, no marks moved
    // With positions given, 1 prints as 1, -2 as 0, -3 as A and -4 as M, while -1 leaves both
    // fraction cells empty. The volumes come from the fake host's GetFractionVolume, such as 0.1 *
    // 1 = 0.100 for code 1.
    const std::vector<int> codes = {1, -2, -3, -4, -1};
    const std::vector<double> positions = {1, 2, 3, 4, 5};
    const std::vector<double> ones(5, 1.0), twos(5, 2.0), abs(5, 0.5), ratio(5, 0.25);
    // The expected rows pin the number format too, which varies with code and layout. With both UV
    // channels in use the A and M rows print 1, 2 without decimals; with one channel the 0 and A
    // rows do.
    struct Case {
        const char* name;
        bool (*writer)(RecordingHost&, BufferedData);
        std::vector<std::vector<double>> columns;
        bool chanAOff, chanBOff;
        const char* rows;
    } cases[] = {
        {"single uv", SaveBufferedSingleUv, {ones, twos, abs}, false, false,
         "1.000, 2.000, 1.00, 0.500000, 1, 0.100\n1.000, 2.000, 2.00, 0.500000, 0, 0.050\n"
         "1.000, 2.000, 3.00, 0.500000, A, 0.625\n1.000, 2.000, 4.00, 0.500000, M, 0.000\n"
         "1.000, 2.000, 5.00, 0.500000, , \n"},
        {"single uv by time", SaveBufferedSingleUvByTime, {twos, ones, twos, abs}, false, false,
         "2.000, 1.000, 2.000, 1.000, 0.500000, 1, 0.100\n2.000, 1.000, 2.000, 2.000, 0.500000, 0, 0.050\n"
         "2.000, 1.000, 2.000, 3.000, 0.500000, A, 0.625\n2.000, 1.000, 2.000, 4.000, 0.500000, M, 0.000\n"
         "2.000, 1.000, 2.000, 5.000, 0.500000, , \n"},
        {"dual uv both", SaveBufferedDualUv, {ones, twos, ones, twos, abs, abs, ratio}, false, false,
         "1.000, 2.000, 1.000, 2.000, 1.00, 0.500000, 0.500000, 0.250000, 1, 0.100\n"
         "1.000, 2.000, 1.000, 2.000, 2.00, 0.500000, 0.500000, 0.250000, 0, 0.050\n"
         "1, 2, 1, 2, 3.00, 0.500000, 0.500000, 0.250000, A, 0.625\n"
         "1, 2, 1, 2, 4.00, 0.500000, 0.500000, 0.250000, M, 0.000\n"
         "1.000, 2.000, 1.000, 2.000, 5.00, 0.500000, 0.500000, 0.250000, , \n"},
        {"dual uv channel B unused", SaveBufferedDualUv, {ones, twos, twos, twos, abs, ratio, ratio}, false, true,
         "1.000, 2.000, 1.00, 0.500000, 1, 0.100\n1, 2, 2.00, 0.500000, 0, 0.050\n1, 2, 3.00, 0.500000, A, 0.625\n"
         "1.000, 2.000, 4.00, 0.500000, M, 0.000\n1.000, 2.000, 5.00, 0.500000, , \n"},
        {"dual uv both unused: channel B values", SaveBufferedDualUv, {twos, twos, ones, twos, ratio, abs, ratio},
         true, true,
         "1.000, 2.000, 1.00, 0.500000, 1, 0.100\n1, 2, 2.00, 0.500000, 0, 0.050\n1, 2, 3.00, 0.500000, A, 0.625\n"
         "1.000, 2.000, 4.00, 0.500000, M, 0.000\n1.000, 2.000, 5.00, 0.500000, , \n"},
        {"uv dual fluor", SaveBufferedUvDualFluor, {ones, twos, ones, twos, abs}, false, false,
         "1.000, 2.000, 1.000, 2.000, 1.00, 0.500000, 1, 0.100\n1.000, 2.000, 1.000, 2.000, 2.00, 0.500000, 0, 0.050\n"
         "1.000, 2.000, 1.000, 2.000, 3.00, 0.500000, A, 0.625\n1.000, 2.000, 1.000, 2.000, 4.00, 0.500000, M, 0.000\n"
         "1.000, 2.000, 1.000, 2.000, 5.00, 0.500000, , \n"},
        {"dual fluor", SaveBufferedDualFluor, {ones, twos}, false, false,
         "1.000, 2.000, 1.00, 1, 0.100\n1.000, 2.000, 2.00, 0, 0.050\n1.000, 2.000, 3.00, A, 0.625\n"
         "1.000, 2.000, 4.00, M, 0.000\n1.000, 2.000, 5.00, , \n"},
        {"fluor by time", SaveBufferedFluorByTime, {twos, ones}, false, false,
         "2.000, 1.000, 1.00, 1, 0.100\n2.000, 1.000, 2.000, 0, 0.050\n2.000, 1.000, 3.000, A, 0.625\n"
         "2.000, 1.000, 4.000, M, 0.000\n2.000, 1.000, 5.00, , \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunHeader header;
        // The flags choose the columns of the dual UV writer. With only B unused it prints columns
        // 0, 1 and 4. With both unused it prints channel B, columns 2, 3 and 5: that case holds 1,
        // 2 and 0.5 there and 2, 2 and 0.25 for channel A, so a wrong choice shows.
        header.dontuse_dual_chanA = c.chanAOff;
        header.dontuse_dual_chanB = c.chanBOff;
        BufferedData data{c.columns, codes, platform::JoinPath(folder, "b.csv"), &header, positions};
        ASSERT_TRUE(c.writer(host, data));
        // The cases share b.csv, so comparing the whole text also fails if rows of the previous
        // case remain.
        EXPECT_EQ(Text(data.path), c.rows);
        ASSERT_FALSE(host.shown.empty());
        // The host outlives the single case and keeps earlier messages, so the last one is the one
        // to compare.
        EXPECT_EQ(host.shown.back(), "Success: Buffered data file: " + data.path + " saved successfully.");
    }
}

TEST(WriterBuffered, RowsWithoutPositions) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.hasRunParameters = false;
    RunHeader header;
    header.dontuse_dual_chanB = true;
    const std::vector<double> v = {1, 1, 1};
    // Without positions the volume cells are empty as well, although the tracker would give 0.4
    // for code 4. Code 4 keeps its text, while -2 and -4 lose the 0 and M they print when
    // positions are given.
    BufferedData single{{v, v, v}, {4, -2, -4}, platform::JoinPath(folder, "a.csv"), &header, {}};
    ASSERT_TRUE(SaveBufferedSingleUv(host, single));
    EXPECT_EQ(Text(single.path), "1.000, 1.000, , 1.000000, 4, \n1.000, 1.000, , 1.000000, , \n"
                                 "1.000, 1.000, , 1.000000, , \n");
    // Channel B is off, so three of the seven columns are printed. The -1 row reads 1, 1 here,
    // whereas with positions it has decimals.
    BufferedData dual{{v, v, v, v, v, v, v}, {4, -2, -1}, platform::JoinPath(folder, "b.csv"), &header, {}};
    ASSERT_TRUE(SaveBufferedDualUv(host, dual));
    EXPECT_EQ(Text(dual.path), "1.000, 1.000, , 1.000000, 4, \n1, 1, , 1.000000, , \n1, 1, , 1.000000, , \n");
}

TEST(WriterBuffered, MarksMoveBackByTheDeadVolume) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    host.deadDistance = 2.0;
    host.context.now = platform::LocalTime{};
    RunHeader header;
    const std::vector<double> positions = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<double> v(7, 1.0);
    // Codes 2 and 3 sit at 4 mm and 6 mm. With a dead distance of 2 they are expected at 1.00 and
    // 3.00, one row before the plain differences 2 and 4, and the rows they left become empty. The
    // volume goes with the code, so 0.200 stands beside 2 in its new row.
    BufferedData data{{v, v, v}, {-1, -1, -1, -1, 2, -1, 3}, platform::JoinPath(folder, "m.csv"), &header, positions};
    ASSERT_TRUE(SaveBufferedSingleUv(host, data));
    const std::string rows = Rows(Text(data.path));
    EXPECT_EQ(rows,
              "1.000, 1.000, 0.00, 1.000000, , \n1.000, 1.000, 1.00, 1.000000, 2, 0.200\n"
              "1.000, 1.000, 2.00, 1.000000, , \n1.000, 1.000, 3.00, 1.000000, 3, 0.300\n"
              "1.000, 1.000, 4.00, 1.000000, , \n1.000, 1.000, 5.00, 1.000000, , \n"
              "1.000, 1.000, 6.00, 1.000000, , \n");
    EXPECT_TRUE(Text(data.path).starts_with("Nivora Text Data File: m.csv\n"));

    // The recover-dead-volume selection keeps the last code in place; the
    // time-based writers never move codes.
    host.recover = true;
    // The same data is saved a second time, so finding code 3 at 6.00 also requires that the first
    // save left the caller's codes unmoved.
    ASSERT_TRUE(SaveBufferedSingleUv(host, data));
    EXPECT_NE(Rows(Text(data.path)).find("6.00, 1.000000, 3, 0.300\n"), std::string::npos);
    host.recover = false;
    // The dead distance is still 2 and recovery is off again, the settings that moved code 2
    // above, yet here it has to stay at 4.000.
    BufferedData timed{{v, v, v, v}, {-1, -1, -1, -1, 2, -1, -1}, data.path, &header, positions};
    ASSERT_TRUE(SaveBufferedSingleUvByTime(host, timed));
    EXPECT_NE(Rows(Text(data.path)).find("4.000, 1.000000, 2, 0.200\n"), std::string::npos);
}

TEST(WriterBuffered, FailuresAndEdges) {
    const std::string folder = FreshTestFolder();
    FakeRecordingHost host;
    RunHeader header;
    BufferedData none{{{1.0}}, {1}, platform::JoinPath(folder, "n.csv"), nullptr, {}};
    EXPECT_FALSE(SaveBufferedFluor(host, none));
    EXPECT_FALSE(platform::FileExists(none.path));
    EXPECT_TRUE(host.shown.empty()) << "no run header: silently nothing";

    BufferedData bad{{{1.0}}, {1}, platform::JoinPath(folder, "missing/x.csv"), &header, {}};
    EXPECT_FALSE(SaveBufferedFluor(host, bad));
    // The count of one relies on the call with the null header having shown nothing.
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], "Error: Error, unable to open file: " + bad.path);

    // Empty columns are no failure: the file still gets its header and column names, and the
    // writer returns true.
    BufferedData empty{{{}, {}, {}}, {}, platform::JoinPath(folder, "e.csv"), &header, {}};
    EXPECT_TRUE(SaveBufferedSingleUv(host, empty));
    EXPECT_TRUE(Text(empty.path).ends_with(
        "Data Columns:\nSample, Source, Position(mm), Absorbance, Fraction Number, Fraction Volume(ml)\n"));

    // Without a fraction tracker a code keeps its text and gets an empty volume.
    host.hasTracker = false;
    // Dropping the header lets the whole text be compared.
    host.hasRunParameters = false;
    BufferedData untracked{{{1.0, 1.0}}, {2, -4}, platform::JoinPath(folder, "u.csv"), &header, {1.0, 2.0}};
    ASSERT_TRUE(SaveBufferedFluor(host, untracked));
    EXPECT_EQ(Text(untracked.path), "1.000, 1.00, 2, \n1.000, 2.00, M, \n");
}
