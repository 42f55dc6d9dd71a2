#pragma once
// Up/down arrows that step a real number in a buddy edit box, with an
// optional acceleration for quick repeated clicks and optional bounds.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLineEdit;

class CMySpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    CMySpinButtonCtrl(bool accelerate, int decimals, double step, QWidget* parent = nullptr);

    void SetBuddyEdit(QLineEdit* edit) { m_buddy = edit; }
    void SetMaximum(bool enabled, double maximum);
    void SetMinimum(bool enabled, double minimum);
    // Replaces the stepping: called with the value in the buddy box, the
    // direction (true up) and whether the previous step came less than
    // 200 ms before; returns the new value.
    using StepRule = std::function<double(double value, bool up, bool quick)>;
    void SetStepRule(StepRule rule) { m_rule = std::move(rule); }

    // One step as the up-down notification gives it: a negative delta is the
    // up arrow (the value grows), any other delta the down arrow.
    void OnDeltaPos(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint32_t m_lastStepTime = 0;
    int m_accelerate = 0;
    int m_decimals = 0;
    QPointer<QLineEdit> m_buddy;
    double m_step = 1.0;
    uint8_t m_maximumEnabled = 0;
    uint8_t m_minimumEnabled = 0;
    double m_maximum = 0.0;
    double m_minimum = 0.0;
    StepRule m_rule;
};
