#pragma once
// Vertical slider whose value rides on the thumb in an edit box. The user
// drags the box or types a number (applied 3 to 3.5 s after the last key);
// on the LED Setup page every change is sent to the detector at once.
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <cstdint>

class FancySliderPage;

class CFancySlider : public QSlider {
    Q_OBJECT
public:
    explicit CFancySlider(QWidget* parent = nullptr);
    ~CFancySlider() override;

    void Configure(double minimum, double maximum, int steps, double value, int decimals, int valueBoxId,
                   FancySliderPage* page);
    void SetValue(double value, bool userDriven);
    // 0 with the value, -2 when the box does not hold a number, -1 without a box.
    int ReadEditValue(double* value) const;
    QLineEdit* GetEdit() const { return m_valueBox; }
    void EndDrag() { m_dragging = 0; }
    // A value typed into the box and not yet applied is applied now (as the
    // user's change); true when there was one.
    bool CommitTyped();

    double Value() const { return m_value; }
    bool IsTyping() const { return m_typing != 0; }
    bool IsIdleWaitRunning() const { return m_idleTimer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Keys and the wheel never move the thumb on their own: they go to the
    // page, which moves the value (and with it the thumb).
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect ThumbRect() const;
    int ChannelLength() const;
    void ShowValue();
    void PlaceValueBox();
    void DragTo(int globalY);
    void OnKeyTyped();
    void OnIdleTick();
    void ApplyTyped();
    void SetBoxFocusColour(bool focused);

    uint32_t m_lastKeyTime = 0;
    uint8_t m_typing = 0;
    int m_valueBoxId = 0;
    FancySliderPage* m_page = nullptr;
    double m_dragStartValue = 0;
    int m_dragStartY = 0;
    uint8_t m_dragging = 0;
    int m_decimals = 0;
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 1.0;
    int m_steps = 100;
    QPointer<QLineEdit> m_valueBox;
    QTimer m_idleTimer;
};
