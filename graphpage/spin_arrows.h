#pragma once
// The template's spin buttons as the page uses them: each arrow press is one
// step of the handler (up: the up arrow), whatever the box's own value.
#include <functional>

class QObject;
class QSpinBox;

void ConnectSpinArrows(QSpinBox* spin, QObject* context, std::function<void(bool up)> step);
