#pragma once
// The hint the GRAPH page shows while the user brackets peaks for
// auto-alignment (or places a marker, or zooms): one text in a small child
// window without caption. An empty text keeps the standing hint.
#include <QFrame>
#include <string>

class QLabel;

class CAutoAlignMsg : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* kDefaultText =
        "Auto-align peaks by left clicking in the graph window to the left of the region of interest, and then drag "
        "the mouse to the right to bracket any peaks. ";

    CAutoAlignMsg(const std::string& text, QWidget* parent);
    std::string Text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_text;
    QLabel* m_label = nullptr;
};
