/*
 * Sends CMD1 key packets and menu walks to the controller and shows its replies. With an own link
 * the GUI thread only leaves requests in m_pendingJump, m_pendingPacket and m_pendingSend, and
 * ReadPass carries them out on the reader thread before it listens for a reply. Without one, a
 * packet goes straight to the driver and menu jumps are ignored. Replies read by ReadPass reach
 * ShowPacket through m_store.
 */
#include "instrument_dialogs/cmd1_debug_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "instrument/vek_device.h"
#include "instrument/vek_menus.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/ftdi_link.h"
#include "shell/control_id.h"

namespace instrument {
namespace {
// A read starts with at most 245 bytes held, so the buffer of 256 + kCmd1Size always has room for
// one more packet.
constexpr size_t kCollectLimit = 246;
// Index order of m_send, m_receive and the value arrays in BuildPacket and ShowPacket.
const char* const kCaptions[4] = {"ucUVKeyPressed", "ucUVMenuStatus", "ucUVMenuVersion", "ucCntlInfo"};
}  // namespace

CCMD1DebugDlg::CCMD1DebugDlg(int comNumber, VekDevice* device, QWidget* parent)
    : CDebugDialog(kTemplateId, comNumber, parent), m_device(comNumber > 0 ? nullptr : device) {
    setWindowTitle("Debug Window (CMD1 Settings)");
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 310, 170);
    auto* sendCaption = new QLabel("SEND", this);
    du.Place(*sendCaption, 80, 4, 60, 10);
    auto* receiveCaption = new QLabel("RECEIVE", this);
    du.Place(*receiveCaption, 230, 4, 60, 10);
    // The control ids of a column are not consecutive, so they are listed instead of counted up
    // from a first id.
    const int sendIds[4] = {kSendKey, kSendMenuStatus, kSendMenuVersion, kSendCntlInfo};
    const int receiveIds[4] = {kReceiveKey, kReceiveMenuStatus, kReceiveMenuVersion, kReceiveCntlInfo};
    for (int i = 0; i < 4; ++i) {
        m_send[i] = AddField(du, kCaptions[i], sendIds[i], 8, 18 + 16 * i);
        m_receive[i] = AddField(du, kCaptions[i], receiveIds[i], 158, 18 + 16 * i);
        m_receive[i]->setReadOnly(true);
    }
    m_keyCombo = new QComboBox(this);
    shell::SetControlId(*m_keyCombo, kKeyCombo);
    du.Place(*m_keyCombo, 8, 90, 60, 14);
    auto button = [&](const char* text, int id, int x, int y, int w) {
        auto* b = new QPushButton(text, this);
        shell::SetControlId(*b, id);
        du.Place(*b, x, y, w, 14);
        return b;
    };
    connect(button("Send Key Press", kSendKeyPress, 72, 90, 70), &QPushButton::clicked, this,
            [this] { OnSendKeyPress(); });
    const char* jumps[4] = {"MAIN", "SETUP", "MSCN", "4SCN"};
    // Relies on kMain to k4Scn being consecutive and in the order of MenuJump: i = 2 gives id 1582
    // and kJumpMscn. The lambda copies i because it runs long after the loop.
    for (int i = 0; i < 4; ++i)
        connect(button(jumps[i], kMain + i, 8 + 52 * i, 110, 48), &QPushButton::clicked, this,
                [this, i] { OnMenuJump(static_cast<MenuJump>(i)); });
    connect(button("Send Data", 1, 8, 148, 60), &QPushButton::clicked, this, [this] { OnSendData(); });
    m_pauseButton = button("PAUSE (F3)", kPause, 72, 148, 60);
    connect(m_pauseButton, &QPushButton::clicked, this, [this] { OnPause(); });
    m_sentLabel = new QLabel("Number of CMD1 Packets Sent: 0", this);
    shell::SetControlId(*m_sentLabel, kSentLabel);
    du.Place(*m_sentLabel, 8, 130, 140, 10);
    m_receivedLabel = new QLabel("Number of CMD1 Packets Received: 0", this);
    shell::SetControlId(*m_receivedLabel, kReceivedLabel);
    du.Place(*m_receivedLabel, 158, 130, 140, 10);
    m_counter = MakePacketCounter();
}

CCMD1DebugDlg::~CCMD1DebugDlg() {
    m_post.Revoke();
    StopReader();
}

void CCMD1DebugDlg::showEvent(QShowEvent* event) {
    // A dialog can be shown many times; the list is filled only once, which also keeps the user's
    // selection. The item index equals the key number, with NO_KEY as 0.
    if (m_keyCombo->count() == 0) {
        m_keyCombo->addItem("NO_KEY");
        for (int k = 1; k <= 10; ++k) m_keyCombo->addItem(QString("KEY_%1").arg(k));
        m_keyCombo->setCurrentIndex(0);
    }
    CDebugDialog::showEvent(event);
}

bool CCMD1DebugDlg::BuildPacket(Cmd1Bytes& out) {
    // Read in this order, each with its message.
    struct Input {
        int field;
        const char* error;
    };
    // The order decides only which error is reported first, since values are stored by field
    // number. With both the control info and the key unreadable, only "Invalid Cntl Info."
    // appears.
    static const Input inputs[] = {{3, "Invalid Cntl Info."},
                                   {1, "Invalid menu status"},
                                   {2, "Invalid menu version"},
                                   {0, "Invalid UV Key Pressed"}};
    int values[4] = {};
    for (const Input& in : inputs) {
        auto value = ParseNumber(m_send[in.field]->text().toStdString());
        if (!value) {
            PostError(in.error);
            return false;
        }
        values[in.field] = *value;
    }
    Cmd1KeyPacket p;
    p.ucUVKeyPressed = static_cast<uint8_t>(values[0]);
    p.ucUVMenuStatus = static_cast<uint8_t>(values[1]);
    p.ucUVMenuVersion = static_cast<uint8_t>(values[2]);
    p.ucCntlInfo = static_cast<uint8_t>(values[3]);
    out = EncodeCmd1(p);
    return true;
}

