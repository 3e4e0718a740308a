// CClipwerk: the object behind IClipwerk. It holds one prepared job at a time (a divide or a
// combine), runs it on a worker thread and reports to the client window by posted messages.
// The COM identity (QueryInterface, reference count, IDispatch) comes from the server shell,
// which derives the creatable object from this class.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "component/divide_segment.h"
#include "component/failure_record.h"
#include "component/frames_combine.h"
#include "component/frames_divide.h"
#include "component/held_files.h"
#include "component/job_copy.h"
#include "component/planned_file.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/output_place.h"
#include "wave/wave_format.h"

namespace clipwerk::component {

using wave::WaveFormatInfo;

// The refusal of a call that meets a running job.
inline constexpr const char* kBusySentence =
    "A job is running on this object: it must end before another is prepared or started.";

// Told of every job's start (on the client's thread, once its worker runs), of the moments the
// client's window hears of (with the same code and number, whether or not a window is set) and
// of the job's end, once a new preparation may begin (both on the worker: they must return at
// once).
class JobObserver {
public:
    virtual void JobStarted() = 0;
    virtual void JobNotified(WPARAM code, LPARAM lParam) = 0;
    virtual void JobEnded() = 0;

protected:
    ~JobObserver() = default;
};

class CClipwerk : public IClipwerk {
public:
    CClipwerk();
    CClipwerk(const CClipwerk&) = delete;
    CClipwerk& operator=(const CClipwerk&) = delete;
    virtual ~CClipwerk();

    // False when construction could not allocate the two empty names; the shell then reports
    // E_OUTOFMEMORY and deletes the object.
    bool Constructed() const { return m_bstrInFileName != nullptr && m_bstrOutFileName != nullptr; }

    // The methods of IClipwerk, as the IDL lists them.
#define CLIPWERK_DECLARE_METHOD(name, params, args, types) \
    HRESULT STDMETHODCALLTYPE name params override;
    CLIPWERK_ICLIPWERK_METHODS(CLIPWERK_DECLARE_METHOD)
#undef CLIPWERK_DECLARE_METHOD

    // The divide preparation of the second door: each piece's length in sample frames, taken
    // exactly; everything else is InitMultiDivideWave's.
    HRESULT InitDivideInFrames(BSTR bstrInFileName, LONG lSize, BSTR* pbstrFileNames,
                               const uint64_t* pFrames);

    // The combine preparation of the second door: any PCM WAVE layout, the first input's
    // format and descriptive chunks in a header of the size the output needs, no 2 GiB limit;
    // or, with the first input as the output, that input extended in place under its own header.
    HRESULT InitCombineAnyLayout(BSTR* pbstrInFileNames, LONG lSize, BSTR bstrOutFileName);

    // The job as the second door shows it: the values of its State property.
    enum JobState : ULONG {
        kJobIdle = 0,
        kJobRunning = 1,
        kJobDone = 2,
        kJobStopped = 3,
        kJobFailed = 4
    };
    ULONG CurrentJobState() const;
    // The last failure of a preparation or a job in one sentence, "" when there is none. May
    // throw std::bad_alloc.
    std::string LastFailureSentence() const;
    // The one observer of the jobs' moments, or null; set while no worker runs.
    void SetJobObserver(JobObserver* observer) { m_pObserver = observer; }

protected:
    // Which job the members hold, so that a start of the other kind touches no file.
    enum class PreparedJob { kNone, kDivide, kCombine };

    void CleanupDivide();
    void CleanupCombine();
    void NotifyClient(int entry, WPARAM code, LPARAM lParam);

    HRESULT CheckWaveFormat(platform::File& hFile, WaveFormatInfo& info, uint32_t index);
    HRESULT CheckCombinedCondition(WaveFormatInfo previous, WaveFormatInfo current);
    void BuildWaveHeader(void* header, uint32_t nSamplesPerSec, int32_t wBitsPerSample,
                         int32_t nChannels, uint32_t dwDataSize, uint32_t* pdwLength);
    HRESULT CopyAudioData(platform::File& source, platform::File& destination, uint32_t dwByteCount,
                          int32_t finalize);
    HRESULT GetHardDiskRemain(uint32_t* pdwRemainMB);
    // The two halves of GetHardDiskRemain, with its log lines: the folder of m_bstrOutFileName
    // (with its separator), and the free MB on that folder's volume. A copy names the folder once
    // and asks for the space before every chunk.
    HRESULT OutputFolder(std::string* folder) const;
    HRESULT FreeMBIn(const std::string& folder, uint32_t* pdwRemainMB);

    HRESULT MultiDivideCoreProcess();
    HRESULT MultiCombineCoreProcess();

    // The failure beside its log line: of which file (its role, and for a piece or an input its
    // place from 1), with the system's code where a call failed.
    void RecordFailure(ClipwerkFailedStep step, ClipwerkFileRole role, LONG index, int native,
                       uint64_t detail = 0, uint64_t detail2 = 0);
    void ClearFailure();
    // A failed putting back of an in-place file, beside the failure that led to it.
    void RecordRestoreFailure(int native);

private:
    friend class CopyHooksForJob;
    friend HRESULT ReadFailureOf(IClipwerk* object, ClipwerkFailure* out);
    void RegisterObject(bool live) const;
    std::string FailureName(ClipwerkFileRole role, LONG index) const;
    enum class FieldWrite {
        kOk,
        kSeekFailed,
        kWriteFailed,
        kCutFailed,
        kFlushFailed,
        kReadFailed,
        kChanged  // the file no longer holds what the job was planned with
    };

