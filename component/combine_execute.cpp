// The combine execution: a new output behind a canonical header, or the first input extended in
// place, with the audio of every input in order.

#include <utility>

#include "component/clipwerk.h"
#include "component/file_names.h"
#include "host/log_relay.h"
#include "platform/last_error.h"

namespace clipwerk::component {

using host::LogError;

namespace {
constexpr const char* kCreateFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by CreateFile() %d";
constexpr const char* kSeekFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by SetFilePointer() %d";
constexpr const char* kWriteFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by WriteFile() %d";
constexpr const char* kCopyFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by CopyAudioData() 0x%08X";
constexpr const char* kEndOfAudio =
    "CClipwerk::MultiCombineCoreProcess() is failed by UnexpectedEndOfFile";
constexpr const char* kCutFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by SetEndOfFile() %d";
constexpr const char* kFlushFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by FlushFileBuffers() %d";
constexpr const char* kReadFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by ReadFile() %d";
constexpr const char* kFileChanged =
    "CClipwerk::MultiCombineCoreProcess() is failed by FileChanged";
constexpr const char* kRestoreFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by RestoreFile() %d";
}  // namespace

HRESULT CClipwerk::MultiCombineCoreProcess() {
    if (m_preparedJob != PreparedJob::kCombine || m_pbstrInFileNames == nullptr ||
        m_lNumOfInFiles == 0) {
        m_dwProcessedBytes = m_dwTotalBytes.load();
        CleanupCombine();
        m_wStatus = 0;
        return S_OK;
    }
    m_wStatus = 4;
    m_dwFileBytes = 0;
    HRESULT result = m_framesCombine.active ? CopyFramesInputs()
                     : m_bOverwriteSrc      ? OpenCombineTarget()
                                            : StartNewCombineOutput();
    for (LONG i = 1; !m_framesCombine.active && i < m_lNumOfInFiles && SUCCEEDED(result); ++i) {
        result = AppendCombineInput(i);
    }
    if (FAILED(result)) {
        return result;
    }
    m_bRestoreTarget = false;
    m_dwProcessedBytes = m_dwTotalBytes.load();
    if (!m_hDstFile.Close()) {
        return CombineExecutionFailed({CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_OUTPUT, 0},
                                      kWriteFailed, platform::GetLastError(), NOTIFY_WRITE_ERROR);
    }
    CleanupCombine();
    m_wStatus = 0;
    return S_OK;
}

HRESULT CClipwerk::CombineExecutionFailed(FailedAt at, const char* format, int detail,
                                          WPARAM code) {
    LogError(format, detail);
    if (at.step != CLIPWERK_FAILED_NOTHING) {
        RecordFailure(at.step, at.role, at.index, detail);
    }
    // In place, the first input is put back to its own audio before the failure is reported:
    // a target left extended would hold part of the audio twice once the job is run again.
    const bool frames = m_framesCombine.target.active;
    if (m_bRestoreTarget && !(frames ? RestoreFramesTarget() : RestoreCombineTarget())) {
        LogError(kRestoreFailed, platform::GetLastError());
        RecordRestoreFailure(platform::GetLastError());
    }
    m_bRestoreTarget = false;
    CleanupCombine();
    NotifyClient(MSGIDX_EVENT, code, 0);
    return E_FAIL;
}

// The first input as it was planned with: its sizes, the bytes that followed its audio, its
// length, on storage. Fields first, the patch undone in reverse (the data size, on storage,
// before the RIFF size), so that at every instant it reads as its own audio or as all of it.
bool CClipwerk::RestoreCombineTarget() {
    const WaveFormatInfo& info = m_pWaveInfo[0];
    const uint64_t keptEnd = uint64_t{m_pDataPos[0]} + wave::WholeFrameBytes(info);
    const bool tail = m_plannedFile.HasTail();
    // Without the bytes that followed the audio, the target ends behind its whole frames.
    const uint32_t riffSize = tail ? info.dwRiffSize : static_cast<uint32_t>(keptEnd - 8);
    const uint32_t dataSize = tail ? info.dwDataSize : wave::WholeFrameBytes(info);
    if (WriteField(m_hDstFile, m_pDataSizePos[0], dataSize) != FieldWrite::kOk ||
        !m_hDstFile.Flush() ||
        WriteField(m_hDstFile, m_pRiffSizePos[0], riffSize) != FieldWrite::kOk ||
        !m_hDstFile.Flush()) {
        return false;
    }
    const bool cut = tail ? m_plannedFile.RestoreTail(m_hDstFile)
                          : m_hDstFile.Seek(keptEnd) && m_hDstFile.Truncate();
    return cut && m_hDstFile.Flush();
}

// In place: the first input is opened for writing behind its own whole frames, which count as
// already written, once it is known to hold what the plan was made with.
HRESULT CClipwerk::OpenCombineTarget() {
    const FailedAt target{CLIPWERK_FAILED_OPEN, CLIPWERK_ROLE_INPUT, 1};
    if (!StoreName(&m_bstrOutFileName, m_pbstrInFileNames[0])) {
        return CombineExecutionFailed(target, kCreateFailed,
                                      platform::NativeError(platform::ErrorKind::kNoMemory),
                                      NOTIFY_FILE_ERROR);
    }
    if (!OpenNamed(m_hDstFile, m_bstrOutFileName, platform::Access::kReadWrite,
                   platform::Share::kRead, platform::Disposition::kOpenExisting)) {
        return CombineExecutionFailed(target, kCreateFailed, platform::GetLastError(),
                                      NOTIFY_FILE_ERROR);
    }
    bool same = false;
    if (!m_plannedFile.Matches(m_hDstFile, m_plannedFile.size(), &same)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, 1}, kReadFailed,
                                      platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    if (!same) {
        return CombineExecutionFailed({CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_INPUT, 1},
                                      kFileChanged, 0, NOTIFY_FILE_ERROR);
    }
    // A data chunk that claims more whole frames than the file holds: appending behind the
    // claim would count a hole of silence as the first input's audio. A claimed incomplete
    // frame is written over by the appended audio, so its bytes need not be there.
    const uint64_t keptEnd = uint64_t{m_pDataPos[0]} + wave::WholeFrameBytes(m_pWaveInfo[0]);
    if (m_plannedFile.size() < keptEnd) {
        return CombineExecutionFailed({CLIPWERK_FAILED_ENDED_EARLY, CLIPWERK_ROLE_INPUT, 1},
                                      kEndOfAudio, 0, NOTIFY_COPY_ERROR);
    }
    // What follows the audio is written over; it is kept to be put back if the job fails.
    m_plannedFile.SaveTail(m_hDstFile, keptEnd);
    if (!m_hDstFile.Seek(keptEnd)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_INPUT, 1}, kSeekFailed,
                                      platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    m_bRestoreTarget = true;
    m_dwFileBytes += wave::WholeFrameBytes(m_pWaveInfo[0]);
    m_bTargetWriteFailed = false;
    return S_OK;
}

HRESULT CClipwerk::OpenCombineInput(LONG i) {
    const FailedAt opening{CLIPWERK_FAILED_OPEN, CLIPWERK_ROLE_INPUT, i + 1};
    if (!StoreName(&m_bstrInFileName, m_pbstrInFileNames[i])) {
        return CombineExecutionFailed(opening, kCreateFailed,
                                      platform::NativeError(platform::ErrorKind::kNoMemory),
                                      NOTIFY_FILE_ERROR);
    }
    if (!OpenNamed(m_hSrcFile, m_bstrInFileName, platform::Access::kRead, platform::Share::kRead,
                   platform::Disposition::kOpenExisting)) {
        return CombineExecutionFailed(opening, kCreateFailed, platform::GetLastError(),
                                      NOTIFY_FILE_ERROR);
    }
    // The name must still lead to the file that was planned with, of the same size and header:
    // a file put in its place, or one changed by a program that ignores locks, is not copied.
    bool same = false;
    if (!m_heldInputs.Matches(static_cast<size_t>(i), m_hSrcFile, &same)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, i + 1},
                                      kReadFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    if (!same) {
        return CombineExecutionFailed({CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_INPUT, i + 1},
                                      kFileChanged, 0, NOTIFY_FILE_ERROR);
    }
    // The audio is read through the handle held since the plan.
    if (platform::File& held = m_heldInputs.Held(static_cast<size_t>(i)); held.IsOpen()) {
        m_hSrcFile = std::move(held);
    }
    if (!m_hSrcFile.Seek(m_pDataPos[i])) {
        return CombineExecutionFailed({CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_INPUT, i + 1},
                                      kSeekFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    return S_OK;
}

HRESULT CClipwerk::CopyCombineInput(LONG i, int32_t finalize) {
    m_copySourceRole = CLIPWERK_ROLE_INPUT;
    m_copySourceIndex = i + 1;
    m_copyDestinationRole = CLIPWERK_ROLE_OUTPUT;
    m_copyDestinationIndex = 0;
    const HRESULT copied =
        CopyAudioData(m_hSrcFile, m_hDstFile, wave::WholeFrameBytes(m_pWaveInfo[i]), finalize);
    if (FAILED(copied)) {
        return CombineExecutionFailed({}, kCopyFailed, copied, NOTIFY_COPY_ERROR);
    }
    return S_OK;
}

HRESULT CClipwerk::StartNewCombineOutput() {
    // Created only where nothing stood at planning, or over the very file the plan saw.
    if (!m_hDstFile.OpenOutput(m_outputPlaces[0], platform::Access::kWrite,
                               platform::Share::kRead)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_CREATE, CLIPWERK_ROLE_OUTPUT, 0},
                                      kCreateFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    if (const HRESULT opened = OpenCombineInput(0); FAILED(opened)) {
        return opened;
    }
    const FieldWrite header = WriteCanonicalHeader(m_hDstFile, 0);
    if (header == FieldWrite::kSeekFailed) {
        return CombineExecutionFailed({CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_OUTPUT, 0}, kSeekFailed,
                                      platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    if (header != FieldWrite::kOk) {
        return CombineExecutionFailed({CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_OUTPUT, 0},
                                      kWriteFailed, platform::GetLastError(), NOTIFY_WRITE_ERROR);
    }
    m_dwFileBytes = 0;
    if (const HRESULT copied = CopyCombineInput(0, m_lNumOfInFiles == 1 ? 1 : 0); FAILED(copied)) {
        return copied;
    }
    m_hSrcFile.Close();
    return S_OK;
}

HRESULT CClipwerk::AppendCombineInput(LONG i) {
    if (const HRESULT opened = OpenCombineInput(i); FAILED(opened)) {
        return opened;
    }
    const bool last = i == m_lNumOfInFiles - 1;
    if (const HRESULT copied = CopyCombineInput(i, last && !m_bOverwriteSrc ? 1 : 0);
        FAILED(copied)) {
        return copied;
    }
    // In place the appended audio must be on storage before the sizes count it: what one
    // input left is sent on its way while the next is copied, so the final flush waits less.
    if (!last && m_bOverwriteSrc) {
        m_hDstFile.StartWriteBack();
    }
    if (last && m_bOverwriteSrc) {
        if (const FieldWrite patched = PatchCombineTarget(); patched != FieldWrite::kOk) {
            if (patched == FieldWrite::kChanged) {
                // Another program changed the target: it is left as it is found.
                m_bRestoreTarget = false;
            }
            return CombineTargetFailed(patched);
        }
    }
    m_hSrcFile.Close();
    return S_OK;
}

HRESULT CClipwerk::CombineTargetFailed(FieldWrite written) {
    switch (written) {
        case FieldWrite::kOk:
            break;
        case FieldWrite::kSeekFailed:
            return CombineExecutionFailed({CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_INPUT, 1},
                                          kSeekFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
        case FieldWrite::kWriteFailed:
            return CombineExecutionFailed({CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_INPUT, 1},
                                          kWriteFailed, platform::GetLastError(),
                                          NOTIFY_WRITE_ERROR);
        case FieldWrite::kCutFailed:
            return CombineExecutionFailed({CLIPWERK_FAILED_TRUNCATE, CLIPWERK_ROLE_INPUT, 1},
                                          kCutFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
        case FieldWrite::kFlushFailed:
            return CombineExecutionFailed({CLIPWERK_FAILED_FLUSH, CLIPWERK_ROLE_INPUT, 1},
                                          kFlushFailed, platform::GetLastError(),
                                          NOTIFY_WRITE_ERROR);
        case FieldWrite::kReadFailed:
            return CombineExecutionFailed({CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, 1},
                                          kReadFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
        case FieldWrite::kChanged:
            return CombineExecutionFailed({CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_INPUT, 1},
                                          kFileChanged, 0, NOTIFY_FILE_ERROR);
    }
    return S_OK;
}

}  // namespace clipwerk::component
