// The divide execution: each piece into a new file behind a canonical header; in place, the
// pieces from the last to the second, then the source cut behind the first piece.
#include <utility>

#include "component/clipwerk.h"
#include "component/file_names.h"
#include "host/log_relay.h"
#include "platform/folder_sync.h"
#include "platform/last_error.h"
#include "platform/remove_file.h"

namespace clipwerk::component {

using host::LogError;

namespace {
// Output k was made and reported; the job goes on.
constexpr HRESULT kPieceDone = S_OK;
// The stop request was met: the job has been released and NOTIFY_STOPPED posted.
constexpr HRESULT kPieceStopped = S_FALSE;
constexpr const char* kFlushFailed =
    "CClipwerk::MultiDivideCoreProcess() is failed by FlushFileBuffers() %d";
constexpr const char* kReadFailed =
    "CClipwerk::MultiDivideCoreProcess() is failed by ReadFile() %d";
constexpr const char* kFileChanged = "CClipwerk::MultiDivideCoreProcess() is failed by FileChanged";
}  // namespace

HRESULT CClipwerk::MultiDivideCoreProcess() {
    if (m_preparedJob != PreparedJob::kDivide) {
        // Nothing prepared: no file is touched and nothing is posted.
        CleanupDivide();
        return S_OK;
    }
    m_wStatus = 3;
    m_dwFileBytes = 0;
    for (LONG i = 0; i < m_lNumOfFiles; ++i) {
        if (m_pSegments[i].dwNumOfSamples == 0) {
            return DivideExecutionFailed(
                {CLIPWERK_FAILED_EMPTY_PIECE, CLIPWERK_ROLE_PIECE, i + 1},
                "CClipwerk::MultiDivideCoreProcess() is failed by InvalidNumOfSamples %d", 0,
                NOTIFY_BAD_SEGMENT, 0);
        }
    }
    const LONG n = m_lNumOfFiles;
    HRESULT made = kPieceDone;
    if (!m_bOverwriteSrc) {
        for (LONG k = 0; k < n && made == kPieceDone; ++k) {
            made = MakeDivideOutput(k, k + 1);
        }
    } else {
        for (LONG k = n - 1; k >= 1 && made == kPieceDone; --k) {
            made = MakeDivideOutput(k, n - k);
        }
        if (made == kPieceDone) {
            made = CutInPlaceSource();
        }
    }
    if (FAILED(made)) {
        return made;
    }
    m_dwProcessedBytes = m_dwTotalBytes.load();
    m_wStatus = 0;
    CleanupDivide();
    return S_OK;
}

HRESULT CClipwerk::DivideExecutionFailed(FailedAt at, const char* format, int detail, WPARAM code,
                                         LPARAM lParam) {
    LogError(format, detail);
    if (at.step != CLIPWERK_FAILED_NOTHING) {
        RecordFailure(at.step, at.role, at.index, detail);
    }
    CleanupDivide();
    NotifyClient(MSGIDX_EVENT, code, lParam);
    return E_FAIL;
}

HRESULT CClipwerk::MakeDivideOutput(LONG k, LONG turn) {
    if (!StoreName(&m_bstrOutFileName, m_pbstrFileNames[k])) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
    } else if (m_hDstFile.OpenOutput(m_outputPlaces[static_cast<size_t>(k)],
                                     platform::Access::kWrite, platform::Share::kRead)) {
        return WriteDivideOutput(k, turn);
    }
    return DivideExecutionFailed({CLIPWERK_FAILED_CREATE, CLIPWERK_ROLE_PIECE, k + 1},
                                 "CClipwerk::MultiDivideCoreProcess() is failed by CreateFile() %d",
                                 platform::GetLastError(), NOTIFY_FILE_ERROR, turn);
}

