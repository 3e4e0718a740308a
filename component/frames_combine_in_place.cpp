// The second door's combine in place: the first input keeps its header, the other inputs' audio
// is written behind its whole frames, put on storage, and only then counted by its sizes, step
// by step. A stop, the free-space floor or a failure put it back as it was.
#include <algorithm>
#include <new>

#include "component/clipwerk.h"
#include "component/file_names.h"
#include "host/log_relay.h"
#include "platform/last_error.h"
#include "wave/ds64.h"
#include "wave/le_bytes.h"

namespace clipwerk::component {

using host::LogError;

namespace {

constexpr const char* kReadFailed = "CClipwerk::InitMultiCombineWave() is failed by ReadFile() %d";
constexpr const char* kOpenFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by CreateFile() %d";
constexpr const char* kExecReadFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by ReadFile() %d";
constexpr const char* kSeekFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by SetFilePointer() %d";
constexpr const char* kFileChanged =
    "CClipwerk::MultiCombineCoreProcess() is failed by FileChanged";
constexpr const char* kRestoreFailed =
    "CClipwerk::MultiCombineCoreProcess() is failed by RestoreFile() %d";
constexpr const char* kNoRoom =
    "CClipwerk::InitMultiCombineWave() is failed by InvalidSize (no room for ds64)";
constexpr size_t kHeadBytes = 48;  // the container's head and a whole ds64 body

bool ReadAt(platform::File& file, uint64_t at, uint8_t* bytes, size_t count) {
    size_t got = 0;
    if (!file.Seek(at) || !file.Read(bytes, count, &got)) {
        return false;
    }
    if (got != count) {
        platform::SetLastErrorKind(platform::ErrorKind::kIo);
        return false;
    }
    return true;
}

// The first input's size fields, read where its layout places them.
bool ReadTargetFields(platform::File& file, const wave::WaveLayout& layout, TargetFields* fields) {
    uint8_t head[kHeadBytes] = {};
    uint8_t data[4] = {};
    const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(kHeadBytes, layout.fileSize));
    if (!ReadAt(file, 0, head, headBytes) || !ReadAt(file, layout.data.offset + 4, data, 4)) {
        return false;
    }
    fields->riff = wave::LoadU32(head, 4);
    fields->data = wave::LoadU32(data, 0);
    if (layout.container == wave::Container::kRiff && layout.data.offset + 8 <= kSectorBytes) {
        fields->head.resize(static_cast<size_t>(layout.data.offset + 8));
        if (!ReadAt(file, 0, fields->head.data(), fields->head.size())) {
            return false;
        }
    }
    if (layout.container != wave::Container::kRiff) {
        fields->ds64Riff = wave::LoadU64(head, 20);
        fields->ds64Data = wave::LoadU64(head, 28);
        fields->ds64Samples = wave::LoadU64(head, 36);
        return true;
    }
    const wave::ChunkPlace* fact = layout.Find("fact");
    if (fact != nullptr && fact->size >= 4 && fact->offset < layout.data.offset) {
        uint8_t count[4] = {};
        if (!ReadAt(file, fact->body(), count, 4)) {
            return false;
        }
        fields->factAt = fact->body();
        fields->fact = wave::LoadU32(count, 0);
    }
    const bool room = !layout.chunks.empty() && layout.chunks.front().offset == wave::kRoomOffset &&
                      layout.chunks.front().Is("JUNK") &&
                      layout.chunks.front().size >= wave::kDs64BodySize && headBytes == kHeadBytes;
    if (room) {
        fields->room = true;
        fields->roomBytes.assign(head + 20, head + kHeadBytes);
    }
    return true;
}

}  // namespace

