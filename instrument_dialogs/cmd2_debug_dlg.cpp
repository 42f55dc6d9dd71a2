/*
 * Shows the latest CMD2 packet and how many have come. Packets arrive either from the dialog's own
 * link in ReadPass or, without a COM number, from an observer set on the driver. Both put the
 * packet in m_store first and then call m_counter, and ShowPacket reads the store on its own
 * schedule. The observer stays set until DetachDevice, which must run while the driver still
 * exists.
 */
#include "instrument_dialogs/cmd2_debug_dlg.h"

#include <QLabel>
#include <QLineEdit>

#include "instrument/vek_device.h"
#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/ftdi_link.h"
#include "shell/control_id.h"

namespace instrument {
namespace {
constexpr size_t kBufferSize = 256;
// ShowPacket writes the fields by these indexes.
const char* const kNames[5] = {"ulATODADataSample", "ulATODADataSource", "ucCmd2CntlInfo", "uiPistonPos",
                               "iPistonspeed"};
}  // namespace

CCMD2DebugDlg::CCMD2DebugDlg(int comNumber, VekDevice* device, QWidget* parent)
    : CDebugDialog(kTemplateId, comNumber, parent), m_device(comNumber > 0 ? nullptr : device) {
    setWindowTitle("Debug Window (CMD2 Data)");
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 170, 120);
    for (int i = 0; i < 5; ++i) m_fields[i] = AddField(du, kNames[i], kFirstEditId + i, 8, 8 + 16 * i, 80);
    m_countLabel = new QLabel("Number of CMD2 Packets Received: 0", this);
    shell::SetControlId(*m_countLabel, kCountLabelId);
    du.Place(*m_countLabel, 8, 96, 150, 10);
    m_counter = MakePacketCounter();
    if (m_device) {
        auto store = m_store;
        auto counter = m_counter;
        // Holds the store by shared pointer and not through this, so a late call does not reach
        // into a destroyed dialog.
        m_device->SetCmd2Observer([store, counter](const Cmd2DataPacket& p) {
            store->Keep(p);
            counter();
        });
    }
}

CCMD2DebugDlg::~CCMD2DebugDlg() {
    m_post.Revoke();
    // The reader calls ReadPass on this object, so it stops while the members are still there.
    StopReader();
    DetachDevice();
}

void CCMD2DebugDlg::DetachDevice() {
    if (m_device) m_device->SetCmd2Observer({});
    m_device = nullptr;
}

void CCMD2DebugDlg::ReadPass(platform::FtdiLink* link) {
    uint8_t buffer[kBufferSize];
    size_t collected = 0;
    // Checks for room for a full chunk before each read, so the last one ends at byte 256 at the
    // latest.
    while (collected + kCmd2Size <= kBufferSize && !m_stop.load()) {
        size_t got = 0;
        if (!ReadChunk(link, buffer + collected, kCmd2Size, got) || got == 0) return;
        collected += got;
        size_t start = 0;
        Cmd2DataPacket p;
        if (collected >= kCmd2Size && FindCmd2Packet(buffer, collected, start, p)) {
            m_store->Keep(p);
            m_counter();
            // One packet per pass; the next pass starts with an empty buffer.
            return;
        }
    }
}

void CCMD2DebugDlg::ShowPacket() {
    m_countLabel->setText(
        QString::fromStdString(platform::CFormat("Number of CMD2 Packets Received: %d", ReceivedCount())));
    const auto stored = m_store->Get();
    if (!stored) return;
    const Cmd2DataPacket& p = *stored;
    SetFieldText(m_fields[0], platform::CFormat("%u", p.ulATODADataSample));
    SetFieldText(m_fields[1], platform::CFormat("%u", p.ulATODADataSource));
    SetFieldText(m_fields[2], platform::CFormat("%u", static_cast<unsigned>(p.ucCmd2CntlInfo)));
    SetFieldText(m_fields[3], platform::CFormat("%u", static_cast<unsigned>(p.uiPistonPos)));
    // The speed is the only signed field here, hence %d.
    SetFieldText(m_fields[4], platform::CFormat("%d", static_cast<int>(p.iPistonspeed)));
}

}  // namespace instrument
