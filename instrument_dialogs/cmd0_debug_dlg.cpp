/*
 * Shows received CMD0 settings packets and sends one typed into the same fields. With a COM number
 * above 0, ReadPass takes packets from the dialog's own link; otherwise an observer set on the
 * driver delivers them. Both ways end in m_store and m_counter, from which ShowPacket fills the
 * window. Sending follows the same split, and the driver has to be detached before it goes away.
 */
#include "instrument_dialogs/cmd0_debug_dlg.h"

#include <QApplication>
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

// The index here is the field number everywhere: ShowPacket lists its values in this order, and
// BuildPacket picks its inputs by it.
const char* const CCMD0DebugDlg::kFieldNames[kFieldCount] = {
    "ucDutyCycleA",  "ucWavelenghtA", "ucWavelenghtB",  "ucATODGain",    "ucRotor",       "uiIntegrationTime",
    "iScanSpeed",    "uiScanDist",    "ulATODADataA0",  "ulATODADataA1", "ulATODADataB1", "ulATODADataB0",
    "ucCmd0CntlInfo", "ucPotPosition", "uiPistonPos",   "iPistonSpeed",  "uiTubeTopPistonPos",
    "uiTubeEndPistonPos",
};

namespace {
// A read starts with at most 451 bytes held, which leaves at least 61 of the 512.
constexpr size_t kCollectLimit = 452;
}