HRESULT CClipwerk::WriteDivideOutput(LONG k, LONG turn) {
    if (m_lStopFlag == 1) {
        m_bStopMet = true;
        RemoveUnwrittenPiece(k);
        CleanupDivide();
        NotifyClient(MSGIDX_EVENT, NOTIFY_STOPPED, turn);
        return kPieceStopped;
    }
    m_framesDivide.piece = static_cast<size_t>(k);
    const uint32_t frameBytes = wave::FrameBytes(m_pWaveInfo[0]);
    const DivideSegment& piece = m_pSegments[k];
    // The header is written once, with the sizes planned; only a piece that ends short has
    // them patched.
    m_pieceHeaderBytes = m_framesDivide.active ? m_framesDivide.pieceBytes(size_t(k))
                                               : uint64_t{frameBytes} * piece.dwNumOfSamples;
    const FieldWrite header =
        m_framesDivide.active && !m_framesDivide.canonical
            ? WriteFramesHeader(m_hDstFile, m_pieceHeaderBytes)
            : WriteCanonicalHeader(m_hDstFile, static_cast<uint32_t>(m_pieceHeaderBytes));
    if (header == FieldWrite::kSeekFailed) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_PIECE, k + 1},
            "CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() %d",
            platform::GetLastError(), NOTIFY_FILE_ERROR, 0);
    }
    if (header != FieldWrite::kOk) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_PIECE, k + 1},
            "CClipwerk::MultiDivideCoreProcess() is failed by WriteFile() %d",
            platform::GetLastError(), NOTIFY_WRITE_ERROR, turn);
    }
    const uint64_t first =
        m_framesDivide.active
            ? m_framesDivide.layout.data.body() +
                  m_framesDivide.frameBytes() * m_framesDivide.starts[size_t(k)]
            : uint64_t{m_pDataPos[0]} + uint64_t{frameBytes} * piece.dwStartSample;
    if (!m_hSrcFile.Seek(first)) {
        const int error = platform::GetLastError();
        CountNothing(m_hDstFile);
        platform::SetLastError(error);
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_SOURCE, 0},
            "CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() %d",
            platform::GetLastError(), NOTIFY_FILE_ERROR, 0);
    }
    m_dwFileBytes = 0;
    m_copySourceRole = CLIPWERK_ROLE_SOURCE;
    m_copySourceIndex = 0;
    m_copyDestinationRole = CLIPWERK_ROLE_PIECE;
    m_copyDestinationIndex = k + 1;
    const HRESULT copied =
        m_framesDivide.active
            ? CopyFramesPiece(k)
            : CopyAudioData(m_hSrcFile, m_hDstFile, frameBytes * piece.dwNumOfSamples, 1);
    if (FAILED(copied)) {
        return DivideExecutionFailed(
            {}, "CClipwerk::MultiDivideCoreProcess() is failed by CopyAudioData() 0x%08X", copied,
            NOTIFY_COPY_ERROR, turn);
    }
    return CloseDivideOutput(turn);
}

// A piece made where nothing stood, met by the stop before its header: the job leaves no empty
// file behind. It is removed only while its name still leads to the file the job made.
void CClipwerk::RemoveUnwrittenPiece(LONG k) {
    const platform::OutputPlace& place = m_outputPlaces[static_cast<size_t>(k)];
    platform::FileIdentity made;
    if (place.found != platform::Found::kNothing || !m_hDstFile.Identity(&made) ||
        !m_hDstFile.Close()) {
        return;
    }
    platform::FileIdentity named;
    if (platform::IdentifyFile(place.path, &named) && named.exists && named.device == made.device &&
        named.inode == made.inode) {
        platform::RemoveFile(place.path);
    }
}

// In place, every piece (and its entry in its folder) reaches stable storage before the source
// is cut, so that a crash after the cut cannot lose audio that then lives only in the pieces.
// The piece stays open until the cut is done, so that no other job can replace it meanwhile.
HRESULT CClipwerk::CloseDivideOutput(LONG turn) {
    // Turn t is output t - 1, in place output n - t.
    const LONG piece = m_bOverwriteSrc ? m_lNumOfFiles - turn + 1 : turn;
    if (m_bOverwriteSrc && !m_hDstFile.Flush()) {
        return DivideExecutionFailed({CLIPWERK_FAILED_FLUSH, CLIPWERK_ROLE_PIECE, piece},
                                     kFlushFailed, platform::GetLastError(), NOTIFY_WRITE_ERROR,
                                     turn);
    }
    const bool held = m_bOverwriteSrc && m_heldPieces.Hold(m_hDstFile);
    if (!held && !m_hDstFile.Close()) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_PIECE, piece},
            "CClipwerk::MultiDivideCoreProcess() is failed by CloseHandle() %d",
            platform::GetLastError(), NOTIFY_WRITE_ERROR, turn);
    }
    // In place, turn t is output n - t; its entry is flushed in the folder it was made in.
    if (m_bOverwriteSrc &&
        !platform::FlushFolderOf(m_outputPlaces[static_cast<size_t>(m_lNumOfFiles - turn)])) {
        return DivideExecutionFailed({CLIPWERK_FAILED_FLUSH, CLIPWERK_ROLE_PIECE, piece},
                                     kFlushFailed, platform::GetLastError(), NOTIFY_WRITE_ERROR,
                                     turn);
    }
    NotifyClient(MSGIDX_FILE_DONE, NOTIFY_FILE_DONE, turn);
    return kPieceDone;
}

