#pragma once
// Push button whose text wraps onto more lines when one line is too narrow
// for it, centred in the button, as a multi-line button of a dialog
// template does. A run button whose text grows while a run goes on keeps
// all of it inside the button.
#include <QPushButton>

class CMultiLineButton : public QPushButton {
    Q_OBJECT
public:
    explicit CMultiLineButton(const QString& text = QString(), QWidget* parent = nullptr);

    // Where the text is drawn: the style's contents area of the button.
    QRect TextRect() const;
    static constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

protected:
    void paintEvent(QPaintEvent* event) override;
};