    static void DivideThreadProc(void* object);
    static void CombineThreadProc(void* object);
    HRESULT StartWorker(PreparedJob kind, void (*proc)(void*));
    void EndWorker(HRESULT result);
    HRESULT CopyNames(BSTR* source, LONG count, BSTR** copies);

    // Divide preparation: the lengths as one of the two doors gives them.
    struct PieceLengths {
        const ULONG* milliseconds;  // IClipwerk's, rounded down to whole blocks
        const uint64_t* frames;     // exact
    };
    HRESULT PrepareDivide(BSTR bstrInFileName, LONG lSize, BSTR* pbstrFileNames,
                          PieceLengths lengths);
    HRESULT OpenDivideSource();
    HRESULT CheckDivideNames();
    HRESULT CheckDivideFolders();
    uint64_t PieceFrames(PieceLengths lengths, LONG i) const;
    void PlanSegments(PieceLengths lengths, uint64_t* plannedTotal);
    HRESULT CheckDivideSpace(uint64_t plannedTotal);
    HRESULT DivideFailed(HRESULT result);
    // The second door's divide, over any layout (component/frames_divide_*.cpp).
    HRESULT ReadFramesSource();
    HRESULT ReadFramesLayout();
    bool ReadFramesFields();
    void PlanFramesSegments(const uint64_t* frames, uint64_t cap, uint64_t* plannedTotal);
    HRESULT CopyFramesPiece(LONG k);
    FieldWrite WriteFramesHeader(platform::File& file, uint64_t dataSize);
    FieldWrite WriteFramesSizes(platform::File& file, uint64_t dataSize);
    FieldWrite WriteFramesPad(platform::File& file, uint64_t dataSize);
    FieldWrite WriteSizeFields(const SizeFields& fields, bool original);
    HRESULT PatchFramesSizes(uint64_t end, uint64_t pieceBytes);
    bool RestoreFramesSizes();
    // What stands at each output's name, and its folder held, from the plan to the job's end.
    HRESULT PlanDivideOutputs();
    HRESULT PlanCombineOutput();
    // The first planned output whose folder is missing or not a folder, and its error; false when
    // none.
    bool FindMissingFolder(LONG* index, int* error) const;
    HRESULT CheckCombineFolder();
    void ReleaseOutputPlaces();
    // Divide execution.
    HRESULT MakeDivideOutput(LONG k, LONG turn);
    HRESULT WriteDivideOutput(LONG k, LONG turn);
    void RemoveUnwrittenPiece(LONG k);
    HRESULT CloseDivideOutput(LONG turn);
    HRESULT CutInPlaceSource();
    HRESULT PatchSourceSizes(uint64_t end, uint64_t bytes);
    bool NamesLeadToKeptFiles(bool* same);
    HRESULT RecheckBeforeCut();
    // What failed on which file, recorded beside the log line (nothing where the step recorded
    // its own cause, as a copy does).
    struct FailedAt {
        ClipwerkFailedStep step = CLIPWERK_FAILED_NOTHING;
        ClipwerkFileRole role = CLIPWERK_ROLE_NONE;
        LONG index = 0;
    };
    HRESULT DivideExecutionFailed(FailedAt at, const char* format, int detail, WPARAM code,
                                  LPARAM lParam);
    // Combine preparation.
    HRESULT CheckCombineInput(LONG i, const platform::FileIdentity* output, uint64_t* totalBytes);
    bool LeadsTo(BSTR name, const platform::FileIdentity* output) const;
    HRESULT CheckCombineSpace(uint64_t combined, uint64_t written);
    // Combine execution.
    HRESULT OpenCombineTarget();
    bool RestoreCombineTarget();
    HRESULT StartNewCombineOutput();
    HRESULT OpenCombineInput(LONG i);
    HRESULT CopyCombineInput(LONG i, int32_t finalize);
    HRESULT AppendCombineInput(LONG i);
    HRESULT CombineExecutionFailed(FailedAt at, const char* format, int detail, WPARAM code);
    // The second door's combine (component/frames_combine_*.cpp).
    HRESULT CheckLayoutInput(LONG i, const platform::FileIdentity* output,
                             wave::Metadata* metadata);
    HRESULT ReadFirstMetadata(platform::File& input, const wave::WaveLayout& layout,
                              wave::Metadata* metadata);
    HRESULT FramesCombineRefused(ClipwerkFailedStep step, ClipwerkFileRole role, LONG index,
                                 int native, uint64_t detail, HRESULT result);
    HRESULT CopyFramesInputs();
    HRESULT StartFramesOutput();
    HRESULT CopyFramesInput(LONG i);
    bool FinishFramesHeader(platform::File& destination);
    // In place (component/frames_combine_in_place.cpp).
    HRESULT PrepareFramesInPlace();
    HRESULT TakeFramesTarget(platform::File& input, const wave::WaveLayout& layout);
    HRESULT PlanFramesTarget();
    HRESULT OpenFramesTarget();
    HRESULT FinishFramesTarget();
    FieldWrite WriteTargetPatches(const std::vector<wave::Patch>& patches);
    FieldWrite PatchFramesTarget();
    bool RestoreFramesTarget();
    // The failure of a write to an in-place target's header or size fields.
    HRESULT CombineTargetFailed(FieldWrite written);
    // Headers and size fields.
    FieldWrite WriteCanonicalHeader(platform::File& file, uint32_t dataSize);
    FieldWrite WriteField(platform::File& file, uint32_t position, uint32_t value);
    FieldWrite PatchCombineTarget();
    bool IsInPlaceCombineTarget(const platform::File& destination) const;
    bool FinishHeader(platform::File& destination);
    void CountNothing(platform::File& destination);

protected:
    // The object's state, in declaration order.
    platform::File m_hSrcFile;
    platform::File m_hDstFile;
    BSTR m_bstrInFileName = nullptr;
    BSTR m_bstrOutFileName = nullptr;
    BSTR* m_pbstrFileNames = nullptr;
    DivideSegment* m_pSegments = nullptr;
    LONG m_lNumOfFiles = 0;
    BSTR* m_pbstrInFileNames = nullptr;
    LONG m_lNumOfInFiles = 0;
    WaveFormatInfo* m_pWaveInfo = nullptr;
    std::atomic<HWND> m_hClientWnd{nullptr};
    uint32_t* m_pMessageIds = nullptr;  // guarded by m_messageLock
    uint16_t m_wNumOfWndMsg = 0;        // guarded by m_messageLock
    std::atomic<uint64_t> m_dwProcessedBytes{0};
    std::atomic<uint64_t> m_dwTotalBytes{0};
    std::atomic<uint64_t> m_dwFileBytes{0};
    std::atomic<uint16_t> m_wStatus{0};
    std::atomic<int32_t> m_lStopFlag{0};
    uint32_t* m_pRiffSizePos = nullptr;
    uint32_t* m_pDataSizePos = nullptr;
    uint32_t* m_pDataPos = nullptr;
    std::atomic<uint32_t> m_dwStopRemainSize{50};
    uint32_t m_dwCombinedSize = 0;
    BOOL m_bOverwriteSrc = 0;
    std::atomic<uint8_t> m_bJobFailed{0};

