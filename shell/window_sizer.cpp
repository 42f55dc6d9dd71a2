/*
 * Fits a window and its controls to one of three preset sizes. SetSize scales the children and
 * grandchildren from the current preset to the new one, then the window and its font. The
 * ScaleKeep methods instead scale one control from preset 0 to the current preset while holding an
 * edge or centre in place. Fonts change by small fixed steps chosen from the height ratio, not in
 * proportion.
 */
#include "shell/window_sizer.h"

#include <cmath>
#include <cstdlib>

#include "shell/child_widgets.h"
#include "shell/logical_font_height.h"

namespace {
// Widths and heights are paired by index, and index 0 is the largest size.
constexpr int kWidths[3] = {1089, 1024, 800};
constexpr int kHeights[3] = {768, 738, 577};

int Round(double v) { return static_cast<int>(std::trunc(v + 0.5)); }
}  // namespace

CWindowSizer::CWindowSizer(QWidget* window) : m_window(window) {}

// An index out of range falls back to preset 0.
int CWindowSizer::PresetWidth(WindowSizeIndex index) { return kWidths[index >= 0 && index < 3 ? index : 0]; }
int CWindowSizer::PresetHeight(WindowSizeIndex index) { return kHeights[index >= 0 && index < 3 ? index : 0]; }

// The parameters are unsigned, so a negative index arrives as a huge number and also gives 1.0.
// WidthRatio(1, 0) is 1024 / 1089, about 0.94.
double CWindowSizer::WidthRatio(unsigned a, unsigned b) {
    if (a > 2 || b > 2) return 1.0;
    return static_cast<double>(kWidths[a]) / kWidths[b];
}

double CWindowSizer::HeightRatio(unsigned a, unsigned b) {
    if (a > 2 || b > 2) return 1.0;
    return static_cast<double>(kHeights[a]) / kHeights[b];
}

// From preset 0 to 2 the factor is 577 / 768, about 0.751, so the step is -2: a height of 12
// becomes 10 and -12 becomes -10.
void CWindowSizer::AdjustFontHeight(int* height, double f) {
    int step = 0;
    if (f < 0.75) step = -3;
    else if (f < 0.8) step = -2;
    else if (f < 0.95) step = -1;
    else if (f <= 1.05) step = 0;
    else if (f < 1.1) step = 1;
    else if (f < 1.3) step = 2;
    else if (f < 1.4) step = 3;
    // The step changes the magnitude: a negative height moves the other way.
    *height += *height < 0 ? -step : step;
}

QFont CWindowSizer::CreateSizedFont(const QFont& font) {
    m_fonts.push_back(font);
    return font;
}

// Starts from the font the control has now, so steps from repeated calls add up.
void CWindowSizer::StepFont(QWidget* control, double factor) {
    int height = shell::LogicalHeight(control->font());
    AdjustFontHeight(&height, factor);
    control->setFont(CreateSizedFont(shell::WithLogicalHeight(control->font(), height)));
}

void CWindowSizer::Place(QWidget* control, const QRect& rect) {
    const bool visible = control->isVisible();
    control->setGeometry(rect);
    if (visible) control->show();
}

// Needs a parent, as the geometry is scaled in the parent's coordinates. With x = 800 / 1089, a
// left of 100 becomes 73 and a width of 200 becomes 147.
void CWindowSizer::ScaleControl(QWidget* control, double x, double y) {
    if (!control || !control->parentWidget()) return;
    const QRect r = control->geometry();
    Place(control, QRect(Round(r.left() * x), Round(r.top() * y), Round(r.width() * x), Round(r.height() * y)));
    StepFont(control, y);
}

// Reaches exactly two levels; deeper widgets keep their geometry. Positions are relative to the
// parent, so a grandchild scaled by the same factors keeps its place within its child.
void CWindowSizer::ScaleChildren(QWidget* window, double x, double y) {
    if (!window) return;
    for (QWidget* child : shell::ChildWidgets(window)) {
        ScaleControl(child, x, y);
        for (QWidget* grandchild : shell::ChildWidgets(child)) ScaleControl(grandchild, x, y);
    }
}

void CWindowSizer::ScaleWindowFont(QWidget* window, double factor) {
    if (window) StepFont(window, factor);
}

