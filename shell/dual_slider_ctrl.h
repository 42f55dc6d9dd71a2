#pragma once
// Horizontal range control with two thumbs: a low and a high value that stay
// at least a tenth of the range apart, drawn as coloured bands (green below
// the low thumb, white between, red above the high thumb).
#include <QWidget>
#include <cstdint>

class CDualSliderCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 2000;

    // Creates the control in parent at rect (parent client coordinates) and
    // shows it. low is clamped into [minimum, maximum]; high is kept as given.
    CDualSliderCtrl(double minimum, double maximum, double low, double high, const QRect& rect, QWidget* parent);

    double Low() const { return m_low; }
    double High() const { return m_high; }
    int LowX() const { return m_lowX; }
    int HighX() const { return m_highX; }
    bool IsDraggingLow() const { return m_draggingLow != 0; }
    bool IsDraggingHigh() const { return m_draggingHigh != 0; }

    // Ends a drag whose button-up happened outside the control: x and rect in
    // the parent's client coordinates.
    void EndDragAt(int x, const QRect& rect);

signals:
    // Queued after a thumb moved: lowThumb 1 for the low thumb, 0 for the high.
    void Moved(int lowThumb);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int ThumbX(double value) const;
    // Hit test of a thumb at t; distance gets the thumb's distance to the point.
    bool HitThumb(int t, int x, int y, float* distance) const;
    void DragTo(int x, bool buttonUp);
    void PostMoved(int lowThumb);
    void ShowHand(bool on);

    double m_low;
    double m_high;
    double m_minimum;
    double m_maximum;
    int m_lowX = 0;
    int m_highX = 0;
    uint32_t m_lastDragUpdate = 0;
    uint8_t m_handShown = 0;
    uint8_t m_draggingLow = 0;
    uint8_t m_draggingHigh = 0;
};
