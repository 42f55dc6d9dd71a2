#pragma once
// "Choose Other Wavelength": asks for a wavelength in nm that a wavelength
// list does not offer. The caller passes its current wavelength as the
// default and uses ChosenWavelength() after Accepted only when it is above 0.
#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

// The wavelength typed: the leading number of "488 nm", "488" or "488.5nm";
// none when no finite number leads the text.
std::optional<double> ParseOtherWavelength(const std::string& text);

class COtherWavelengthDlg : public QDialog {
public:
    explicit COtherWavelengthDlg(double defaultWavelength, QWidget* parent = nullptr);

    double ChosenWavelength() const { return m_chosen; }  // 0 until OK succeeds
    QLineEdit* Edit() const { return m_edit; }

    // OK: a number is taken and the dialog ends; otherwise "Error, invalid
    // wavelength." and the dialog stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    double m_default = 0.0;
    double m_chosen = 0.0;
};
