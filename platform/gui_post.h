#pragma once
// Posting work to the GUI thread from any thread.
//
// A window that receives calls from workers owns a GuiPostGuard. Workers hold
// a GuiPoster (a cheap copy). GuiPoster::Post queues the call on the
// receiver's thread; once the guard is revoked or destroyed, Post drops the
// call, and calls already queued are discarded with the receiver, so a worker
// never reaches a window that has gone.
//
//   class Page { GuiPostGuard m_post{&m_window}; ... };      // GUI thread
//   poster = page.m_post.Poster();  // handed to the worker
//   poster.Post([=] { page->OnNewSamples(); });              // any thread
//
// Revoke the guard first thing in the receiver's destructor when the
// receiver's members must not be reached during the rest of its teardown.
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace platform {

class GuiPoster {
public:
    GuiPoster() = default;
    // Queues fn to run on the receiver's thread. False when the receiver has
    // gone (nothing is queued).
    bool Post(std::function<void()> fn) const;
    // True while the receiver still accepts calls.
    bool Alive() const;

private:
    friend class GuiPostGuard;
    struct State;
    explicit GuiPoster(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

class GuiPostGuard {
public:
    explicit GuiPostGuard(QObject* receiver);
    ~GuiPostGuard();
    GuiPostGuard(const GuiPostGuard&) = delete;
    GuiPostGuard& operator=(const GuiPostGuard&) = delete;

    GuiPoster Poster() const { return GuiPoster(m_state); }
    // From now on every Post is dropped. Safe to call twice.
    void Revoke();

private:
    std::shared_ptr<GuiPoster::State> m_state;
};

// True on the thread that runs the application's event loop.
bool IsGuiThread();

// An application-wide event filter sees a posted call before it runs: it
// marks the call's hand-over before reading the event (nothing for others).
void AcquirePostedEvent(void* event);

// Queues fn to run on the GUI thread; false without an application. Nothing
// keeps what fn uses alive: capture it by value, by shared_ptr, or through a
// QPointer that fn tests.
bool PostToGuiThread(std::function<void()> fn);

// Runs fn on the GUI thread and waits for it at most maxMs. On the GUI thread
// fn runs at once. Returns false when the wait timed out or no application
// exists; fn may then still run later, so it must only touch what it owns
// (capture shared state by value or shared_ptr).
bool CallOnGuiThread(std::function<void()> fn, uint32_t maxMs);

}  // namespace platform
