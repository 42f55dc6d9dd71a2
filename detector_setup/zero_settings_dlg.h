#pragma once
// "Zero Settings": the verification time and O.D. tolerance of the zero,
// read from prefs.cfg when shown and stored there by OK once both values
// pass their checks (zero_cal_settings.h). There is no Cancel: the close
// box leaves prefs.cfg as it was.
#include <QDialog>
#include <string>

#include "detector_setup/zero_cal_settings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CZeroSettingsDlg : public QDialog {
public:
    static constexpr int kTemplateId = 208;

    // startDir: where prefs.cfg lives.
    CZeroSettingsDlg(const std::string& startDir, QWidget* parent = nullptr);

    // After OK: the time and tolerance just stored.
    const ZeroCalSettings& Settings() const { return m_settings; }
    QComboBox* TimeBox() const { return m_time; }
    QLineEdit* ToleranceEdit() const { return m_tolerance; }
    QPushButton* OkButton() const { return m_ok; }
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_startDir;
    ZeroCalSettings m_settings;
    QComboBox* m_time = nullptr;
    QLineEdit* m_tolerance = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_filled = false;
};
