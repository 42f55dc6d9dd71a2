#pragma once
// A chooser of the attached FTDI serial ports ("COM<n>"); the caller uses
// the chosen COM number when the dialog ended with OK and it is above 0.
#include <QDialog>

class QComboBox;
class QLabel;

namespace instrument {

class CSelectFTDIDlg : public QDialog {
public:
    enum ControlId { kIdOk = 1, kIdPrompt = 1574, kIdList = 1575 };
    // Device indexes tried when listing.
    static constexpr int kMaxDeviceIndex = 255;

    explicit CSelectFTDIDlg(QWidget* parent);
    int ChosenComPort() const { return m_comPort; }
    void FillList();
    void OnOK();
    QComboBox* List() const { return m_list; }
    QString PromptText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_comPort = 0;
    QLabel* m_prompt = nullptr;
    QComboBox* m_list = nullptr;
};

}  // namespace instrument