// Runs on the reader thread for an own link and on the GUI thread for the driver, so the label is
// changed through a posted call. The number travels with the post, so each update shows the count
// at its own send.
void CCMD1DebugDlg::CountSent() {
    const int sent = m_sent->fetch_add(1) + 1;
    m_post.Poster().Post([this, sent] {
        m_sentLabel->setText(QString::fromStdString(platform::CFormat("Number of CMD1 Packets Sent: %d", sent)));
    });
}

void CCMD1DebugDlg::SendPacket(const Cmd1Bytes& bytes) {
    if (ComNumber() > 0) {
        // The reader thread sends it between its reads.
        {
            // The packet must be in place before the flag goes up, or the reader could send the
            // previous one. There is a single slot: a newer packet replaces one not yet picked up.
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            m_pendingPacket = bytes;
        }
        m_pendingSend = true;
        return;
    }
    if (m_device && m_device->SendCmd1Packet(bytes)) CountSent();
    else ShowMessage("Error, unable to send CMD1 packet to uv unit.");
}

void CCMD1DebugDlg::OnSendKeyPress() {
    const int key = m_keyCombo->currentIndex();
    // The index is -1 while the list is empty, as it is before the first show.
    if (key < 0) {
        ShowMessage("Error, invalid key selected.");
        return;
    }
    // Goes through the SEND fields so that the window shows what is sent: KEY_3 gives 3, 10, 26
    // and 0, which OnSendData then parses like typed input.
    SetFieldText(m_send[0], std::to_string(key));
    SetFieldText(m_send[1], "10");
    SetFieldText(m_send[2], "26");
    SetFieldText(m_send[3], "0");
    OnSendData();
}

void CCMD1DebugDlg::OnSendData() {
    Cmd1Bytes bytes;
    if (BuildPacket(bytes)) SendPacket(bytes);
    else if (ComNumber() <= 0) ShowMessage("Error, unable to send CMD1 packet to uv unit.");
}

void CCMD1DebugDlg::OnMenuJump(MenuJump jump) {
    // Repeated clicks on one menu before the reader looks merge into one walk.
    if (ComNumber() > 0) m_pendingJump[jump] = true;
}

void CCMD1DebugDlg::ReadPass(platform::FtdiLink* link) {
    static const char* const kJumpErrors[4] = {"Error trying to go to main menu.", "Error trying to go to setup menu.",
                                               "Error trying to go to MSCN menu.", "Error trying to go to 4SCN menu."};
    for (int jump = 0; jump < 4; ++jump) {
        // Clearing the flag before the walk lets a click made during it count as a new request.
        // Waiting walks are served in menu order, not click order.
        if (!m_pendingJump[jump].exchange(false)) continue;
        // Held for the whole walk, which is why the walk functions get no lock of their own.
        std::unique_lock<std::mutex> lock = LockLink();
        bool ok = false;
        switch (jump) {
        case kJumpMain: ok = GoToVekMain(link, nullptr); break;
        case kJumpSetup: ok = GoToVekSetup(link, nullptr); break;
        case kJumpMscn: ok = GoToVekMscn(link, nullptr); break;
        default: ok = GoToVek4Scn(link, nullptr); break;
        }
        if (!ok) PostError(kJumpErrors[jump]);
        break;  // one walk per pass
    }
    // The flag drops before the packet is copied, so one queued in between raises it again and is
    // not lost.
    if (m_pendingSend.exchange(false)) {
        Cmd1Bytes bytes;
        {
            // Held only for the copy, so the GUI thread never waits here for a link write.
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            bytes = m_pendingPacket;
        }
        bool ok = false;
        {
            std::unique_lock<std::mutex> lock = LockLink();
            ok = SendCmd1Raw(link, bytes);
        }
        if (ok) CountSent();
        else PostError("Error, unable to send CMD1 packet to uv unit.");
    }
    uint8_t buffer[256 + kCmd1Size];
    size_t collected = 0;
    // A new send request ends the listening early, so that the next pass can send it; a menu jump
    // waits until the pass ends.
    while (collected < kCollectLimit && !m_stop.load() && !m_pendingSend.load()) {
        size_t got = 0;
        if (!ReadChunk(link, buffer + collected, kCmd1Size, got) || got == 0) return;
        collected += got;
        size_t start = 0;
        Cmd1KeyPacket reply;
        if (collected >= kCmd1Size && FindCmd1Packet(buffer, collected, start, reply)) {
            m_store->Keep(reply);
            m_counter();
            return;
        }
    }
}

void CCMD1DebugDlg::ShowPacket() {
    m_receivedLabel->setText(
        QString::fromStdString(platform::CFormat("Number of CMD1 Packets Received: %d", ReceivedCount())));
    // Counting goes on during a pause; the fields take the latest stored reply at the first update
    // after it.
    if (IsPaused()) return;
    const auto stored = m_store->Get();
    if (!stored) return;
    const Cmd1KeyPacket& p = *stored;
    const unsigned values[4] = {p.ucUVKeyPressed, p.ucUVMenuStatus, p.ucUVMenuVersion, p.ucCntlInfo};
    for (int i = 0; i < 4; ++i) SetFieldText(m_receive[i], platform::CFormat("%u", values[i]));
}

}  // namespace instrument
