// The combine execution of the second interface: the output's header (or, in place, the first
// input opened behind its audio), every input's whole frames in order (in copies of at most
// 2 GiB, so an input of any size moves), and the sizes set for what was written: RIFF while it
// fits in 4 GiB, RF64 beyond.
#include <algorithm>
#include <new>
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
constexpr const char* kReadFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by ReadFile() %d";
constexpr const char* kFileChanged =
    "CClipwerk::MultiCombineCoreProcess() is failed by FileChanged";
// One copy's bytes: the copy counts in 32 bits.
constexpr uint64_t kCopyStep = uint64_t{1} << 31;
}  // namespace

HRESULT CClipwerk::CopyFramesInputs() {
    const bool inPlace = m_framesCombine.target.active;
    if (const HRESULT opened = inPlace ? OpenFramesTarget() : StartFramesOutput(); FAILED(opened)) {
        return opened;
    }
    for (LONG i = inPlace ? 1 : 0; i < m_lNumOfInFiles && !m_bStopMet; ++i) {
        if (const HRESULT copied = CopyFramesInput(i); FAILED(copied)) {
            return copied;
        }
    }
    if (inPlace) {
        return FinishFramesTarget();
    }
    // A stop met in the last copy has finished the header already.
    if (!m_bStopMet && !FinishFramesHeader(m_hDstFile)) {
        return CombineExecutionFailed({}, kCopyFailed, static_cast<int>(E_FAIL), NOTIFY_COPY_ERROR);
    }
    return S_OK;
}

HRESULT CClipwerk::StartFramesOutput() {
    if (!m_hDstFile.OpenOutput(m_outputPlaces[0], platform::Access::kWrite,
                               platform::Share::kRead)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_CREATE, CLIPWERK_ROLE_OUTPUT, 0},
                                      kCreateFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    const std::vector<uint8_t>& header = m_framesCombine.header.bytes;
    if (!m_hDstFile.Write(header.data(), header.size())) {
        return CombineExecutionFailed({CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_OUTPUT, 0},
                                      kWriteFailed, platform::GetLastError(), NOTIFY_WRITE_ERROR);
    }
    m_dwFileBytes = 0;
    return S_OK;
}

HRESULT CClipwerk::CopyFramesInput(LONG i) {
    const wave::WaveLayout& layout = m_framesCombine.layouts[static_cast<size_t>(i)];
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
    bool same = false;
    if (!m_heldInputs.Matches(static_cast<size_t>(i), m_hSrcFile, &same)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, i + 1},
                                      kReadFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    if (!same) {
        return CombineExecutionFailed({CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_INPUT, i + 1},
                                      kFileChanged, 0, NOTIFY_FILE_ERROR);
    }
    if (platform::File& held = m_heldInputs.Held(static_cast<size_t>(i)); held.IsOpen()) {
        m_hSrcFile = std::move(held);
    }
    if (!m_hSrcFile.Seek(layout.data.body())) {
        return CombineExecutionFailed({CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_INPUT, i + 1},
                                      kSeekFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    m_copySourceRole = CLIPWERK_ROLE_INPUT;
    m_copySourceIndex = i + 1;
    m_copyDestinationRole = CLIPWERK_ROLE_OUTPUT;
    m_copyDestinationIndex = 0;
    for (uint64_t left = WholeFrameBytes(layout); left > 0 && !m_bStopMet;) {
        const uint64_t step = std::min(left, kCopyStep);
        const HRESULT copied =
            CopyAudioData(m_hSrcFile, m_hDstFile, static_cast<uint32_t>(step), 0);
        if (FAILED(copied)) {
            return CombineExecutionFailed({}, kCopyFailed, copied, NOTIFY_COPY_ERROR);
        }
        left -= step;
    }
    m_hSrcFile.Close();
    return S_OK;
}

// The sizes for the audio written so far, and the pad byte behind an odd data chunk. The
// JUNK room becomes ds64 when the file has outgrown 4 GiB.
bool CClipwerk::FinishFramesHeader(platform::File& destination) {
    if (m_framesCombine.target.active) {
        return true;  // in place, the sizes change only once all the audio is there
    }
    const uint64_t written = m_dwFileBytes;
    bool ok = true;
    if (written % 2 == 1) {
        const uint8_t pad = 0;
        ok = destination.Seek(m_framesCombine.header.dataOffset() + written) &&
             destination.Write(&pad, 1);
    }
    try {
        for (const wave::Patch& patch : wave::SizePatches(m_framesCombine.header, written)) {
            ok = ok && destination.Seek(patch.offset) &&
                 destination.Write(patch.bytes.data(), patch.bytes.size());
        }
    } catch (const std::bad_alloc&) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
        ok = false;
    }
    if (!ok) {
        LogError("CClipwerk::CopyAudioData() is failed by WriteFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_OUTPUT, 0, platform::GetLastError());
    }
    return ok;
}

}  // namespace clipwerk::component
