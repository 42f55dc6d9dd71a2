#pragma once
// The step-by-step sheet for a fractionator that is not found. TRY AGAIN
// closes with OK (the caller searches again), CONTINUE WITHOUT FRACTIONATOR
// with cancel; "click here." opens the Device Manager instructions.
#include <QDialog>
#include <QString>
#include <vector>

namespace instrument {

class CSerportTroubleShootingDlg : public QDialog {
public:
    enum ControlId { kIdTryAgain = 1, kIdContinueWithout = 2, kIdClickHere = 1490 };
    enum class Colour { kDefault, kBlue, kRed };
    // One static of the sheet, in reading order; id 0 for a text without
    // its own control; paragraph: starts a new paragraph.
    struct Segment {
        int id;
        const char* text;
        Colour colour;
        bool paragraph;
    };
    static const std::vector<Segment>& Segments();

    explicit CSerportTroubleShootingDlg(QWidget* parent);
    void OnClickHere();
    // The sheet's text as shown, paragraphs separated by "\n".
    QString PlainText() const;

private:
    QString m_plain;
};

}  // namespace instrument
