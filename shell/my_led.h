#pragma once
// Round ON/OFF status lamp: "LED" above a 17-pixel circle, "ON" or "OFF"
// below it, green when on and red when off.
#include <QWidget>

class CMyLED : public QWidget {
    Q_OBJECT
public:
    explicit CMyLED(QWidget* parent = nullptr);

    void SetState(bool on);
    bool GetState() const { return m_state != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = 0;
    QFont m_font;
};
