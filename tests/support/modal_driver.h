#pragma once
// Answers modal windows in widget tests. A ModalDriver polls for the active
// modal window while a test runs something modal, and hands each new one to
// the test's action (which clicks, reads or closes it). Bounded: a modal
// window still up maxMs after it came is closed, and TimedOut() tells: a
// test that waited for that waited on its own driver, not on the program.
//
//   ModalDriver driver([](QWidget* w) { static_cast<QDialog*>(w)->done(1); });
//   int r = RunSomethingModal();
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> action, int maxMs = 10000)
        : m_action(std::move(action)), m_maxMs(maxMs) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    ~ModalDriver() { m_timer.stop(); }

    // Class names of the modal windows seen, in order.
    const std::vector<std::string>& Seen() const { return m_seen; }
    // Whether a window was left for the driver to close.
    bool TimedOut() const { return m_timedOut; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            m_last = nullptr;
            return;
        }
        if (modal != m_last) {
            m_last = modal;
            m_clock.start();
            m_seen.push_back(modal->metaObject()->className());
            if (m_action) {
                QPointer<QWidget> guard(modal);
                m_action(modal);
                if (!guard) m_last = nullptr;
            }
            return;
        }
        if (m_clock.elapsed() > m_maxMs) {
            m_timedOut = true;
            std::fprintf(stderr, "ModalDriver: closed a %s left up for %d ms\n", modal->metaObject()->className(),
                         m_maxMs);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
            else modal->close();
        }
    }

    std::function<void(QWidget*)> m_action;
    int m_maxMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::vector<std::string> m_seen;
    bool m_timedOut = false;
};
