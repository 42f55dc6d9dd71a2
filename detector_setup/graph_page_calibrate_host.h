#pragma once
// The GRAPH page as the calibration operations see it. The page lives in a
// lower folder and cannot implement this folder's interface itself.
#include "detector_setup/calibrate_host.h"

class CTarvolinDlg;

class GraphPageCalibrateHost : public CalibrateHost {
public:
    explicit GraphPageCalibrateHost(CTarvolinDlg& page) : m_page(page) {}

    std::string StartDir() override;
    RunHeader* GetLiveRunHeader() override;
    instrument::AcquisitionSession* GetSession() override;
    std::string GetUserSettingsPath(const std::string& user) override;
    void ShowMessage(const std::string& text) override;

private:
    CTarvolinDlg& m_page;
};
