/*
 * Builds a troubleshooting sheet from a table of text pieces and offers two ways out. The
 * constructor walks the table in order and joins the pieces into paragraphs, each of which becomes
 * one word-wrapped rich-text label. The same walk collects an unformatted copy, which PlainText
 * returns. One piece is a link that opens a second instruction dialog on top of this one.
 */
#include "instrument_dialogs/serport_trouble_shooting_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "instrument_dialogs/device_manager_instruct_dlg.h"
#include "platform/dialog_units.h"
#include "platform/modal.h"

namespace instrument {

namespace {

using C = CSerportTroubleShootingDlg::Colour;

// Tells whether two joined pieces need a blank between them. "COM Port 55" followed by "is used."
// does; "3. Find " already ends in one, and a piece starting with a full stop or comma, such as ".
// Close the ", must follow directly. An empty side never needs one, so a paragraph does not start
// with a blank.
bool NeedsBlank(const QString& before, const QString& next) {
    return !before.isEmpty() && !next.isEmpty() && !before.back().isSpace() && !next.front().isSpace() &&
           next.front() != '.' && next.front() != ',';
}

}  // namespace

// Built once, at the first call, and shared by reference afterwards. The order is the reading
// order, and a piece with paragraph false is joined to the one before it, so moving an entry can
// change where paragraphs break.
const std::vector<CSerportTroubleShootingDlg::Segment>& CSerportTroubleShootingDlg::Segments() {
    static const std::vector<Segment> segments = {
        {1487,
         "If you are having trouble connecting the Fractionator to your PC, follow these steps to correct the "
         "problem:",
         C::kDefault, true},
        {1488, "1. Open your PC's Device Manager.", C::kDefault, true},
        {0, "For instructions on starting Device Manager, please ", C::kDefault, false},
        {1490, "click here.", C::kBlue, false},
        {1491, "2. When you click on Device Manager, you will see a list of devices:", C::kDefault, true},
        {1493, "3. Find ", C::kDefault, true},
        {1499, "\"Ports (COM & LPT)\"", C::kRed, false},
        {1500, "and click on the [+] to observe the COM ports in use. As you plug the  ", C::kDefault, false},
        {0,
         "Fractionator into a USB port on the PC, it should appear in the Ports list as \"USB Serial Port "
         "(COMXX)\". When you unplug the Fractionator, this listing should disappear.",
         C::kDefault, false},
        {1494,
         "4. The COMXX is the COM port that the Fractionator is using and it should be the same COM port the "
         "software is looking for when it boots up. In the example above, ",
         C::kDefault, true},
        {1501, "COM Port 55", C::kRed, false},
        {0, "is used.", C::kDefault, false},
        {1495,
         "5. After you have loaded the Nivora software (SETUP1 and SETUP2) and restarted your computer, you should "
         "see the Nivora icon on the desktop. ",
         C::kDefault, true},
        {1496,
         "6. There is a Nivora folder created by the software that you will typically find on the C: drive.  Open "
         "the C: drive and then open the Nivora folder.",
         C::kDefault, true},
        {1497, "7. In the Nivora folder, find the prefs.cfg file and open it in Notebook. Look down the listing for",
         C::kDefault, true},
        {1502, "COM Port XX.", C::kRed, false},
        {0, "If the", C::kDefault, false},
        {1503, "XX", C::kRed, false},
        {0, "value is different from the COM", C::kDefault, false},
        {1504, "XX", C::kRed, false},
        {0, "value above, change it to the COM", C::kDefault, false},
        {1505, "XX", C::kDefault, false},
        {0, " value and save the change. In the example above, the listing would be", C::kDefault, false},
        {1506, "COM Port 55", C::kRed, false},
        {0, ". Close the ", C::kDefault, false},
        {0, "Nivora folder and the C: drive folder.", C::kDefault, false},
        {1498,
         "8. When you click on the Nivora icon to start the program, it should now connect to the USB port you "
         "have designated. ",
         C::kDefault, true},
    };
    return segments;
}

CSerportTroubleShootingDlg::CSerportTroubleShootingDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Serial Port Troubleshooting");
    platform::DialogUnits du("MS Shell Dlg", 8);
    du.ApplyToDialog(*this, 376, 389);
    auto* sheet = new QWidget(this);
    du.Place(*sheet, 7, 7, 362, 340);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);

    // Two versions of the current paragraph grow side by side: html for the label and plain for
    // PlainText and the blank test.
    QString html, plain;
    auto flush = [&] {
        // The first piece starts a paragraph while nothing has been collected yet; without this
        // check the sheet would begin with an empty label.
        if (html.isEmpty()) return;
        auto* label = new QLabel(html, sheet);
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        // Every label is connected, but only the paragraph holding the link can emit this signal.
        connect(label, &QLabel::linkActivated, this, [this] { OnClickHere(); });
        layout->addWidget(label);
        // The line break goes in before each paragraph except the first, so the text has none at
        // its end.
        if (!m_plain.isEmpty()) m_plain += '\n';
        m_plain += plain;
        html.clear();
        plain.clear();
    };
    for (const Segment& segment : Segments()) {
        // A new paragraph first closes the one before it, so the piece is added to fresh strings.
        if (segment.paragraph) flush();
        QString text = QString::fromUtf8(segment.text);
        // Tested on the plain text, because the html may end in a tag, which would hide the
        // character really shown last.
        if (NeedsBlank(plain, text)) {
            plain += ' ';
            html += ' ';
        }
        plain += text;
        // Escaped for the label only, since a piece such as "Ports (COM & LPT)" holds a character
        // with a meaning in HTML. The plain copy keeps the text as written.
        const QString escaped = text.toHtmlEscaped();
        // The link is recognised by its id, and its blue is set here; the colour field is tested
        // only for red.
        if (segment.id == kIdClickHere) {
            html += "<a href=\"#\" style=\"color:#0000ff\">" + escaped + "</a>";
        } else if (segment.colour == C::kRed) {
            html += "<span style=\"color:#ff0000\">" + escaped + "</span>";
        } else {
            html += escaped;
        }
    }
    // The loop closes a paragraph only when the next one starts, so the last one has to be closed
    // here.
    flush();
    // Takes up the spare height at the bottom, which keeps the paragraphs together at the top.
    layout->addStretch();

    auto* tryAgain = new QPushButton("TRY AGAIN", this);
    du.Place(*tryAgain, 60, 360, 100, 20);
    auto* without = new QPushButton("CONTINUE WITHOUT FRACTIONATOR", this);
    du.Place(*without, 180, 360, 150, 20);
    connect(tryAgain, &QPushButton::clicked, this, [this] { done(platform::kIdOk); });
    connect(without, &QPushButton::clicked, this, [this] { done(platform::kIdCancel); });
}

// Runs modally over the sheet, so the user comes back to the same steps and buttons when it
// closes.
void CSerportTroubleShootingDlg::OnClickHere() {
    CDeviceManagerInstructDlg instructions(this);
    platform::RunModal(instructions);
}

QString CSerportTroubleShootingDlg::PlainText() const { return m_plain; }

}  // namespace instrument
