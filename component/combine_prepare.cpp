// The combine preparation: every input opened, checked against the one before it and kept (held
// open as a reader up to a bound, else recorded) until the job's end; the output's size against
// the 2^31-byte limit and the free space above the floor.
#include <cstdlib>

#include <string>

#include "component/clipwerk.h"
#include "component/file_names.h"
#include "host/log_relay.h"
#include "platform/last_error.h"

namespace clipwerk::component {

using host::LogError;

namespace {
constexpr uint64_t kCombinedLimit = uint64_t{1} << 31;

template <typename T>
T* Table(LONG count) {
    return static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}
}  // namespace

HRESULT CClipwerk::InitMultiCombineWave(BSTR* pbstrInFileNames, LONG lSize, BSTR bstrOutFileName) {
    if (m_bWorkerLive) {
        // The job's tables and handles are in use.
        return RefuseCall(CLIPWERK_E_BUSY, kBusySentence);
    }
    if (pbstrInFileNames == nullptr || bstrOutFileName == nullptr) {
        return RefuseCall(E_POINTER, pbstrInFileNames == nullptr
                                         ? "InitMultiCombineWave: no list of input names was given."
                                         : "InitMultiCombineWave: no output file was named.");
    }
    if (lSize <= 0) {
        return RefuseCall(E_INVALIDARG,
                          "InitMultiCombineWave: a combine takes at least one "
                          "input; " +
                              std::to_string(lSize) + " were given.");
    }
    if (const LONG missing = FirstMissingName(pbstrInFileNames, lSize); missing > 0) {
        return RefuseCall(E_INVALIDARG, "InitMultiCombineWave: input name " +
                                            std::to_string(missing) + " is missing.");
    }
    CleanupCombine();
    ClearFailure();
    m_lastOutcome = kJobIdle;
    // A stop asked for an earlier job must not stop this one; one asked from now on does.
    m_lStopFlag = 0;
    m_dwTotalBytes = 0;
    m_dwProcessedBytes = 0;
    m_lNumOfInFiles = lSize;
    if (!StoreName(&m_bstrOutFileName, bstrOutFileName) ||
        FAILED(CopyNames(pbstrInFileNames, lSize, &m_pbstrInFileNames)) ||
        (m_pWaveInfo = Table<WaveFormatInfo>(lSize)) == nullptr ||
        (m_pRiffSizePos = Table<uint32_t>(lSize)) == nullptr ||
        (m_pDataSizePos = Table<uint32_t>(lSize)) == nullptr ||
        (m_pDataPos = Table<uint32_t>(lSize)) == nullptr ||
        !StoreName(&m_bstrInFileName, m_pbstrInFileNames[0])) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by E_OUTOFMEMORY");
        RecordFailure(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_OUTPUT, 0, 0);
        CleanupCombine();
        return E_OUTOFMEMORY;
    }
    m_wStatus = 2;
    // In place when the output is the first input: the same name, or another name of the same
    // file, so that the first input is never created anew over itself.
    // The output's identity covers a name still to be made as well as an existing file.
    platform::FileIdentity output;
    const bool known = IdentifyName(m_bstrOutFileName, &output);
    m_bOverwriteSrc = NamesEqual(m_bstrInFileName, m_bstrOutFileName) ||
                      NamesShareFile(m_bstrInFileName, m_bstrOutFileName);
    uint64_t totalBytes = 0;
    for (LONG i = 0; i < lSize; ++i) {
        if (const HRESULT checked = CheckCombineInput(i, known ? &output : nullptr, &totalBytes);
            FAILED(checked)) {
            return checked;
        }
    }
    const uint64_t combined = totalBytes + (m_bOverwriteSrc ? uint64_t{m_pDataPos[0]} : 44);
    m_dwCombinedSize = static_cast<uint32_t>(combined < UINT32_MAX ? combined : UINT32_MAX);
    // In place the first input's audio is on the disk already: only what is appended needs room.
    const uint64_t written =
        m_bOverwriteSrc ? totalBytes - wave::WholeFrameBytes(m_pWaveInfo[0]) : combined;
    if (const HRESULT room = CheckCombineSpace(combined, written); FAILED(room)) {
        return room;
    }
    if (const HRESULT placed = m_bOverwriteSrc ? S_OK : PlanCombineOutput(); FAILED(placed)) {
        return placed;
    }
    if (const HRESULT folder = CheckCombineFolder(); FAILED(folder)) {
        return folder;
    }
    m_wStatus = 0;
    m_preparedJob = PreparedJob::kCombine;
    return S_OK;
}

bool CClipwerk::LeadsTo(BSTR name, const platform::FileIdentity* output) const {
    platform::FileIdentity identity;
    return output != nullptr && IdentifyName(name, &identity) && identity == *output;
}