// At the plan: the first input as it is (size, header, holes) and its size fields.
HRESULT CClipwerk::TakeFramesTarget(platform::File& input, const wave::WaveLayout& layout) {
    if (layout.data.body() > UINT32_MAX) {
        RecordFailure(CLIPWERK_FAILED_IN_PLACE, CLIPWERK_ROLE_INPUT, 1, 0,
                      CLIPWERK_IN_PLACE_HEADER_TOO_LARGE);
        return FramesCombineRefused(CLIPWERK_FAILED_NOTHING, CLIPWERK_ROLE_INPUT, 1, 0, 0, E_FAIL);
    }
    bool read = false;
    try {
        read = m_plannedFile.Take(input, static_cast<uint32_t>(layout.data.body())) &&
               input.HasHole(0, m_plannedFile.size(), &m_bTargetHadHole) &&
               ReadTargetFields(input, layout, &m_framesCombine.fields);
    } catch (const std::bad_alloc&) {
        return FramesCombineRefused(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_INPUT, 1, 0, 0,
                                    E_OUTOFMEMORY);
    }
    if (!read) {
        LogError(kReadFailed, platform::GetLastError());
        return FramesCombineRefused(CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, 1,
                                    platform::GetLastError(), 0, E_FAIL);
    }
    return S_OK;
}

// Once every input is known: the steps that set the sizes, or the refusal of a RIFF file that
// would outgrow 4 GiB with no room for a ds64 chunk, before anything is written.
HRESULT CClipwerk::PlanFramesTarget() {
    TargetPlan plan = TargetPlan::kOk;
    try {
        plan = PlanTargetSteps(m_framesCombine.layouts[0], m_framesCombine.fields,
                               m_framesCombine.audioBytes, &m_framesCombine.target);
    } catch (const std::bad_alloc&) {
        return FramesCombineRefused(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_INPUT, 1, 0, 0,
                                    E_OUTOFMEMORY);
    }
    if (plan == TargetPlan::kNoRoom) {
        LogError(kNoRoom);
        RecordFailure(CLIPWERK_FAILED_IN_PLACE, CLIPWERK_ROLE_INPUT, 1, 0,
                      CLIPWERK_IN_PLACE_NO_DS64_ROOM, m_framesCombine.audioBytes);
        return FramesCombineRefused(CLIPWERK_FAILED_NOTHING, CLIPWERK_ROLE_INPUT, 1, 0, 0, E_FAIL);
    }
    return S_OK;
}

// The first input opened for writing behind its own whole frames, once it is known to hold
// what the plan was made with; what follows them is kept, to be put back.
HRESULT CClipwerk::OpenFramesTarget() {
    if (!OpenNamed(m_hDstFile, m_pbstrInFileNames[0], platform::Access::kReadWrite,
                   platform::Share::kRead, platform::Disposition::kOpenExisting)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_OPEN, CLIPWERK_ROLE_INPUT, 1}, kOpenFailed,
                                      platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    bool same = false;
    if (!m_plannedFile.Matches(m_hDstFile, m_plannedFile.size(), &same)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_READ, CLIPWERK_ROLE_INPUT, 1},
                                      kExecReadFailed, platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    if (!same) {
        return CombineExecutionFailed({CLIPWERK_FAILED_CHANGED, CLIPWERK_ROLE_INPUT, 1},
                                      kFileChanged, 0, NOTIFY_FILE_ERROR);
    }
    const FramesTarget& target = m_framesCombine.target;
    m_plannedFile.SaveTail(m_hDstFile, target.keptEnd);
    if (!m_hDstFile.Seek(target.keptEnd)) {
        return CombineExecutionFailed({CLIPWERK_FAILED_SEEK, CLIPWERK_ROLE_INPUT, 1}, kSeekFailed,
                                      platform::GetLastError(), NOTIFY_FILE_ERROR);
    }
    m_bRestoreTarget = true;
    m_dwFileBytes = WholeFrameBytes(m_framesCombine.layouts[0]);
    return S_OK;
}

