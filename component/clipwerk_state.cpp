// Construction, destruction, the client settings, the progress query and the two cleanups.
#include <cstdlib>
#include <string>

#include "component/clipwerk.h"
#include "platform/window.h"

namespace clipwerk::component {

namespace {
// The count must still be the one the table was made with, so callers zero their count only after
// this call. A null table is skipped whatever the count.
void FreeNames(BSTR** names, LONG count) {
    if (*names == nullptr) {
        return;
    }
    for (LONG i = 0; i < count; ++i) {
        SysFreeString((*names)[i]);
        (*names)[i] = nullptr;
    }
    std::free(*names);
    *names = nullptr;
}

// Resetting the pointer makes a second cleanup harmless. No destructors run, so T must be plain
// data.
template <typename T>
void FreeTable(T** table) {
    std::free(*table);
    *table = nullptr;
}
}  // namespace

CClipwerk::CClipwerk()
    : m_bstrInFileName(SysAllocString(OLESTR(""))), m_bstrOutFileName(SysAllocString(OLESTR(""))) {
    RegisterObject(true);
}

CClipwerk::~CClipwerk() {
    RegisterObject(false);
    FreeNames(&m_pbstrFileNames, m_lNumOfFiles);
    FreeNames(&m_pbstrInFileNames, m_lNumOfInFiles);
    FreeTable(&m_pWaveInfo);
    FreeTable(&m_pRiffSizePos);
    FreeTable(&m_pDataSizePos);
    FreeTable(&m_pDataPos);
    FreeTable(&m_pSegments);
    FreeTable(&m_pMessageIds);
    SysFreeString(m_bstrInFileName);
    SysFreeString(m_bstrOutFileName);
    m_hSrcFile.Close();
    m_hDstFile.Close();
}

HRESULT CClipwerk::StopProcess() {
    // Only raises the flag and does not wait for the worker. Preparing a combine clears it, so a
    // stop asked before that is lost.
    m_lStopFlag = 1;
    return S_OK;
}

// The broadcast handle would post the job's messages to every window on the desktop, and a
// window of another process would receive message numbers that mean something else there.
HRESULT CClipwerk::SetClientHwnd(HWND ClientHwnd) {
    if (platform::IsForeignWindow(ClientHwnd)) {
        return RefuseCall(E_INVALIDARG,
                          "SetClientHwnd: the window is not one of this program's own: the "
                          "broadcast handle or another program's window would receive the "
                          "job's messages.");
    }
    m_hClientWnd = ClientHwnd;
    return S_OK;
}

// The worker reads an entry under the same lock, so a table is never freed under it.
HRESULT CClipwerk::SetMessageSize(USHORT NumOfWndMsg) {
    std::lock_guard<std::mutex> guard(m_messageLock);
    FreeTable(&m_pMessageIds);
    m_wNumOfWndMsg = 0;
    if (NumOfWndMsg == 0) {
        return S_OK;
    }
    m_pMessageIds = static_cast<uint32_t*>(std::calloc(NumOfWndMsg, sizeof(uint32_t)));
    if (m_pMessageIds == nullptr) {
        return RefuseCall(E_FAIL, "SetMessageSize: out of memory for a message table of " +
                                      std::to_string(NumOfWndMsg) + " entries.");
    }
    m_wNumOfWndMsg = NumOfWndMsg;
    return S_OK;
}

// A number below WM_USER is a system message (WM_CLOSE, WM_QUIT, ...) that the client's window
// would act on; 0 stays allowed, as an entry never set holds it.
HRESULT CClipwerk::SetMessageId(INT ArrayId, UINT MessageId) {
    constexpr UINT kFirstPrivateMessage = 0x0400;  // WM_USER
    if (MessageId != 0 && MessageId < kFirstPrivateMessage) {
        return RefuseCall(E_INVALIDARG, "SetMessageId: message " + std::to_string(MessageId) +
                                            " is a system message; the job's messages take "
                                            "numbers from 1024 (WM_USER) up.");
    }
    std::lock_guard<std::mutex> guard(m_messageLock);
    if (m_pMessageIds == nullptr) {
        return RefuseCall(E_FAIL,
                          "SetMessageId: there is no message table; SetMessageSize makes one.");
    }
    if (ArrayId < 0 || ArrayId > int{m_wNumOfWndMsg} - 1) {
        return RefuseCall(E_FAIL, "SetMessageId: entry " + std::to_string(ArrayId) +
                                      " is outside the message table of " +
                                      std::to_string(m_wNumOfWndMsg) + " entries.");
    }
    m_pMessageIds[ArrayId] = MessageId;
    return S_OK;
}

// While the worker lives the job counts as running, so a client never reads "finished"
// before the outcome has been recorded.
// 100 only once the job's end is recorded and a new preparation would be taken, so a client
// that waits for 100 and prepares the next job is never refused.
HRESULT CClipwerk::GetCurrentProgress(USHORT* CurrentProgress) {
    if (CurrentProgress == nullptr) {
        return RefuseCall(E_POINTER, "GetCurrentProgress: no place was given for the progress.");
    }
    if (m_wStatus == 0 && !m_bWorkerLive) {
        *CurrentProgress = 100;
        if (!m_bJobFailed) {
            return S_FALSE;
        }
        ClipwerkFailure failure{};
        if (m_failure.Read(&failure)) {
            KeepCallFailure(failure);  // the error object names the job's failure
        }
        return E_FAIL;
    }
    const uint64_t total = m_dwTotalBytes;
    if (total == 0) {
        *CurrentProgress = 0;
        return S_OK;
    }
    // Computed in 64 bits and capped below 100 while the job still ends (its flush, its
    // cleanup), so that small totals give neither a division by zero nor values over 100.
    const uint64_t percent = uint64_t{m_dwProcessedBytes} * 100 / total;
    *CurrentProgress = static_cast<USHORT>(percent < 99 ? percent : 99);
    return S_OK;
}

HRESULT CClipwerk::SetAutoStopDiskRemainSize(ULONG dwStopRemainSize) {
    // In MB, as the free space it is compared with.
    m_dwStopRemainSize = dwStopRemainSize;
    return S_OK;
}

HRESULT CClipwerk::GetAutoStopRemainSize(ULONG* dwStopRemainSize) {
    if (dwStopRemainSize == nullptr) {
        return RefuseCall(E_POINTER, "GetAutoStopRemainSize: no place was given for the floor.");
    }
    *dwStopRemainSize = m_dwStopRemainSize;
    return S_OK;
}

void CClipwerk::CleanupDivide() {
    m_bOverwriteSrc = 0;
    m_dwCombinedSize = 0;
    FreeNames(&m_pbstrFileNames, m_lNumOfFiles);
    m_lNumOfFiles = 0;
    FreeTable(&m_pWaveInfo);
    FreeTable(&m_pRiffSizePos);
    FreeTable(&m_pDataSizePos);
    FreeTable(&m_pDataPos);
    FreeTable(&m_pSegments);
    m_framesDivide.Clear();
    m_jobCopy.Release();
    m_hSrcFile.Close();
    m_hDstFile.Close();
    m_heldPieces.Release();
    ReleaseOutputPlaces();
    m_plannedFile.DropTail();
    m_preparedJob = PreparedJob::kNone;
    m_bJobFailed = 0;
    m_wStatus = 0;
}

void CClipwerk::CleanupCombine() {
    m_bOverwriteSrc = 0;
    m_dwCombinedSize = 0;
    FreeNames(&m_pbstrInFileNames, m_lNumOfInFiles);
    m_lNumOfInFiles = 0;
    FreeTable(&m_pWaveInfo);
    FreeTable(&m_pDataPos);
    FreeTable(&m_pRiffSizePos);
    FreeTable(&m_pDataSizePos);
    m_hSrcFile.Close();
    m_hDstFile.Close();
    m_heldInputs.Release();
    m_jobCopy.Release();
    ReleaseOutputPlaces();
    m_plannedFile.DropTail();
    m_bRestoreTarget = false;
    m_preparedJob = PreparedJob::kNone;
    m_bJobFailed = 0;
    m_wStatus = 0;
    m_framesCombine = FramesCombine{};
}

}  // namespace clipwerk::component
