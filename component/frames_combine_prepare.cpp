// The combine preparation of the second interface: any PCM WAVE layout the reader accepts,
// every input alike in its frames, the output's header made with the first input's format
// and descriptive chunks, and no limit but the disk's.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "component/clipwerk.h"
#include "component/file_byte_source.h"
#include "component/file_names.h"
#include "host/log_relay.h"
#include "platform/last_error.h"
#include "wave/format_match.h"
#include "wave/metadata.h"

namespace clipwerk::component {

using host::LogError;

namespace {

constexpr const char* kCheckFailed =
    "CClipwerk::InitMultiCombineWave() is failed by CheckWaveFormat() 0x%08X";
constexpr const char* kConditionFailed =
    "CClipwerk::InitMultiCombineWave() is failed by CheckCombinedCondition() 0x%08X";
constexpr const char* kOpenFailed =
    "CClipwerk::InitMultiCombineWave() is failed by CreateFile() %d";
constexpr const char* kReadFailed = "CClipwerk::InitMultiCombineWave() is failed by ReadFile() %d";
// A held input's header is compared at its turn up to its audio, or up to this many bytes of a
// file whose chunks before the audio are larger.
constexpr uint64_t kComparedHeader = uint64_t{1} << 20;
constexpr uint64_t kMetadataMark = 0xFF;

uint64_t LayoutDetail(const wave::LayoutVerdict& verdict) {
    return static_cast<uint64_t>(verdict.fault) | verdict.offset << 8;
}

uint64_t LayoutDetail2(const wave::LayoutVerdict& verdict) {
    return verdict.fault == wave::LayoutFault::kFormat
               ? uint64_t{static_cast<uint32_t>(verdict.format.fault)} << 32 | verdict.format.detail
               : verdict.detail;
}

// The shared tables' view of the format: the copy sizes its chunks and words its log lines by
// it.
wave::WaveFormatInfo CopyView(const wave::AudioFormat& format) {
    wave::WaveFormatInfo info{};
    info.nChannels = static_cast<int16_t>(format.channels);
    info.nSamplesPerSec = format.samplesPerSec;
    info.nAvgBytesPerSec = format.avgBytesPerSec;
    info.nBlockAlign = static_cast<int16_t>(format.blockAlign);
    info.wBitsPerSample = static_cast<int16_t>(format.bitsPerSample);
    return info;
}

}  // namespace

HRESULT CClipwerk::InitCombineAnyLayout(BSTR* pbstrInFileNames, LONG lSize, BSTR bstrOutFileName) {
    if (m_bWorkerLive) {
        return RefuseCall(CLIPWERK_E_BUSY, kBusySentence);
    }
    if (bstrOutFileName == nullptr) {
        return RefuseCall(E_POINTER, "InitCombine: no output file was named.");
    }
    if (pbstrInFileNames == nullptr || lSize <= 0) {
        return RefuseCall(E_INVALIDARG, "InitCombine: a combine takes at least one input.");
    }
    if (const LONG missing = FirstMissingName(pbstrInFileNames, lSize); missing > 0) {
        return RefuseCall(E_INVALIDARG,
                          "InitCombine: input name " + std::to_string(missing) + " is missing.");
    }
    // In place when the output is the first input, under its name or another of the same file.
    const bool inPlace = NamesEqual(pbstrInFileNames[0], bstrOutFileName) ||
                         NamesShareFile(pbstrInFileNames[0], bstrOutFileName);
    CleanupCombine();
    ClearFailure();
    m_lastOutcome = kJobIdle;
    m_lStopFlag = 0;
    m_dwTotalBytes = 0;
    m_dwProcessedBytes = 0;
    m_lNumOfInFiles = lSize;
    bool allocated =
        StoreName(&m_bstrOutFileName, bstrOutFileName) &&
        SUCCEEDED(CopyNames(pbstrInFileNames, lSize, &m_pbstrInFileNames)) &&
        (m_pWaveInfo = static_cast<WaveFormatInfo*>(std::calloc(1, sizeof(WaveFormatInfo)))) !=
            nullptr;
    try {
        m_framesCombine.layouts.resize(allocated ? static_cast<size_t>(lSize) : 0);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        return FramesCombineRefused(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_OUTPUT, 0, 0, 0,
                                    E_OUTOFMEMORY);
    }
    m_wStatus = 2;
    m_framesCombine.active = true;
    m_framesCombine.target.active = inPlace;
    platform::FileIdentity output;
    const bool known = IdentifyName(m_bstrOutFileName, &output);
    wave::Metadata metadata;
    for (LONG i = 0; i < lSize; ++i) {
        // In place the first input's header stays: its metadata is not read.
        const HRESULT checked = CheckLayoutInput(i, known ? &output : nullptr,
                                                 i == 0 && !inPlace ? &metadata : nullptr);
        if (FAILED(checked)) {
            return checked;
        }
    }
    m_pWaveInfo[0] = CopyView(m_framesCombine.layouts[0].format);
    if (inPlace) {
        return PrepareFramesInPlace();
    }
    try {
        const wave::Metadata kept =
            wave::PieceMetadata(metadata, 0, m_framesCombine.layouts[0].frames());
        m_framesCombine.header =
            wave::MakeWaveHeader(m_framesCombine.layouts[0].format, 0, wave::MetadataChunks(kept));
    } catch (const std::bad_alloc&) {
        return FramesCombineRefused(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_OUTPUT, 0, 0, 0,
                                    E_OUTOFMEMORY);
    }
    const uint64_t combined = wave::FileLength(m_framesCombine.header, m_framesCombine.audioBytes);
    if (const HRESULT room = CheckCombineSpace(combined, combined); FAILED(room)) {
        return room;
    }
    if (const HRESULT placed = PlanCombineOutput(); FAILED(placed)) {
        return placed;
    }
    if (const HRESULT folder = CheckCombineFolder(); FAILED(folder)) {
        return folder;
    }
    m_wStatus = 0;
    m_preparedJob = PreparedJob::kCombine;
    return S_OK;
}

// The rest of an in-place preparation: the steps of the size updates, and room on the disk for
// what is appended (the first input's audio is there already).
HRESULT CClipwerk::PrepareFramesInPlace() {
    if (const HRESULT planned = PlanFramesTarget(); FAILED(planned)) {
        return planned;
    }
    const uint64_t appended =
        m_framesCombine.audioBytes - WholeFrameBytes(m_framesCombine.layouts[0]);
    if (const HRESULT room = CheckCombineSpace(0, appended); FAILED(room)) {
        return room;
    }
    if (const HRESULT folder = CheckCombineFolder(); FAILED(folder)) {
        return folder;
    }
    m_wStatus = 0;
    m_preparedJob = PreparedJob::kCombine;
    return S_OK;
}

// One input: never the output (but the first, in place), opened, its layout read, alike in its
// frames to the first, and held as InitMultiCombineWave holds its inputs. The first one's
// descriptive chunks are read.
HRESULT CClipwerk::CheckLayoutInput(LONG i, const platform::FileIdentity* output,
                                    wave::Metadata* metadata) {
    BSTR name = m_pbstrInFileNames[i];
    const bool target = i == 0 && m_framesCombine.target.active;
    if (!target && (NamesEqualIgnoringCase(name, m_bstrOutFileName) || LeadsTo(name, output))) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by InvalidFileName");
        return FramesCombineRefused(CLIPWERK_FAILED_NAMES, CLIPWERK_ROLE_INPUT, i + 1, 0, 0,
                                    E_FAIL);
    }
    platform::File input;
    const bool stored = StoreName(&m_bstrInFileName, name);
    if (!stored) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
    }
    if (!stored || !OpenNamed(input, name, platform::Access::kRead, platform::Share::kRead,
                              platform::Disposition::kOpenExisting)) {
        LogError(kOpenFailed, platform::GetLastError());
        return FramesCombineRefused(CLIPWERK_FAILED_OPEN, CLIPWERK_ROLE_INPUT, i + 1,
                                    platform::GetLastError(), 0, E_FAIL);
    }
    wave::WaveLayout& layout = m_framesCombine.layouts[static_cast<size_t>(i)];
    FileByteSource source(input);
    const wave::LayoutVerdict verdict = wave::ReadWaveLayout(source, &layout);
    if (verdict.fault == wave::LayoutFault::kReadFailed) {
        LogError(kReadFailed, static_cast<int>(verdict.detail));
        return FramesCombineRefused(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, i + 1,
                                    static_cast<int>(verdict.detail), 0, E_FAIL);
    }
    if (!verdict.accepted()) {
        LogError(kCheckFailed, static_cast<unsigned>(E_FAIL));
        RecordFailure(CLIPWERK_FAILED_LAYOUT, CLIPWERK_ROLE_INPUT, i + 1, 0, LayoutDetail(verdict),
                      LayoutDetail2(verdict));
        return FramesCombineRefused(CLIPWERK_FAILED_NOTHING, CLIPWERK_ROLE_INPUT, i + 1, 0, 0,
                                    E_FAIL);
    }
    if (i > 0) {
        const wave::FormatField differs =
            wave::FirstDifference(m_framesCombine.layouts[0].format, layout.format);
        if (differs != wave::FormatField::kNone) {
            LogError(kConditionFailed, static_cast<unsigned>(E_FAIL));
            return FramesCombineRefused(CLIPWERK_FAILED_FORMATS_DIFFER, CLIPWERK_ROLE_INPUT, i + 1,
                                        0, static_cast<uint64_t>(differs), E_FAIL);
        }
    }
    if (metadata != nullptr) {
        if (const HRESULT read = ReadFirstMetadata(input, layout, metadata); FAILED(read)) {
            return read;
        }
    }
    if (target) {
        if (const HRESULT taken = TakeFramesTarget(input, layout); FAILED(taken)) {
            return taken;
        }
    }
    // The in-place target is not held as a reader: the job opens it for writing.
    const uint32_t compared = static_cast<uint32_t>(std::min(layout.data.body(), kComparedHeader));
    if (!m_heldInputs.Keep(input, compared, !target)) {
        LogError(kReadFailed, platform::GetLastError());
        return FramesCombineRefused(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, i + 1,
                                    platform::GetLastError(), 0, E_FAIL);
    }
    m_framesCombine.audioBytes += WholeFrameBytes(layout);
    m_dwTotalBytes += WholeFrameBytes(layout);
    return S_OK;
}

