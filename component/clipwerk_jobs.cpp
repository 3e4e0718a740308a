// The start calls, the worker's thread procedures and the notifications to the client window.
#include "component/clipwerk.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace clipwerk::component {

HRESULT CClipwerk::DoMultiDivide() { return StartWorker(PreparedJob::kDivide, DivideThreadProc); }

HRESULT CClipwerk::DoMultiCombine() {
    return StartWorker(PreparedJob::kCombine, CombineThreadProc);
}

// One worker per object at a time; it holds a reference so that the object outlives its job.
HRESULT CClipwerk::StartWorker(PreparedJob kind, void (*proc)(void*)) {
    if (m_bWorkerLive) {
        return RefuseCall(CLIPWERK_E_BUSY, kBusySentence);
    }
    // The other kind's preparation has replaced the shared tables and handles.
    if (m_preparedJob != PreparedJob::kNone && m_preparedJob != kind) {
        return RefuseCall(E_UNEXPECTED, kind == PreparedJob::kDivide
                                            ? "DoMultiDivide: the prepared job is a combine."
                                            : "DoMultiCombine: the prepared job is a divide.");
    }
    ClearFailure();
    m_bStopMet = false;
    m_lastOutcome = kJobIdle;
    m_bWorkerLive = true;
    AddRef();
    if (!platform::StartDetachedThread(proc, this)) {
        m_bWorkerLive = false;
        Release();
        return RefuseCall(E_FAIL, "The job's thread could not be started.");
    }
    if (m_pObserver != nullptr) {
        m_pObserver->JobStarted();
    }
    return S_OK;
}

// The outcome is recorded before the worker counts as gone, so that whoever sees it gone sees
// how the job ended.
void CClipwerk::EndWorker(HRESULT result) {
    if (FAILED(result)) {
        m_bJobFailed = 1;
    }
    m_lastOutcome = FAILED(result) ? kJobFailed : m_bStopMet ? kJobStopped : kJobDone;
    m_bWorkerLive = false;
    // After the worker's mark is gone, so that a client told of the end can prepare at once.
    if (m_pObserver != nullptr) {
        m_pObserver->JobEnded();
    }
    Release();
}

void CClipwerk::DivideThreadProc(void* object) {
    auto* self = static_cast<CClipwerk*>(object);
    self->m_bJobFailed = 0;
    self->EndWorker(self->MultiDivideCoreProcess());
}

void CClipwerk::CombineThreadProc(void* object) {
    auto* self = static_cast<CClipwerk*>(object);
    self->m_bJobFailed = 0;
    self->EndWorker(self->MultiCombineCoreProcess());
}

ULONG CClipwerk::CurrentJobState() const {
    return m_bWorkerLive ? kJobRunning : m_lastOutcome.load();
}

std::string CClipwerk::LastFailureSentence() const {
    ClipwerkFailure failure{};
    return m_failure.Read(&failure) ? DescribeFailure(failure) : std::string();
}

// Posts, never sends: the worker never waits for the client. Entries beyond the table are
// never read, so with a table too short the message is not posted.
void CClipwerk::NotifyClient(int entry, WPARAM code, LPARAM lParam) {
    if (m_pObserver != nullptr) {
        m_pObserver->JobNotified(code, lParam);
    }
    const HWND window = m_hClientWnd;
    if (window == nullptr) {
        return;
    }
    UINT message = 0;
    {
        std::lock_guard<std::mutex> guard(m_messageLock);
        if (m_pMessageIds == nullptr || entry < 0 || entry >= int{m_wNumOfWndMsg}) {
            return;
        }
        message = m_pMessageIds[entry];
    }
    // Checked again at every post: a handle of a window since destroyed may name another
    // program's window by now.
    if (!platform::IsForeignWindow(window)) {
        platform::PostToWindow(window, message, code, lParam);
    }
}

}  // namespace clipwerk::component
