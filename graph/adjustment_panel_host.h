#pragma once
// What the adjustment panels of compared data sets ask of the page they sit
// on: the value readouts and the graph redrawn after a change, the rule that
// titles the Y-scale panel, the Y-offset panel's smallest step, and the
// arrow keys that move the active data marker.
#include <QFont>

class QWidget;

class AdjustmentPanelHost {
public:
    virtual ~AdjustmentPanelHost() = default;
    virtual QWidget* PanelPage() = 0;
    // The font the page's controls have at its window size now.
    virtual QFont PanelFont() const = 0;
    // The readouts at the active marker from the data sets as they stand now.
    virtual void RefillDisplayRings() = 0;
    // The graph drawn again and the page repainted at once.
    virtual void RedrawPage() = 0;
    // The Y-scale panel is titled for the right (YY) axis.
    virtual bool ScaleTitleIsYY() const = 0;
    // The smallest Y-offset step of a press (in Y units).
    virtual double YOffsetMinStep() const = 0;
    virtual void StepActiveDataMarker(bool left) = 0;
};
