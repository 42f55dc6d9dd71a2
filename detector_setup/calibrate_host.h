#pragma once
// What the CALIBRATE page's calibration operations ask of the main window.
// The main window implements it; tests pass their own.
#include <string>

class QWidget;
struct RunHeader;

namespace instrument {
class AcquisitionSession;
}

class CalibrateHost {
public:
    virtual ~CalibrateHost() = default;
    virtual std::string StartDir() = 0;
    // The live run header, or null.
    virtual RunHeader* GetLiveRunHeader() = 0;
    // The session whose calibration the default replaces; null without one.
    virtual instrument::AcquisitionSession* GetSession() = 0;
    virtual std::string GetUserSettingsPath(const std::string& user) = 0;
    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
};
