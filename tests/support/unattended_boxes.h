#pragma once
// A box no test answers holds every wait under it until the test's time
// limit, with nothing in the log. While one of these lives, the boxes a
// loaded machine raises (a simulator starved past the detector's link
// time-out, readers that end late) are answered after a while, and any other
// box left up is named in the log.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "graphpage/run/live_intake.h"
#include "instrument/pelko_device.h"
#include "shell/big_msg_box_dlg.h"

class UnattendedBoxes {
public:
    UnattendedBoxes() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Watch(); });
        m_timer.start(250);
    }

private:
    void Watch() {
        auto* box = qobject_cast<CBigMsgBoxDlg*>(QApplication::activeModalWidget());
        if (box != m_box) {
            m_box = box;
            m_since.start();
            m_told = false;
            return;
        }
        if (!box) return;
        const bool ofLoad = box->m_text == instrument::PelkoDevice::kStoppedSendingText ||
                            box->m_text == LiveIntake::kReadersNoAnswerText;
        if (ofLoad && m_since.elapsed() > 3000) {
            std::fprintf(stderr, "test: answered \"%s\", left up by the test\n", box->m_text.c_str());
            box->FirstButton()->click();
        } else if (!m_told && m_since.elapsed() > 45000) {
            m_told = true;
            std::fprintf(stderr, "test: \"%s: %s\" has been up for 45 s\n", box->m_caption.c_str(), box->m_text.c_str());
        }
    }

    QTimer m_timer;
    QPointer<CBigMsgBoxDlg> m_box;
    QElapsedTimer m_since;
    bool m_told = false;
};
