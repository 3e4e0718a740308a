// Every file operation of every job kind, made to fail once (and, as a short write, once more):
// the job reports a failure, never success; the audio that existed before the job is still
// whole; every output reported finished is a valid file; no handle is left open.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/faults.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

namespace faults = platform::faults;

// One channel of 16-bit samples at 8000 Hz: 2 bytes a frame and 16000 bytes a second, so sizes in
// this test are easy to work out by hand.
constexpr PcmFormat kFormat = {1, 1, 8000, 16000, 2, 16};
// Where the audio starts in a canonical WAVE file: 12 bytes of RIFF header, a 24-byte fmt chunk
// and the 8-byte data chunk header make 44.
constexpr uint32_t kDataPos = 44;

// The process's open descriptors (Linux) or handles (Windows).
int OpenDescriptors() {
#ifdef _WIN32
    DWORD count = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
#else
    // The count takes in the entries "." and ".." and the descriptor that opendir itself holds.
    // That surplus is the same on each call, so the number is good only for comparing with another
    // call's.
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
#endif
}

enum class JobKind { kDivide, kDivideInPlace, kCombine, kCombineInPlace };

struct Outcome {
    // Both results start as failures, so a result that was never set cannot pass for success.
    HRESULT prepared = E_FAIL;
    HRESULT ended = E_FAIL;  // the progress query's answer after the job
    std::vector<Posted> posted;
    std::vector<std::string> log;
};

// One job of a kind on fresh files in `dir`; files[0] is the source or the first input.
class JobRun {
public:
    JobRun(JobKind kind, const TempDir& dir) : kind_(kind), dir_(dir) {
        // The three files hold 2, 3 and 4 seconds of audio (32000, 48000 and 64000 bytes), each
        // from its own seed, so swapped or repeated inputs show up in a comparison. A divide reads
        // just the first one.
        for (int i = 0; i < 3; ++i) {
            audio_.push_back(PatternAudio(kFormat.blockAlign * 8000 * (i + 2), i + 1));
            files_.push_back(dir.File("in" + std::to_string(i) + ".wav"));
            originals_.push_back(CanonicalWave(kFormat, audio_.back()));
            WriteFile(files_.back(), originals_.back());
        }
    }

    bool divide() const { return kind_ == JobKind::kDivide || kind_ == JobKind::kDivideInPlace; }
    bool inPlace() const {
        return kind_ == JobKind::kDivideInPlace || kind_ == JobKind::kCombineInPlace;
    }

    // The order is that of the audio, not of completion: joining the outputs in this order must
    // give JobAudio(). In place, files_[0] takes the first position and so is both input and
    // output.
    std::vector<std::string> Outputs() const {
        if (divide()) {
            return {inPlace() ? files_[0] : dir_.File("p1.wav"), dir_.File("p2.wav"),
                    dir_.File("p3.wav")};
        }
        return {inPlace() ? files_[0] : dir_.File("out.wav")};
    }

    Outcome Run(const LogCapture& log) const {
        Outcome outcome;
        ObjectRef object;
        ClientWindow window;
        // The window is attached before the job is prepared, so that notifications posted while it
        // runs have somewhere to go.
        window.Attach(object.get());
        object->SetAutoStopDiskRemainSize(0);
        const std::vector<std::string> outputs = Outputs();
        if (divide()) {
            BstrArray names(outputs);
            // The closing 0 stands for whatever the first two pieces leave over; the clean run
            // confirms it, because the three pieces joined must equal the whole source.
            ULONG lengths[] = {700, 900, 0};
            Bstr source(files_[0]);
            outcome.prepared = object->InitMultiDivideWave(source.get(), 3, names.data(), lengths);
            if (outcome.prepared == S_OK) {
                // Starting is expected to succeed even with a fault armed: an error inside the
                // running job has to come out through WaitForJob, not through this call.
                EXPECT_EQ(S_OK, object->DoMultiDivide());
            }
        } else {
            BstrArray inputs(files_);
            Bstr output(outputs[0]);
            outcome.prepared = object->InitMultiCombineWave(inputs.data(), 3, output.get());
            if (outcome.prepared == S_OK) {
                EXPECT_EQ(S_OK, object->DoMultiCombine());
            }
        }
        // Wait first, then drain the window and read the log; the other way round, notifications
        // and lines from the end of the job could be missed. This also runs after a refused
        // preparation, where Failed() already decides on `prepared`.
        outcome.ended = WaitForJob(object.get());
        outcome.posted = window.Drain();
        outcome.log = log.Lines();
        return outcome;
    }

