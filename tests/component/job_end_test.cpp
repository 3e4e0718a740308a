// The end of a job as a client sees it: progress reads 100 only once a new preparation is taken,
// the job's state and last failure as the second door's properties, and every refusal and
// failure in a sentence (a running job, a failed one read through the progress query).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/faults.h"
#include "platform/fs_trace.h"
#include "platform/narrow.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

namespace fs_trace = platform::fs_trace;

std::string Text(BSTR text) {
    std::string narrow;
    const bool converted = text != nullptr && platform::ToNarrow(text, &narrow);
    SysFreeString(text);
    return converted ? narrow : "";
}

// The calling thread's error object's description, or "" when there is none.
std::string TakeDescription() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return "";
    }
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, info->GetDescription(&text));
    info->Release();
    return Text(text);
}

// Holds the worker at its last header write, after every audio byte has been counted: the job
// has all but ended, and still runs.
class LastWriteGate {
public:
    explicit LastWriteGate(std::string output) : output_(std::move(output)) {
        fs_trace::Start([this](const fs_trace::Event& event) {
            if (event.op != fs_trace::Op::kWrite || event.path != output_ || event.offset >= 44) {
                return;
            }
            // The header is written first whole, then its fields once the audio is in.
            if (headerWrites_++ == 0) {
                return;
            }
            std::unique_lock<std::mutex> guard(lock_);
            reached_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return open_; });
        });
    }
    ~LastWriteGate() {
        Open();
        fs_trace::Stop();
    }
    void WaitReached() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return reached_; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::string output_;
    int headerWrites_ = 0;  // on the worker only
    std::mutex lock_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

struct Scene {
    TempDir dir;
    LogCapture log{dir};
    ObjectRef object;
    std::string input = dir.File("in.wav");
    std::string output = dir.File("out.wav");
    Scene() {
        WriteFile(input, CanonicalWave(PcmFormat::Mono(8000), PatternAudio(8000 * 2 * 2)));
        EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(0));
    }
    HRESULT PrepareCombine() const {
        Bstr in(input);
        Bstr out(output);
        BSTR inputs[] = {in.get()};
        return object->InitMultiCombineWave(inputs, 1, out.get());
    }
    IClipwerkFrames* Frames() const {
        IClipwerkFrames* frames = nullptr;
        EXPECT_EQ(S_OK,
                  object->QueryInterface(IID_IClipwerkFrames, reinterpret_cast<void**>(&frames)));
        frames->Release();  // the object's own reference keeps it
        return frames;
    }
    ULONG State() const {
        ULONG state = 99;
        EXPECT_EQ(S_OK, Frames()->get_State(&state));
        return state;
    }
    std::string LastFailure() const {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, Frames()->get_LastFailure(&text));
        return Text(text);
    }
};

constexpr ULONG kIdle = 0;
constexpr ULONG kRunning = 1;
constexpr ULONG kDone = 2;
constexpr ULONG kStopped = 3;
constexpr ULONG kFailed = 4;

// Every byte counted, the worker not yet gone: the job reads as running below 100, a new
// preparation is refused in words, and once the worker has gone it reads 100 and the next
// preparation is taken.
TEST(JobEnd, ProgressReads100OnlyOnceANewPreparationIsTaken) {
    Scene scene;
    ASSERT_EQ(S_OK, scene.PrepareCombine());
    EXPECT_EQ(kIdle, scene.State());
    {
        LastWriteGate gate(scene.output);
        ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
        gate.WaitReached();
        USHORT percent = 0;
        EXPECT_EQ(S_OK, scene.object->GetCurrentProgress(&percent));
        EXPECT_EQ(99, percent) << "all bytes are counted, yet the job has not ended";
        EXPECT_EQ(kRunning, scene.State());
        EXPECT_EQ(CLIPWERK_E_BUSY, scene.PrepareCombine());
        EXPECT_EQ(
            "A job is running on this object: it must end before another is prepared or "
            "started.",
            TakeDescription());
        EXPECT_EQ(CLIPWERK_E_BUSY, scene.object->DoMultiCombine());
        EXPECT_NE("", TakeDescription());
    }
    EXPECT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    EXPECT_EQ(kDone, scene.State());
    EXPECT_EQ("", scene.LastFailure());
    EXPECT_EQ(S_OK, scene.PrepareCombine());
}

// A client that waits for 100 and prepares the next job at once is never refused.
TEST(JobEnd, TheNextPreparationRightAfter100SucceedsEveryTime) {
    Scene scene;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(S_OK, scene.PrepareCombine());
        ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
        USHORT percent = 0;
        while (percent != 100) {
            ASSERT_TRUE(SUCCEEDED(scene.object->GetCurrentProgress(&percent)));
        }
        EXPECT_EQ(kDone, scene.State());
    }
    EXPECT_EQ(S_OK, scene.PrepareCombine());
}

// A failed job: the progress query's E_FAIL and the LastFailure property both give the
// failure's sentence, naming the file; State tells it failed. A stop reads as stopped.
TEST(JobEnd, AFailedJobTellsItsSentenceAndAStoppedOneItsState) {
    Scene scene;
    ASSERT_EQ(S_OK, scene.PrepareCombine());
    platform::faults::Arm(1, platform::faults::Kind::kFail, platform::ErrorKind::kIo);
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    EXPECT_EQ(E_FAIL, WaitForJob(scene.object.get()));
    platform::faults::Disarm();
    USHORT percent = 0;
    EXPECT_EQ(E_FAIL, scene.object->GetCurrentProgress(&percent));
    const std::string sentence = TakeDescription();
    EXPECT_EQ(0u, sentence.rfind(scene.output + ": ", 0)) << sentence;
    EXPECT_EQ(sentence, scene.LastFailure());
    EXPECT_EQ(kFailed, scene.State());

    ASSERT_EQ(S_OK, scene.PrepareCombine());
    EXPECT_EQ(kIdle, scene.State()) << "a preparation starts afresh";
    EXPECT_EQ("", scene.LastFailure());
    ASSERT_EQ(S_OK, scene.object->StopProcess());
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    EXPECT_EQ(kStopped, scene.State());
}

// A preparation refused for lengths past the source's end names that cause, not the shortage
// of space that its one log line also prints; an empty output name still gives a whole sentence
// that says which file.
TEST(JobEnd, APreparationsSentenceNamesTheCauseThatIsThere) {
    Scene scene;
    Bstr in(scene.input);
    BstrArray outputs({scene.dir.File("a.wav"), scene.dir.File("b.wav")});
    ULONG pastTheEnd[] = {5000, 0};
    EXPECT_EQ(E_FAIL, scene.object->InitMultiDivideWave(in.get(), 2, outputs.data(), pastTheEnd));
    EXPECT_EQ(scene.input +
                  ": the lengths add up to 40000 frames, more than the 16000 it holds, so the "
                  "last piece would be empty",
              TakeDescription());
    EXPECT_EQ(scene.LastFailure(), scene.input +
                                       ": the lengths add up to 40000 frames, more than the "
                                       "16000 it holds, so the last piece would be empty");

    BstrArray empty({""});
    ULONG whole[] = {0};
    EXPECT_EQ(E_UNEXPECTED, scene.object->InitMultiDivideWave(in.get(), 1, empty.data(), whole));
    // Windows adds the system's code for the name it refused.
    const std::string unnamed = TakeDescription();
    EXPECT_EQ(0u, unnamed.rfind("the output's folder (the output's name is empty): cannot "
                                "measure its free space",
                                0))
        << unnamed;
}

}  // namespace
}  // namespace clipwerk::test
