#pragma once
// Modal results and bounded event pumping.
//
// Dialogs end with the result values the rest of the program compares
// against (OK 1, Cancel 2, Yes 6, No 7). RunModal keeps every other window
// painting while the dialog runs; PumpEvents lets an owner wait for a worker
// while the GUI stays alive, but never longer than the bound it is given.
#include <cstdint>
#include <functional>

class QDialog;
class QWidget;

namespace platform {

enum ModalResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdYes = 6,
    kIdNo = 7,
};

// Runs the dialog modally (application-modal, nested event loop) and returns
// the value it ended with (QDialog::done(value)). Rejecting with Escape or the
// close box gives kIdCancel unless the dialog maps it to something else.
int RunModal(QDialog& dialog);

// Runs a top-level window "modally" the way the main window runs: the window
// is shown without blocking other top-level windows (modeless pages stay
// usable), and Run() returns when End() is called, the window is destroyed or
// the application quits.
class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Shows the window and returns the value given to End() (kIdCancel when
    // the window went away or the application quit).
    int Run(QWidget& window);
    void End(int result);
    bool Running() const;

private:
    struct State;
    State* m_state;
};

// Processes GUI events until done() returns true or maxMs milliseconds have
// passed; returns done()'s last answer. done may be empty: then it pumps for
// exactly maxMs. Must be called on a thread that runs a Qt event loop
// (normally the GUI thread). done is polled every few milliseconds.
bool PumpEvents(uint32_t maxMs, const std::function<bool()>& done = {});
// Waits ms: on the GUI thread events go on meanwhile, elsewhere it sleeps.
void PumpFor(uint32_t ms);

// The window a new modal box should sit on: the active modal window when one
// is up, else the window of `preferred` when it is still alive, else the
// active window, else null. A pointer to a deleted widget is never returned.
QWidget* TopLiveWindow(QWidget* preferred);

// Message boxes that wait for an answer. Without a window manager nothing
// keeps a box above a window shown after it, so a page (or a second box) that
// comes while a box is open waits until the box is answered.
//
// The box counts as open from MarkBoxOpen until it finishes (is answered or
// closed) or is deleted. GUI thread only.
void MarkBoxOpen(QDialog& box);
bool BoxOpen();
// Runs fn once no box is open: at once when none is, else right after the
// last open box finishes (from inside its handler: post on from fn when what
// fn does must not run there). fn must guard what it uses.
void WhenNoBoxOpen(std::function<void()> fn);

}  // namespace platform
