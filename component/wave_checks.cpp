// The header check of every input, the compatibility test of a combine, the canonical header.
#include <cstring>

#include "component/clipwerk.h"
#include "component/file_byte_source.h"
#include "host/log_relay.h"
#include "platform/last_error.h"
#include "wave/canonical_header.h"
#include "wave/header_reader.h"

namespace clipwerk::component {

using host::LogError;

namespace {

// Turns a verdict into one log line; `detail` goes in as the number where the fault has one. There
// is no default case, so a fault added to the enum without a case here would be rejected with
// nothing in the log.
void LogRejection(const wave::HeaderVerdict& verdict) {
    using wave::HeaderFault;
    const int detail = verdict.detail;
    switch (verdict.fault) {
        case HeaderFault::kNone:
            return;
        case HeaderFault::kReadFailed:
            return LogError("CClipwerk::CheckWaveFormat() is failed by ReadFile() %d", detail);
        case HeaderFault::kNotRiff:
            return LogError("CClipwerk::CheckWaveFormat() is failed by NotFound RIFF");
        case HeaderFault::kFileSize:
            return LogError("CClipwerk::CheckWaveFormat() is failed by InvalidFileSize");
        case HeaderFault::kNotWave:
            return LogError("CClipwerk::CheckWaveFormat() is failed by NotFound WAVE");
        case HeaderFault::kNotFmt:
            return LogError("CClipwerk::CheckWaveFormat() is failed by NotFound fmt");
        case HeaderFault::kFormatTag:
            return LogError("CClipwerk::CheckWaveFormat() is failed by InvalidFormatId");
        case HeaderFault::kChannels:
            // The text has no conversion for its argument: the line shows "&d" and no number.
            return LogError("CClipwerk::CheckWaveFormat() is failed by InvalidChannel &d", detail);
        case HeaderFault::kBlockAlign:
            return LogError("CClipwerk::CheckWaveFormat() is failed by InvalidBlockSize %d",
                            detail);
        case HeaderFault::kBitsPerSample:
            return LogError("CClipwerk::CheckWaveFormat() is failed by InvalidBitsPerSample %d",
                            detail);
        case HeaderFault::kSeekFailed:
            return LogError("CClipwerk::CheckWaveFormat() is failed by SetFilePointer() %d",
                            detail);
        case HeaderFault::kNoData:
            return LogError("CClipwerk::CheckWaveFormat() is failed by NotFound data");
        case HeaderFault::kChunkTooLarge:
            // Printed unsigned because a chunk size of 2 GiB or more is negative as an int: a
            // detail of -16 shows as 4294967280.
            return LogError("CClipwerk::CheckWaveFormat() is failed by InvalidChunk %u",
                            static_cast<unsigned>(detail));
    }
}

}  // namespace

// Reads the header through a byte source over `hFile` and fills `info` and the position entries of
// this input. The three position arrays must already exist and reach past `index`.
HRESULT CClipwerk::CheckWaveFormat(platform::File& hFile, WaveFormatInfo& info, uint32_t index) {
    FileByteSource source(hFile);
    wave::HeaderPositions positions;
    const wave::HeaderVerdict verdict = wave::ReadWaveHeader(source, &info, &positions);
    // Stored before the verdict is looked at, so a rejected file overwrites its entries too; only
    // the returned result tells whether they may be used.
    m_pRiffSizePos[index] = positions.riffSize;
    m_pDataSizePos[index] = positions.dataSize;
    m_pDataPos[index] = positions.data;
    if (!verdict.accepted()) {
        LogRejection(verdict);
        // Every fault gives the same result; which one it was is found only in the log.
        return E_FAIL;
    }
    return S_OK;
}

// Compares sample width, channels and rate in that order and stops at the first difference, logged
// as previous/current. A 16-bit stereo file at 44100 followed by a 16-bit mono one at 48000 logs
// 2/1 for the channels and says nothing of the rate. No other field is compared, so inputs that
// differ elsewhere still pass.
HRESULT CClipwerk::CheckCombinedCondition(WaveFormatInfo previous, WaveFormatInfo current) {
    if (previous.wBitsPerSample != current.wBitsPerSample) {
        LogError("CClipwerk::CheckCombinedCondition() is failed by InvalidBitsPerSample %d/%d",
                 int{previous.wBitsPerSample}, int{current.wBitsPerSample});
        return E_FAIL;
    }
    if (previous.nChannels != current.nChannels) {
        LogError("CClipwerk::CheckCombinedCondition() is failed by InvalidChannel %d/%d",
                 int{previous.nChannels}, int{current.nChannels});
        return E_FAIL;
    }
    if (previous.nSamplesPerSec != current.nSamplesPerSec) {
        LogError("CClipwerk::CheckCombinedCondition() is failed by InvalidSamplesPerSec %d/%d",
                 static_cast<int>(previous.nSamplesPerSec),
                 static_cast<int>(current.nSamplesPerSec));
        return E_FAIL;
    }
    return S_OK;
}

// Builds the header in a local value and copies it out as raw bytes, so `header` needs no
// alignment but must have room for a whole CanonicalWaveHeader: no capacity is passed in. The
// length to write comes back through `pdwLength`, which must not be null.
void CClipwerk::BuildWaveHeader(void* header, uint32_t nSamplesPerSec, int32_t wBitsPerSample,
                                int32_t nChannels, uint32_t dwDataSize, uint32_t* pdwLength) {
    const wave::CanonicalWaveHeader built =
        wave::MakeCanonicalHeader(nSamplesPerSec, wBitsPerSample, nChannels, dwDataSize);
    std::memcpy(header, &built, sizeof built);
    *pdwLength = wave::kCanonicalHeaderSize;
}

}  // namespace clipwerk::component
