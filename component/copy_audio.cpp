// The audio copy of a running job, under the stop request and the free-space floor, with the
// byte counters kept and the destination's header finished.
#include <string>

#include "component/clipwerk.h"
#include "component/space_schedule.h"
#include "host/log_relay.h"
#include "platform/last_error.h"
#include "wave/audio_copy.h"

namespace clipwerk::component {

using host::LogError;

class CopyHooksForJob : public wave::CopyHooks {
public:
    CopyHooksForJob(CClipwerk& job, size_t chunkBytes) : job_(job), chunkBytes_(chunkBytes) {}

    bool StopRequested() override {
        if (job_.m_lStopFlag != 1) {
            return false;
        }
        job_.m_bStopMet = true;
        return true;
    }

    // The output's name stays the same for the whole copy: its folder is named at the first
    // chunk, and the free space is asked when the schedule says so.
    bool SpaceAllowsWrite() override {
        unwritten_ += chunkBytes_;
        const uint64_t now = SpaceClockMs();
        if (!schedule_.Due(chunkBytes_, job_.m_dwStopRemainSize, now)) {
            schedule_.Counted(chunkBytes_);
            return true;
        }
        uint32_t freeMB = 0;
        HRESULT hr = folder_.empty() ? job_.OutputFolder(&folder_) : S_OK;
        if (SUCCEEDED(hr)) {
            hr = job_.FreeMBIn(folder_, &freeMB);
        }
        if (FAILED(hr)) {
            const int error = platform::GetLastError();
            LogError("CClipwerk::CopyAudioData() is failed by GetHardDiskRemain() 0x%08X",
                     static_cast<unsigned>(hr));
            job_.RecordFailure(CLIPWERK_FAILED_SPACE_UNKNOWN, CLIPWERK_ROLE_FOLDER, 0, error);
            job_.m_lStopFlag = 1;
            return false;
        }
        const uint32_t floor = job_.m_dwStopRemainSize;
        if (freeMB < floor) {
            LogError("CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage %d/%d",
                     static_cast<int>(freeMB), static_cast<int>(floor));
            job_.RecordFailure(CLIPWERK_FAILED_SPACE_FLOOR, CLIPWERK_ROLE_FOLDER, 0, 0, freeMB,
                               floor);
            job_.m_lStopFlag = 1;
            return false;
        }
        schedule_.Answered(freeMB, unwritten_, now);
        return true;
    }

