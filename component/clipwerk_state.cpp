// Construction, destruction, the client settings, the progress query and the two cleanups.
#include <cstdlib>

#include "component/clipwerk.h"

namespace clipwerk::component {

namespace {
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
    m_lStopFlag = 1;
    return S_OK;
}

HRESULT CClipwerk::SetClientHwnd(HWND ClientHwnd) {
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
        return E_FAIL;
    }
    m_wNumOfWndMsg = NumOfWndMsg;
    return S_OK;
}

HRESULT CClipwerk::SetMessageId(INT ArrayId, UINT MessageId) {
    std::lock_guard<std::mutex> guard(m_messageLock);
    if (m_pMessageIds == nullptr || ArrayId < 0 || ArrayId > int{m_wNumOfWndMsg} - 1) {
        return E_FAIL;
    }
    m_pMessageIds[ArrayId] = MessageId;
    return S_OK;
}

// While the worker lives the job counts as running, so a client never reads "finished"
// before the outcome has been recorded.
HRESULT CClipwerk::GetCurrentProgress(USHORT* CurrentProgress) {
    if (CurrentProgress == nullptr) {
        return E_POINTER;
    }
    if (m_wStatus == 0 && !m_bWorkerLive) {
        *CurrentProgress = 100;
        return m_bJobFailed ? E_FAIL : S_FALSE;
    }
    const uint64_t total = m_dwTotalBytes;
    if (total == 0) {
        *CurrentProgress = 0;
        return S_OK;
    }
    // Computed in 64 bits and capped, so that small totals give neither a division by zero
    // nor values over 100.
    const uint64_t percent = uint64_t{m_dwProcessedBytes} * 100 / total;
    *CurrentProgress = static_cast<USHORT>(percent < 100 ? percent : 100);
    return S_OK;
}

HRESULT CClipwerk::SetAutoStopDiskRemainSize(ULONG dwStopRemainSize) {
    m_dwStopRemainSize = dwStopRemainSize;
    return S_OK;
}

HRESULT CClipwerk::GetAutoStopRemainSize(ULONG* dwStopRemainSize) {
    if (dwStopRemainSize == nullptr) {
        return E_POINTER;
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
    ReleaseOutputPlaces();
    m_plannedFile.DropTail();
    m_bRestoreTarget = false;
    m_preparedJob = PreparedJob::kNone;
    m_bJobFailed = 0;
    m_wStatus = 0;
}

}  // namespace clipwerk::component
