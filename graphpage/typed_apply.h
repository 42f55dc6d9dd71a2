#pragma once
// An edit whose typed value is applied once the user has finished typing it:
// when typing pauses for kTypingPauseMs, or at once on Enter. Applying at each
// keystroke would take "20" as 2 on the way. Text the program writes is never
// applied back.
#include <functional>

class QLineEdit;

inline constexpr int kTypingPauseMs = 800;

void ConnectTypedApply(QLineEdit* edit, std::function<void()> apply);