HRESULT CClipwerk::ReadFirstMetadata(platform::File& input, const wave::WaveLayout& layout,
                                     wave::Metadata* metadata) {
    if (!input.Seek(0)) {
        LogError(kReadFailed, platform::GetLastError());
        return FramesCombineRefused(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, 1,
                                    platform::GetLastError(), 0, E_FAIL);
    }
    FileByteSource source(input);
    wave::MetadataVerdict verdict;
    try {
        verdict = wave::ExtractMetadata(source, 0, layout, metadata);
    } catch (const std::bad_alloc&) {
        return FramesCombineRefused(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_INPUT, 1, 0, 0,
                                    E_OUTOFMEMORY);
    }
    if (verdict.fault == wave::MetadataFault::kReadFailed) {
        LogError(kReadFailed, verdict.error);
        return FramesCombineRefused(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, 1, verdict.error, 0,
                                    E_FAIL);
    }
    if (!verdict.accepted()) {
        // A chunk the combined file would carry in a broken form: refused, not dropped unseen.
        LogError(kCheckFailed, static_cast<unsigned>(E_FAIL));
        RecordFailure(CLIPWERK_FAILED_LAYOUT, CLIPWERK_ROLE_INPUT, 1, 0,
                      kMetadataMark | verdict.offset << 8, static_cast<uint64_t>(verdict.fault));
        return FramesCombineRefused(CLIPWERK_FAILED_NOTHING, CLIPWERK_ROLE_INPUT, 1, 0, 0, E_FAIL);
    }
    return S_OK;
}

// A refusal of the preparation: recorded (unless the caller has), the tables freed, and the
// client told of a file's fault as InitMultiCombineWave tells it.
HRESULT CClipwerk::FramesCombineRefused(ClipwerkFailedStep step, ClipwerkFileRole role, LONG index,
                                        int native, uint64_t detail, HRESULT result) {
    if (step == CLIPWERK_FAILED_MEMORY) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by E_OUTOFMEMORY");
    }
    if (step != CLIPWERK_FAILED_NOTHING) {
        RecordFailure(step, role, index, native, detail);
    }
    CleanupCombine();
    if (role == CLIPWERK_ROLE_INPUT && step != CLIPWERK_FAILED_MEMORY) {
        NotifyClient(MSGIDX_EVENT, NOTIFY_FILE_ERROR, 0);
    }
    return result;
}

}  // namespace clipwerk::component
