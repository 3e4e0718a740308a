// The second door's divide preparation: the source read by the layout reader (any PCM WAVE,
// RIFF or RF64, chunks anywhere), its metadata, and the plan in 64-bit frames.
#include <algorithm>
#include <cstdint>
#include <new>

#include "component/clipwerk.h"
#include "component/file_byte_source.h"
#include "host/log_relay.h"
#include "platform/last_error.h"

namespace clipwerk::component {

using host::LogError;

namespace {

uint64_t Le(const uint8_t* bytes, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

int16_t Narrow(uint32_t value) {
    return static_cast<int16_t>(std::min<uint32_t>(value, INT16_MAX));
}

// The fields the job's copy and its log lines read, from the layout's format.
void FillInfo(const wave::WaveLayout& layout, wave::WaveFormatInfo* info) {
    const wave::AudioFormat& format = layout.format;
    info->wFormatTag = static_cast<int16_t>(format.formatTag);
    info->nChannels = Narrow(format.channels);
    info->nSamplesPerSec = format.samplesPerSec;
    info->nAvgBytesPerSec = format.avgBytesPerSec;
    info->nBlockAlign = Narrow(format.blockAlign);
    info->wBitsPerSample = Narrow(format.bitsPerSample);
    info->dwDataSize = static_cast<uint32_t>(std::min<uint64_t>(layout.data.size, UINT32_MAX));
}

}  // namespace

// The source's fields that an in-place divide rewrites, as they stand.
bool CClipwerk::ReadFramesFields() {
    uint8_t head[44] = {};
    uint8_t field[4] = {};
    size_t got = 0;
    size_t gotField = 0;
    const uint64_t dataField = m_framesDivide.layout.data.offset + 4;
    if (!m_hSrcFile.Seek(0) || !m_hSrcFile.Read(head, sizeof head, &got) ||
        !m_hSrcFile.Seek(dataField) || !m_hSrcFile.Read(field, sizeof field, &gotField)) {
        return false;
    }
    m_framesDivide.riffField = static_cast<uint32_t>(Le(head + 4, 4));
    m_framesDivide.dataField = static_cast<uint32_t>(Le(field, 4));
    if (m_framesDivide.layout.container != wave::Container::kRiff && got == sizeof head) {
        m_framesDivide.ds64Riff = Le(head + 20, 8);
        m_framesDivide.ds64Data = Le(head + 28, 8);
        m_framesDivide.ds64Samples = Le(head + 36, 8);
    }
    return gotField == sizeof field;
}

// A file the layout reader refuses (bytes inside its RIFF chunk that are no chunk, as a cut
// in place may leave) is still taken as IClipwerk takes it, with its log line when refused.
HRESULT CClipwerk::ReadFramesSource() {
    try {
        m_framesDivide.starts.assign(static_cast<size_t>(m_lNumOfFiles), 0);
        m_framesDivide.counts.assign(static_cast<size_t>(m_lNumOfFiles), 0);
        return ReadFramesLayout();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CClipwerk::ReadFramesLayout() {
    FileByteSource source(m_hSrcFile);
    uint64_t position = 0;
    wave::LayoutVerdict verdict;
    wave::MetadataVerdict read;
    if (m_hSrcFile.Seek(0)) {
        verdict = wave::ReadWaveLayout(source, &m_framesDivide.layout);
    } else {
        verdict.fault = wave::LayoutFault::kReadFailed;
    }
    if (verdict.accepted() && source.Skip(0, &position)) {
        read = wave::ExtractMetadata(source, position, m_framesDivide.layout,
                                     &m_framesDivide.metadata);
    }
    if (!verdict.accepted() || position == 0 || !read.accepted()) {
        m_framesDivide = FramesDivide{};
        return m_hSrcFile.Seek(0) ? CheckWaveFormat(m_hSrcFile, m_pWaveInfo[0], 0) : E_FAIL;
    }
    const wave::WaveLayout& layout = m_framesDivide.layout;
    // The job's held state and its in-place check keep offsets of 32 bits; audio that begins
    // past 4 GiB is no layout a recorder writes.
    if (layout.data.body() > UINT32_MAX || !ReadFramesFields()) {
        return E_FAIL;
    }
    m_framesDivide.canonical = TakesCanonicalPieces(layout, m_framesDivide.metadata);
    FillInfo(layout, &m_pWaveInfo[0]);
    m_pRiffSizePos[0] = 4;
    m_pDataSizePos[0] = static_cast<uint32_t>(layout.data.offset + 4);
    m_pDataPos[0] = static_cast<uint32_t>(layout.data.body());
    return S_OK;
}

// Lengths in frames, taken as they are, in 64 bits; the last piece reaches the end of the
// source's whole frames. The 32-bit table keeps a nonzero count for every nonempty piece.
void CClipwerk::PlanFramesSegments(const uint64_t* frames, uint64_t cap, uint64_t* plannedTotal) {
    const size_t n = static_cast<size_t>(m_lNumOfFiles);
    uint64_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        m_framesDivide.starts[i] = start;
        m_framesDivide.counts[i] = std::min(frames[i], cap);
        start = std::min(start + m_framesDivide.counts[i], cap);
    }
    const uint64_t whole = m_framesDivide.wholeFrames();
    if (whole > start) {
        m_framesDivide.counts[n - 1] += whole - start;
        start = whole;
    }
    for (size_t i = 0; i < n; ++i) {
        m_pSegments[i].dwStartSample =
            static_cast<uint32_t>(std::min<uint64_t>(m_framesDivide.starts[i], UINT32_MAX));
        m_pSegments[i].dwNumOfSamples =
            static_cast<uint32_t>(std::min<uint64_t>(m_framesDivide.counts[i], UINT32_MAX));
    }
    *plannedTotal = start;
}

}  // namespace clipwerk::component
