#pragma once
// The About box: program icon and "Nivora Version <version>".
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 100, kIdVersionText = 1109, kIdOk = 1 };

    explicit CAboutDlg(const std::string& versionText, QWidget* parent = nullptr);

    QLabel* IconLabel() const { return m_icon; }
    QLabel* VersionLabel() const { return m_versionLabel; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_versionLabel = nullptr;
    std::string m_versionText;
    QLabel* m_icon = nullptr;
    QPushButton* m_ok = nullptr;
};

// Path of the program icon picture under a start folder (Images/AppIcon.PNG).
std::string ProgramIconPath(const std::string& startDir);