    void Written(uint32_t bytes) override {
        unwritten_ = 0;
        job_.m_dwFileBytes += bytes;
        job_.m_dwProcessedBytes += bytes;
    }

private:
    CClipwerk& job_;
    std::string folder_;
    const uint64_t chunkBytes_;
    SpaceSchedule schedule_;
    uint64_t unwritten_ = 0;  // asked for since the last batch was written
};

// The in-place target of a combine keeps its own header; every other destination of a copy
// begins with a canonical header.
bool CClipwerk::IsInPlaceCombineTarget(const platform::File& destination) const {
    return m_preparedJob == PreparedJob::kCombine && m_bOverwriteSrc == 1 &&
           &destination == &m_hDstFile;
}

HRESULT CClipwerk::CopyAudioData(platform::File& source, platform::File& destination,
                                 uint32_t dwByteCount, int32_t finalize) {
    const size_t chunkBytes = wave::ChunkBytesFor(m_pWaveInfo[0]);
    // One buffer for all the copies of the job; without one the copy fails as out of memory.
    platform::TransferBuffer* buffer = m_jobCopy.For(wave::BatchBytes(chunkBytes));
    CopyHooksForJob hooks(*this, chunkBytes);
    // The pieces of an in-place divide are flushed before the source is cut.
    wave::CopyOptions options;
    options.startWriteBack = m_preparedJob == PreparedJob::kDivide && m_bOverwriteSrc == 1;
    const wave::CopyResult copied = buffer ? wave::CopyChunks(source, destination, dwByteCount,
                                                              chunkBytes, hooks, *buffer, options)
                                           : wave::CopyResult{wave::CopyEnd::kNoMemory, 0};
    // A write that failed part-way may have left bytes in the target that no size counts.
    if (copied.end == wave::CopyEnd::kWriteFailed && IsInPlaceCombineTarget(destination)) {
        m_bTargetWriteFailed = true;
    }
    switch (copied.end) {
        case wave::CopyEnd::kDone:
            if (finalize != 1 || FinishHeader(destination)) {
                return S_OK;
            }
            break;
        case wave::CopyEnd::kStopped:
            // A stop whose header cannot be written is a failure: the file would not say
            // what it holds.
            if (FinishHeader(destination)) {
                m_wStatus = 0;
                m_bJobFailed = 0;
                return S_OK;
            }
            break;
        case wave::CopyEnd::kNoMemory:
            LogError("CClipwerk::CopyAudioData() is failed by E_OUTOFMEMORY");
            RecordFailure(CLIPWERK_FAILED_MEMORY, m_copyDestinationRole, m_copyDestinationIndex, 0);
            break;
        case wave::CopyEnd::kReadFailed:
            LogError(m_pWaveInfo[0].nChannels == 2
                         ? "CClipwerk::CopyAudioData() is failed by ReadFile() on stereo %d"
                         : "CClipwerk::CopyAudioData() is failed by ReadFile() on monaural %d",
                     copied.error);
            RecordFailure(CLIPWERK_FAILED_READ, m_copySourceRole, m_copySourceIndex, copied.error);
            break;
        case wave::CopyEnd::kEndOfSource:
            LogError("CClipwerk::CopyAudioData() is failed by UnexpectedEndOfFile");
            RecordFailure(CLIPWERK_FAILED_ENDED_EARLY, m_copySourceRole, m_copySourceIndex, 0);
            break;
        case wave::CopyEnd::kSpaceRefused:
            break;  // the hook has logged the cause and raised the stop request
        case wave::CopyEnd::kWriteFailed:
            // A chunk that is not wholly written fails the copy: going on would report
            // success with audio missing.
            LogError("CClipwerk::CopyAudioData() is failed by WriteFile() %d", copied.error);
            RecordFailure(CLIPWERK_FAILED_WRITE, m_copyDestinationRole, m_copyDestinationIndex,
                          copied.error);
            break;
    }
    CountNothing(destination);
    m_wStatus = 0;
    m_bJobFailed = 0;
    return E_FAIL;
}

// Rewrites the destination's header for the m_dwFileBytes written; logs a failed write.
bool CClipwerk::FinishHeader(platform::File& destination) {
    if (IsInPlaceCombineTarget(destination)) {
        const FieldWrite patched = PatchCombineTarget();
        if (patched == FieldWrite::kChanged) {
            // Another program changed the target: it is left as it is found.
            LogError("CClipwerk::CopyAudioData() is failed by FileChanged");
            RecordFailure(CLIPWERK_FAILED_CHANGED, m_copyDestinationRole, m_copyDestinationIndex,
                          0);
            m_bRestoreTarget = false;
            return false;
        }
        if (patched != FieldWrite::kOk) {
            LogError("CClipwerk::CopyAudioData() is failed by WriteFile() %d",
                     platform::GetLastError());
            RecordFailure(CLIPWERK_FAILED_WRITE, m_copyDestinationRole, m_copyDestinationIndex,
                          platform::GetLastError());
            return false;
        }
        return true;
    }
    if (m_preparedJob == PreparedJob::kCombine && m_framesCombine.active) {
        return FinishFramesHeader(destination);
    }
    const bool frames =
        m_preparedJob == PreparedJob::kDivide && m_framesDivide.active && !m_framesDivide.canonical;
    // A piece's header went out with its planned sizes: a piece that holds them all is done,
    // but for the pad byte behind odd audio.
    const bool planned =
        m_preparedJob == PreparedJob::kDivide && m_dwFileBytes == m_pieceHeaderBytes;
    FieldWrite written = FieldWrite::kOk;
    if (planned) {
        written = frames ? WriteFramesPad(destination, m_dwFileBytes) : FieldWrite::kOk;
    } else {
        written = frames ? WriteFramesSizes(destination, m_dwFileBytes)
                         : WriteCanonicalHeader(destination, m_dwFileBytes);
    }
    if (written != FieldWrite::kOk) {
        LogError("CClipwerk::CopyAudioData() is failed by WriteFile() %d",
                 platform::GetLastError());
        RecordFailure(CLIPWERK_FAILED_WRITE, m_copyDestinationRole, m_copyDestinationIndex,
                      platform::GetLastError());
        return false;
    }
    return true;
}

// A piece whose copy failed must not claim the audio planned for it: its header counts
// nothing, as far as the file still takes writes (the failure is already told).
void CClipwerk::CountNothing(platform::File& destination) {
    if (m_preparedJob != PreparedJob::kDivide || m_pieceHeaderBytes == 0) {
        return;
    }
    if (m_framesDivide.active && !m_framesDivide.canonical) {
        WriteFramesSizes(destination, 0);
    } else {
        WriteCanonicalHeader(destination, 0);
    }
}

}  // namespace clipwerk::component
