#pragma once
// The program-wide message box.
//
//   BigMessageBox("Error", "Error, could not open file x.", MB_ICONSTOP, this, 0);
//   if (BigMessageBox("Question", "Save the run?", MB_YESNO, this, 0) == IDYES) ...
//
// Returns 1 (IDOK) for the first button with any type but 4, 6 (IDYES) for
// the first button with type 4, 7 (IDNO) for the second button, Escape, the
// close box and the auto-close, 2 (IDCANCEL) when the box could not be shown.
// Types are compared whole: a combination such as 36 is treated as "OK only,
// no icon".
//
// Callable from any thread. From a worker the box runs on the GUI thread and
// the worker waits for the answer, at most the auto-close time plus 10 s, or
// kWorkerAnswerWaitMs without auto-close; a box nobody waits for any more is
// closed and the worker gets 2. From a worker the parent is not used (it may
// be going away on the GUI thread): the box sits on the top window.
#include <string>

class QWidget;

enum : unsigned {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_YESNO = 4,
    MB_ICONSTOP = 16,
    MB_ICONERROR = 16,
    MB_ICONQUESTION = 32,
    MB_ICONEXCLAMATION = 48,
    MB_ICONWARNING = 48,
    MB_ICONINFORMATION = 64,
};

constexpr unsigned kWorkerAnswerWaitMs = 10u * 60u * 1000u;

int BigMessageBox(const std::string& caption, const std::string& text, unsigned type, QWidget* parent = nullptr,
                  unsigned autoCloseMs = 0);
