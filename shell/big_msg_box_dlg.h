#pragma once
// The window of the program-wide message box (see big_message_box.h):
// large-font text beside a picture icon chosen by the type, one or two
// buttons, always on top, optional auto-close; a frame along its edges
// (platform/box_frame.h) shows where it ends over a page.
#include <QDialog>
#include <QPixmap>
#include <memory>
#include <string>
#include <thread>

#include "platform/gui_post.h"

class QPushButton;

class CBigMsgBoxDlg : public QDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 211, kIdFirst = 1, kIdSecond = 2 };

    explicit CBigMsgBoxDlg(QWidget* parent = nullptr);
    ~CBigMsgBoxDlg() override;

    // Handlers: first button (and Enter), second button (and Escape), the
    // close request (close box and auto-close).
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnClose();
    // Title, icon, buttons by type, placement, topmost, auto-close start.
    void OnShowWindow();
    // Loads the type's icon once; no icon when the type has none or the
    // picture cannot be read.
    void LoadTypeIcon();

    // Icon file name for a type ("IconStop.PNG" ...), empty when none.
    static std::string IconFileForType(unsigned type);

    QPushButton* FirstButton() const { return m_firstButton; }
    QPushButton* SecondButton() const { return m_secondButton; }
    bool HasIcon() const { return m_icon != nullptr; }
    // The rectangle the text is drawn in (client pixels).
    QRect TextRect() const;

    unsigned m_autoCloseMs = 0;
    int m_result = 2;
    QWidget* m_parent = nullptr;
    std::unique_ptr<QPixmap> m_icon;
    unsigned m_type = 0;
    std::string m_text;
    std::string m_caption;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void accept() override;

private:
    QPushButton* m_firstButton = nullptr;
    QPushButton* m_secondButton = nullptr;
    platform::GuiPostGuard m_postGuard{this};
    std::jthread m_autoCloseThread;
    bool m_shown = false;
};

// Sleeps the box's auto-close time (woken early when the box ends), then
// posts the close request to the box; a box that has gone gets nothing.
void AutoCloseThreadProc(std::stop_token stop, platform::GuiPoster poster, CBigMsgBoxDlg* box, unsigned milliseconds);
