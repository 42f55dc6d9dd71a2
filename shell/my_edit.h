#pragma once
// Edit box that keeps its enabled look when it is disabled, unless the
// enable pass-through is set.
#include <QLineEdit>

class CMyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CMyEdit(QWidget* parent = nullptr);
    void SetEnablePassThrough(bool on);
    bool EnablePassThrough() const { return m_enablePassThrough != 0; }

protected:
    void changeEvent(QEvent* event) override;

private:
    int m_enablePassThrough = 0;
};
