#pragma once
// Switches one window between three fixed pixel sizes and rescales its
// children and fonts to match. Works from the controls' current geometry and
// steps font heights by whole units.
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

using WindowSizeIndex = int;

class CWindowSizer {
public:
    explicit CWindowSizer(QWidget* window);

    void SetSize(WindowSizeIndex index);
    WindowSizeIndex GetSizeIndex() const { return m_sizeIndex < 3 ? m_sizeIndex : 0; }

    static int GetLargeWidth() { return 1089; }
    static int GetLargeHeight() { return 768; }
    static int GetMediumWidth() { return 1024; }
    static int GetMediumHeight() { return 738; }
    static int PresetWidth(WindowSizeIndex index);
    static int PresetHeight(WindowSizeIndex index);
    static double WidthRatio(unsigned a, unsigned b);
    static double HeightRatio(unsigned a, unsigned b);

    void ScaleControl(QWidget* control, double x, double y);
    void ScaleChildren(QWidget* window, double x, double y);
    void ScaleWindowFont(QWidget* window, double factor);
    void ScaleKeepLeft(QWidget* control);
    void ScaleKeepRight(QWidget* control);
    void ScaleKeepCentre(QWidget* control);

    void RecordControlSize(int controlId);
    int FindControlSize(int controlId) const;

    // Fonts are plain values in Qt; the list only counts what was made.
    QFont CreateSizedFont(const QFont& font);
    size_t CreatedFontCount() const { return m_fonts.size(); }

    static void AdjustFontHeight(int* height, double factor);

    // For tests: force the stored index as the original could hold it.
    void SetStoredIndexForTest(int index) { m_sizeIndex = index; }

private:
    void StepFont(QWidget* control, double factor);
    void Place(QWidget* control, const QRect& rect);

    QPointer<QWidget> m_window;
    int m_sizeIndex = 0;
    std::vector<QFont> m_fonts;
    std::vector<std::pair<int, int>> m_controlSizes;
};