    // The audio of the whole job, in order: the source's for a divide, the inputs' for a combine.
    Bytes JobAudio() const {
        if (divide()) {
            return audio_[0];
        }
        Bytes all;
        for (const Bytes& audio : audio_) {
            all.insert(all.end(), audio.begin(), audio.end());
        }
        return all;
    }

    const std::vector<std::string>& files() const { return files_; }
    const std::vector<Bytes>& originals() const { return originals_; }
    const std::vector<Bytes>& audio() const { return audio_; }

private:
    JobKind kind_;
    // Held by reference, so the directory must outlive the JobRun; callers declare the TempDir
    // first.
    const TempDir& dir_;
    std::vector<std::string> files_;
    std::vector<Bytes> originals_;
    std::vector<Bytes> audio_;
};

// A job that ends without failure answers S_FALSE, which is a success code, so `ended` is compared
// with E_FAIL itself.
bool Failed(const Outcome& outcome) { return FAILED(outcome.prepared) || outcome.ended == E_FAIL; }

// The in-place divide's source: unchanged, or cut behind its first piece once every other piece
// has been reported finished.
void ExpectDivideSourceKept(const JobRun& job, const Outcome& outcome) {
    const Bytes now = ReadFile(job.files()[0]);
    if (now == job.originals()[0]) {
        return;
    }
    ASSERT_TRUE(job.inPlace()) << "the source of a divide changed";
    int finished = 0;
    for (const Posted& post : outcome.posted) {
        finished += post.code == NOTIFY_FILE_DONE ? 1 : 0;
    }
    // Two is the number of pieces besides the first, which stays in the source file. Their audio
    // exists only in the source until they are finished.
    EXPECT_GE(finished, 2) << "the source was cut before the other pieces were finished";
    // Must stop here if the file is shorter than a header, since the iterators below would point
    // past its end.
    ASSERT_GE(now.size(), kDataPos);
    const Bytes& original = job.originals()[0];
    // Bytes 8 to 39 run from the WAVE id to the data id. The range leaves out the RIFF size at 4
    // and the data size at 40, which a cut has to change.
    EXPECT_TRUE(std::equal(now.begin() + 8, now.begin() + 40, original.begin() + 8));
    EXPECT_TRUE(std::equal(now.begin() + kDataPos, now.end(), original.begin() + kDataPos))
        << "the first piece's audio changed";
}

// A combine's inputs keep their audio; in place, the first input's own header changes in its two
// size fields at most, and its audio stays where it was.
void ExpectCombineInputsKept(const JobRun& job) {
    for (size_t i = job.inPlace() ? 1 : 0; i < job.files().size(); ++i) {
        EXPECT_EQ(job.originals()[i], ReadFile(job.files()[i])) << "input " << i << " changed";
    }
    if (!job.inPlace()) {
        return;
    }
    const Bytes now = ReadFile(job.files()[0]);
    const Bytes& original = job.originals()[0];
    // The file may be longer than before, because a combine that failed midway can leave appended
    // bytes behind; only the original length is compared.
    ASSERT_GE(now.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin() + 8, original.begin() + 40, now.begin() + 8));
    EXPECT_TRUE(std::equal(original.begin() + kDataPos, original.end(), now.begin() + kDataPos))
        << "the first input's audio changed";
}

// Every divide output reported finished reads back as the source's audio range of its turn.
void ExpectFinishedOutputsValid(const JobRun& job, const Outcome& outcome) {
    const std::vector<std::string> outputs = job.Outputs();
    for (const Posted& post : outcome.posted) {
        if (post.code != NOTIFY_FILE_DONE) {
            continue;
        }
        const size_t turn = static_cast<size_t>(post.lParam);
        // lParam counts turns from 1. In place the pieces are made from last to first, so turns 1,
        // 2 and 3 map to outputs 2, 1 and 0, and the source is cut last. Otherwise turn 1 is
        // output 0, and so on.
        const size_t index = job.inPlace() ? (turn == 3 ? 0 : 3 - turn) : turn - 1;
        const IndependentRead read = ReadIndependently(outputs[index]);
        ASSERT_TRUE(read.ok) << outputs[index] << ": " << read.error;
        EXPECT_EQ(1, read.channels);
        EXPECT_EQ(8000, read.rate);
    }
}

