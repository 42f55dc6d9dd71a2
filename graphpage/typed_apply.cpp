#include "graphpage/typed_apply.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

// Enter in the edit applies what was typed and goes no further: the page
// would take it for its default button.
class EnterApplies : public QObject {
public:
    EnterApplies(QLineEdit* edit, QTimer* pause, std::function<void()> apply)
        : QObject(edit), m_pause(pause), m_apply(std::move(apply)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return QObject::eventFilter(watched, event);
        // Without typing since the last apply there is nothing to apply.
        if (m_pause->isActive()) {
            m_pause->stop();
            m_apply();
        }
        return true;
    }

private:
    QTimer* m_pause;
    std::function<void()> m_apply;
};

}  // namespace

void ConnectTypedApply(QLineEdit* edit, std::function<void()> apply) {
    if (!edit || !apply) return;
    auto* pause = new QTimer(edit);
    pause->setSingleShot(true);
    pause->setInterval(kTypingPauseMs);
    QObject::connect(pause, &QTimer::timeout, edit, apply);
    QObject::connect(edit, &QLineEdit::textEdited, pause, qOverload<>(&QTimer::start));
    edit->installEventFilter(new EnterApplies(edit, pause, std::move(apply)));
}
