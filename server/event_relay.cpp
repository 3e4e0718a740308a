#include "server/event_relay.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/window.h"

namespace clipwerk::server {

namespace {

constexpr UINT kJobNotified = platform::kFirstHandledMessage + 1;
constexpr UINT kJobEnded = platform::kFirstHandledMessage + 2;

}  // namespace

// Shared by the relay and its window, which may outlive the object by the messages still
// queued. A window let go from another thread never says it is gone: its link is then kept.
class EventRelay::Link final : public platform::WindowHandler {
public:
    explicit Link(EventTarget* target) : target_(target) {}

    void HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        EventTarget* target = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (target_ != nullptr && target_->TryHold()) {
                target = target_;
            }
        }
        if (target == nullptr) {
            return;
        }
        // The target may end in LetGo, and this link with it: nothing of it is touched after.
        if (message == kJobNotified) {
            target->JobNotifiedHere(wParam, lParam);
        } else if (message == kJobEnded) {
            target->JobEndedHere();
        }
        target->LetGo();
    }

    void WindowGone() override { Drop(); }

    void Detach() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            target_ = nullptr;
        }
        Drop();
    }

private:
    ~Link() = default;
    void Drop() {
        if (--references_ == 0) {
            delete this;
        }
    }

    std::mutex lock_;
    EventTarget* target_;
    std::atomic<int> references_{2};  // the relay's and the window's
};

EventRelay::~EventRelay() {
    if (link_ == nullptr) {
        return;
    }
    Link* link = link_;
    const HWND window = window_;
    link_ = nullptr;
    window_ = nullptr;
    link->Detach();
    platform::DestroyHandlerWindow(window);
}

bool EventRelay::Open(EventTarget* target) {
    link_ = new (std::nothrow) Link(target);
    if (link_ == nullptr) {
        return false;
    }
    window_ = platform::CreateHandlerWindow(link_);
    if (window_ == nullptr) {
        link_->Detach();
        link_->WindowGone();
        link_ = nullptr;
        return false;
    }
    return true;
}

bool EventRelay::DeliverUntil(int timeoutMs, bool (*done)(void*), void* context) {
    return platform::DispatchMessagesUntil(window_, timeoutMs, done, context);
}

// A post that fails is lost as the window's is: the job runs the same.
void EventRelay::PostNotified(WPARAM code, LPARAM lParam) {
    platform::PostToWindow(window_, kJobNotified, code, lParam);
}

void EventRelay::PostEnded() { platform::PostToWindow(window_, kJobEnded, 0, 0); }

}  // namespace clipwerk::server