// After the last copy: a stop puts the first input back, a finished job counts what it wrote.
HRESULT CClipwerk::FinishFramesTarget() {
    if (m_bStopMet) {
        m_bRestoreTarget = false;
        if (!RestoreFramesTarget()) {
            return CombineExecutionFailed({CLIPWERK_FAILED_RESTORE, CLIPWERK_ROLE_INPUT, 1},
                                          kRestoreFailed, platform::GetLastError(),
                                          NOTIFY_WRITE_ERROR);
        }
        return S_OK;
    }
    const FieldWrite written = PatchFramesTarget();
    if (written == FieldWrite::kChanged) {
        m_bRestoreTarget = false;  // another program's file is left as it is found
    }
    return written == FieldWrite::kOk ? S_OK : CombineTargetFailed(written);
}

CClipwerk::FieldWrite CClipwerk::WriteTargetPatches(const std::vector<wave::Patch>& patches) {
    for (const wave::Patch& patch : patches) {
        if (!m_hDstFile.Seek(patch.offset)) {
            return FieldWrite::kSeekFailed;
        }
        if (!m_hDstFile.Write(patch.bytes.data(), patch.bytes.size())) {
            return FieldWrite::kWriteFailed;
        }
    }
    return FieldWrite::kOk;
}

// The appended audio on storage before any size counts it; then each step on storage before
// the next; then the file ends behind the audio.
CClipwerk::FieldWrite CClipwerk::PatchFramesTarget() {
    FramesTarget& target = m_framesCombine.target;
    const uint64_t audioEnd = m_framesCombine.layouts[0].data.body() + target.combinedData;
    if (audioEnd == target.keptEnd) {
        return FieldWrite::kOk;  // nothing appended: the file stays as it was, its tail included
    }
    bool same = false;
    if (!m_plannedFile.Matches(m_hDstFile, std::max(m_plannedFile.size(), audioEnd), &same)) {
        return FieldWrite::kReadFailed;
    }
    bool hole = false;
    if (same && !m_hDstFile.HasHole(m_bTargetHadHole ? target.keptEnd : 0, audioEnd, &hole)) {
        return FieldWrite::kReadFailed;
    }
    if (!same || hole) {
        return FieldWrite::kChanged;
    }
    static constexpr uint8_t kPad = 0;
    if (target.combinedEnd > audioEnd &&
        (!m_hDstFile.Seek(audioEnd) || !m_hDstFile.Write(&kPad, 1))) {
        return FieldWrite::kWriteFailed;
    }
    if (!m_hDstFile.Flush()) {
        return FieldWrite::kFlushFailed;
    }
    while (target.applied < target.steps.size()) {
        // Counted before its writes: a step that fails part-way is undone as well.
        const TargetStep& step = target.steps[target.applied++];
        if (const FieldWrite written = WriteTargetPatches(step.write); written != FieldWrite::kOk) {
            return written;
        }
        if (!m_hDstFile.Flush()) {
            return FieldWrite::kFlushFailed;
        }
    }
    if (!m_hDstFile.Seek(target.combinedEnd) || !m_hDstFile.Truncate()) {
        return FieldWrite::kCutFailed;
    }
    return m_hDstFile.Flush() ? FieldWrite::kOk : FieldWrite::kFlushFailed;
}

// The steps undone in reverse, each on storage before the next, then what followed the own
// audio put back; without it, the sizes count the own audio only and the file ends behind it.
bool CClipwerk::RestoreFramesTarget() {
    FramesTarget& target = m_framesCombine.target;
    for (; target.applied > 0; --target.applied) {
        if (WriteTargetPatches(target.steps[target.applied - 1].undo) != FieldWrite::kOk ||
            !m_hDstFile.Flush()) {
            return false;
        }
    }
    if (m_plannedFile.HasTail()) {
        return m_plannedFile.RestoreTail(m_hDstFile) && m_hDstFile.Flush();
    }
    for (const TargetStep& step : target.keptSizes) {
        if (WriteTargetPatches(step.write) != FieldWrite::kOk || !m_hDstFile.Flush()) {
            return false;
        }
    }
    return m_hDstFile.Seek(target.keptEnd) && m_hDstFile.Truncate() && m_hDstFile.Flush();
}

}  // namespace clipwerk::component
