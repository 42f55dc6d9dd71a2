#include "graphpage/run/live_fraction_number.h"

#include <cmath>

int LiveFractionNumberAt(const LiveFractionQuery& q, double x) {
    static const std::vector<SampleRecord> kNoSamples;
    static const std::vector<int> kNoIndices;
    const std::vector<SampleRecord>& list = q.runList ? *q.runList : kNoSamples;
    const std::vector<int>& marks = q.eventMarkIndices ? *q.eventMarkIndices : kNoIndices;

    const int bias = q.startRecordingWhen == 1 || q.startRecordingWhen == 3 ? -1 : 0;
    const size_t n = list.size();
    // Marks are drawn a dead volume before their samples on the position
    // axis only; a sample number is looked up as it stands.
    const double xq = n >= 2 && q.positionAxis ? x + q.deadVolumeDistance : x;

    int result = -1;
    if (q.hasSession && n < 2) {
        const double whole = std::trunc(xq);
        for (size_t k = 0; k < marks.size(); ++k) {
            if (marks[k] == whole) {
                result = int(k) + 1;
                break;
            }
        }
    } else {
        double best = 10000000.0;
        int counter = bias;
        for (size_t i = 0; i < n; ++i) {
            const int e = list[i].mark;
            if (q.positionAxis) {
                // The first mark is numbered bias + 1; "M1" marks are not counted.
                if (e <= 0 && e != -4) continue;
                if (e != -4) ++counter;
                const double d = std::fabs(list[i][kSlotPosition] - xq);
                if (d < best) {
                    best = d;
                    result = e == -4 ? -4 : counter;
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
            if (n == 0) return -1;
            // Past the run's last position (a sample number is no position).
            if (q.positionAxis && q.finalFractionAppended && xq + 0.0001 >= list.back()[kSlotPosition]) return -3;
        }
        if (q.startDistance > 0.5 && q.startRecordingWhen == 2) result -= 1;
        if (q.eventMarkMode != 0 && result > q.manualFractionCount + q.numFractions) result = -3;
    }
    return result;
}
