/*
 * Picks the left or the right Y axis for one series from the page's mode and YY switches, keeping
 * no state of its own. The first rule that matches returns, so order matters: compare mode with
 * files, then a shown overlay, then the modes without fluorescence, then the fluorescence modes.
 */
#include "graphpage/plot/series_axis.h"

#include "graph/plot_content.h"
#include "graphpage/live_view.h"
#include "shell/detection_modes.h"

namespace {

YAxisSide Left(bool left) { return left ? YAxisSide::kLeft : YAxisSide::kRight; }

}  // namespace

YAxisSide SeriesAxisOf(const LiveDisplayHost& page, bool overlayShown, int i, int kind) {
    // Every compared file shows the one channel chosen: the ratio and the
    // fluorescence stand on the right, the rest on the left.
    if (page.IsCompareMode() && page.HasCompareFiles())
        return Left(!(page.IsTraceShown(kTraceFluor) || page.IsTraceShown(kTraceRatio)));
    const bool fl = page.IsFluorescenceMode();
    const bool df = page.IsDualFluorescence();
    const bool aA = page.IsAbsAOnYYAxis();
    const bool aB = page.IsAbsBOnYYAxis();
    const bool fY = page.IsFluorOnYYAxis();
    const bool ownFluor = ModeTraits(page.GetDetectionMode()).ownFluorTrace;
    // The fraction marks rise from the bottom edge on no axis' scale.
    const bool defaultRight = i == PlotContent::kMarksSeries;
    // With an overlay shown the YY switches count for nothing, except that in the fluorescence
    // modes left over at the end absorbance A's switch moves series 0 and 3.
    if (overlayShown) {
        if (!fl) return Left(!(i == 2 || i == 5));
        if (df) return Left(kind == kSeriesFluorescence);
        if (ownFluor) return Left(!(i == 2 || i == 5));
        if (i == 0 || i == 3) return Left(!aA);
        return YAxisSide::kLeft;
    }
    if (!fl) {
        if ((aA && i == 2) || (aB && i == 5) || (page.IsSourceAOnYYAxis() && i == 1) ||
            (page.IsSourceBOnYYAxis() && i == 4) || (page.IsSampleBOnYYAxis() && i == 3) || i == 6)
            return YAxisSide::kRight;
        return Left(!defaultRight);
    }
    if ((ownFluor && i == 6) || (aA && i == 2) || (aB && i == 5) || (df && i == 6)) return YAxisSide::kRight;
    if (page.HasCompareFiles()) {
        if (kind == kSeriesAbsorbance) return Left(!aA);
        if (kind == kSeriesFluorescence) return Left(!fY);
        return YAxisSide::kLeft;
    }
    if (kind == kSeriesFluorescence) return Left(!fY);
    // Series 5 gets here only when absorbance B is off the YY axis, and it still goes right unless
    // the mode has its own fluorescence trace.
    if (i == 5) return Left(ownFluor);
    return Left(!defaultRight);
}
