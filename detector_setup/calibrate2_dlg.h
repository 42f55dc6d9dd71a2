#pragma once
// The CALIBRATE page's window: shows the calibration records its page logic
// (calibrate2_page.h) holds.
#include <QDialog>

#include "detector_setup/calibrate2_page.h"

class QLabel;

class CCalibrate2Dlg : public QDialog {
public:
    CCalibrate2Dlg(PageContext& context, QWidget* parent = nullptr);

    Calibrate2Page& Page() { return m_page; }
    // The default calibration becomes the session's; the DEFAULT row shows
    // it with its mg/100 ml worked out again.
    void ApplyDefaultCalibration();
    // The DEFAULT row's cell as shown.
    QString ShownCell(int cell) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowDefaultRow();

    Calibrate2Page m_page;
    QLabel* m_defaultRow[5] = {};
};
