// Carries the jobs' moments from the worker to the object's own thread: the worker posts them
// to a hidden window that the object made on its thread, and the window's handler hands them to
// the object there, so that events are raised where the client's calls arrive, never on the
// worker.
#pragma once

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// What the relay delivers to, on the object's thread.
class EventTarget {
public:
    // A reference on the target unless it is already being destroyed (false).
    virtual bool TryHold() = 0;
    virtual void LetGo() = 0;
    // A moment of the client's window (its code and number), or the job's end.
    virtual void JobNotifiedHere(WPARAM code, LPARAM lParam) = 0;
    virtual void JobEndedHere() = 0;

protected:
    ~EventTarget() = default;
};

class EventRelay final {
public:
    EventRelay() = default;
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;
    // Nothing reaches the target any more; from any thread.
    ~EventRelay();

    // Makes the window on the calling thread; false when it cannot be made.
    bool Open(EventTarget* target);
    bool IsOpen() const { return window_ != nullptr; }
    // Delivers the calling thread's messages until done(context) or the time is up.
    bool DeliverUntil(int timeoutMs, bool (*done)(void*), void* context);

    // From the worker: never waits.
    void PostNotified(WPARAM code, LPARAM lParam);
    void PostEnded();

private:
    class Link;
    Link* link_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace clipwerk::server
