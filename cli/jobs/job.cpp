#include "cli/jobs/job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {
constexpr UINT kFileDoneMessage = 0x8001;
constexpr UINT kEventMessage = 0x8002;
constexpr UINT kJobEndMessage = 0x8003;
// The progress is drawn every kTick. The main thread sleeps until a message, the job's end, a
// stop or the next tick wakes it. For an object that cannot tell its end, the end is seen
// within kPoll, or within kNearEndPoll once its audio is nearly all copied or a message came
// (a piece is done: the job may be ending); the wait grows from kNearEndPoll to kPoll, so that
// a short job is not kept waiting either.
constexpr std::chrono::microseconds kPoll = std::chrono::milliseconds(5);
constexpr std::chrono::microseconds kNearEndPoll{100};
constexpr USHORT kNearEndPercent = 99;
constexpr auto kTick = std::chrono::milliseconds(100);
// An automation array of `count` VARIANTs, each filled by `fill`; the caller destroys it.
template <typename Fill>
SAFEARRAY* VariantArray(size_t count, Fill fill) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    void* data = nullptr;
    if (array == nullptr || FAILED(SafeArrayAccessData(array, &data))) {
        if (array != nullptr) {
            SafeArrayDestroy(array);
        }
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        fill(static_cast<VARIANT*>(data)[i], i);
    }
    SafeArrayUnaccessData(array);
    return array;
}

// Benchmark and test seam: when $CLIPWERK_TRACE_WAKEUPS names a file, the number of times the
// main thread woke during a job is appended to it ("wakeups N") once the job has ended.
struct WakeCount {
    unsigned long count = 0;
    ~WakeCount() {
        const std::string trace = sys::Environment("CLIPWERK_TRACE_WAKEUPS");
        if (trace.empty()) {
            return;
        }
        if (std::FILE* out = std::fopen(trace.c_str(), "a")) {
            std::fprintf(out, "wakeups %lu\n", count);
            std::fclose(out);
        }
    }
};

}  // namespace

JobClient::JobClient(uint32_t floorMb, bool barOnLine) : barOnLine_(barOnLine) {
    if (FAILED(sys::CreateClipwerk(&object_))) {
        object_ = nullptr;
        return;
    }
    window_ = sys::CreateMessageWindow();
    const bool set = window_ != nullptr && SUCCEEDED(object_->SetClientHwnd(window_)) &&
                     SUCCEEDED(object_->SetMessageSize(2)) &&
                     SUCCEEDED(object_->SetMessageId(MSGIDX_FILE_DONE, kFileDoneMessage)) &&
                     SUCCEEDED(object_->SetMessageId(MSGIDX_EVENT, kEventMessage)) &&
                     SUCCEEDED(object_->SetAutoStopDiskRemainSize(floorMb));
    if (!set && window_ != nullptr) {
        sys::DestroyMessageWindow(window_);
        window_ = nullptr;
    }
}

JobClient::~JobClient() {
    if (object_ != nullptr) {
        object_->SetClientHwnd(nullptr);
        object_->Release();
    }
    if (window_ != nullptr) {
        sys::DestroyMessageWindow(window_);
    }
}

ClipwerkFailure JobClient::LastFailure() const {
    ClipwerkFailure failure{};
    // An object that is not this library's own (another copy registered) has no record to
    // read: its failure is told by the notification alone.
    if (ClipwerkGetLastFailure(object_, &failure) != S_OK) {
        failure = ClipwerkFailure{};
    }
    return failure;
}

