/*
 * Shows the latest CMD3 packet and a count of those received. ReadPass gathers bytes from the
 * dialog's own link, keeps each valid packet in m_store and calls m_counter; ShowPacket later
 * copies the stored packet into the fields. One pass can keep several packets, so the count may
 * rise by more than the fields show.
 */
#include "instrument_dialogs/cm3_debug_dlg.h"

#include <QLabel>
#include <QLineEdit>

#include "platform/c_locale.h"
#include "platform/dialog_units.h"
#include "platform/ftdi_link.h"
#include "shell/control_id.h"

namespace instrument {
namespace {
// A read starts with at most 232 bytes held, so at least 24 of the 256 are free.
constexpr size_t kCollectLimit = 232;
const char* const kNames[6] = {"Probe Channel A", "Probe Channel B", "Probe Channel C", "Probe Channel D",
                               "iPistonPos", "iPistonSpeed"};
}  // namespace

CCM3DebugDlg::CCM3DebugDlg(int comNumber, QWidget* parent) : CDebugDialog(kTemplateId, comNumber, parent) {
    setWindowTitle("Debug Window (CMD3 Data)");
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 170, 135);
    for (int i = 0; i < 6; ++i) m_fields[i] = AddField(du, kNames[i], kFirstEditId + i, 8, 8 + 16 * i, 80);
    m_countLabel = new QLabel("Number of CMD3 Packets Received: 0", this);
    shell::SetControlId(*m_countLabel, kCountLabelId);
    du.Place(*m_countLabel, 8, 112, 150, 10);
    m_counter = MakePacketCounter();
}

CCM3DebugDlg::~CCM3DebugDlg() {
    // ReadPass uses members of this class, so the reader has to stop before they are destroyed;
    // the base destructor would be too late.
    m_post.Revoke();
    StopReader();
}

void CCM3DebugDlg::ReadPass(platform::FtdiLink* link) {
    uint8_t buffer[256];
    size_t collected = 0;
    bool found = false;
    while (collected <= kCollectLimit && !found && !m_stop.load()) {
        size_t got = 0;
        if (!ReadChunk(link, buffer + collected, kCmd3Size, got) || got == 0) return;
        collected += got;
        // Every valid packet counts; the last one stays shown.
        for (size_t start = 0; start + kCmd3Size <= collected; ++start) {
            Cmd3ProbePacket p;
            if (!IsValidCmd3Packet(buffer + start, p)) continue;
            m_store->Keep(p);
            m_counter();
            // Ends the outer loop after this scan: another round would start at offset 0 and count
            // the same packet again.
            found = true;
            // Together with ++start this steps over the whole packet.
            start += kCmd3Size - 1;
        }
    }
}

void CCM3DebugDlg::ShowPacket() {
    m_countLabel->setText(
        QString::fromStdString(platform::CFormat("Number of CMD3 Packets Received: %d", ReceivedCount())));
    const auto stored = m_store->Get();
    if (!stored) return;
    const Cmd3ProbePacket& p = *stored;
    const int32_t probes[4] = {p.probeA, p.probeB, p.probeC, p.probeD};
    // Probe values print as unsigned, so -1 shows as 4294967295.
    for (int i = 0; i < 4; ++i) SetFieldText(m_fields[i], platform::CFormat("%u", static_cast<uint32_t>(probes[i])));
    SetFieldText(m_fields[4], platform::CFormat("%u", static_cast<unsigned>(static_cast<uint16_t>(p.iPistonPos))));
    SetFieldText(m_fields[5], platform::CFormat("%d", static_cast<int>(p.iPistonSpeed)));
}

}  // namespace instrument
