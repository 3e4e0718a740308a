// The headers and 4-byte size fields that the jobs write and patch.
#include <algorithm>
#include <utility>

#include "component/clipwerk.h"
#include "wave/canonical_header.h"

namespace clipwerk::component {

// The canonical header at the start of a file the component creates, for `dataSize` bytes of
// audio in the first input's format.
CClipwerk::FieldWrite CClipwerk::WriteCanonicalHeader(platform::File& file, uint32_t dataSize) {
    const WaveFormatInfo& format = m_pWaveInfo[0];
    uint8_t header[wave::kCanonicalHeaderSize];
    uint32_t length = 0;
    BuildWaveHeader(header, format.nSamplesPerSec, format.wBitsPerSample, format.nChannels,
                    dataSize, &length);
    if (!file.Seek(0)) {
        return FieldWrite::kSeekFailed;
    }
    return file.Write(header, length) ? FieldWrite::kOk : FieldWrite::kWriteFailed;
}

CClipwerk::FieldWrite CClipwerk::WriteField(platform::File& file, uint32_t position,
                                            uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    if (!file.Seek(position)) {
        return FieldWrite::kSeekFailed;
    }
    return file.Write(bytes, sizeof bytes) ? FieldWrite::kOk : FieldWrite::kWriteFailed;
}

// The in-place target of a combine: its RIFF size and data size count the audio now in it, and
// the file ends behind that audio, so that no bytes of chunks that followed it remain. The
// appended audio is on storage before the sizes count it, the RIFF size before the data size:
// at every instant the target reads as its own audio or as all of it.
CClipwerk::FieldWrite CClipwerk::PatchCombineTarget() {
    // A target that nothing was written to stays as it was, a chunk after its audio included.
    uint64_t size = 0;
    if (!m_bTargetWriteFailed && m_dwFileBytes == m_pWaveInfo[0].dwDataSize &&
        m_hDstFile.Size(&size) && size == uint64_t{m_pWaveInfo[0].dwRiffSize} + 8) {
        return FieldWrite::kOk;
    }
    const uint32_t end = m_pDataPos[0] + m_dwFileBytes;
    // Ends at its planned length or behind the appended audio; once patched (after a stop, a
    // later input's copy patches again) it ends behind that audio.
    bool same = false;
    uint64_t now = 0;
    if (!m_hDstFile.Size(&now) ||
        !m_plannedFile.Matches(m_hDstFile,
                               now == end ? end : std::max<uint64_t>(m_plannedFile.size(), end),
                               &same, true)) {
        return FieldWrite::kReadFailed;
    }
    if (!same) {
        return FieldWrite::kChanged;
    }
    // A program that cut the target while the job wrote it leaves a hole that the later writes
    // went past: size and header read right, and the hole would count as audio. A target that
    // had holes of its own when planned is looked at only where the job wrote.
    const uint64_t keptEnd = uint64_t{m_pDataPos[0]} + wave::WholeFrameBytes(m_pWaveInfo[0]);
    bool hole = false;
    if (!m_hDstFile.HasHole(m_bTargetHadHole ? keptEnd : 0, end, &hole)) {
        return FieldWrite::kReadFailed;
    }
    if (hole) {
        return FieldWrite::kChanged;
    }
    if (!m_hDstFile.Flush()) {
        return FieldWrite::kFlushFailed;
    }
    for (const auto& [position, value] :
         {std::pair{m_pRiffSizePos[0], end - 8},
          std::pair{m_pDataSizePos[0], static_cast<uint32_t>(m_dwFileBytes)}}) {
        if (const FieldWrite written = WriteField(m_hDstFile, position, value);
            written != FieldWrite::kOk) {
            return written;
        }
        if (!m_hDstFile.Flush()) {
            return FieldWrite::kFlushFailed;
        }
    }
    if (!m_hDstFile.Seek(end) || !m_hDstFile.Truncate()) {
        return FieldWrite::kCutFailed;
    }
    return m_hDstFile.Flush() ? FieldWrite::kOk : FieldWrite::kFlushFailed;
}

}  // namespace clipwerk::component
