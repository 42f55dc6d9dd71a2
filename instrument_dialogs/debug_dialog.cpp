/*
 * Runs the life of a packet window: its reader thread, its serial link and the hand-over of news
 * to the GUI thread. Showing the window starts the reader, which opens the link, calls the derived
 * ReadPass again and again, and reopens the link after a failed read. Packets and errors reach the
 * screen through posted calls, never straight from the reader. Closing or destroying the window
 * sets the stop flag and joins the thread. One mutex guards the link, another the stored error
 * text.
 */
#include "instrument_dialogs/debug_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cctype>

#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/clock.h"
#include "platform/dialog_units.h"
#include "platform/ftdi_link.h"
#include "platform/modal.h"
#include "shell/app_main_window.h"
#include "shell/control_id.h"

namespace instrument {
namespace {

// A function-local static is built on first use, so the handler can be set at any point of
// start-up. Empty means the message box is used.
std::function<void(const std::string&)>& MessageHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

// A link that cannot be opened is tried again after this pause, so a
// missing device does not make the thread spin.
constexpr uint32_t kReopenPauseMs = 200;

}  // namespace

CDebugDialog::CDebugDialog(int templateId, int comNumber, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_comNumber(comNumber), m_startDir(AppStartDir()) {
    // Closing only hides the window, so the owner keeps the object and a later show can start a
    // new reader.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CDebugDialog::~CDebugDialog() {
    // Revoked first, because StopReader pumps events and an update posted by the reader could
    // otherwise call into a window already being destroyed.
    m_post.Revoke();
    StopReader();
}

void CDebugDialog::SetMessageHandler(std::function<void(const std::string&)> handler) {
    MessageHandler() = std::move(handler);
}

void CDebugDialog::ShowMessage(const std::string& text) {
    if (MessageHandler()) {
        MessageHandler()(text);
        return;
    }
    QMessageBox::warning(platform::TopLiveWindow(nullptr), "Debug Window", QString::fromStdString(text),
                         QMessageBox::Ok);
}

std::optional<int> CDebugDialog::ParseNumber(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An x anywhere selects hexadecimal, and x characters at both ends are trimmed. "x1A" becomes
    // "1a" and gives 26; "0x1A" stays "0x1a", whose prefix %x accepts, and also gives 26; "12x"
    // gives 18. A text of x alone gives nothing.
    if (lower.find('x') != std::string::npos) {
        const size_t first = lower.find_first_not_of('x');
        const size_t last = lower.find_last_not_of('x');
        if (first == std::string::npos) return std::nullopt;
        const std::string digits = lower.substr(first, last - first + 1);
        unsigned hex = 0;
        if (platform::CScan(digits.c_str(), "%x", &hex) != 1) return std::nullopt;
        return static_cast<int>(hex);
    }
    return platform::CParseInt(lower);
}

void CDebugDialog::PostError(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        // There is room for one text: a newer error replaces one not yet shown. The later of the
        // two posted calls then finds the text empty and shows nothing.
        m_errorText = text;
    }
    m_post.Poster().Post([this] { ShowStoredError(); });
}

void CDebugDialog::ShowStoredError() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        // The text is taken out under the lock and shown after it is released, so an open message
        // box does not block a thread in PostError.
        text.swap(m_errorText);
    }
    if (!text.empty()) ShowMessage(text);
}

std::function<void()> CDebugDialog::MakePacketCounter() {
    auto received = m_received;
    auto lastUpdate = m_lastUpdate;
    platform::GuiPoster poster = m_post.Poster();
    return [received, lastUpdate, poster, this] {
        received->fetch_add(1);
        const uint32_t now = platform::TimeMs();
        // Unsigned subtraction survives the wrap of the millisecond clock: from 4294967200 to 405
        // the difference is 501, so an update is due.
        if (now - lastUpdate->load() < kUpdateIntervalMs) return;
        lastUpdate->store(now);
        // Runs only while the window is alive (the poster drops it after).
        poster.Post([this] { ShowPacket(); });
    };
}

void CDebugDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A joinable thread means a reader already exists, so showing the window again does not start
    // a second one.
    if (m_comNumber <= 0 || m_reader.joinable()) return;
    // The flags are set before the thread starts, so a stop asked for at
    // once is never lost.
    m_stop = false;
    m_ended->store(false);
    m_reader = std::thread([this] { ReaderLoop(); });
}

void CDebugDialog::closeEvent(QCloseEvent* event) {
    StopReader();
    QDialog::closeEvent(event);
}

void CDebugDialog::StopReader() {
    m_stop = true;
    if (!m_reader.joinable()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Painting goes on until the reader reports its end or 10000 ms pass; the join then waits
    // without limit. Must not be called from the reader itself, which cannot join itself.
    if (platform::IsGuiThread()) platform::PumpEvents(kStopWaitMs, [this] { return m_ended->load(); });
    QApplication::restoreOverrideCursor();
    m_reader.join();
}

void CDebugDialog::ReaderLoop() {
    while (!m_stop.load()) {
        platform::FtdiLink* link = nullptr;
        {
            std::unique_lock<std::mutex> lock = LockLink();
            link = OpenLink();
        }
        if (!link) {
            // The 200 ms pause is cut into ten 20 ms steps, so a stop request is noticed within
            // about one step.
            for (uint32_t waited = 0; waited < kReopenPauseMs && !m_stop.load(); waited += 20) platform::SleepMs(20);
            continue;
        }
        m_linkFailed = false;
        // Called without the link lock, since ReadChunk takes that non-recursive mutex itself. The
        // raw pointer stays valid because both resets of m_link are in this loop, on this thread.
        ReadPass(link);
        if (m_linkFailed) {
            // A hung-up link fails every read at once: close it and open the
            // port again on a later pass (after a replug it is back).
            {
                std::unique_lock<std::mutex> lock = LockLink();
                m_link.reset();
            }
            for (uint32_t waited = 0; waited < kReopenPauseMs && !m_stop.load(); waited += 20) platform::SleepMs(20);
            continue;
        }
        std::this_thread::yield();
    }
    {
        std::unique_lock<std::mutex> lock = LockLink();
        m_link.reset();
    }
    // Set last, after the link is closed, so the join in StopReader has almost nothing left to
    // wait for.
    m_ended->store(true);
}

std::unique_lock<std::mutex> CDebugDialog::LockLink() { return std::unique_lock<std::mutex>(m_linkMutex); }

// The caller must hold LockLink. m_link keeps ownership; the returned pointer is borrowed.
platform::FtdiLink* CDebugDialog::OpenLink() {
    if (!m_link && m_comNumber > 0) m_link = OpenFtdiByComPort(m_comNumber, m_startDir);
    return m_link.get();
}

bool CDebugDialog::ReadChunk(platform::FtdiLink* link, uint8_t* buffer, size_t count, size_t& got) {
    std::unique_lock<std::mutex> lock = LockLink();
    got = 0;
    const bool ok = link->Read(buffer, count, got);
    // Makes ReaderLoop drop the link once the current ReadPass returns.
    if (!ok) m_linkFailed = true;
    return ok;
}

void CDebugDialog::TogglePause(QPushButton* button) {
    m_paused = !m_paused;
    button->setText(m_paused ? "RESUME (F3)" : "PAUSE (F3)");
    // Brings the window up to date at once instead of waiting for the next packet.
    if (!m_paused) ShowPacket();
}

QLineEdit* CDebugDialog::AddField(const platform::DialogUnits& du, const char* label, int id, int x, int y,
                                  int labelWidth) {
    auto* caption = new QLabel(label, this);
    du.Place(*caption, x, y + 2, labelWidth, 10);
    auto* edit = new QLineEdit(this);
    shell::SetControlId(*edit, id);
    // With the default label width of 70, a field at x 10 has its edit box at 82.
    du.Place(*edit, x + labelWidth + 2, y, 60, 12);
    return edit;
}

void CDebugDialog::SetFieldText(QLineEdit* edit, const std::string& text) {
    if (edit) edit->setText(QString::fromStdString(text));
}

}  // namespace instrument
