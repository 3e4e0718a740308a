// The divide preparation: names, in-place decision, the source opened and checked, the plan in
// sample frames, and the free space above the floor.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "component/clipwerk.h"
#include "component/file_names.h"
#include "host/log_relay.h"
#include "platform/last_error.h"

namespace clipwerk::component {

using host::LogError;

namespace {
// Frame counts are summed in 64 bits and held below this cap, so that no plan wraps around.
constexpr uint64_t kPlanCap = uint64_t{1} << 62;
}  // namespace

HRESULT CClipwerk::InitMultiDivideWave(BSTR bstrInFileName, LONG lSize, BSTR* pbstrFileNames,
                                       ULONG* pDivideInfo) {
    return PrepareDivide(bstrInFileName, lSize, pbstrFileNames, {pDivideInfo, nullptr});
}

HRESULT CClipwerk::InitDivideInFrames(BSTR bstrInFileName, LONG lSize, BSTR* pbstrFileNames,
                                      const uint64_t* pFrames) {
    return PrepareDivide(bstrInFileName, lSize, pbstrFileNames, {nullptr, pFrames});
}

HRESULT CClipwerk::PrepareDivide(BSTR bstrInFileName, LONG lSize, BSTR* pbstrFileNames,
                                 PieceLengths lengths) {
    if (m_bWorkerLive) {
        // The job's tables and handles are in use.
        return RefuseCall(CLIPWERK_E_BUSY, kBusySentence);
    }
    if (bstrInFileName == nullptr) {
        return RefuseCall(E_POINTER, "InitMultiDivideWave: no source file was named.");
    }
    if (lSize <= 0) {
        return RefuseCall(E_INVALIDARG, "InitMultiDivideWave: a divide makes at least one file; " +
                                            std::to_string(lSize) + " were asked for.");
    }
    if (pbstrFileNames == nullptr ||
        (lengths.milliseconds == nullptr && lengths.frames == nullptr)) {
        return RefuseCall(E_POINTER, pbstrFileNames == nullptr
                                         ? "InitMultiDivideWave: no list of output names was given."
                                         : "InitMultiDivideWave: no list of lengths was given.");
    }
    if (const LONG missing = FirstMissingName(pbstrFileNames, lSize); missing > 0) {
        return RefuseCall(E_INVALIDARG, "InitMultiDivideWave: output name " +
                                            std::to_string(missing) + " is missing.");
    }
    CleanupDivide();
    ClearFailure();
    m_framesDivide.Clear();
    m_framesDivide.active = lengths.frames != nullptr;
    m_lastOutcome = kJobIdle;
    // A stop asked for an earlier job must not stop this one; one asked from now on does.
    m_lStopFlag = 0;
    m_bJobFailed = 0;
    m_wStatus = 1;
    m_lNumOfFiles = lSize;
    if (FAILED(CopyNames(pbstrFileNames, lSize, &m_pbstrFileNames))) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    m_pWaveInfo = static_cast<WaveFormatInfo*>(std::calloc(1, sizeof(WaveFormatInfo)));
    if (m_pWaveInfo == nullptr || !StoreName(&m_bstrInFileName, bstrInFileName) ||
        !StoreName(&m_bstrOutFileName, m_pbstrFileNames[0])) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    if (const HRESULT opened = OpenDivideSource(); FAILED(opened)) {
        return opened;
    }
    m_pSegments = static_cast<DivideSegment*>(std::calloc(lSize, sizeof(DivideSegment)));
    if (m_pSegments == nullptr) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    uint64_t plannedTotal = 0;
    PlanSegments(lengths, &plannedTotal);
    // The space is measured on the first output's folder, so a missing one fails that query.
    if (const HRESULT room = CheckDivideSpace(plannedTotal); FAILED(room)) {
        return room;
    }
    if (const HRESULT placed = CheckDivideFolders(); FAILED(placed)) {
        return placed;
    }
    m_dwProcessedBytes = 0;
    m_dwTotalBytes = 0;
    m_wStatus = 0;
    m_bJobFailed = 0;
    m_preparedJob = PreparedJob::kDivide;
    return S_OK;
}

HRESULT CClipwerk::CopyNames(BSTR* source, LONG count, BSTR** copies) {
    *copies = static_cast<BSTR*>(std::calloc(count, sizeof(BSTR)));
    if (*copies == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (LONG i = 0; i < count; ++i) {
        // A null entry yields no copy and counts as out of memory.
        (*copies)[i] = CopyName(source[i]);
        if ((*copies)[i] == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT CClipwerk::DivideFailed(HRESULT result) {
    if (result == E_OUTOFMEMORY) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by E_OUTOFMEMORY");
        RecordFailure(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_SOURCE, 0, 0);
    }
    CleanupDivide();
    return result;
}

// In place when the first output is the source: the same name, or another name of the same
// file (a link, another path form), so that the source is never created anew over itself.
HRESULT CClipwerk::OpenDivideSource() {
    m_bOverwriteSrc = NamesEqual(m_bstrInFileName, m_bstrOutFileName) ||
                      NamesShareFile(m_bstrInFileName, m_bstrOutFileName);
    if (const HRESULT distinct = CheckDivideNames(); FAILED(distinct)) {
        return distinct;
    }
    const auto access = m_bOverwriteSrc ? platform::Access::kReadWrite : platform::Access::kRead;
    if (!OpenNamed(m_hSrcFile, m_bstrInFileName, access, platform::Share::kRead,
                   platform::Disposition::kOpenExisting)) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by CreateFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_OPEN, CLIPWERK_ROLE_SOURCE, 0, platform::GetLastError());
        return DivideFailed(E_FAIL);
    }
    m_pRiffSizePos = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
    m_pDataSizePos = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
    m_pDataPos = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
    if (m_pRiffSizePos == nullptr || m_pDataSizePos == nullptr || m_pDataPos == nullptr) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    const HRESULT checked =
        m_framesDivide.active ? ReadFramesSource() : CheckWaveFormat(m_hSrcFile, m_pWaveInfo[0], 0);
    if (checked == E_OUTOFMEMORY) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    if (FAILED(checked)) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by CheckWaveFormat() 0x%08X",
                 static_cast<unsigned>(checked));
        RecordFailure(CLIPWERK_FAILED_FORMAT, CLIPWERK_ROLE_SOURCE, 0, 0,
                      static_cast<uint32_t>(checked));
        return DivideFailed(E_FAIL);
    }
    // In place, the cut comes only if the source still holds what was planned with.
    if (m_bOverwriteSrc && !m_plannedFile.Take(m_hSrcFile, m_pDataPos[0])) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by ReadFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_SOURCE, 0, platform::GetLastError());
        return DivideFailed(E_FAIL);
    }
    return S_OK;
}