// The source keeps the first piece: it ends behind it and its two size fields say so. A stop
// request that cut the last piece copied short leaves the source whole.
HRESULT CClipwerk::CutInPlaceSource() {
    const LONG n = m_lNumOfFiles;
    if (m_lStopFlag == 1) {
        m_bStopMet = true;
        CleanupDivide();
        NotifyClient(MSGIDX_EVENT, NOTIFY_STOPPED, n);
        return kPieceStopped;
    }
    bool same = false;
    if (!m_plannedFile.Matches(m_hSrcFile, m_plannedFile.size(), &same) ||
        (same && !NamesLeadToKeptFiles(&same))) {
        return DivideExecutionFailed({CLIPWERK_FAILED_READ, CLIPWERK_ROLE_SOURCE, 0}, kReadFailed,
                                     platform::GetLastError(), NOTIFY_FILE_ERROR, 0);
    }
    if (!same) {
        return DivideExecutionFailed({CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_SOURCE, 0},
                                     kFileChanged, 0, NOTIFY_FILE_ERROR, 0);
    }
    const uint64_t pieceBytes =
        m_framesDivide.active
            ? m_framesDivide.pieceBytes(0)
            : uint64_t{wave::FrameBytes(m_pWaveInfo[0]) * m_pSegments[0].dwNumOfSamples};
    const uint64_t end = m_framesDivide.active ? m_framesDivide.firstPieceEnd()
                                               : uint64_t{m_pDataPos[0]} + pieceBytes;
    // A data chunk that claims more than the file holds would make the cut extend the file
    // with bytes that were never audio.
    if (end > m_plannedFile.size()) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_TRUNCATE, CLIPWERK_ROLE_SOURCE, 0},
            "CClipwerk::MultiDivideCoreProcess() is failed by SetEndOfFile() %d",
            platform::NativeError(platform::ErrorKind::kInvalid), NOTIFY_FILE_ERROR, 0);
    }
    if (const HRESULT sized = PatchSourceSizes(end, pieceBytes); FAILED(sized)) {
        return sized;
    }
    if (const HRESULT checked = RecheckBeforeCut(); FAILED(checked)) {
        return checked;
    }
    if (!m_hSrcFile.Seek(end)) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_SOURCE, 0},
            "CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() %d",
            platform::GetLastError(), NOTIFY_FILE_ERROR, 0);
    }
    if (!m_hSrcFile.Truncate()) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_TRUNCATE, CLIPWERK_ROLE_SOURCE, 0},
            "CClipwerk::MultiDivideCoreProcess() is failed by SetEndOfFile() %d",
            platform::GetLastError(), NOTIFY_FILE_ERROR, 0);
    }
    if (!m_hSrcFile.Flush() || !m_hSrcFile.Close()) {
        return DivideExecutionFailed(
            {CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_SOURCE, 0},
            "CClipwerk::MultiDivideCoreProcess() is failed by WriteFile() %d",
            platform::GetLastError(), NOTIFY_WRITE_ERROR, n);
    }
    NotifyClient(MSGIDX_FILE_DONE, NOTIFY_FILE_DONE, n);
    return kPieceDone;
}

// *same tells whether the source's names (its own and the first piece's) still lead to the
// source the job holds, and every kept piece's name to the piece it wrote: a file renamed over
// one of them is not what the cut would leave the audio in. False when a look fails.
bool CClipwerk::NamesLeadToKeptFiles(bool* same) {
    *same = false;
    platform::FileIdentity source;
    if (!m_hSrcFile.Identity(&source)) {
        return false;
    }
    platform::FileIdentity named;
    for (BSTR name : {m_bstrInFileName, m_pbstrFileNames[0]}) {
        if (!IdentifyName(name, &named) || !(named == source)) {
            return true;
        }
    }
    // The pieces were kept from the last to the second.
    const LONG n = m_lNumOfFiles;
    if (m_heldPieces.Count() != static_cast<size_t>(n - 1)) {
        return true;
    }
    for (LONG k = n - 1; k >= 1; --k) {
        if (!IdentifyName(m_pbstrFileNames[k], &named) ||
            !m_heldPieces.IsFile(static_cast<size_t>(n - 1 - k), named)) {
            return true;
        }
    }
    *same = true;
    return true;
}