// A COM number above 0 wins over device, so a non-null m_device also means there is no own link.
CCMD0DebugDlg::CCMD0DebugDlg(int comNumber, VekDevice* device, QWidget* parent)
    : CDebugDialog(kTemplateId, comNumber, parent), m_device(comNumber > 0 ? nullptr : device) {
    setWindowTitle("Debug Window (CMD0 Settings)");
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 300, 200);
    // Two columns of nine: field 12 goes to column 1, row 3, at x 154 and y 56.
    for (int i = 0; i < kFieldCount; ++i)
        m_fields[i] = AddField(du, kFieldNames[i], kFirstEditId + i, 8 + 146 * (i / 9), 8 + 16 * (i % 9));
    m_countLabel = new QLabel("Number of CMD0 Packets Received: 0", this);
    shell::SetControlId(*m_countLabel, kCountLabelId);
    du.Place(*m_countLabel, 8, 156, 200, 10);
    auto* send = new QPushButton("Send Settings", this);
    shell::SetControlId(*send, 1);
    du.Place(*send, 8, 176, 70, 16);
    m_pause = new QPushButton("PAUSE (F3)", this);
    shell::SetControlId(*m_pause, 2);
    du.Place(*m_pause, 86, 176, 70, 16);
    connect(send, &QPushButton::clicked, this, [this] { OnSendSettings(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { OnPause(); });
    m_counter = MakePacketCounter();
    if (m_device) {
        auto store = m_store;
        auto counter = m_counter;
        // Captures copies of the store pointer and the counter instead of this, so the store stays
        // alive for a callback that outlasts the dialog.
        m_device->SetCmd0Observer([store, counter](const Cmd0SettingsPacket& p) {
            store->Keep(p);
            counter();
        });
    }
}

CCMD0DebugDlg::~CCMD0DebugDlg() {
    m_post.Revoke();
    StopReader();
    DetachDevice();
}

// The empty observer ends the driver's calls into the store. Calling this twice is harmless, which
// the destructor relies on after an earlier detach; later sends then fail with a message.
void CCMD0DebugDlg::DetachDevice() {
    if (m_device) m_device->SetCmd0Observer({});
    m_device = nullptr;
}

void CCMD0DebugDlg::ReadPass(platform::FtdiLink* link) {
    uint8_t buffer[512];
    size_t collected = 0;
    while (collected < kCollectLimit && !m_stop.load()) {
        size_t got = 0;
        if (!ReadChunk(link, buffer + collected, kCmd0Size, got) || got == 0) return;
        collected += got;
        size_t start = 0;
        Cmd0SettingsPacket p;
        // Searches everything collected so far, so a packet split over two chunks is found once
        // its last byte is in. Bytes behind it are dropped with the local buffer.
        if (collected >= kCmd0Size && FindCmd0Packet(buffer, collected, start, p)) {
            m_store->Keep(p);
            m_counter();
            return;
        }
    }
}

void CCMD0DebugDlg::ShowPacket() {
    m_countLabel->setText(QString::fromStdString(
        platform::CFormat("Number of CMD0 Packets Received: %d", ReceivedCount())));
    // A pause freezes only the fields; the count above goes on.
    if (IsPaused()) return;
    const auto stored = m_store->Get();
    if (!stored) return;
    const Cmd0SettingsPacket& p = *stored;
    // The zeros at 6 and 15 are placeholders for the two signed speeds, written again below with
    // %d; as unsigned, -5 would show as 4294967291.
    const unsigned values[kFieldCount] = {
        p.ucDutyCycleA, p.ucWavelenghtA, p.ucWavelenghtB, p.ucATODGain, p.ucRotor, p.uiIntegrationTime, 0,
        p.uiScanDist,   p.readings[0],   p.readings[1],   p.readings[4], p.readings[5], p.ucCmd0CntlInfo,
        p.ucPotPosition, p.uiPistonPos,  0,               p.uiTubeTopPistonPos, p.uiTubeEndPistonPos,
    };
    for (int i = 0; i < kFieldCount; ++i) SetFieldText(m_fields[i], platform::CFormat("%u", values[i]));
    SetFieldText(m_fields[6], platform::CFormat("%d", p.iScanSpeed));
    SetFieldText(m_fields[15], platform::CFormat("%d", p.iPistonSpeed));
}

void CCMD0DebugDlg::OnPause() { TogglePause(m_pause); }

bool CCMD0DebugDlg::BuildPacket(Cmd0SettingsPacket& out) {
    // The ten fields a host packet carries, with their messages.
    struct Input {
        int field;
        const char* error;
    };
    // The field number picks the edit, the row number picks the slot in values: the tube top is
    // field 16 but values[8].
    static const Input inputs[] = {
        {0, "Invalid duty cycle."},        {1, "Invalid wavelength for A"}, {2, "Invalid wavelength for B"},
        {3, "Invalid A to D gain"},        {4, "Invalid rotor value"},      {5, "Invalid integration time."},
        {6, "Invalid scan speed."},        {7, "Invalid scan distance."},   {16, "Invalid tube top position."},
        {17, "Invalid tube end position."},
    };
    int values[10] = {};
    for (int i = 0; i < 10; ++i) {
        auto value = ParseNumber(m_fields[inputs[i].field]->text().toStdString());
        if (!value) {
            PostError(inputs[i].error);
            return false;
        }
        values[i] = *value;
    }
    // Reached only when all ten inputs parsed, so a failure leaves out as it was. Fields not set
    // below keep their defaults.
    out = Cmd0SettingsPacket{};
    out.ucDutyCycleA = static_cast<uint8_t>(values[0]);
    out.ucWavelenghtA = static_cast<uint8_t>(values[1]);
    out.ucWavelenghtB = static_cast<uint8_t>(values[2]);
    out.ucATODGain = static_cast<uint8_t>(values[3]);
    out.ucRotor = static_cast<uint8_t>(values[4]);
    out.uiIntegrationTime = static_cast<uint16_t>(values[5]);
    out.iScanSpeed = static_cast<int16_t>(values[6]);
    out.uiScanDist = static_cast<uint16_t>(values[7]);
    out.uiTubeTopPistonPos = static_cast<uint16_t>(values[8]);
    out.uiTubeEndPistonPos = static_cast<uint16_t>(values[9]);
    return true;
}

bool CCMD0DebugDlg::OnSendSettings() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool sent = false;
    Cmd0SettingsPacket packet;
    if (BuildPacket(packet)) {
        const Cmd0Bytes bytes = EncodeCmd0(packet);
        if (ComNumber() > 0) {
            // Held until the write is done, so opening and sending count as one step on the link.
            std::unique_lock<std::mutex> lock = LockLink();
            platform::FtdiLink* link = OpenLink();
            sent = link && SendCmd0Raw(link, bytes);
        } else if (m_device) {
            // With the driver, success also needs the controller's echo of these settings; on the
            // own link a completed write is enough.
            sent = m_device->SendCmd0Packet(bytes) && m_device->WaitForCmd0Echo(packet);
        }
        if (!sent) ShowMessage("Error, unable to send CMD0 packet to uv unit.");
    }
    QApplication::restoreOverrideCursor();
    return sent;
}

}  // namespace instrument
