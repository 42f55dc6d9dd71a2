#include "graph/auto_align_msg.h"

#include <QLabel>
#include <QVBoxLayout>

CAutoAlignMsg::CAutoAlignMsg(const std::string& text, QWidget* parent) : QFrame(parent), m_text(text) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // A hint only tells: a press or a drag over it is the graph's (a zoom
    // box may start in the corner the hint stands in).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_label = new QLabel(kDefaultText, this);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
}

std::string CAutoAlignMsg::Text() const { return m_label->text().toStdString(); }

void CAutoAlignMsg::showEvent(QShowEvent* event) {
    if (!m_text.empty()) m_label->setText(QString::fromStdString(m_text));
    QFrame::showEvent(event);
}
