#pragma once
// Warning shown at start-up when the screen is smaller than 1150 x 768.
// Its OK stores the "Don't show this warning again." choice in prefs.cfg.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

class CScreenResWarningDlg : public QDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 156, kIdResolutionText = 1365, kIdDontShow = 1366, kIdOk = 1367 };

    CScreenResWarningDlg(const std::string& startDir, int width, int height, QWidget* parent = nullptr);

    QLabel* ResolutionText() const { return m_resolutionText; }
    QCheckBox* DontShowCheck() const { return m_dontShow; }
    QPushButton* OkButton() const { return m_ok; }

    // The OK button: writes dontshowscreenreswarning (1 when checked, else 0)
    // to [prefs] of prefs.cfg in the start folder and closes with OK.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_resolutionText = nullptr;
    QCheckBox* m_dontShow = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::string m_startDir;
    QPushButton* m_ok = nullptr;
};
