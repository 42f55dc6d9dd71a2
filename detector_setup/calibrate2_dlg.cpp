#include "detector_setup/calibrate2_dlg.h"

#include <QGridLayout>
#include <QLabel>

CCalibrate2Dlg::CCalibrate2Dlg(PageContext& context, QWidget* parent) : QDialog(parent), m_page(context) {
    setWindowTitle("CALIBRATE");
    auto* grid = new QGridLayout(this);
    for (int cell = 0; cell < 5; ++cell) {
        m_defaultRow[cell] = new QLabel(this);
        grid->addWidget(m_defaultRow[cell], 0, cell);
    }
}

void CCalibrate2Dlg::ApplyDefaultCalibration() {
    m_page.ApplyDefaultCalibration();
    m_page.RecomputeDefaultMgPer100ml();
    ShowDefaultRow();
}

QString CCalibrate2Dlg::ShownCell(int cell) const {
    return cell >= 0 && cell < 5 ? m_defaultRow[cell]->text() : QString();
}

void CCalibrate2Dlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ShowDefaultRow();
}

void CCalibrate2Dlg::ShowDefaultRow() {
    for (int cell = 0; cell < 5; ++cell)
        m_defaultRow[cell]->setText(QString::fromStdString(m_page.DefaultRowText(cell)));
}
