/*
 * Declares a window whose buttons and link work run on different threads. Requests cross to the
 * reader as atomic flags plus one packet slot under a mutex, and replies come back through a
 * shared store. The link is touched by ReadPass alone; in driver mode the packets go through
 * m_device instead.
 */
#pragma once
// "Debug Window (CMD1 Settings)": key packets sent by hand, menu walks, and
// the controller's replies field by field.
#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "instrument/controller_packet.h"
#include "instrument_dialogs/debug_dialog.h"

class QComboBox;

namespace instrument {

class CCMD1DebugDlg : public CDebugDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 144;
    // kMain to k4Scn must stay consecutive and in MenuJump order, because the buttons are created
    // as kMain + i.
    enum FieldId : int {
        kSendKey = 1203,
        kSendMenuStatus = 1204,
        kSendMenuVersion = 1185,
        kSendCntlInfo = 1205,
        kReceiveKey = 1208,
        kReceiveMenuStatus = 1209,
        kReceiveMenuVersion = 1186,
        kReceiveCntlInfo = 1210,
        kKeyCombo = 1578,
        kSendKeyPress = 1579,
        kMain = 1580,
        kSetup = 1581,
        kMscn = 1582,
        k4Scn = 1583,
        kPause = 1206,
        kSentLabel = 1207,
        kReceivedLabel = 1202,
    };
    enum MenuJump : int { kJumpMain = 0, kJumpSetup, kJumpMscn, kJump4Scn };

    CCMD1DebugDlg(int comNumber, VekDevice* device, QWidget* parent);
    ~CCMD1DebugDlg() override;

    // Clearing the pointer is enough, as this window sets no observer on the driver. Sends in
    // driver mode then end in an error message.
    void DetachDevice() { m_device = nullptr; }
    void OnSendKeyPress();
    void OnSendData();
    void OnMenuJump(MenuJump jump);
    void OnPause() { TogglePause(m_pauseButton); }
    int SentCount() const { return m_sent->load(); }
    QComboBox* KeyCombo() const { return m_keyCombo; }
    QLineEdit* SendField(int i) const { return m_send.at(i); }
    QLineEdit* ReceiveField(int i) const { return m_receive.at(i); }
    QLabel* SentLabel() const { return m_sentLabel; }
    QLabel* ReceivedLabel() const { return m_receivedLabel; }
    // Turns false when the reader takes the packet, which is before it is written; SentCount rises
    // only after a successful write.
    bool IsSendPending() const { return m_pendingSend.load(); }

protected:
    void showEvent(QShowEvent* event) override;
    void ReadPass(platform::FtdiLink* link) override;
    void ShowPacket() override;

private:
    // Reads the SEND column into a packet (GUI thread); false after an error.
    bool BuildPacket(Cmd1Bytes& out);
    void SendPacket(const Cmd1Bytes& bytes);
    void CountSent();

    // Null when the dialog has its own link, and after DetachDevice.
    VekDevice* m_device;
    std::shared_ptr<DebugPacketStore<Cmd1KeyPacket>> m_store = std::make_shared<DebugPacketStore<Cmd1KeyPacket>>();
    std::function<void()> m_counter;
    std::shared_ptr<std::atomic<int>> m_sent = std::make_shared<std::atomic<int>>(0);
    // One flag per MenuJump value, set by the GUI thread and cleared by the reader.
    std::array<std::atomic<bool>, 4> m_pendingJump{};
    std::atomic<bool> m_pendingSend{false};
    // Guards m_pendingPacket only; the link has its own lock.
    std::mutex m_pendingMutex;
    Cmd1Bytes m_pendingPacket{};
    std::array<QLineEdit*, 4> m_send{};
    std::array<QLineEdit*, 4> m_receive{};
    QComboBox* m_keyCombo = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QLabel* m_sentLabel = nullptr;
    QLabel* m_receivedLabel = nullptr;
};

}  // namespace instrument