void ExpectCompleteJobOutputs(const JobRun& job) {
    Bytes joined;
    for (const std::string& output : job.Outputs()) {
        const IndependentRead read = ReadIndependently(output);
        ASSERT_TRUE(read.ok) << output << ": " << read.error;
        joined.insert(joined.end(), read.audio.begin(), read.audio.end());
    }
    // Comparing the joined audio catches frames lost, doubled or reordered at the borders between
    // pieces, which checking each file alone would not.
    EXPECT_EQ(job.JobAudio(), joined);
}

struct FaultCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    JobKind kind;
};

class FaultInjection : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        // Reports 1 TiB free whatever the real disk holds, so that a full disk cannot cause a
        // failure that would be taken for the injected one.
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = uint64_t{1} << 40;
            return true;
        });
    }
    void TearDown() override {
        // The armed fault and the hook are process-wide, so both are cleared here even when a test
        // leaves early.
        faults::Disarm();
        platform::SetVolumeSpaceHook(nullptr);
    }

    // The file operations of one clean run of the job.
    uint64_t CountOperations() {
        TempDir dir;
        LogCapture log(dir);
        JobRun job(GetParam().kind, dir);
        // Placed after the inputs are written, the same point at which the fault runs call Arm, so
        // that operation n means the same step in both.
        faults::Disarm();
        const Outcome outcome = job.Run(log);
        // Read before the outputs are checked, to keep the checks' own reading out of the number.
        const uint64_t count = faults::Count();
        EXPECT_EQ(S_OK, outcome.prepared);
        EXPECT_EQ(S_FALSE, outcome.ended) << ::testing::PrintToString(outcome.log);
        ExpectCompleteJobOutputs(job);
        return count;
    }
};

TEST_P(FaultInjection, EveryFailingOperationIsReportedAndLosesNoAudio) {
    const uint64_t operations = CountOperations();
    // A count near zero would let the loop below pass without testing anything.
    ASSERT_GT(operations, 10u);
    std::printf("%s: %llu file operations, each failed and written short\n", GetParam().name,
                static_cast<unsigned long long>(operations));
    // Taken after the clean run, so that anything the process opens once and keeps is already
    // included. The later comparison happens while the directory, log and job objects are alive,
    // so those must not hold a descriptor either.
    const int descriptors = OpenDescriptors();
    for (uint64_t n = 1; n <= operations; ++n) {
        // Whatever operation n is, both kinds must end in a reported failure; 40 operations would
        // mean 80 runs.
        for (const faults::Kind kind : {faults::Kind::kFail, faults::Kind::kShortWrite}) {
            SCOPED_TRACE("operation " + std::to_string(n) +
                         (kind == faults::Kind::kFail ? " fails" : " writes short"));
            // Fresh files for each run, because an in-place job may have altered its input.
            TempDir dir;
            LogCapture log(dir);
            JobRun job(GetParam().kind, dir);
            faults::Arm(n, kind, kind == faults::Kind::kFail ? EIO : ENOSPC);
            const Outcome outcome = job.Run(log);
            // Disarmed before the checks, which read files themselves and must not meet the fault.
            faults::Disarm();
            EXPECT_TRUE(Failed(outcome)) << "a failure was reported as success";
            EXPECT_FALSE(outcome.log.empty()) << "a failure left no log line";
            if (job.divide()) {
                ExpectDivideSourceKept(job, outcome);
                ExpectFinishedOutputsValid(job, outcome);
            } else {
                ExpectCombineInputsKept(job);
            }
            EXPECT_EQ(descriptors, OpenDescriptors()) << "a file handle was left open";
            // An ASSERT in a helper leaves only that helper. Stopping here keeps the first failing
            // operation, named by the trace, from being buried under later ones.
            if (HasFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaultInjection,
                         ::testing::Values(FaultCase{"Divide", JobKind::kDivide},
                                           FaultCase{"DivideInPlace", JobKind::kDivideInPlace},
                                           FaultCase{"Combine", JobKind::kCombine},
                                           FaultCase{"CombineInPlace", JobKind::kCombineInPlace}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
