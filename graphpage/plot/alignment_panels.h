#pragma once
// What the GRAPH page's auto-alignment and trace dragging write besides the
// data sets themselves: the X-offset panel of the compared data sets (or of
// the overlay) and the Y-offset panel, which show and store the offsets.
// The compare window and the overlay give theirs; a page without panels
// passes null and the data sets take the offsets directly.
class DataSet;

class AlignmentPanels {
public:
    virtual ~AlignmentPanels() = default;
    // The compare window's X-offset panel exists.
    virtual bool HasCompareXOffsets() const = 0;
    // Shows the offset (samples) in that row and applies it to the row's data set.
    virtual void SetCompareXOffset(int row, int offset, double reference) = 0;
    // The overlay's X-offset panel, likewise.
    virtual bool HasOverlayXOffsets() const = 0;
    virtual void SetOverlayXOffset(int row, int offset, double reference) = 0;
    // The Y-offset panel shows y in a row (stores nothing).
    virtual void ShowYOffset(int row, double y) = 0;
    // RESET ALIGNMENT: every offset of the compare panel, then the overlay's.
    virtual void ResetAllOffsets() = 0;
    // The overlay's data set (null without an overlay).
    virtual DataSet* OverlayDataSet() const = 0;
};