    // Beyond the table above: the worker's presence, the kind of the prepared job, whether a
    // write to an in-place combine target failed part-way, the lock that keeps the message
    // table alive while the worker reads an entry, and what the in-place file held when planned.
    std::atomic<bool> m_bWorkerLive{false};
    // How the last job ended (a JobState), kJobIdle from its preparation on; whether the job met
    // the client's stop request.
    std::atomic<ULONG> m_lastOutcome{kJobIdle};
    std::atomic<bool> m_bStopMet{false};
    PreparedJob m_preparedJob = PreparedJob::kNone;
    bool m_bTargetWriteFailed = false;
    bool m_bRestoreTarget = false;  // a failure puts the in-place combine target back
    bool m_bTargetHadHole = false;  // the in-place combine target held a hole when planned
    std::mutex m_messageLock;
    // The in-place file (a divide's source, a combine's first input) as it was planned with.
    PlannedFile m_plannedFile;
    // The finished pieces of an in-place divide, open until the source is cut.
    HeldFiles m_heldPieces;
    // A combine's inputs as planned with, open (as a reader) from the plan to their turn.
    HeldFiles m_heldInputs;
    // Where the outputs go, as planned: a divide's one per output name, a combine's one for a
    // new output. Each output is created only where nothing stood, or replaces only the file
    // the plan saw, in the folder held since.
    platform::OutputPlanner m_outputPlanner;
    std::vector<platform::OutputPlace> m_outputPlaces;
    // The last failure, read by the client through the library's export.
    FailureRecord m_failure;
    // The files of the copy under way, for a failure that the copy meets.
    ClipwerkFileRole m_copySourceRole = CLIPWERK_ROLE_SOURCE;
    LONG m_copySourceIndex = 0;
    ClipwerkFileRole m_copyDestinationRole = CLIPWERK_ROLE_PIECE;
    LONG m_copyDestinationIndex = 0;
    JobObserver* m_pObserver = nullptr;
    // The second door's combine, while one is prepared or runs.
    FramesCombine m_framesCombine;
    // The divide prepared through the second door, when it was.
    FramesDivide m_framesDivide;
    // The buffer and free-space schedule that every copy of the running job shares.
    JobCopy m_jobCopy;
    // The audio bytes that the piece being written claims in its header, written before it.
    uint64_t m_pieceHeaderBytes = 0;
};

// The last failure of `object` when it is a live object of this library: S_OK, S_FALSE when it
// has none, E_INVALIDARG when it is no such object.
HRESULT ReadFailureOf(IClipwerk* object, ClipwerkFailure* out);

}  // namespace clipwerk::component
