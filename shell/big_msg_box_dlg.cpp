/*
 * Shows one message with a picture and one or two buttons chosen by m_type, and leaves the answer
 * in m_result. Caption, type and auto-close time are used at the first show, so they must be set
 * before it; the text is read at each paint. Clicks, Escape, the close box and the auto-close
 * thread all end in one of the two button handlers, which store the answer and call done().
 */
#include "shell/big_msg_box_dlg.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>
#include <condition_variable>
#include <mutex>

#include "platform/box_frame.h"
#include "platform/dialog_units.h"
#include "platform/file_system.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"
#include "shell/control_id.h"

CBigMsgBoxDlg::CBigMsgBoxDlg(QWidget* parent) : QDialog(parent), m_parent(parent) {
    platform::DialogUnits du("MS Shell Dlg", 14);
    du.ApplyToDialog(*this, 207, 113);
    setWindowTitle(QStringLiteral("Message"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_firstButton = new QPushButton(QStringLiteral("OK"), this);
    du.Place(*m_firstButton, 79, 92, 50, 14);
    shell::SetControlId(*m_firstButton, kIdFirst);
    m_firstButton->setDefault(true);
    m_secondButton = new QPushButton(QStringLiteral("NO"), this);
    du.Place(*m_secondButton, 112, 92, 50, 14);
    shell::SetControlId(*m_secondButton, kIdSecond);
    connect(m_firstButton, &QPushButton::clicked, this, &CBigMsgBoxDlg::OnBnClickedOk);
    connect(m_secondButton, &QPushButton::clicked, this, &CBigMsgBoxDlg::OnBnClickedCancel);
}

// Members are destroyed in reverse order, so the thread, declared after m_postGuard, is joined
// while the guard still exists.
CBigMsgBoxDlg::~CBigMsgBoxDlg() {
    // No close request may reach the box once it is going; the thread is
    // woken by the stop request and joined by the jthread.
    m_postGuard.Revoke();
}

std::string CBigMsgBoxDlg::IconFileForType(unsigned type) {
    switch (type) {
    case 1: return "IconInfo.PNG";
    case 4: return "IconQuestion.PNG";
    case 16: return "IconStop.PNG";
    case 32: return "IconQuestion.PNG";
    case 48: return "IconExclamation.PNG";
    case 64: return "IconInfo.PNG";
    default: return {};
    }
}

// m_icon is set only after a good load. A type without a picture keeps it null, and TextRect then
// gives the icon's space to the text.
void CBigMsgBoxDlg::LoadTypeIcon() {
    if (m_icon) return;
    std::string file = IconFileForType(m_type);
    if (file.empty()) return;
    std::string path = platform::ResolvePath(platform::JoinPath(platform::JoinPath(AppStartDir(), "Images"), file));
    auto picture = std::make_unique<QPixmap>();
    if (picture->load(QString::fromStdString(path)) && !picture->isNull()) m_icon = std::move(picture);
}

void CBigMsgBoxDlg::OnBnClickedOk() {
    m_result = m_type == 4 ? platform::kIdYes : platform::kIdOk;
    done(m_result);
}

void CBigMsgBoxDlg::OnBnClickedCancel() {
    m_result = platform::kIdNo;
    done(m_result);
}

void CBigMsgBoxDlg::OnClose() {
    // done() hides the box, so a close request that comes after an answer stops here and cannot
    // overwrite m_result.
    if (!isVisible()) return;
    // Closing is the second button's command, whatever buttons are shown.
    m_result = platform::kIdCancel;
    OnBnClickedCancel();
}

void CBigMsgBoxDlg::accept() { OnBnClickedOk(); }
void CBigMsgBoxDlg::reject() { OnBnClickedCancel(); }

void CBigMsgBoxDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();
}

void CBigMsgBoxDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        OnShowWindow();
    }
}

void CBigMsgBoxDlg::OnShowWindow() {
    setWindowTitle(QString::fromStdString(m_caption));
    LoadTypeIcon();
    if (m_type == 4) {
        m_firstButton->setText(QStringLiteral("YES"));
        m_secondButton->show();
    } else if (m_type == 1) {
        m_secondButton->setText(QStringLiteral("CANCEL"));
        m_secondButton->show();
    } else {
        m_secondButton->hide();
    }
    // The first button mirrors the second about the vertical centre line.
    int evenWidth = width() & ~1;
    m_firstButton->move(evenWidth - m_secondButton->x() - m_firstButton->width(), m_firstButton->y());
    update();
    if (m_autoCloseMs != 0)
        m_autoCloseThread = std::jthread(AutoCloseThreadProc, m_postGuard.Poster(), this, m_autoCloseMs);
}

QRect CBigMsgBoxDlg::TextRect() const {
    // QRect takes its bottom right corner as the last pixel inside, hence the -1. With a 48 pixel
    // icon, width 414 and buttons at y 200, the text gets x 78 to 393 and y 20 to 178.
    int iconWidth = m_icon ? m_icon->width() : 0;
    int buttonTop = m_firstButton->y();
    return QRect(QPoint(iconWidth + 30, 20), QPoint(width() - 20 - 1, buttonTop - 21 - 1));
}

void CBigMsgBoxDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    int buttonTop = m_firstButton->y();
    painter.fillRect(QRect(QPoint(10, 20), QPoint(width() - 10 - 1, buttonTop - 20 - 1)), Qt::white);
    LoadTypeIcon();
    if (m_icon) painter.drawPixmap(20, 20, *m_icon);
    painter.setFont(m_firstButton->font());
    painter.setPen(Qt::black);
    painter.drawText(TextRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(m_text));
    platform::PaintBoxFrame(painter, *this);
}

void AutoCloseThreadProc(std::stop_token stop, platform::GuiPoster poster, CBigMsgBoxDlg* box, unsigned milliseconds) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is always false, so the wait ends by timeout or stop request and returns false
    // for both; the next check tells them apart.
    if (wake.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [] { return false; })) return;
    if (stop.stop_requested()) return;
    // The poster's receiver is the box itself: the call is dropped when the
    // box has gone, so box is only dereferenced while it exists.
    poster.Post([box] { box->OnClose(); });
}
