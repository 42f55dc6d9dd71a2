#include "graphpage/run/live_fraction_number.h"

#include <cmath>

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
        double best = kFarthestMark;
        int counter = bias;
        for (size_t i = 0; i < n; ++i) {
            const int e = list[i].mark;
            if (q.positionAxis) {
                // The first mark is numbered bias + 1; "M1" marks are not counted.
                if (e <= 0 && e != kFractionEventMark) continue;
                if (e != kFractionEventMark) ++counter;
                const double d = std::fabs(list[i][kSlotPosition] - xq);
                if (d < best) {
                    best = d;
                    result = e == kFractionEventMark ? kFractionEventMark : counter;
                }
            } else {
                // The sample index stands for the position; each mark keeps
                // the number it has on the position axis.
                if (e <= 0) continue;
                ++counter;
                const double d = std::fabs(double(i) - xq);
                if (d < best) {
                    best = d;
                    result = counter;
                }
            }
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
