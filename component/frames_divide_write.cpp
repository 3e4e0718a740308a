// The second door's divide execution: each piece behind a header in the source's fmt form with
// the piece's metadata, its audio copied in 64-bit spans; in place, the source's size fields
// (ds64 in an RF64 file) rewritten in the order that keeps every crash state readable.
#include <algorithm>
#include <new>

#include "component/clipwerk.h"
#include "host/log_relay.h"
#include "platform/last_error.h"

namespace clipwerk::component {

using host::LogError;

namespace {
// A copy counts its bytes in 32 bits: a piece moves in spans of whole frames below 2 GiB.
constexpr uint64_t kSpanLimit = uint64_t{1} << 31;

bool WriteLe(platform::File& file, uint64_t value, uint8_t width) {
    uint8_t bytes[8] = {};
    for (uint8_t i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return file.Write(bytes, width);
}
}  // namespace

// The piece's header, whole before the audio and written once, with the sizes of the
// `dataSize` audio bytes planned for it; a piece that ends shorter has them patched.
// A header that cannot be made for want of memory fails as its write would.
CClipwerk::FieldWrite CClipwerk::WriteFramesHeader(platform::File& file, uint64_t dataSize) {
    try {
        wave::WaveHeader& header = m_framesDivide.header;
        header = FramesPieceHeader(m_framesDivide, m_framesDivide.piece);
        for (const wave::Patch& patch : wave::SizePatches(header, dataSize)) {
            std::copy(patch.bytes.begin(), patch.bytes.end(),
                      header.bytes.begin() + static_cast<ptrdiff_t>(patch.offset));
        }
    } catch (const std::bad_alloc&) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
        return FieldWrite::kWriteFailed;
    }
    const wave::WaveHeader& header = m_framesDivide.header;
    if (!file.Seek(0)) {
        return FieldWrite::kSeekFailed;
    }
    return file.Write(header.bytes.data(), header.bytes.size()) ? FieldWrite::kOk
                                                                : FieldWrite::kWriteFailed;
}

// The pad byte behind odd audio.
CClipwerk::FieldWrite CClipwerk::WriteFramesPad(platform::File& file, uint64_t dataSize) {
    static constexpr uint8_t kPad = 0;
    if (dataSize % 2 == 0) {
        return FieldWrite::kOk;
    }
    if (!file.Seek(m_framesDivide.header.dataOffset() + dataSize)) {
        return FieldWrite::kSeekFailed;
    }
    return file.Write(&kPad, 1) ? FieldWrite::kOk : FieldWrite::kWriteFailed;
}

// The sizes (and the pad) of a piece that holds `dataSize` audio bytes, not those planned.
CClipwerk::FieldWrite CClipwerk::WriteFramesSizes(platform::File& file, uint64_t dataSize) {
    const FieldWrite padded = WriteFramesPad(file, dataSize);
    if (padded != FieldWrite::kOk) {
        return padded;
    }
    try {
        for (const wave::Patch& patch : wave::SizePatches(m_framesDivide.header, dataSize)) {
            if (!file.Seek(patch.offset)) {
                return FieldWrite::kSeekFailed;
            }
            if (!file.Write(patch.bytes.data(), patch.bytes.size())) {
                return FieldWrite::kWriteFailed;
            }
        }
    } catch (const std::bad_alloc&) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
        return FieldWrite::kWriteFailed;
    }
    return FieldWrite::kOk;
}

// Span after span; the header is finished by the last span's copy, or here when the stop
// request comes between two spans.
HRESULT CClipwerk::CopyFramesPiece(LONG k) {
    const uint64_t frameBytes = m_framesDivide.frameBytes();
    const uint64_t bytes = m_framesDivide.counts[static_cast<size_t>(k)] * frameBytes;
    const uint64_t span = (kSpanLimit - 1) / frameBytes * frameBytes;
    for (uint64_t done = 0;;) {
        const uint64_t now = std::min(span, bytes - done);
        const bool last = done + now == bytes;
        const HRESULT copied =
            CopyAudioData(m_hSrcFile, m_hDstFile, static_cast<uint32_t>(now), last ? 1 : 0);
        if (FAILED(copied) || last) {
            return copied;
        }
        done += now;
        if (m_lStopFlag == 1) {
            m_bStopMet = true;
            if (!FinishHeader(m_hDstFile)) {
                m_wStatus = 0;
                m_bJobFailed = 0;
                return E_FAIL;
            }
            return S_OK;
        }
    }
}

// Each field of `fields`, with its new value or (`original`) the one it had.
CClipwerk::FieldWrite CClipwerk::WriteSizeFields(const SizeFields& fields, bool original) {
    for (const SizeField& field : fields) {
        if (!m_hSrcFile.Seek(field.offset)) {
            return FieldWrite::kSeekFailed;
        }
        if (!WriteLe(m_hSrcFile, original ? field.original : field.value, field.width)) {
            return FieldWrite::kWriteFailed;
        }
    }
    return FieldWrite::kOk;
}

// As for IClipwerk's source: the data size first, then the RIFF size, each on storage before
// the next step, in whichever fields hold them.
HRESULT CClipwerk::PatchFramesSizes(uint64_t end, uint64_t pieceBytes) {
    const LONG n = m_lNumOfFiles;
    const SizeFields steps[] = {InPlaceDataFields(m_framesDivide, pieceBytes),
                                InPlaceRiffFields(m_framesDivide, end)};
    for (const SizeFields& fields : steps) {
        const FieldWrite written = WriteSizeFields(fields, false);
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
            return DivideExecutionFailed(
                {CLIPWERK_FAILED_FLUSH, CLIPWERK_ROLE_SOURCE, 0},
                "CClipwerk::MultiDivideCoreProcess() is failed by FlushFileBuffers() %d",
                platform::GetLastError(), NOTIFY_WRITE_ERROR, n);
        }
    }
    return S_OK;
}

// The reverse of the patch, through the states it passed: the RIFF size first.
bool CClipwerk::RestoreFramesSizes() {
    const uint64_t pieceBytes = m_framesDivide.pieceBytes(0);
    const uint64_t end = m_framesDivide.firstPieceEnd();
    return WriteSizeFields(InPlaceRiffFields(m_framesDivide, end), true) == FieldWrite::kOk &&
           m_hSrcFile.Flush() &&
           WriteSizeFields(InPlaceDataFields(m_framesDivide, pieceBytes), true) ==
               FieldWrite::kOk &&
           m_hSrcFile.Flush();
}

}  // namespace clipwerk::component
