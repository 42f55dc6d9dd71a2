#pragma once
// "Debug Window (CMD3 Data)": the controller's scan data packets. It reads
// only on its own link; attached to the driver it shows nothing.
#include <array>
#include <memory>

#include "instrument/controller_packet.h"
#include "instrument_dialogs/debug_dialog.h"

namespace instrument {

class CCM3DebugDlg : public CDebugDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 183;
    static constexpr int kFirstEditId = 1577;  // 1577..1582
    static constexpr int kCountLabelId = 1576;

    CCM3DebugDlg(int comNumber, QWidget* parent);
    ~CCM3DebugDlg() override;
    QLineEdit* Field(int i) const { return m_fields.at(i); }
    QLabel* CountLabel() const { return m_countLabel; }

protected:
    void ReadPass(platform::FtdiLink* link) override;
    void ShowPacket() override;

private:
    std::shared_ptr<DebugPacketStore<Cmd3ProbePacket>> m_store = std::make_shared<DebugPacketStore<Cmd3ProbePacket>>();
    std::function<void()> m_counter;
    std::array<QLineEdit*, 6> m_fields{};
    QLabel* m_countLabel = nullptr;
};

}  // namespace instrument
