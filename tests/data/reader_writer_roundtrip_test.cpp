// Files made by this program's own header and recording writers read back to
// the same samples, fraction cells and header records, for every layout the
// writers produce.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_file_writer.h"
#include "data/data_set.h"
#include "data/standalone_settings.h"
#include "platform/c_locale.h"
#include "tests/data/records_test_dir.h"
#include "tests/support/mode_number.h"

namespace {

// The mode goes into both the run header and the header context, timeBased only into the context,
// and the two unused flags only into the run header.
struct WriterRun {
    int mode;
    bool timeBased;
    bool chanAUnused;
    bool chanBUnused;
};

// Derives the filters from the LED wavelength: 470 gives an excitation filter of 470 / 20 and an
// emission filter of 520 / 30. The whole entry is compared after reading, not single fields.
FluorLEDEntry Dye(const char* name, double led) {
    FluorLEDEntry f;
    f.name = name;
    f.excitationWavelength = led;
    f.exFilterCentre = led;
    f.exFilterWidth = 20;
    f.emFilterCentre = led + 50;
    f.emFilterWidth = 30;
    return f;
}

// Each case fills a run header and a context, lets WriteHeaderBlock produce the text, has
// AppendRecordingRows add the rows to the same string, and opens the saved result as a DataSet.
// Expected values come from the structures handed to the writers, so writer and reader must agree
// with each other.
TEST(ReaderWriterRoundTrip, RecordingsOfEveryLayoutReadBack) {
    const std::string folder = FreshTestFolder();
    std::vector<WriterRun> runs;
    for (bool t : {false, true})
        for (WriterRun r : {WriterRun{0, t, false, false}, WriterRun{1, t, false, false}, WriterRun{2, t, false, false}, WriterRun{2, t, true, false},
                      WriterRun{2, t, false, true}, WriterRun{3, t, false, false}, WriterRun{4, t, false, false}, WriterRun{5, t, false, false},
                      WriterRun{6, t, false, false}, WriterRun{7, t, false, false}})
            runs.push_back(r);
    // Shared by all cases and not changed by them, so the settings read from a time-based file can
    // be compared with it directly.
    const StandaloneSettings standalone(1.0, 30.0, 20.0, "Superose 6", 0.5, "Tris", "NaCl");
    const int marks[] = {0, -1, 3, -4, 2};
    const double volumes[] = {0.5, 0.0, 0.5, 0.0, 0.25};
    std::vector<bool> seen(kWrittenLayoutCount, false);

    for (const WriterRun& run : runs) {
        // The centrifuge fields are filled in for time-based runs as well, but they are compared
        // only for the other kind.
        RunHeader header;
        header.userName = "alice";
        header.experimentName = "writer round trip";
        header.manufacturer = "Beckman";
        header.model = "SW41Ti";
        header.speed = "35000";
        header.gradient = "Sucrose";
        header.grad_pct1 = 10.0;
        header.grad_pct2 = 50.0;
        header.grad_units = 1;
        header.time_w2t = "2:30";
        header.W2T = "1.50";
        header.time_exponent = 11;
        header.numtubes = 6;
        header.samplevolume = "0.50";
        header.temperature = 4.0;
        header.wavelength_type = ModeNumber(run.mode);
        header.wavelength_a = 260.0;
        header.wavelength_b = 280.0;
        header.start_recording_when = 3;
        header.dontuse_dual_chanA = run.chanAUnused;
        header.dontuse_dual_chanB = run.chanBUnused;

        HeaderBlockContext ctx;
        ctx.detectionMode = ModeNumber(run.mode);
        ctx.timeBased = run.timeBased;
        Em1Settings e;
        e.speed = 0.5;
        e.flow_rate = 0.6;
        e.vol_per_frac = 0.5;
        e.runtime_minutes = 90.0;
        e.length_of_tubing = 300.0;
        e.num_fractions = 10;
        e.fraction_distance = 8.0;
        e.start_dist = 1.0;
        e.total_distance = 80.0;
        ctx.runParameters = e;
        ctx.totalDeadVolume = 0.25;
        ctx.detector = HeaderDetectorInfo{1.2, 2, 50, 4, 12, 13, 14};
        ctx.controllerFirmware = "4.210";
        // Both dyes are set whatever the mode, which leaves it to the writer to choose the ones
        // the mode uses. The entry checks at the end of the loop test that choice.
        ctx.fluor1 = Dye("FITC", 470);
        ctx.fluor2 = Dye("Cy5", 630);
        ctx.standalone = standalone;
        ctx.hasSession = true;
        // In order: sample A, source A, sample B, source B.
        ctx.zeros = std::array<double, 4>{12.0, 15.5, 13.5, 16.5};
        ctx.now = platform::LocalTime{};

        const int layout = RunLayout(ModeNumber(run.mode), run.timeBased, header);
        // The layout derived from the run header must equal the one derived from the bare flags.
        // Otherwise the rows would be built for other columns than the case intends.
        ASSERT_EQ(layout, LayoutForMode(ModeNumber(run.mode), run.timeBased, run.chanAUnused, run.chanBUnused));
        seen[static_cast<std::size_t>(layout)] = true;
        const DataFileLayoutInfo& info = LayoutInfo(static_cast<DataFileLayout>(layout));
        SCOPED_TRACE(platform::CFormat("mode %d layout %d", run.mode, layout));
        // Column c + first of the layout matches values[c] of a record. In a time-based run
        // values[0] therefore belongs to column 1, and the writer has to supply column 0 itself.
        const int first = run.timeBased ? 1 : 0;  // the time column is not a record value
        const int n = info.valueColumnCount - first;

        const std::string path = folder + platform::CFormat("/w%02d_%d.csv", layout, run.mode);
        std::string text = WriteHeaderBlock(DataFileName(path), header, ctx);
        ASSERT_FALSE(text.empty());
        std::vector<TempFileRecord> records;
        for (int r = 0; r < 5; ++r) {
            TempFileRecord rec;
            for (int c = 0; c < n; ++c) {
                const ColumnKind kind = info.columns[static_cast<std::size_t>(c + first)].kind;
                rec.values[static_cast<std::size_t>(c)] = kind == ColumnKind::Position     ? 1.0 + 0.25 * r
                                                          : kind == ColumnKind::Absorbance ? 0.1234567 * (r + 1) + c
                                                                                           : 1000.25 + 100 * r + c;
            }
            rec.position = 1.0 + 0.25 * r;  // the P column's value
            rec.mark = marks[r];
            rec.fractionVolume = volumes[r];
            // Of the marks used here only -1 leaves a record unmarked; -4 is negative but still
            // counts as a mark.
            rec.marked = marks[r] >= 0 || marks[r] == -4;
            records.push_back(rec);
        }
        // The flow rate is passed because the records hold no time of their own. The last row has
        // mark 2 but is expected back as -3, the recovered fraction.
        AppendRecordingRows(text, records, layout, e.flow_rate, true);
        WriteDiskText(path, text);

        DataSet ds(path);
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_EQ(ds.GetSkippedRowCount(), 0);
        ASSERT_EQ(ds.GetSampleCount(), 5);
        for (int r = 0; r < 5; ++r) {
            const DataSetNode& node = *ds.GetNodeAt(r);
            for (int c = 0; c < n; ++c) {
                const DataColumn& col = info.columns[static_cast<std::size_t>(c + first)];
                // The record value is printed with the column's format and parsed again, so the
                // comparison allows for exactly the rounding the file causes.
                const double written = std::strtod(
                    platform::CFormat(ValueFormat(col.kind, run.timeBased), records[static_cast<std::size_t>(r)].values[static_cast<std::size_t>(c)]).c_str(),
                    nullptr);
                EXPECT_DOUBLE_EQ(node.sample[col.slot], written) << "row " << r << " column " << c;
            }
            EXPECT_EQ(node.fraction, r == 4 ? -3 : marks[r]) << r;
            EXPECT_DOUBLE_EQ(node.fractionVolume, volumes[r]) << r;
            // 0.6 / 60 = 0.01 volume units per second, so a volume of 1.25 must stand beside a
            // time of 125. The tolerance is needed because both columns were rounded when printed.
            if (run.timeBased) EXPECT_NEAR(node.sample[kSlotTime], node.sample[kSlotVolume] / (0.6 / 60.0), 1e-3);
        }
        const RunHeader& rh = *ds.GetRunHeader();
        EXPECT_EQ(rh.wavelength_type, ModeNumber(run.mode));
        EXPECT_EQ(rh.dontuse_dual_chanA, run.chanAUnused);
        // With channel A unused, the B flag is expected to read as false whatever was written.
        EXPECT_EQ(rh.dontuse_dual_chanB, run.chanBUnused && !run.chanAUnused);
        // The optional values are compared whole, so a field that was not read differs from the
        // one that was set.
        EXPECT_EQ(rh.experimentName, header.experimentName);
        EXPECT_EQ(rh.userName, header.userName);
        if (!run.timeBased) {
            EXPECT_EQ(rh.speed, header.speed);
            EXPECT_EQ(rh.gradient, header.gradient);
            EXPECT_EQ(rh.grad_units, 1);
            EXPECT_EQ(rh.time_w2t, header.time_w2t);
            EXPECT_EQ(rh.W2T, header.W2T);
            EXPECT_EQ(rh.time_exponent, 11);
            EXPECT_EQ(rh.model, header.model);
            EXPECT_EQ(rh.samplevolume, header.samplevolume);
            EXPECT_EQ(rh.start_recording_when, 3);
            EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->total_distance, 80.0);
            EXPECT_EQ(ds.GetEm1Settings()->num_fractions, 10);
        } else {
            EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->flow_rate, 0.6);
            EXPECT_DOUBLE_EQ(ds.GetEm1Settings()->runtime_minutes, 90.0);
            ASSERT_NE(ds.GetStandaloneSettings(), nullptr);
            EXPECT_FALSE(ds.GetStandaloneSettings()->Differs(standalone));
        }
        EXPECT_EQ(ds.GetLedTiming()->period, 50u);
        EXPECT_EQ(ds.GetLedTiming()->framesAveraged, 4u);
        // Only these two modes use two dyes, so only here must a second entry exist.
        if (run.mode == 4 || run.mode == 5) {
            ASSERT_NE(ds.GetFluorEntry(1), nullptr);
            EXPECT_EQ(*ds.GetFluorEntry(1), *ctx.fluor2);
        }
        if (run.mode == 1 || run.mode >= 3) {
            // Mode 7's one channel is LED3's, whose dye is list 2's.
            ASSERT_NE(ds.GetFluorEntry(0), nullptr);
            EXPECT_EQ(*ds.GetFluorEntry(0), run.mode == 7 ? *ctx.fluor2 : *ctx.fluor1);
        }
    }
    for (int i = 0; i < kWrittenLayoutCount; ++i) EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