void CWindowSizer::SetSize(WindowSizeIndex index) {
    if (index < 0 || index > 2 || index == m_sizeIndex || !m_window) return;
    // The ratios run from the current preset, because the children's geometry already carries the
    // earlier scaling.
    const int current = GetSizeIndex();
    const double x = static_cast<double>(kWidths[index]) / kWidths[current];
    const double y = static_cast<double>(kHeights[index]) / kHeights[current];
    // The children's fonts are stepped before the window's own, so a child
    // that inherits the window font keeps the step it was given.
    ScaleChildren(m_window, x, y);
    const bool visible = m_window->isVisible();
    m_window->resize(kWidths[index], kHeights[index]);
    if (visible) m_window->show();
    QFont windowFont = m_window->font();
    int height = shell::LogicalHeight(windowFont);
    AdjustFontHeight(&height, y);
    // Setting the window font must not reach children that got their own.
    m_window->setFont(CreateSizedFont(shell::WithLogicalHeight(windowFont, height)));
    // Stored only after the scaling, which needs the old index for its ratios.
    m_sizeIndex = index;
    m_window->update();
}

// Expects a control that still has its preset 0 geometry: a second call would shrink it again. At
// preset 0 nothing is done.
void CWindowSizer::ScaleKeepLeft(QWidget* control) {
    if (!control || !m_window || (m_sizeIndex != 1 && m_sizeIndex != 2)) return;
    const double xr = static_cast<double>(kWidths[m_sizeIndex]) / kWidths[0];
    const double yr = static_cast<double>(kHeights[m_sizeIndex]) / kHeights[0];
    const QRect r = control->geometry();
    const int left = r.left(), top = r.top(), bottom = top + r.height();
    const int h = Round(r.height() * yr);
    // Keeps the vertical centre: at preset 2, top 100 and height 40 give h = 30 and a new top of
    // 105, so the centre stays at 120.
    const int newTop = static_cast<int>(std::trunc((top + bottom) * 0.5 - h * 0.5 + 0.5));
    Place(control, QRect(left, newTop, Round(r.width() * xr), h));
    // Shows the control even if it was hidden, which Place alone would not do.
    control->show();
    StepFont(control, yr);
}

void CWindowSizer::ScaleKeepRight(QWidget* control) {
    if (!control || !m_window || (m_sizeIndex != 1 && m_sizeIndex != 2)) return;
    const double xr = static_cast<double>(kWidths[m_sizeIndex]) / kWidths[0];
    const double yr = static_cast<double>(kHeights[m_sizeIndex]) / kHeights[0];
    const QRect r = control->geometry();
    // Left plus width, not QRect::right(), which is one less; right - w then keeps the edge
    // exactly. At preset 2, left 700 and width 100 give w = 73 and a new left of 727.
    const int right = r.left() + r.width(), top = r.top(), bottom = top + r.height();
    const int w = Round(r.width() * xr), h = Round(r.height() * yr);
    const int newTop = static_cast<int>(std::trunc((top + bottom) * 0.5 - h * 0.5 + 0.5));
    Place(control, QRect(right - w, newTop, w, h));
    control->show();
    StepFont(control, yr);
}

void CWindowSizer::ScaleKeepCentre(QWidget* control) {
    if (!control || !m_window || (m_sizeIndex != 1 && m_sizeIndex != 2)) return;
    const double xr = static_cast<double>(kWidths[m_sizeIndex]) / kWidths[0];
    const double yr = static_cast<double>(kHeights[m_sizeIndex]) / kHeights[0];
    const QRect r = control->geometry();
    const int left = r.left(), right = left + r.width();
    const int w = Round(r.width() * xr);
    // Centres across only, and the top stays: at preset 2, left 100 and width 200 give w = 147 and
    // a new left of 200 - 73 = 127.
    Place(control, QRect((left + right) / 2 - w / 2, r.top(), w, Round(r.height() * yr)));
    control->show();
    StepFont(control, yr);
}

// Keeps one entry for each id; recording it again replaces the size index.
void CWindowSizer::RecordControlSize(int controlId) {
    for (auto& entry : m_controlSizes) {
        if (entry.first == controlId) {
            entry.second = m_sizeIndex;
            return;
        }
    }
    m_controlSizes.emplace_back(controlId, m_sizeIndex);
}

int CWindowSizer::FindControlSize(int controlId) const {
    for (const auto& entry : m_controlSizes)
        if (entry.first == controlId) return entry.second;
    // An id that was not recorded looks the same as one recorded at preset 0.
    return 0;
}
