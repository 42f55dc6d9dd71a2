#include "graphpage/spin_arrows.h"

#include <QSignalBlocker>
#include <QSpinBox>

void ConnectSpinArrows(QSpinBox* spin, QObject* context, std::function<void(bool up)> step) {
    if (!spin) return;
    // The box's value stays in the middle of its range so both arrows answer.
    spin->setRange(-1000, 1000);
    spin->setValue(0);
    QObject::connect(spin, &QSpinBox::valueChanged, context, [spin, step = std::move(step)](int value) {
        if (value == 0) return;
        {
            const QSignalBlocker block(spin);
            spin->setValue(0);
        }
        step(value > 0);
    });
}
