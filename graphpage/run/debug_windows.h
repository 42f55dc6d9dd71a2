#pragma once
// Ctrl+D's packet debug windows (CMD0, CMD1, CMD2, CMD3), on the session's
// controller or on a port the user picks. The session whose controller they
// watch is kept alive while they are open.
#include <array>
#include <memory>

class QWidget;

namespace instrument {
class AcquisitionSession;
class CDebugDialog;
}  // namespace instrument

class DebugWindows {
public:
    DebugWindows();
    ~DebugWindows();
    // Asks which window (and, without a controller, which port) and opens it.
    void Open(QWidget* parent, std::shared_ptr<instrument::AcquisitionSession> session);
    void Close();
    instrument::CDebugDialog* Window(int which) const;

private:
    std::array<std::unique_ptr<instrument::CDebugDialog>, 4> m_windows;
    std::shared_ptr<instrument::AcquisitionSession> m_session;
};