// Every output becomes a file of its own, and none but the first (in place) is the source:
// a later output would empty what an earlier one received, or the source itself. Names are
// compared by what they lead to, existing or not, before anything is written.
HRESULT CClipwerk::CheckDivideNames() {
    const LONG n = m_lNumOfFiles;
    BSTR* names = static_cast<BSTR*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(BSTR)));
    if (names == nullptr) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    // In place, the first output is the source and stands for it once.
    names[0] = m_bstrInFileName;
    for (LONG i = m_bOverwriteSrc ? 1 : 0; i < n; ++i) {
        names[m_bOverwriteSrc ? i : i + 1] = m_pbstrFileNames[i];
    }
    size_t first = 0;
    size_t second = 0;
    const NameCheck check = FindNamesOfOneFile(
        names, static_cast<size_t>(m_bOverwriteSrc ? n : n + 1), &first, &second);
    std::free(names);
    if (check == NameCheck::kNoMemory) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    if (check == NameCheck::kShared) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by InvalidFileName");
        RecordFailure(CLIPWERK_FAILED_NAMES, CLIPWERK_ROLE_SOURCE, 0, 0);
        return DivideFailed(E_FAIL);
    }
    return PlanDivideOutputs();
}

// An output whose folder is missing would fail the job after the pieces before it were written;
// it fails here instead, as its create would, and nothing is written.
HRESULT CClipwerk::CheckDivideFolders() {
    LONG k = 0;
    int error = 0;
    if (!FindMissingFolder(&k, &error)) {
        return S_OK;
    }
    LogError("CClipwerk::InitMultiDivideWave() is failed by CreateFile() %d", error);
    RecordFailure(CLIPWERK_FAILED_CREATE, CLIPWERK_ROLE_PIECE, k + 1, error);
    return DivideFailed(E_FAIL);
}