// The last look before the cut, right before it: the names still lead to the kept files and
// the source still has its planned size (nothing appended to it, a tag say, that the cut would
// drop). Otherwise the sizes are put back, so that the source reads whole as it was planned.
HRESULT CClipwerk::RecheckBeforeCut() {
    bool same = false;
    uint64_t size = 0;
    const bool looked = NamesLeadToKeptFiles(&same) && m_hSrcFile.Size(&size);
    if (looked && same && size == m_plannedFile.size()) {
        return S_OK;
    }
    const int error = platform::GetLastError();
    if (looked) {
        RecordFailure(CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_SOURCE, 0, 0);
    } else {
        RecordFailure(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_SOURCE, 0, error);
    }
    const WaveFormatInfo& info = m_pWaveInfo[0];
    // The RIFF size first: the reverse of the patch, through the state it passed.
    if (m_framesDivide.active) {
        if (!RestoreFramesSizes()) {
            LogError("CClipwerk::MultiDivideCoreProcess() is failed by RestoreFile() %d",
                     platform::GetLastError());
            RecordRestoreFailure(platform::GetLastError());
        }
    } else if (WriteField(m_hSrcFile, m_pRiffSizePos[0], info.dwRiffSize) != FieldWrite::kOk ||
               !m_hSrcFile.Flush() ||
               WriteField(m_hSrcFile, m_pDataSizePos[0], info.dwDataSize) != FieldWrite::kOk ||
               !m_hSrcFile.Flush()) {
        LogError("CClipwerk::MultiDivideCoreProcess() is failed by RestoreFile() %d",
                 platform::GetLastError());
        RecordRestoreFailure(platform::GetLastError());
    }
    return looked ? DivideExecutionFailed({}, kFileChanged, 0, NOTIFY_FILE_ERROR, 0)
                  : DivideExecutionFailed({}, kReadFailed, error, NOTIFY_FILE_ERROR, 0);
}

// The sizes come before the cut, the data size first, each on storage before the next step:
// at every instant the source reads as the whole original (the rest of the audio inside its
// RIFF chunk) or as exactly its first piece (the rest, if still there, behind the chunks).
HRESULT CClipwerk::PatchSourceSizes(uint64_t end, uint64_t bytes) {
    if (m_framesDivide.active) {
        return PatchFramesSizes(end, bytes);
    }
    const auto pieceBytes = static_cast<uint32_t>(bytes);
    const LONG n = m_lNumOfFiles;
    for (const auto& [position, value] :
         {std::pair{m_pDataSizePos[0], pieceBytes},
          std::pair{m_pRiffSizePos[0], static_cast<uint32_t>(end - 8)}}) {
        const FieldWrite written = WriteField(m_hSrcFile, position, value);
        if (written == FieldWrite::kSeekFailed) {
            return DivideExecutionFailed(
                {CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_SOURCE, 0},
                "CClipwerk::MultiDivideCoreProcess() is failed by SetFilePointer() %d",
                platform::GetLastError(), NOTIFY_FILE_ERROR, 0);
        }
        if (written != FieldWrite::kOk) {
            return DivideExecutionFailed(
                {CLIPWERK_FAILED_WRITE, CLIPWERK_ROLE_SOURCE, 0},
                "CClipwerk::MultiDivideCoreProcess() is failed by WriteFile() %d",
                platform::GetLastError(), NOTIFY_WRITE_ERROR, n);
        }
        if (!m_hSrcFile.Flush()) {
            return DivideExecutionFailed({CLIPWERK_FAILED_FLUSH, CLIPWERK_ROLE_SOURCE, 0},
                                         kFlushFailed, platform::GetLastError(), NOTIFY_WRITE_ERROR,
                                         n);
        }
    }
    return S_OK;
}

}  // namespace clipwerk::component