// One input: never the output under any name (after the first), opened, checked, compared
// with the input before it, and kept: held open, so that no other job changes it before its
// turn, or past the bound recorded, to be checked again at its turn. Only its whole frames count:
// the bytes of an incomplete frame at its end would shift every sample behind them.
HRESULT CClipwerk::CheckCombineInput(LONG i, const platform::FileIdentity* output,
                                     uint64_t* totalBytes) {
    BSTR name = m_pbstrInFileNames[i];
    if (i > 0 && (NamesEqualIgnoringCase(name, m_bstrOutFileName) || LeadsTo(name, output))) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by InvalidFileName");
        RecordFailure(CLIPWERK_FAILED_NAMES, CLIPWERK_ROLE_INPUT, i + 1, 0);
        CleanupCombine();
        return E_FAIL;
    }
    HRESULT result = S_OK;
    platform::File input;
    const bool stored = StoreName(&m_bstrInFileName, name);
    if (!stored) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
    }
    if (!stored || !OpenNamed(input, name, platform::Access::kRead, platform::Share::kRead,
                              platform::Disposition::kOpenExisting)) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by CreateFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_OPEN, CLIPWERK_ROLE_INPUT, i + 1, platform::GetLastError());
        result = E_FAIL;
    } else if (const HRESULT checked =
                   CheckWaveFormat(input, m_pWaveInfo[i], static_cast<uint32_t>(i));
               FAILED(checked)) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by CheckWaveFormat() 0x%08X",
                 static_cast<unsigned>(checked));
        RecordFailure(CLIPWERK_FAILED_FORMAT, CLIPWERK_ROLE_INPUT, i + 1, 0,
                      static_cast<uint32_t>(checked));
        result = E_FAIL;
    } else if (i == 0 && m_bOverwriteSrc &&
               (!m_plannedFile.Take(input, m_pDataPos[0]) ||
                !input.HasHole(0, m_plannedFile.size(), &m_bTargetHadHole))) {
        // In place, the first input is extended only if it still holds what was planned with.
        LogError("CClipwerk::InitMultiCombineWave() is failed by ReadFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, i + 1, platform::GetLastError());
        result = E_FAIL;
    } else if (!m_heldInputs.Keep(input, m_pDataPos[i], !(i == 0 && m_bOverwriteSrc))) {
        // The in-place target is not held as a reader: the job opens it for writing.
        LogError("CClipwerk::InitMultiCombineWave() is failed by ReadFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, i + 1, platform::GetLastError());
        result = E_FAIL;
    } else {
        *totalBytes += wave::WholeFrameBytes(m_pWaveInfo[i]);
        m_dwTotalBytes += wave::WholeFrameBytes(m_pWaveInfo[i]);
        if (i > 0) {
            result = CheckCombinedCondition(m_pWaveInfo[i - 1], m_pWaveInfo[i]);
            if (FAILED(result)) {
                LogError(
                    "CClipwerk::InitMultiCombineWave() is failed by CheckCombinedCondition() "
                    "0x%08X",
                    static_cast<unsigned>(result));
                RecordFailure(CLIPWERK_FAILED_FORMATS_DIFFER, CLIPWERK_ROLE_INPUT, i + 1, 0);
            }
        }
    }
    input.Close();
    if (FAILED(result)) {
        CleanupCombine();
        NotifyClient(MSGIDX_EVENT, NOTIFY_FILE_ERROR, 0);
    }
    return result;
}

// An output whose folder is missing fails here, as its create would, before the job starts;
// as for the space, no notification goes out.
HRESULT CClipwerk::CheckCombineFolder() {
    LONG k = 0;
    int error = 0;
    if (!FindMissingFolder(&k, &error)) {
        return S_OK;
    }
    LogError("CClipwerk::InitMultiCombineWave() is failed by CreateFile() %d", error);
    RecordFailure(CLIPWERK_FAILED_CREATE, CLIPWERK_ROLE_OUTPUT, 0, error);
    CleanupCombine();
    return E_FAIL;
}

// The sizes are 64-bit sums, so a total past 32 bits counts as over the limit. `combined` is the
// output's whole size, `written` what the job adds to its drive.
HRESULT CClipwerk::CheckCombineSpace(uint64_t combined, uint64_t written) {
    uint32_t freeMB = 0;
    const HRESULT queried = GetHardDiskRemain(&freeMB);
    const int spaceError = FAILED(queried) ? platform::GetLastError() : 0;
    if (FAILED(queried)) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by GetHardDiskRemain() 0x%08X",
                 static_cast<unsigned>(queried));
        RecordFailure(CLIPWERK_FAILED_SPACE_UNKNOWN, CLIPWERK_ROLE_FOLDER, 0, spaceError);
        CleanupCombine();
        return queried;
    }
    const uint32_t floor = m_dwStopRemainSize;
    if (freeMB < floor) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by HardDiskRemain shortage %d/%d",
                 static_cast<int>(freeMB), static_cast<int>(floor));
        RecordFailure(CLIPWERK_FAILED_SPACE_FLOOR, CLIPWERK_ROLE_FOLDER, 0, 0, freeMB, floor);
        CleanupCombine();
        return E_FAIL;
    }
    const uint64_t need = (written >> 20) + 1;
    // The second door's combine has no limit but the disk's.
    if (m_framesCombine.active) {
        combined = 0;
    }
    if (combined > kCombinedLimit || freeMB - floor < need) {
        LogError(
            "CClipwerk::InitMultiCombineWave() is failed by InvalidSize %d and HardDiskRemain "
            "shortage %d/%d",
            static_cast<int>(0x80000000u), static_cast<int>(need),
            static_cast<int>(freeMB - floor));
        if (combined > kCombinedLimit) {
            RecordFailure(CLIPWERK_FAILED_TOO_LARGE, CLIPWERK_ROLE_OUTPUT, 0, 0, combined);
        } else {
            RecordFailure(CLIPWERK_FAILED_SPACE_NEEDED, CLIPWERK_ROLE_FOLDER, 0, 0, need,
                          freeMB - floor);
        }
        CleanupCombine();
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace clipwerk::component