// Lengths in ms become whole multiples of the block align in frames; lengths in frames are
// taken as they are. The last piece reaches the end of the source's whole frames.
uint64_t CClipwerk::PieceFrames(PieceLengths lengths, LONG i) const {
    if (lengths.frames != nullptr) {
        return std::min(lengths.frames[i], kPlanCap);
    }
    const WaveFormatInfo& info = m_pWaveInfo[0];
    const uint64_t blockAlign = static_cast<uint64_t>(info.nBlockAlign);
    const uint64_t frames = uint64_t{lengths.milliseconds[i]} * info.nSamplesPerSec / 1000;
    return frames / blockAlign * blockAlign;
}

void CClipwerk::PlanSegments(PieceLengths lengths, uint64_t* plannedTotal) {
    if (m_framesDivide.active) {
        return PlanFramesSegments(lengths.frames, kPlanCap, plannedTotal);
    }
    const WaveFormatInfo& info = m_pWaveInfo[0];
    uint64_t start = 0;
    for (LONG i = 0; i < m_lNumOfFiles; ++i) {
        const uint64_t frames = PieceFrames(lengths, i);
        m_pSegments[i].dwStartSample = static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX));
        m_pSegments[i].dwNumOfSamples =
            static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX));
        start = std::min(start + frames, kPlanCap);
    }
    const uint64_t wholeFrames = info.dwDataSize / wave::FrameBytes(info);
    if (wholeFrames > start) {
        m_pSegments[m_lNumOfFiles - 1].dwNumOfSamples += static_cast<uint32_t>(wholeFrames - start);
        start = wholeFrames;
    }
    *plannedTotal = start;
}

HRESULT CClipwerk::CheckDivideSpace(uint64_t plannedTotal) {
    uint32_t freeMB = 0;
    const HRESULT queried = GetHardDiskRemain(&freeMB);
    const int spaceError = FAILED(queried) ? platform::GetLastError() : 0;
    if (FAILED(queried)) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by GetHardDiskRemain() 0x%08X",
                 static_cast<unsigned>(queried));
        RecordFailure(CLIPWERK_FAILED_SPACE_UNKNOWN, CLIPWERK_ROLE_FOLDER, 0, spaceError);
        return DivideFailed(queried);
    }
    const uint32_t floor = m_dwStopRemainSize;
    if (freeMB < floor) {
        LogError("CClipwerk::InitMultiDivideWave() is failed by HardDiskRemain shartage %d/%d",
                 static_cast<int>(freeMB), static_cast<int>(floor));
        RecordFailure(CLIPWERK_FAILED_SPACE_FLOOR, CLIPWERK_ROLE_FOLDER, 0, 0, freeMB, floor);
        return DivideFailed(E_FAIL);
    }
    const WaveFormatInfo& info = m_pWaveInfo[0];
    const uint64_t audioBytes =
        m_framesDivide.active ? m_framesDivide.audioBytes() : info.dwDataSize;
    const uint64_t need = (audioBytes >> 20) + 1;
    const uint64_t wholeFrames = m_framesDivide.active ? m_framesDivide.wholeFrames()
                                                       : info.dwDataSize / wave::FrameBytes(info);
    if (plannedTotal > wholeFrames || freeMB - floor < need) {
        LogError(
            "CClipwerk::InitMultiDivideWave() is failed by InvalidSize %d and HardDiskRemain "
            "shortage %d/%d",
            static_cast<int>(std::min<uint64_t>(plannedTotal, UINT32_MAX)),
            static_cast<int>(std::min<uint64_t>(need, INT32_MAX)),
            static_cast<int>(freeMB - floor));
        // The one log line names both causes; the record names the one that is there.
        if (plannedTotal > wholeFrames) {
            RecordFailure(CLIPWERK_FAILED_EMPTY_PIECE, CLIPWERK_ROLE_SOURCE, 0, 0, plannedTotal,
                          wholeFrames);
        } else {
            RecordFailure(CLIPWERK_FAILED_SPACE_NEEDED, CLIPWERK_ROLE_FOLDER, 0, 0, need,
                          freeMB - floor);
        }
        return DivideFailed(E_FAIL);
    }
    return S_OK;
}

}  // namespace clipwerk::component
