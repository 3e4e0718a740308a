// The object's events: the jobs' moments relayed from the worker, raised on the object's thread
// to the advised sinks and the script's handler, and Wait, which delivers them until the jobs
// started have ended.
#include <string>

#include "component/failure_record.h"
#include "server/clipwerk_object.h"
#include "server/error_info.h"

namespace clipwerk::server {

namespace {

// Each event's place in the events' list, and its DISPID.
enum EventIndex : size_t {
#define CLIPWERK_EVENT_INDEX(name, dispid) k##name,
    CLIPWERK_EVENTS(CLIPWERK_EVENT_INDEX)
#undef CLIPWERK_EVENT_INDEX
};

constexpr DISPID kEventDispids[] = {
#define CLIPWERK_EVENT_DISPID(name, dispid) dispid,
    CLIPWERK_EVENTS(CLIPWERK_EVENT_DISPID)
#undef CLIPWERK_EVENT_DISPID
};

VARIANT LongValue(LPARAM value) {
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_I4;
    made.lVal = static_cast<LONG>(value);
    return made;
}

}  // namespace

void ClipwerkObject::JobStarted() { ++jobsStarted_; }

void ClipwerkObject::JobNotified(WPARAM code, LPARAM lParam) { relay_.PostNotified(code, lParam); }

void ClipwerkObject::JobEnded() { relay_.PostEnded(); }

// Never from zero: an object whose last reference went on the worker is not raised again.
bool ClipwerkObject::TryHold() {
    ULONG count = inner_.references_.load();
    while (count != 0) {
        if (inner_.references_.compare_exchange_weak(count, count + 1)) {
            return true;
        }
    }
    return false;
}

void ClipwerkObject::LetGo() { inner_.Release(); }

void ClipwerkObject::Raise(size_t index, VARIANT* args, UINT count) {
    DISPPARAMS params{args, nullptr, count, 0};
    eventConnections_.Fire(kEventDispids[index], &params);
    scriptHandler_.Call(index, args, count);
}

void ClipwerkObject::JobNotifiedHere(WPARAM code, LPARAM lParam) {
    if (code == NOTIFY_FILE_DONE || code == NOTIFY_STOPPED) {
        VARIANT index = LongValue(lParam);
        Raise(code == NOTIFY_FILE_DONE ? kFileDone : kStopped, &index, 1);
        return;
    }
    // The job recorded its failure before it told of it.
    ClipwerkFailure failure{};
    std::string sentence;
    if (component::ReadFailureOf(this, &failure) == S_OK) {
        try {
            sentence = component::DescribeFailure(failure);
        } catch (const std::bad_alloc&) {
            sentence.clear();
        }
    }
    VARIANT args[3] = {LongValue(0), LongValue(lParam), LongValue(static_cast<LPARAM>(code))};
    args[0].vt = VT_BSTR;
    args[0].bstrVal = Allocate(sentence);
    Raise(kFailed, args, 3);
    SysFreeString(args[0].bstrVal);
}

void ClipwerkObject::JobEndedHere() {
    ++endsRaised_;
    Raise(kFinished, nullptr, 0);
}

bool ClipwerkObject::JobsEnded(void* object) {
    const auto* self = static_cast<const ClipwerkObject*>(object);
    return self->endsRaised_ >= self->jobsStarted_;
}

HRESULT ClipwerkObject::SetHandler(VARIANT varHandler) {
    BeginCall();
    return EndCall(scriptHandler_.Set(varHandler));
}

HRESULT ClipwerkObject::Wait(LONG lTimeoutMs, VARIANT_BOOL* pbEnded) {
    BeginCall();
    if (pbEnded == nullptr) {
        return EndCall(E_POINTER);
    }
    *pbEnded = VARIANT_FALSE;
    if (!relay_.IsOpen()) {
        return EndCall(E_UNEXPECTED);
    }
    const bool ended = relay_.DeliverUntil(static_cast<int>(lTimeoutMs), JobsEnded, this);
    *pbEnded = ended ? VARIANT_TRUE : VARIANT_FALSE;
    return EndCall(S_OK);
}

}  // namespace clipwerk::server
