/*
 * Declares a display-only window fed by its own link or by the driver, never both. Packets pass
 * through a shared store, so whoever delivers them does not touch the widgets.
 */
#pragma once
// "Debug Window (CMD2 Data)": the controller's one-channel data packets.
#include <array>
#include <memory>

#include "instrument/controller_packet.h"
#include "instrument_dialogs/debug_dialog.h"

namespace instrument {

class CCMD2DebugDlg : public CDebugDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 145;
    static constexpr int kFirstEditId = 1208;  // 1208..1212
    static constexpr int kCountLabelId = 1207;

    CCMD2DebugDlg(int comNumber, VekDevice* device, QWidget* parent);
    ~CCMD2DebugDlg() override;
    void DetachDevice();
    QLineEdit* Field(int i) const { return m_fields.at(i); }
    QLabel* CountLabel() const { return m_countLabel; }

protected:
    void ReadPass(platform::FtdiLink* link) override;
    void ShowPacket() override;

private:
    // Null with an own link or after DetachDevice; otherwise the driver must outlive this pointer.
    VekDevice* m_device;
    // Shared because the driver's observer keeps a reference too.
    std::shared_ptr<DebugPacketStore<Cmd2DataPacket>> m_store = std::make_shared<DebugPacketStore<Cmd2DataPacket>>();
    std::function<void()> m_counter;
    std::array<QLineEdit*, 5> m_fields{};
    QLabel* m_countLabel = nullptr;
};

}  // namespace instrument
