#pragma once
// Base of the packet debug windows. A window either hangs on the running
// controller driver, which hands it the packets it reads, or (COM number
// above 0) reads the controller itself on its own link in a reader thread.
// Either way the packet is copied under the window's mutex and the window
// is told through a posted update, at most every 501 ms.
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/gui_post.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class DialogUnits;
class FtdiLink;
}

namespace instrument {

class VekDevice;

// A decoded packet shared by the window, its reader and the driver's
// hand-overs, under the window mutex.
template <class Packet>
struct DebugPacketStore {
    std::mutex mutex;
    Packet packet{};
    bool have = false;

    void Keep(const Packet& p) {
        std::lock_guard<std::mutex> lock(mutex);
        packet = p;
        have = true;
    }
    // The packet when one came.
    std::optional<Packet> Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return have ? std::optional<Packet>(packet) : std::nullopt;
    }
};

class CDebugDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kUpdateIntervalMs = 501;
    // How long closing waits for the reader while the window keeps painting;
    // a menu walk in progress is itself bounded, and the join waits for it.
    static constexpr uint32_t kStopWaitMs = 10000;

    // comNumber > 0: own link and reader thread; otherwise attached.
    CDebugDialog(int templateId, int comNumber, QWidget* parent);
    // Derived windows stop the reader in their own destructors (it calls
    // their ReadPass); this one only makes sure.
    ~CDebugDialog() override;

    // "0x1A" and "x1A" read as hexadecimal, anything else as a decimal
    // prefix ("1a" and "1.5" read 1); nothing when no number is there.
    static std::optional<int> ParseNumber(const std::string& text);

    // Stores the text and shows it on the GUI thread; callable from any thread.
    void PostError(const std::string& text);
    // Sets the stop flag and waits for the reader to end.
    void StopReader();
    bool IsReaderRunning() const { return !m_ended->load(); }

    int ComNumber() const { return m_comNumber; }
    int TemplateId() const { return m_templateId; }
    int ReceivedCount() const { return m_received->load(); }
    bool IsPaused() const { return m_paused; }
    // The folder whose prefs.cfg gives the baud rate (default: the start folder).
    void SetStartDir(const std::string& folder) { m_startDir = folder; }

    // Where messages go; the default is a message box with an OK button.
    static void SetMessageHandler(std::function<void(const std::string&)> handler);
    static void ShowMessage(const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // One pass of the reader thread's loop, with the link held open.
    virtual void ReadPass(platform::FtdiLink* link) = 0;
    // Shows the stored packet (GUI thread).
    virtual void ShowPacket() = 0;

    // Counts one packet and posts an update when one is due. The function
    // keeps only shared state and the window's poster, so the driver may
    // still call it while the window goes away.
    std::function<void()> MakePacketCounter();
    void TogglePause(QPushButton* button);

    // The own link under its lock, opened when needed; null when it cannot be
    // opened. GUI-thread senders use it while the reader waits.
    std::unique_lock<std::mutex> LockLink();
    platform::FtdiLink* OpenLink();
    // Reads up to count bytes under the link lock.
    bool ReadChunk(platform::FtdiLink* link, uint8_t* buffer, size_t count, size_t& got);

    QLineEdit* AddField(const platform::DialogUnits& du, const char* label, int id, int x, int y, int labelWidth = 70);
    void SetFieldText(QLineEdit* edit, const std::string& text);

    std::shared_ptr<std::atomic<int>> m_received = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<uint32_t>> m_lastUpdate = std::make_shared<std::atomic<uint32_t>>(0);
    std::atomic<bool> m_stop{false};
    bool m_paused = false;
    platform::GuiPostGuard m_post{this};

private:
    void ReaderLoop();
    void ShowStoredError();

    int m_templateId;
    int m_comNumber;
    std::string m_startDir;
    std::shared_ptr<std::atomic<bool>> m_ended = std::make_shared<std::atomic<bool>>(true);
    std::mutex m_errorMutex;
    std::string m_errorText;
    std::mutex m_linkMutex;
    std::unique_ptr<platform::FtdiLink> m_link;
    bool m_linkFailed = false;  // reader thread only
    std::thread m_reader;
};

}  // namespace instrument
