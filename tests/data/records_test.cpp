/*
 * Checks the plain data records: what a new one holds, how AUFS codes and values map to each
 * other, how a run header is copied and emptied, and how a sample's slots read back. The tests
 * build their own records and share no state, so they can run in any order. The header tests fill
 * a source, copy it into a second header and compare the fields, then change the source or clear
 * the copy to see what the copy still holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "data/aufs_table.h"
#include "data/em1_settings.h"
#include "data/run_header.h"
#include "data/sample_record.h"
#include "data/scan_settings.h"
#include "data/temp_file_record.h"
#include "platform/clock.h"

TEST(RecordsDefaults, NewRecordsHoldTheirDefaults) {
    const RunHeader header;
    EXPECT_EQ(header.temperature, 4.0);
    EXPECT_FALSE(header.runDateTime);
    EXPECT_FALSE(header.userName);
    EXPECT_FALSE(header.manufacturer);
    EXPECT_EQ(header.wavelength_type, DetectionMode::kSingleUv);
    EXPECT_EQ(header.volume_per_mm, 0.0);

    const ScanSettings scan;
    EXPECT_EQ(scan.sample_interval, 60.0);
    EXPECT_EQ(scan.num_to_avg, 1);
    EXPECT_EQ(scan.solutionIndex, 1);
    EXPECT_TRUE(scan.auto_y_axis);
    EXPECT_TRUE(scan.auto_yy_axis);
    EXPECT_TRUE(scan.autosend_eventmarks);
    EXPECT_FALSE(scan.solution);
    EXPECT_FALSE(scan.overlay);
    EXPECT_FALSE(scan.flowRate);
    EXPECT_FALSE(scan.runTimeMinutes);
    EXPECT_EQ(scan.runHeader, nullptr);

    EXPECT_EQ(Em1Settings{}, Em1Settings{});
    const Em1Settings em1;
    EXPECT_EQ(em1.deadvolume, 0.0);
    EXPECT_FALSE(em1.volume_active);

    const TempFileRecord row;
    EXPECT_EQ(row.mark, -1);
    EXPECT_FALSE(row.marked);
    EXPECT_EQ(row.fractionVolume, 0.0);
}

TEST(RecordsAufs, CodesMapToTheirFullScale) {
    // Codes 0 to 7 have an entry; -1 and 8 lie just past either end and must read as 0.0.
    const struct { int code; double value; } cases[] = {{0, 0.01}, {1, 0.02}, {2, 0.05}, {3, 0.1},
                                                        {4, 0.2},  {5, 0.5},  {6, 1.0},  {7, 2.0},
                                                        {-1, 0.0}, {8, 0.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(AufsTable::ValueOf(c.code), c.value) << c.code;
        // Rows with 0.0 have no entry to look up backwards. The fallback 99 is no code, so a
        // missed lookup cannot pass for a match: 0.05 must give 2, not 99.
        if (c.value > 0) {
            EXPECT_EQ(AufsTable::IndexOf(c.value, 99), c.code);
        }
    }
    // A value without an exactly equal entry leaves the index as it was.
    EXPECT_EQ(AufsTable::IndexOf(0.3, 5), 5);
    // Close is not enough: 0.1 has code 3, yet 0.1000001 gives back the 2 passed in.
    EXPECT_EQ(AufsTable::IndexOf(0.1000001, 2), 2);
}

TEST(RecordsRunHeader, CopyKeepsAbsentTextsAbsentAndEmptyTextsEmpty) {
    RunHeader source;
    source.userName = "alice";
    source.gradient = "";  // present but empty
    source.wavelength_type = DetectionMode::kDualUv;
    source.grad_pct1 = 10.5;
    source.dontuse_dual_chanB = true;
    source.led2_off = true;
    source.temperature = 20.0;

    RunHeader destination;
    // Leftovers that the source does not set, one text and one number. A copy that merely merged
    // would keep them; 12 tubes must become 0.
    destination.experimentName = "left over";
    destination.numtubes = 12;
    CopyRunHeader(&source, &destination);

    EXPECT_EQ(destination.userName, std::optional<std::string>("alice"));
    ASSERT_TRUE(destination.gradient.has_value());
    EXPECT_EQ(*destination.gradient, "");
    EXPECT_FALSE(destination.experimentName) << "cleared before copying";
    EXPECT_FALSE(destination.manufacturer);
    EXPECT_EQ(destination.numtubes, 0);
    EXPECT_EQ(destination.wavelength_type, DetectionMode::kDualUv);
    EXPECT_EQ(destination.grad_pct1, 10.5);
    EXPECT_TRUE(destination.dontuse_dual_chanB);
    EXPECT_TRUE(destination.led2_off);
    EXPECT_EQ(destination.temperature, 20.0);
    EXPECT_FALSE(destination.runDateTime);

    // The copy owns its texts.
    source.userName->assign("bob");
    EXPECT_EQ(*destination.userName, "alice");

    // No source: nothing happens.
    CopyRunHeader(nullptr, &destination);
    EXPECT_EQ(*destination.userName, "alice");
}

TEST(RecordsRunHeader, CopyRebuildsTheDateThroughTheLocalCalendar) {
    RunHeader source;
    // Clocks in the EU go forward on this date, so there a rebuild with the wrong daylight offset
    // would be an hour out.
    const int64_t when = platform::MakeLocalTime(2026, 3, 29, 14, 5, 9);
    ASSERT_NE(when, 0);
    source.runDateTime = when;
    RunHeader copy;
    CopyRunHeader(&source, &copy);
    ASSERT_TRUE(copy.runDateTime);
    EXPECT_EQ(*copy.runDateTime, when);

    // Clearing goes back to the defaults, not to zeros: the temperature is 4.0 again.
    FreeRunHeader(copy);
    EXPECT_EQ(copy, RunHeader{});
}

TEST(RecordsSample, RatioMarkerAndMarkSlot) {
    SampleRecord s;
    s[kSlotRatio] = RatioNotANumber();
    s.mark = 1;
    const SampleRecord copy = s;
    uint64_t bits = 0;
    // A NaN never equals itself, so the marker is compared by its bits.
    std::memcpy(&bits, &copy.slot[kSlotRatio], sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull) << "the marker keeps its bit pattern through a copy";
    EXPECT_TRUE(std::isnan(copy.Value(kSlotRatio)));
    EXPECT_TRUE(copy.IsMarked());
    // The mark is also readable as a slot, where 1 comes back as 1.0.
    EXPECT_EQ(copy.Value(kSlotMark), 1.0);
    s.mark = 0;
    EXPECT_FALSE(s.IsMarked());
    // An index without a slot reads as 0.0.
    EXPECT_EQ(s.Value(99), 0.0);
}
