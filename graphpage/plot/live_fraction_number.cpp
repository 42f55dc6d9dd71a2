#include "graphpage/plot/live_fraction_number.h"

#include <cmath>
#include <optional>

#include "data/data_file_format.h"
#include "data/run_header.h"

namespace {

// Farther than any mark can lie from x on either axis.
constexpr double kFarthestMark = 10000000.0;
// x at the run's last position within this counts as past it.
constexpr double kAtLastPositionMm = 0.0001;
// A meniscus-sensing run with a start distance beyond this numbers its
// marks one lower.
constexpr double kCountedStartDistanceMm = 0.5;

}  // namespace

namespace {

std::vector<double> MarkPositions(const std::vector<SampleRecord>& list, std::vector<int>& numbers) {
    std::vector<double> positions;
    int counter = 0;
    for (const SampleRecord& s : list) {
        const int e = s.mark;
        // "M1" marks are not counted.
        if (e <= 0 && e != kFractionEventMark) continue;
        if (e != kFractionEventMark) ++counter;
        positions.push_back(s[kSlotPosition]);
        numbers.push_back(e == kFractionEventMark ? kFractionEventMark : counter);
    }
    return positions;
}

std::vector<double> MarkRows(const std::vector<SampleRecord>& list) {
    std::vector<double> rows;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].mark > 0) rows.push_back(double(i));
    return rows;
}

}  // namespace

LiveMarks::LiveMarks(const std::vector<SampleRecord>& runList)
    : byPosition(MarkPositions(runList, positionNumbers)), byRow(MarkRows(runList)) {}

int LiveFractionNumberAt(const LiveFractionQuery& q, double x) {
    static const std::vector<SampleRecord> kNoSamples;
    static const std::vector<int> kNoIndices;
    const std::vector<SampleRecord>& list = q.runList ? *q.runList : kNoSamples;
    const std::vector<int>& marks = q.eventMarkIndices ? *q.eventMarkIndices : kNoIndices;

    const int when = q.startRecordingWhen;
    const int bias = when == kStartAtSlowDown || when == kStartAtSlowDownWithRinse ? -1 : 0;
    const size_t n = list.size();
    // Marks are drawn a dead volume before their samples on the position
    // axis only; a sample number is looked up as it stands.
    const double xq = n >= 2 && q.positionAxis ? x + q.deadVolumeDistance : x;

    int result = kFractionNone;
    if (q.hasSession && n < 2) {
        const double whole = std::trunc(xq);
        for (size_t k = 0; k < marks.size(); ++k) {
            if (marks[k] == whole) {
                result = int(k) + 1;
                break;
            }
        }
    } else {
        std::optional<LiveMarks> own;
        const LiveMarks& sorted = q.marks ? *q.marks : own.emplace(list);
        // The nearest mark; on a tie the one nearer the head.
        double d = 0.0;
        if (q.positionAxis) {
            // The first mark is numbered bias + 1.
            const long k = sorted.byPosition.NearestByPosition(xq, false, d);
            if (k >= 0 && d < kFarthestMark) {
                const int number = sorted.positionNumbers[size_t(k)];
                result = number == kFractionEventMark ? kFractionEventMark : bias + number;
            }
        } else {
            // The sample index stands for the position; each mark keeps
            // the number it has on the position axis.
            const long k = sorted.byRow.NearestByPosition(xq, false, d);
            if (k >= 0 && d < kFarthestMark) result = bias + int(k) + 1;
        }
    }

    if (q.hasSession && q.hasRunParameters) {
        if (q.trackerFinished) {
            if (n == 0) return kFractionNone;
            // Past the run's last position (a sample number is no position).
            if (q.positionAxis && q.finalFractionAppended && xq + kAtLastPositionMm >= list.back()[kSlotPosition])
                return kFractionAppended;
        }
        if (q.startDistance > kCountedStartDistanceMm && q.startRecordingWhen == kStartAtMeniscus) result -= 1;
        if (q.eventMarkMode != 0 && result > q.manualFractionCount + q.numFractions) result = kFractionAppended;
    }
    return result;
}
