/*
 * Opens one packet window at a time, on the session's controller or on a port chosen in a dialog,
 * and holds the session for as long as that window stands.
 */
#include "graphpage/run/debug_windows.h"

#include "instrument/acquisition_session.h"
#include "instrument_dialogs/debug_dialog.h"
#include "instrument_dialogs/select_debug_dlg.h"
#include "instrument_dialogs/select_ftdi_dlg.h"
#include "instrument/vek_device.h"
#include "platform/modal.h"

DebugWindows::DebugWindows() = default;
DebugWindows::~DebugWindows() { Close(); }

instrument::CDebugDialog* DebugWindows::Window(int which) const {
    const auto i = static_cast<size_t>(which);
    // -1 and 4 both give null, as does a slot whose window is not open.
    return which >= 0 && i < m_windows.size() ? m_windows[i].get() : nullptr;
}

void DebugWindows::Close() {
    // Windows go before the session: they may hold a plain pointer to its controller.
    for (auto& window : m_windows) window.reset();
    m_session.reset();
}

void DebugWindows::Open(QWidget* parent, std::shared_ptr<instrument::AcquisitionSession> session) {
    instrument::VekDevice* vek = session ? session->GetVekDevice() : nullptr;
    int port = 0;
    if (!vek) {
        instrument::CSelectFTDIDlg chooser(parent);
        if (platform::RunModal(chooser) != platform::kIdOk || chooser.ChosenComPort() <= 0) return;
        port = chooser.ChosenComPort();
        // A session without a controller is not kept; the window works on the port alone.
        session.reset();
    }
    instrument::CSelectDebugDlg select(parent);
    if (platform::RunModal(select) != platform::kIdOk) return;
    // Only after both dialogs are accepted, so cancelling leaves the open window as it was.
    Close();
    const int choice = select.Chosen();
    std::unique_ptr<instrument::CDebugDialog> window =
        instrument::CSelectDebugDlg::CreateWindow(choice, port, vek, nullptr);
    if (!window) return;
    window->show();
    m_windows[static_cast<size_t>(choice)] = std::move(window);
    m_session = std::move(session);
}
