/*
 * Shows the switch-on steps as labels built from a table and paints a notice under the first of
 * them. The notice is not a widget: NoticeRects measures its pieces from the first label's place
 * and font, and paintEvent draws them there at each repaint. The navigation bar is made on the
 * first show. Enter leads to OnClose, which asks before it quits.
 */
#include "workflow/welcome_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "platform/dialog_units.h"
#include "platform/modal.h"
#include "shell/confirm_exit.h"
#include "shell/control_id.h"
#include "shell/nav_buttons.h"

namespace {

struct Line {
    int id;
    const char* text;
    int y, height;  // dialog units
};

// Template 210, top to bottom; the notice goes in the gap under the first.
constexpr Line kLines[] = {
    {CWelcomeDlg::kIdIntro,
     "Click the NEXT button to advance to the next page. Hit the RESTART button to go back to the USER page. ", 20, 12},
    {CWelcomeDlg::kIdSequence, "The required ON sequence is:", 64, 12},
    {CWelcomeDlg::kIdStep1, "1. Turn the FRAC ON.", 84, 12},
    {CWelcomeDlg::kIdStep2, "2. Press the SCAN key on the FRAC and wait 4 sec.", 102, 12},
    {CWelcomeDlg::kIdStep3, "3. Turn the PELKO software ON.", 120, 12},
    {CWelcomeDlg::kIdStep4,
     "4. Turn the Gilson ON. If the Gilson was ON when you started the PELKO software, turn the Gilson OFF, wait 5 "
     "sec and then turn it ON. This ensures that the Gilson is under Pelko control.",
     138, 32},
};

}  // namespace

CWelcomeDlg::CWelcomeDlg(PageContext& context, QWidget* parent)
    : GuardedPage(kTemplateId, parent), m_context(context), m_page(context) {
    BuildTemplate();
}

// Null when no child has the id or that child is not a QLabel; without the first label no notice
// is drawn.
QLabel* CWelcomeDlg::Label(int id) const { return qobject_cast<QLabel*>(shell::FindControl(this, id)); }

void CWelcomeDlg::BuildTemplate() {
    platform::DialogUnits du;
    du.ApplyToDialog(*this, 458, 270);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowTitle("START");
    for (const Line& line : kLines) {
        auto* label = new QLabel(QString::fromLatin1(line.text), this);
        shell::SetControlId(*label, line.id);
        label->setGeometry(du.Rect(30, line.y, 398, line.height));
        // Text wraps only in lines taller than 12 units, which is step 4 with its 32.
        label->setWordWrap(line.height > 12);
    }
    QLabel* last = Label(kIdStep4);
    QPalette palette = last->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    last->setPalette(palette);
}

std::vector<QRect> CWelcomeDlg::NoticeRects() const {
    std::vector<QRect> rects;
    const QLabel* intro = Label(kIdIntro);
    if (!intro) return rects;
    const QFontMetrics metrics(intro->font());
    int x = intro->x();
    // bottom() is the last row inside the label, so + 1 is the first row below it and 10 more the
    // gap: a label at y 30 with height 20 has bottom 49, and the notice starts at 60.
    const int y = intro->geometry().bottom() + 1 + 10;
    for (const char* text : WelcomePage::kNotice) {
        const int width = metrics.horizontalAdvance(QString::fromLatin1(text));
        rects.emplace_back(x, y, width, intro->height());
        x += width + 1;
    }
    return rects;
}

void CWelcomeDlg::paintEvent(QPaintEvent* event) {
    GuardedPage::paintEvent(event);
    const QLabel* intro = Label(kIdIntro);
    if (!intro) return;
    QPainter painter(this);
    painter.setFont(intro->font());
    const std::vector<QRect> rects = NoticeRects();
    // The rectangles follow the order of kNotice, so one index serves both, and piece 1 is the red
    // middle.
    for (size_t i = 0; i < rects.size(); ++i) {
        painter.setPen(i == 1 ? QColor(255, 0, 0) : QColor(0, 0, 0));
        painter.drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromLatin1(WelcomePage::kNotice[i]));
    }
}

void CWelcomeDlg::OnShowWindow(bool show, int status) {
    if (!show) return;
    if (!m_bar) {
        m_bar = new CNavButtons(7, this);
        m_bar->show();
        update();
    }
    FSDialog::OnShowWindow(show, status);
    // The bar exists by now on a first or a later show, so m_bar is not null here.
    m_bar->setFocus();
}

// Enter is kept from the base class, since a QDialog would take it as a press of its default
// button. The timer is bound to this page, so the call is dropped if the page is destroyed first.
void CWelcomeDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Asked from the event loop, as a posted close would be.
        QTimer::singleShot(0, this, [this] { OnClose(); });
        return;
    }
    GuardedPage::keyPressEvent(event);
}

void CWelcomeDlg::OnClose() {
    if (!ConfirmExit()) return;
    // runPages may be null; the page then still closes through done().
    if (m_context.runPages) m_context.runPages->Quit();
    // Run modally at start-up, the page's own loop ends too.
    done(platform::kIdCancel);
}
