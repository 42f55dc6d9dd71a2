#pragma once
// "Graphing Window Size": a modal choice of the page's three window sizes.
// The radio group opens on the size given; OK hands back the checked one,
// the close box changes nothing.
#include <QDialog>
#include <string>

class QRadioButton;

class CGraphingWindowSizeDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kIdStandard = 1410;
    static constexpr int kIdSmall = 1411;
    static constexpr int kIdSmallest = 1412;

    CGraphingWindowSizeDlg(int sizeIndex, QWidget* parent);
    int GetSizeChoice() const { return m_sizeIndex; }
    QRadioButton* Radio(int index) const;

    // Reads the checked radio button, then ends with OK.
    void OnOK();

private:
    int m_sizeIndex = 0;
    QRadioButton* m_radios[3] = {};
};

class CWindowSizer;
// View | Graphing Window Size: the dialog on the page's current size; OK
// resizes the page. Nothing without the page's window sizer.
void OnGraphingWindowSize(const std::string& startDir, CWindowSizer* sizer, QWidget* parent);
