// Every layout this program writes reads back to the same samples, fraction
// cells and header records. The file is composed line by line from the
// shared format tables, as the header writer and the row writers do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "platform/c_locale.h"
#include "tests/data/records_test_dir.h"
#include "tests/support/mode_number.h"

namespace {

namespace h = header;
using platform::CFormat;

// The four values are the arguments LayoutForMode takes, so one case fixes both the header lines
// and the column layout of its file. The two unused flags are set only in mode 2 cases, and never
// both at once.
struct RunCase {
    int mode;
    bool timeBased;
    bool chanAUnused;
    bool chanBUnused;
};

// Field order follows the header lines: the name, the LED wavelength, then centre and width of the
// excitation filter and of the emission filter.
struct Dye {
    const char* name;
    double led;
    double exC, exW, emC, emW;
};
// The two dyes differ in every field, so an entry read into the wrong place fails its comparison.
const Dye kF1{"FITC", 470, 470, 40, 525, 50};
const Dye kF2{"Cy5", 630, 630, 20, 680, 30};

// Appends four lines in a fixed order: name, LED, excitation filter, emission filter. The caller
// passes the first two formats because they change with channel and LED, while channelB only picks
// between the A and B filter formats.
void AddDye(std::vector<std::string>& l, const char* nameFormat, const char* excitationFormat, bool channelB,
            const Dye& f) {
    l.push_back(CFormat(nameFormat, f.name));
    l.push_back(CFormat(excitationFormat, f.led));
    l.push_back(CFormat(channelB ? h::kExcitationFilterB.format : h::kExcitationFilterA.format, f.exC, f.exW));
    l.push_back(CFormat(channelB ? h::kEmissionFilterB.format : h::kEmissionFilterA.format, f.emC, f.emW));
}

// The header block as the writer composes it for a run.
std::string Header(const RunCase& run, int layout) {
    const int m = run.mode;
    // These modes write dye lines in place of an absorbance wavelength. The flag also decides
    // which wavelength the LED 1 on-time line carries further down.
    const bool fluorOnly = m == 1 || m == 5 || m == 6;
    std::vector<std::string> l;
    l.push_back(CFormat(h::kBanner.format, "rt.csv"));
    l.push_back(CFormat(h::kSoftwareVersion.format, "2.01B"));
    l.push_back(CFormat(h::kPelkoFirmware.format, 1.2f));
    if (!run.timeBased) l.push_back(CFormat(h::kFractionatorFirmware.format, "4.210"));
    l.push_back(CFormat(h::kDate.format, 2026, 3, 14));
    l.push_back(CFormat(h::kTime.format, 9, 26, 53));
    l.push_back(CFormat(h::kUser.format, "alice"));
    l.push_back("");
    l.push_back(CFormat(h::kExperimentName.format, "round trip"));
    l.push_back("");
    // A file carries either the centrifuge section or the standalone section, never both. The
    // checks on the run header and the standalone settings split on the same flag.
    if (!run.timeBased) {
        l.push_back(h::kCentrifugeSection);
        l.push_back(CFormat(h::kRotorManufacturer.format, "Beckman"));
        l.push_back(CFormat(h::kRotorModel.format, "SW41Ti"));
        l.push_back(CFormat(h::kSpeed.format, "35000"));
        // The unit is written as the text for unit 1 and has to come back as the number,
        // grad_units == 1.
        l.push_back(CFormat(h::kGradient.format, "Sucrose", 10.0, 50.0, h::GradientUnitText(1)));
        l.push_back(CFormat(h::kCentrifugeTime.format, "2:30"));
        l.push_back(CFormat(h::kW2t.format, "1.50", 11));
        l.push_back(CFormat(h::kNumberOfTubes.format, 6));
        l.push_back(CFormat(h::kSampleVolume.format, "0.50"));
        l.push_back(CFormat(h::kTemperature.format, 4.0));
        l.push_back("");
    } else {
        l.push_back(h::kStandaloneSection);
        l.push_back(CFormat(h::kColumnSize.format, 1.0, 30.0));
        l.push_back(CFormat(h::kRunTemperature.format, 20.0));
        l.push_back(CFormat(h::kColumnMatrix.format, "Superose 6"));
        l.push_back(CFormat(h::kStandaloneSampleVolume.format, 0.5));
        l.push_back(CFormat(h::kEluant.format, "Tris", "NaCl"));
        l.push_back("");
    }
    l.push_back(h::kFractionationSection);
    if (!run.timeBased) l.push_back(CFormat(h::kVolumePerMm.format, 0.123));
    l.push_back(CFormat(h::kTubingLength.format, 300.0));
    l.push_back(CFormat(h::kTotalDeadVolume.format, 0.25));
    if (run.timeBased) {
        // Read back as minutes: 1 * 60 + 30 = 90 in runtime_minutes.
        l.push_back(CFormat(h::kRunTime.format, "01:30"));
        l.push_back(CFormat(h::kFlowRate.format, 0.6));
        l.push_back(CFormat(h::kTimeVolumePerFraction.format, 0.5));
        // The start mode is stored as text and returns as a number: this one as 1, the slow-down
        // and rinse text of the other branch as 3.
        l.push_back(CFormat(h::kStartMode.format, h::kStartOk));
    } else {
        l.push_back(CFormat(h::kScanSpeed.format, 0.5));
        l.push_back(CFormat(h::kTotalDistance.format, 80.0));
        l.push_back(CFormat(h::kSlowDownDistance.format, 2.0));
        l.push_back(CFormat(h::kStartMode.format, h::kStartSlowDownRinse));
        l.push_back(CFormat(h::kFailSafeDistance.format, 5.0));
        l.push_back(CFormat(h::kNumberOfFractions.format, 10));
        l.push_back(CFormat(h::kDistancePerFraction.format, 8.0));
        l.push_back(CFormat(h::kStartDistance.format, 1.0));
        l.push_back(CFormat(h::kVolumePerFraction.format, 0.984));
        l.push_back(CFormat(h::kDataSamplesPerMm.format, 40.0));
    }
    l.push_back("");
    l.push_back(h::kScanningSection);
    l.push_back(CFormat(h::kScanningMode.format, ScanningModeText(ModeNumber(m))));
    if (fluorOnly) {
        AddDye(l, h::kChannelAFluor.format, h::kExcitationLed1.format, false, kF1);
        // Mode 5 adds a second dye on LED 2 with the B filter formats. Modes 1 and 6 stop after
        // the first dye.
        if (m == 5) AddDye(l, h::kChannelBLed2Fluor.format, h::kExcitationLed2.format, true, kF2);
    } else {
        // The not-used text takes the place of the wavelength line, so the line is still present.
        // For channel A the reader then has to report wavelength 0 and a channel-B-only file.
        l.push_back(run.chanAUnused ? std::string(h::kChannelAWavelengthNa) : CFormat(h::kChannelAWavelength.format, 260.0));
        if (m == 2 || m == 7)
            l.push_back(run.chanBUnused ? std::string(h::kChannelBWavelengthNa)
                                        : CFormat(h::kChannelBWavelength.format, 280.0));
        // The first dye uses the A filter formats even though its name line is the channel B one,
        // since the filter letter here follows the dye's place in the list. Mode 4 therefore
        // yields entry 0 = FITC and entry 1 = Cy5, and mode 7 yields FITC alone, lit by LED 3.
        if (m == 3 || m == 4) AddDye(l, h::kChannelBLed2Fluor.format, h::kExcitationLed2.format, false, kF1);
        if (m == 4) AddDye(l, h::kChannelBLed3Fluor.format, h::kExcitationLed3.format, true, kF2);
        if (m == 7) AddDye(l, h::kChannelCLed3Fluor.format, h::kExcitationLed3.format, false, kF1);
    }
    // The file holds 5, and the timing check expects that 5 back, not the 2 it was derived from.
    l.push_back(CFormat(h::kSensitivity.format, 7 - 2));
    l.push_back(CFormat(h::kIntegrationTime.format, 50));
    l.push_back(CFormat(h::kAveraging.format, 4));
    // The cast gives this argument the same int type as the literal wavelengths passed to the same
    // format below. LED 1 is 470 in the dye-only modes and 260 otherwise.
    const int wa = fluorOnly ? static_cast<int>(kF1.led) : 260;
    l.push_back(CFormat(h::kLedOnTimeFormat, 1, wa, 12));
    // LED 2 gets a line in modes 2, 3, 4, 5 and 7, and LED 3 in modes 4 and 7. The on-times 12, 13
    // and 14 differ so that a value assigned to the wrong LED shows up.
    if (m == 2 || m == 7) l.push_back(CFormat(h::kLedOnTimeFormat, 2, 280, 13));
    if (m == 3 || m == 4) l.push_back(CFormat(h::kLedOnTimeFormat, 2, static_cast<int>(kF1.led), 13));
    if (m == 5) l.push_back(CFormat(h::kLedOnTimeFormat, 2, static_cast<int>(kF2.led), 13));
    if (m == 4) l.push_back(CFormat(h::kLedOnTimeFormat, 3, static_cast<int>(kF2.led), 14));
    if (m == 7) l.push_back(CFormat(h::kLedOnTimeFormat, 3, static_cast<int>(kF1.led), 14));
    // Zero readings belong to the absorbance channels, so the dye-only modes have none. Channel B
    // zeros are written in mode 2 alone: mode 7 has a channel B wavelength but no B zeros, and its
    // B source zero is expected to stay 0.
    if (m == 0 || m == 2 || m == 3 || m == 4 || m == 7) {
        if (!run.chanAUnused) {
            l.push_back(CFormat(h::kSampleAZero.format, 12.0));
            l.push_back(CFormat(h::kSourceAZero.format, 15.5));
        }
        if (m == 2 && !run.chanBUnused) {
            l.push_back(CFormat(h::kSampleBZero.format, 13.5));
            l.push_back(CFormat(h::kSourceBZero.format, 16.5));
        }
    }
    l.push_back("");
    l.push_back(h::kDataColumns);
    // The column line must come last, because the caller appends the data rows directly behind it.
    l.push_back(ColumnLine(static_cast<DataFileLayout>(layout)));
    std::string out;
    for (const std::string& s : l) out += s + "\n";
    return out;
}

// Returns what a value becomes after being printed with its column's format and parsed again. The
// expected samples have to go through this, as digits the format drops cannot come back from the
// file.
double Formatted(ColumnKind kind, double v, bool timeBased) {
    return std::strtod(CFormat(ValueFormat(kind, timeBased), v).c_str(), nullptr);
}

TEST(ReaderRoundTrip, EveryWrittenLayoutReadsBackItsSamplesAndRecords) {
    const std::string folder = FreshTestFolder();
    std::vector<RunCase> runs;
    // Ten cases for each kind of run give 20 files. Mode 2 appears three times: both channels
    // used, A unused, B unused.
    for (bool t : {false, true})
        for (RunCase r : {RunCase{0, t, false, false}, RunCase{1, t, false, false}, RunCase{2, t, false, false}, RunCase{2, t, true, false},
                      RunCase{2, t, false, true}, RunCase{3, t, false, false}, RunCase{4, t, false, false}, RunCase{5, t, false, false},
                      RunCase{6, t, false, false}, RunCase{7, t, false, false}})
            runs.push_back(r);
    // One code and one volume for each of the six rows, so both arrays must keep the length of the
    // row loops. The -1 rows carry no fraction mark and have volume 0.
    const int codes[] = {0, -1, 3, -4, -1, 4};
    const double volumes[] = {0.984, 0.0, 0.984, 0.0, 0.0, 0.25};
    std::vector<bool> seen(kWrittenLayoutCount, false);

    for (const RunCase& run : runs) {
        const int layout = LayoutForMode(ModeNumber(run.mode), run.timeBased, run.chanAUnused, run.chanBUnused);
        // This has to stop the test before the casts below, since a negative layout turned into
        // std::size_t would index far outside seen.
        ASSERT_GE(layout, 0);
        seen[static_cast<std::size_t>(layout)] = true;
        const DataFileLayoutInfo& info = LayoutInfo(static_cast<DataFileLayout>(layout));
        SCOPED_TRACE(CFormat("mode %d layout %d", run.mode, layout));

        std::string text = Header(run, layout);
        std::vector<std::vector<double>> values;
        for (int r = 0; r < 6; ++r) {
            std::vector<double> row;
            std::string line;
            for (int c = 0; c < info.valueColumnCount; ++c) {
                const DataColumn& col = info.columns[static_cast<std::size_t>(c)];
                // Adding the column number c keeps neighbouring columns of one kind apart, so
                // swapped columns are noticed. In row 2, an absorbance in column 1 is 0.1234567 *
                // 3 + 1 = 1.3703701, and a value of the last kind in column 3 is 1000.25 + 200 + 3
                // = 1203.25.
                double v = col.kind == ColumnKind::Position ? 1.0 + r * 0.25
                           : col.kind == ColumnKind::Time   ? r * 1.5
                           : col.kind == ColumnKind::Absorbance ? 0.1234567 * (r + 1) + c
                                                                : 1000.25 + 100 * r + c;
                if (c > 0) line += kFieldSeparator;
                AppendValueField(line, col.kind, v, run.timeBased);
                row.push_back(Formatted(col.kind, v, run.timeBased));
            }
            // The last record of a recording that recovers the dead volume.
            AppendFractionFields(line, FractionCellStyle::Recording, codes[r], volumes[r], r == 5);
            text += line + "\n";
            values.push_back(row);
        }
        const std::string path = folder + CFormat("/layout%02d_mode%d.csv", layout, run.mode);
        WriteDiskText(path, text);

        DataSet ds(path);
        // A fatal check, because the pointers taken from the data set below are dereferenced on
        // the strength of a successful load.
        ASSERT_TRUE(ds.m_loaded) << ds.GetReadMessage();
        EXPECT_EQ(ds.GetSkippedRowCount(), 0);
        // Also fatal: the loop below dereferences the nodes 0 to 5 without testing them.
        ASSERT_EQ(ds.GetSampleCount(), 6);
        EXPECT_EQ(ds.IsTimeBased(), run.timeBased);
        EXPECT_EQ(ds.IsChannelBOnly(), run.chanAUnused);
        EXPECT_FALSE(ds.HasNoPositions());
        for (int r = 0; r < 6; ++r) {
            const DataSetNode& n = *ds.GetNodeAt(r);
            for (int c = 0; c < info.valueColumnCount; ++c) {
                const DataColumn& col = info.columns[static_cast<std::size_t>(c)];
                // Samples are stored by slot, not by position in the line, so the file's column c
                // is looked up through col.slot.
                EXPECT_DOUBLE_EQ(n.sample[col.slot], values[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                    << "row " << r << " column " << c;
            }
            const int expectedCode = r == 5 ? -3 : codes[r];  // the recovered last fraction reads as "A"
            EXPECT_EQ(n.fraction, expectedCode) << r;
            EXPECT_DOUBLE_EQ(n.fractionVolume, volumes[r]) << r;
        }

        // Header records.
        const RunHeader* rh = ds.GetRunHeader();
        ASSERT_NE(rh, nullptr);
        EXPECT_EQ(rh->wavelength_type, ModeNumber(run.mode));
        EXPECT_EQ(rh->dontuse_dual_chanA, run.chanAUnused);
        EXPECT_EQ(rh->dontuse_dual_chanB, run.chanBUnused && !run.chanAUnused);
        // The fallback text matches no written value, so a missing field fails the comparison
        // instead of being read while empty.
        EXPECT_EQ(rh->experimentName.value_or("?"), "round trip");
        EXPECT_EQ(rh->userName.value_or("?"), "alice");
        const Em1Settings* e = ds.GetEm1Settings();
        ASSERT_NE(e, nullptr);
        // No header line states this rate. It agrees with 1000 / 50 from the integration time, and
        // in the other kind of run also with 40 samples per mm * speed 0.5.
        EXPECT_DOUBLE_EQ(e->samples_per_sec, 20.0);
        if (run.timeBased) {
            EXPECT_EQ(rh->start_recording_when, 1);
            EXPECT_DOUBLE_EQ(e->flow_rate, 0.6);
            EXPECT_DOUBLE_EQ(e->vol_per_frac, 0.5);
            EXPECT_DOUBLE_EQ(e->runtime_minutes, 90.0);
            ASSERT_NE(ds.GetStandaloneSettings(), nullptr);
            EXPECT_EQ(ds.GetStandaloneSettings()->eluant1, "Tris");
            EXPECT_EQ(ds.GetStandaloneSettings()->eluant2, "NaCl");
            EXPECT_DOUBLE_EQ(ds.GetStandaloneSettings()->temp, 20.0);
            // Written from the number 0.5 in the standalone section, yet expected in the run
            // header as text with two decimals.
            EXPECT_EQ(rh->samplevolume.value_or(""), "0.50");
        } else {
            EXPECT_EQ(rh->start_recording_when, 3);
            EXPECT_EQ(rh->manufacturer.value_or(""), "Beckman");
            EXPECT_EQ(rh->model.value_or(""), "SW41Ti");
            // The header has no line for this index, so the reader must find it from the rotor
            // texts.
            EXPECT_EQ(rh->rotormodel_index, 4);
            EXPECT_EQ(rh->speed.value_or(""), "35000");
            EXPECT_EQ(rh->gradient.value_or("?"), "Sucrose");
            EXPECT_DOUBLE_EQ(rh->grad_pct1, 10.0);
            EXPECT_DOUBLE_EQ(rh->grad_pct2, 50.0);
            EXPECT_EQ(rh->grad_units, 1);
            EXPECT_EQ(rh->time_w2t.value_or(""), "2:30");
            EXPECT_EQ(rh->W2T.value_or(""), "1.50");
            EXPECT_EQ(rh->time_exponent, 11);
            EXPECT_EQ(rh->numtubes, 6);
            EXPECT_EQ(rh->samplevolume.value_or(""), "0.50");
            EXPECT_DOUBLE_EQ(rh->temperature, 4.0);
            EXPECT_DOUBLE_EQ(rh->volume_per_mm, 0.123);
            EXPECT_DOUBLE_EQ(e->speed, 0.5);
            EXPECT_DOUBLE_EQ(e->fraction_distance, 8.0);
            EXPECT_DOUBLE_EQ(e->start_dist, 1.0);
            EXPECT_EQ(e->num_fractions, 10);
            EXPECT_DOUBLE_EQ(e->total_distance, 80.0);
        }
        const bool fluorOnly = run.mode == 1 || run.mode == 5 || run.mode == 6;
        EXPECT_DOUBLE_EQ(rh->wavelength_a, fluorOnly ? kF1.led : (run.chanAUnused ? 0.0 : 260.0));
        if (run.mode == 7 || (run.mode == 2 && !run.chanBUnused)) EXPECT_DOUBLE_EQ(rh->wavelength_b, 280.0);

        const LedTimingSettings* t = ds.GetLedTiming();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->period, 50u);
        EXPECT_EQ(t->framesAveraged, 4u);
        EXPECT_EQ(t->sensitivity, 5u);
        if (!run.chanAUnused) EXPECT_EQ(t->led1OnTime, 12u);
        if (run.mode >= 2 && run.mode != 6) EXPECT_EQ(t->led2OnTime, 13u);

        // Modes 0 and 2 measure absorbance only and must give no dye entry at all. The fatal
        // comparison also protects the dereference that follows.
        const bool hasFluor = run.mode == 1 || (run.mode >= 3 && run.mode <= 7);
        ASSERT_EQ(ds.GetFluorEntry(0) != nullptr, hasFluor);
        if (hasFluor) {
            const FluorLEDEntry& f = *ds.GetFluorEntry(0);
            EXPECT_EQ(f.name, kF1.name);
            EXPECT_DOUBLE_EQ(f.excitationWavelength, kF1.led);
            EXPECT_DOUBLE_EQ(f.exFilterWidth, kF1.exW);
            EXPECT_DOUBLE_EQ(f.emFilterCentre, kF1.emC);
        }
        const bool two = run.mode == 4 || run.mode == 5;
        ASSERT_EQ(ds.GetFluorEntry(1) != nullptr, two);
        if (two) {
            const FluorLEDEntry& f = *ds.GetFluorEntry(1);
            EXPECT_EQ(f.name, kF2.name);
            EXPECT_DOUBLE_EQ(f.excitationWavelength, kF2.led);
            EXPECT_DOUBLE_EQ(f.emFilterWidth, kF2.emW);
        }
        const bool zeros = run.mode == 0 || run.mode == 2 || run.mode == 3 || run.mode == 4 || run.mode == 7;
        // Index 1 is the source zero of channel A and index 3 that of channel B. With A unused in
        // mode 2 the first stays 0 while the second still reads 16.5.
        EXPECT_DOUBLE_EQ(ds.GetZeros()[1], zeros && !run.chanAUnused ? 15.5 : 0.0);
        EXPECT_DOUBLE_EQ(ds.GetZeros()[3], run.mode == 2 && !run.chanBUnused ? 16.5 : 0.0);
    }
    // Fails for a layout that no case reached, so a newly added layout needs a case in the list
    // above.
    for (int i = 0; i < kWrittenLayoutCount; ++i) EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