HRESULT JobClient::PrepareDivide(BSTR source, BSTR* names, const std::vector<uint64_t>& frames) {
    void* found = nullptr;
    if (FAILED(object_->QueryInterface(IID_IClipwerkFrames, &found)) || found == nullptr) {
        return E_NOINTERFACE;
    }
    auto* door = static_cast<IClipwerkFrames*>(found);
    // The names are referred to, not copied: the array frees nothing of the caller's.
    SAFEARRAY* nameArray = VariantArray(frames.size(), [&](VARIANT& v, size_t i) {
        v.vt = VT_BYREF | VT_BSTR;
        v.pbstrVal = &names[i];
    });
    SAFEARRAY* frameArray = VariantArray(frames.size(), [&](VARIANT& v, size_t i) {
        v.vt = VT_UI8;
        v.ullVal = frames[i];
    });
    HRESULT hr = E_OUTOFMEMORY;
    if (nameArray != nullptr && frameArray != nullptr) {
        VARIANT nameList{};
        nameList.vt = VT_ARRAY | VT_VARIANT;
        nameList.parray = nameArray;
        VARIANT frameList{};
        frameList.vt = VT_ARRAY | VT_VARIANT;
        frameList.parray = frameArray;
        hr = door->InitDivideFrames(source, nameList, frameList);
    }
    for (SAFEARRAY* array : {nameArray, frameArray}) {
        if (array != nullptr) {
            SafeArrayDestroy(array);
        }
    }
    door->Release();
    return hr;
}

void JobClient::DiscardMessages() {
    MSG msg{};
    while (sys::TakeMessage(window_, &msg)) {
    }
}

void JobClient::TakeMessages(JobOutcome& outcome) {
    MSG msg{};
    while (sys::TakeMessage(window_, &msg)) {
        if (msg.message == kFileDoneMessage && msg.wParam == NOTIFY_FILE_DONE) {
            outcome.turns.push_back(msg.lParam);
        } else if (msg.message == kEventMessage && !outcome.event) {
            outcome.event = JobEvent{msg.wParam, msg.lParam};
        }
    }
}

JobOutcome JobClient::Run(HRESULT (STDMETHODCALLTYPE IClipwerk::*start)(),
                          const std::function<void(const JobTick&)>& tick) {
    JobOutcome outcome;
    const HRESULT started = (object_->*start)();
    if (FAILED(started)) {
        outcome.result = started;
        return outcome;
    }
    const sys::JobEndWatch watch(object_, window_, kJobEndMessage);
    WakeCount wakes;
    auto lastTick = std::chrono::steady_clock::now() - kTick;
    size_t turnsBefore = 0;
    std::chrono::microseconds wait = kNearEndPoll / 2;
    for (;;) {
        USHORT percent = 0;
        const HRESULT state = object_->GetCurrentProgress(&percent);
        // Every message of the job is queued before the worker ends, so take them after the
        // query: a job seen as ended has nothing more to say.
        TakeMessages(outcome);
        if (state != S_OK) {
            outcome.result = state;
            return outcome;
        }
        // Asked of a job that is still running only: a stop that comes once it has ended is
        // no stop.
        if (sys::StopRequested() && !outcome.stopRequested) {
            object_->StopProcess();
            outcome.stopRequested = true;
            // The copy stops at its next chunk: the file being written is closed short, not
            // finished, and the report lists it so.
            std::fprintf(stderr,
                         "%sclipwerk: stopping; the file being written ends where the stop "
                         "reaches it\n",
                         barOnLine_ ? "\n" : "");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTick >= kTick) {
            tick(JobTick{outcome.turns.size(), percent});
            lastTick = now;
        }
        if (watch.Active()) {
            wait = std::chrono::ceil<std::chrono::microseconds>(lastTick + kTick -
                                                                std::chrono::steady_clock::now());
            wait = std::max(wait, std::chrono::microseconds(1));
        } else {
            const bool nearEnd = percent >= kNearEndPercent || outcome.turns.size() > turnsBefore;
            turnsBefore = outcome.turns.size();
            wait = nearEnd ? kNearEndPoll : std::min(wait * 2, kPoll);
        }
        sys::WaitForMessage(window_, wait);
        ++wakes.count;
    }
}

}  // namespace clipwerk::cli
