#pragma once
// "Debug Window (CMD0 Settings)": the controller's settings packets field by
// field, and a settings packet sent by hand.
#include <array>
#include <memory>

#include "instrument/controller_packet.h"
#include "instrument_dialogs/debug_dialog.h"

namespace instrument {

class CCMD0DebugDlg : public CDebugDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 143;
    static constexpr int kFirstEditId = 1183;  // 18 edits, 1183..1200
    static constexpr int kCountLabelId = 1182;
    static constexpr int kFieldCount = 18;

    // Attached to device (registers as its CMD0 window) when comNumber <= 0.
    CCMD0DebugDlg(int comNumber, VekDevice* device, QWidget* parent);
    ~CCMD0DebugDlg() override;

    // Forgets the driver (before it goes away).
    void DetachDevice();
    // "Send Settings": false (and a message) when the packet could not be sent.
    bool OnSendSettings();
    void OnPause();
    QLineEdit* Field(int index) const { return m_fields.at(index); }
    QLabel* CountLabel() const { return m_countLabel; }
    QPushButton* PauseButton() const { return m_pause; }

    static const char* const kFieldNames[kFieldCount];

protected:
    void ReadPass(platform::FtdiLink* link) override;
    void ShowPacket() override;

private:
    bool BuildPacket(Cmd0SettingsPacket& out);

    VekDevice* m_device;
    std::shared_ptr<DebugPacketStore<Cmd0SettingsPacket>> m_store =
        std::make_shared<DebugPacketStore<Cmd0SettingsPacket>>();
    std::function<void()> m_counter;
    std::array<QLineEdit*, kFieldCount> m_fields{};
    QLabel* m_countLabel = nullptr;
    QPushButton* m_pause = nullptr;
};

}  // namespace instrument
