#pragma once
// "Scan Setup": the older, compact scan setup. Scan distance, speed, duty
// cycle, sampling rate, pC value and the rotor's tube distances, kept in
// prefs.cfg and sent to the controller as a settings packet that must come
// back as its echo; plus zeroing the position and the drive to the upper
// limit switch. Device work runs on the job runner with a STOP.
#include <QDialog>
#include <map>
#include <optional>
#include <utility>

#include "pages/page_context.h"
#include "shell/device_job_runner.h"
#include "workflow/older_scan_setup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class CScanSetupDlg : public QDialog {
public:
    static constexpr int kTemplateId = 138;

    CScanSetupDlg(PageContext& context, QWidget* parent = nullptr);

    // prefs.cfg into the fields.
    void FillFromPrefs();
    // Checks, stores into prefs.cfg and sends; false (with one message) when
    // a check fails or no echo came back.
    bool SendScanSetupToUvUnit();
    void OnOK();
    void OnApply();
    void OnZeroPosition();
    void OnReturnToUpperLimit();
    void OnDutyCycleChange();
    // Start/Stop Scan: unsent changes go first, then the controller's manual
    // scan starts or stops.
    void OnStartStopScan();
    // Spin ids of the template: distance, speed, rate, top and bottom.
    static constexpr int kSpinDistance = 1133, kSpinSpeed = 1135, kSpinRate = 1139, kSpinTop = 1143,
                         kSpinBottom = 1145;
    QToolButton* SpinButton(int spinId, bool up) const;
    // A field changed since the last packet was built.
    bool Changed() const { return m_changed; }

    QLineEdit* DistanceEdit() const { return m_distance; }
    QLineEdit* SpeedEdit() const { return m_speed; }
    QLineEdit* DutyEdit() const { return m_duty; }
    QLineEdit* RateEdit() const { return m_rate; }
    QLineEdit* TopEdit() const { return m_top; }
    QLineEdit* BottomEdit() const { return m_bottom; }
    QComboBox* PcList() const { return m_pc; }
    std::optional<double> ConfirmedDistance() const { return m_confirmed; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string RotorKey() const;
    void Message(const std::string& text);
    // The controller to its SETUP menu; false (with the message) when not.
    bool ToSetupMenu();
    void AddSpin(int spinId, QLineEdit* edit, double step, std::optional<double> low, std::optional<double> high,
                 const char* format, int row);

    PageContext& m_context;
    shell::DeviceJobRunner m_jobs;
    QLineEdit* m_distance = nullptr;
    QLineEdit* m_speed = nullptr;
    QLineEdit* m_duty = nullptr;
    QLineEdit* m_rate = nullptr;
    QLineEdit* m_top = nullptr;
    QLineEdit* m_bottom = nullptr;
    QComboBox* m_pc = nullptr;
    QLabel* m_topLabel = nullptr;
    QLabel* m_bottomLabel = nullptr;
    QLabel* m_position = nullptr;
    bool m_ignoreDutyChange = false;
    bool m_changed = false;
    QPushButton* m_startStop = nullptr;
    std::map<int, std::pair<QToolButton*, QToolButton*>> m_spins;
    bool m_shown = false;
    std::optional<double> m_confirmed;
};
