// The failure an object records beside its log line, read through the library's export: what
// failed, which file by its part in the job and its name, the error's kind and the system's
// code; and the one sentence the library makes of it. The log lines stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "clipwerk/failure.h"
#include "platform/faults.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

// With nothing on record the query answers S_FALSE, so the expectation here reports a test that
// asks without a failed call before it. The record is zeroed first and handed back either way,
// letting the caller's own checks still run.
ClipwerkFailure LastFailure(IClipwerk* object) {
    ClipwerkFailure failure{};
    EXPECT_EQ(S_OK, ClipwerkGetLastFailure(object, &failure));
    return failure;
}

// The describing call returns the whole length even when the text had to be cut, so comparing it
// with strlen also proves that the sentence fitted. The buffer leaves 256 bytes for the words
// around the longest name a record can hold.
std::string Sentence(const ClipwerkFailure& failure) {
    char text[CLIPWERK_FAILURE_NAME_SIZE + 256];
    const uint32_t length = ClipwerkDescribeFailure(&failure, text, sizeof text);
    EXPECT_EQ(std::strlen(text), length);
    return text;
}

// A frame is one 16-bit sample here, hence two bytes each: 16000 frames make 32000 bytes of audio,
// which last two seconds at 8000 Hz.
Bytes Mono8k(size_t frames) {
    return CanonicalWave(PcmFormat::Mono(8000), PatternAudio(frames * 2));
}

struct Case {
    const char* name;
    // Makes the files in `dir`, runs the failing call or job on `object`, and returns the
    // name of the file that the record must name.
    std::function<std::string(const TempDir& dir, IClipwerk* object)> fail;
    int32_t step;
    int32_t role;
    // Pieces and inputs count from 1, so the second of them is 2; the rows for a source or a
    // folder expect 0.
    int32_t index;
    int32_t kind;
    // Expected to be 0 in the rows whose kind is CLIPWERK_ERROR_NONE, where the job is refused
    // without an error from the system.
    int32_t nativeCode;
    // Null skips the comparison of the sentence, for a text that depends on the machine.
    const char* cause;  // the sentence after "NAME: "
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

// The count passed on comes from `outputs`, so `lengths` must hold at least as many entries. It is
// taken by value because the call wants a pointer to mutable elements. The strings live only until
// this function returns, which is enough for a preparation, not for a pointer kept beyond it.
HRESULT Divide(IClipwerk* object, const std::string& source,
               const std::vector<std::string>& outputs, std::vector<ULONG> lengths) {
    Bstr in(source);
    BstrArray names(outputs);
    return object->InitMultiDivideWave(in.get(), static_cast<LONG>(outputs.size()), names.data(),
                                       lengths.data());
}

const Case kCases[] = {
    {.name = "MissingSource",
     .fail =
         [](const TempDir& dir, IClipwerk* object) {
             EXPECT_EQ(E_FAIL, Divide(object, dir.File("absent.wav"), {dir.File("a.wav")}, {0}));
             return dir.File("absent.wav");
         },
     .step = CLIPWERK_FAILED_OPEN,
     .role = CLIPWERK_ROLE_SOURCE,
     .index = 0,
     .kind = CLIPWERK_ERROR_NOT_FOUND,
     .nativeCode = 2,
     .cause = "cannot open it: no such file (error 2)"},
    {.name = "SourceNoWave",
     .fail =
         [](const TempDir& dir, IClipwerk* object) {
             // The file exists and opens, but a hundred letters x have no RIFF header, so the
             // refusal is about the format and carries no system code.
             WriteFile(dir.File("text.wav"), Bytes(100, 'x'));
             EXPECT_EQ(E_FAIL, Divide(object, dir.File("text.wav"), {dir.File("a.wav")}, {0}));
             return dir.File("text.wav");
         },
     .step = CLIPWERK_FAILED_FORMAT,
     .role = CLIPWERK_ROLE_SOURCE,
     .index = 0,
     .kind = CLIPWERK_ERROR_NONE,
     .nativeCode = 0,
     .cause = "not a 16-bit PCM WAVE file that the jobs take"},
    {.name = "FirstOutputsFolderMissing",
     .fail =
         [](const TempDir& dir, IClipwerk* object) {
             WriteFile(dir.File("in.wav"), Mono8k(16000));
             // The missing folder belongs to the first output, and the failure appears while its
             // free space is asked for. The record therefore names the folder itself, not the file
             // that was to go into it.
             EXPECT_EQ(E_FAIL, Divide(object, dir.File("in.wav"), {dir.File("none/a.wav")}, {0}));
             return dir.File("none");
         },
     .step = CLIPWERK_FAILED_SPACE_UNKNOWN,
     .role = CLIPWERK_ROLE_FOLDER,
     .index = 0,
     .kind = CLIPWERK_ERROR_NOT_FOUND,
     .nativeCode = 2,
     .cause = "no such folder (error 2)"},
    {.name = "FreeSpaceBelowTheFloor",
     .fail =
         [](const TempDir& dir, IClipwerk* object) {
             WriteFile(dir.File("in.wav"), Mono8k(16000));
             // The floor has to be set before the preparation, which is the call that checks it.
             // No free-space hook is installed in this suite, so the figures come from the real
             // volume.
             EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(0xFFFFFFFFu));
             EXPECT_EQ(E_FAIL, Divide(object, dir.File("in.wav"), {dir.File("a.wav")}, {0}));
             return dir.path();
         },
     .step = CLIPWERK_FAILED_SPACE_FLOOR,
     .role = CLIPWERK_ROLE_FOLDER,
     .index = 0,
     .kind = CLIPWERK_ERROR_NONE,
     .nativeCode = 0,
     .cause = nullptr},  // the free MB vary
    // Found when the job is planned, before the first piece is written.
    {.name = "SecondPiecesFolderMissingAtPlanning",
     .fail =
         [](const TempDir& dir, IClipwerk* object) {
             WriteFile(dir.File("in.wav"), Mono8k(16000));
             // The first piece's folder exists, so the free-space question is answered and the
             // planning gets as far as the second piece. The failure is then a create on piece 2
             // and names the file, unlike the case of the first output's folder.
             EXPECT_EQ(E_FAIL, Divide(object, dir.File("in.wav"),
                                      {dir.File("a.wav"), dir.File("none/b.wav")}, {1000, 0}));
             EXPECT_FALSE(std::filesystem::exists(dir.File("a.wav")));
             return dir.File("none/b.wav");
         },
     .step = CLIPWERK_FAILED_CREATE,
     .role = CLIPWERK_ROLE_PIECE,
     .index = 2,
     .kind = CLIPWERK_ERROR_NOT_FOUND,
     .nativeCode = 2,
     .cause = "cannot create it: no such folder (error 2)"},
    {.name = "CombinedFormatsDiffer",
     .fail =
         [](const TempDir& dir, IClipwerk* object) {
             WriteFile(dir.File("one.wav"), Mono8k(8000));
             // 22050 bytes are 11025 frames, one second of sound. Both files are valid by
             // themselves and only their sample rates differ, so the refusal can come only from
             // comparing them.
             WriteFile(dir.File("two.wav"),
                       CanonicalWave(PcmFormat::Mono(11025), PatternAudio(22050)));
             Bstr one(dir.File("one.wav"));
             Bstr two(dir.File("two.wav"));
             Bstr out(dir.File("out.wav"));
             // The array borrows its strings; the Bstr objects above own them and must outlive the
             // call.
             BSTR inputs[] = {one.get(), two.get()};
             EXPECT_EQ(E_FAIL, object->InitMultiCombineWave(inputs, 2, out.get()));
             return dir.File("two.wav");
         },
     .step = CLIPWERK_FAILED_FORMATS_DIFFER,
     .role = CLIPWERK_ROLE_INPUT,
     .index = 2,
     .kind = CLIPWERK_ERROR_NONE,
     .nativeCode = 0,
     .cause = "its format differs from the input before it"},
};

class FailureRecord : public ::testing::TestWithParam<Case> {};

TEST_P(FailureRecord, NamesWhatFailedOnWhichFile) {
    const Case& param = GetParam();
    TempDir dir;
    LogCapture log(dir);
    ObjectRef object;
    // The failing call has to come before the record is read, and the expected name can only come
    // from it, since the temporary directory differs from test to test.
    const std::string name = param.fail(dir, object.get());
    const ClipwerkFailure failure = LastFailure(object.get());
    EXPECT_EQ(param.step, failure.step);
    EXPECT_EQ(param.role, failure.role);
    EXPECT_EQ(param.index, failure.index);
    EXPECT_EQ(param.kind, failure.kind);
    EXPECT_EQ(param.nativeCode, failure.nativeCode);
    EXPECT_EQ(name, std::string(failure.name));
    if (param.cause != nullptr) {
        EXPECT_EQ(name + ": " + param.cause, Sentence(failure));
    }
    EXPECT_FALSE(log.Lines().empty()) << "the log line is written beside the record";
}

// The case names become parts of the test names, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FailureRecord, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new preparation starts without the last one's failure; an object of another kind has no
// record to read.
TEST(FailureRecords, ASuccessfulPreparationClearsTheLastFailure) {
    TempDir dir;
    ObjectRef object;
    ClipwerkFailure failure{};
    EXPECT_EQ(S_FALSE, ClipwerkGetLastFailure(object.get(), &failure));
    EXPECT_EQ(E_FAIL, Divide(object.get(), dir.File("absent.wav"), {dir.File("a.wav")}, {0}));
    EXPECT_EQ(S_OK, ClipwerkGetLastFailure(object.get(), &failure));
    WriteFile(dir.File("in.wav"), Mono8k(8000));
    EXPECT_EQ(S_OK, Divide(object.get(), dir.File("in.wav"), {dir.File("a.wav")}, {0}));
    EXPECT_EQ(S_FALSE, ClipwerkGetLastFailure(object.get(), &failure));
    // `failure` still held the missing source from the earlier read, so this shows that the query
    // resets the caller's record even when it answers S_FALSE.
    EXPECT_EQ(CLIPWERK_FAILED_NOTHING, failure.step);
    EXPECT_EQ(E_POINTER, ClipwerkGetLastFailure(nullptr, &failure));
    EXPECT_EQ(E_POINTER, ClipwerkGetLastFailure(object.get(), nullptr));
    // An int has no method table, so the library must recognise a foreign pointer without making a
    // virtual call through it.
    int notAnObject = 0;
    EXPECT_EQ(E_INVALIDARG,
              ClipwerkGetLastFailure(reinterpret_cast<IClipwerk*>(&notAnObject), &failure));
}

// Role, index and name stay zero. The two details are figures for the sentence: with
// CLIPWERK_FAILED_SPACE_NEEDED, 12 and 3 become "needs 12 MB" and "only 3 are free".
ClipwerkFailure Record(int32_t step, int32_t kind, int32_t native, uint64_t detail = 0,
                       uint64_t detail2 = 0) {
    ClipwerkFailure failure{};
    failure.step = step;
    failure.kind = kind;
    failure.nativeCode = native;
    failure.detail = detail;
    failure.detail2 = detail2;
    return failure;
}

// The sentence is made from the record alone, in the same words on every system.
TEST(FailureRecords, TheSentenceNamesTheFileAndTheCause) {
    struct Row {
        ClipwerkFailure failure;
        const char* name;
        const char* sentence;
    };
    // Codes of different systems stand side by side because the kind chooses the words and the
    // native code is only printed. The last row shows both fallbacks: an empty name reads as "the
    // job", and a kind without words of its own leaves just the number.
    const Row rows[] = {
        {Record(CLIPWERK_FAILED_CREATE, CLIPWERK_ERROR_BAD_NAME, 123), "C:\\out\\bad<>.wav",
         "C:\\out\\bad<>.wav: cannot create it: the name is not valid (error 123)"},
        {Record(CLIPWERK_FAILED_CREATE, CLIPWERK_ERROR_BUSY, 32), "C:\\out\\held.wav",
         "C:\\out\\held.wav: cannot create it: another program has it open (error 32)"},
        {Record(CLIPWERK_FAILED_WRITE, CLIPWERK_ERROR_FULL, 28), "/music/c.wav",
         "/music/c.wav: cannot write it: no space left on the device (error 28)"},
        {Record(CLIPWERK_FAILED_SPACE_NEEDED, CLIPWERK_ERROR_NONE, 0, 12, 3), "/music",
         "/music: not enough free space: the job needs 12 MB above the floor, only 3 are free "
         "above it"},
        {Record(CLIPWERK_FAILED_CHANGED, CLIPWERK_ERROR_NONE, 0), "/music/a.wav",
         "/music/a.wav: another program changed it after the job was planned"},
        {Record(CLIPWERK_FAILED_READ, CLIPWERK_ERROR_OTHER, 9999), "",
         "the job: cannot read it (error 9999)"},
    };
    for (const Row& row : rows) {
        ClipwerkFailure failure = row.failure;
        // Copying one byte less than the field holds keeps the terminator, because the record was
        // zeroed when it was made.
        std::strncpy(failure.name, row.name, sizeof failure.name - 1);
        EXPECT_EQ(row.sentence, Sentence(failure));
    }
    // Cut short to the buffer, its whole length still told.
    ClipwerkFailure failure = rows[0].failure;
    std::strncpy(failure.name, rows[0].name, sizeof failure.name - 1);
    // Eight bytes hold seven characters and the terminator, so the text stops after "C:\out\"
    // while the returned length is that of the full sentence.
    char small[8];
    EXPECT_EQ(std::strlen(rows[0].sentence),
              ClipwerkDescribeFailure(&failure, small, sizeof small));
    EXPECT_EQ(std::string(rows[0].sentence).substr(0, 7), small);
    EXPECT_EQ(0u, ClipwerkDescribeFailure(nullptr, small, sizeof small));
}

// Every file operation of a job failing in turn: each failure is recorded, on a file of the job
// that the failing step touches, with the injected code, and its sentence names that file.
struct Sweep {
    const char* name;
    bool combine;
    // The output, or the first piece of a divide, takes the path of the first input, so the job
    // replaces a file it also reads.
    bool inPlace;
};

void PrintTo(const Sweep& value, std::ostream* out) { *out << value.name; }

class FailureSweep : public ::testing::TestWithParam<Sweep> {
protected:
    FailureSweep() {
        // Reports 100000 MB free whatever the real disk holds, so a lack of space cannot be
        // mistaken for an injected fault. The 64-bit operand matters: the shifted value,
        // 104857600000, does not fit in 32 bits.
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = space->total = space->free = uint64_t{100000} << 20;
            return true;
        });
    }
    // The hook and the armed fault are process-wide and would otherwise reach into the tests that
    // follow.
    ~FailureSweep() override {
        platform::SetVolumeSpaceHook(nullptr);
        platform::faults::Disarm();
    }
    // Prepares the job anew, fails operation `n` of its run; false once the job succeeds.
    bool RunFailing(uint64_t n, ClipwerkFailure* failure, std::vector<std::string>* files) {
        const Sweep& param = GetParam();
        TempDir dir;
        LogCapture log(dir);
        ObjectRef object;
        ClientWindow window;
        window.Attach(object.get());
        const std::string first = dir.File("first.wav");
        const std::string second = dir.File("second.wav");
        const std::string out = param.inPlace ? first : dir.File("out.wav");
        WriteFile(first, Mono8k(16000));
        WriteFile(second, Mono8k(8000));
        HRESULT prepared = E_FAIL;
        if (param.combine) {
            *files = {first, second, out, dir.path()};
            Bstr a(first);
            Bstr b(second);
            Bstr o(out);
            BSTR inputs[] = {a.get(), b.get()};
            prepared = object->InitMultiCombineWave(inputs, 2, o.get());
        } else {
            *files = {first, out, second, dir.path()};
            prepared = Divide(object.get(), first, {out, second}, {1000, 0});
        }
        // Preparing comes before arming, so that operation 1 is counted from the start of the run
        // and a fault cannot make the preparation fail instead.
        EXPECT_EQ(S_OK, prepared) << ::testing::PrintToString(log.Lines());
        platform::faults::Arm(n, platform::faults::Kind::kFail, EIO);
        EXPECT_EQ(S_OK, param.combine ? object->DoMultiCombine() : object->DoMultiDivide());
        // The job runs on its worker, so the fault must stay armed until the job has ended;
        // disarming right after the start could let the chosen operation pass.
        const HRESULT result = WaitForJob(object.get());
        platform::faults::Disarm();
        // A job with fewer than `n` operations never meets its fault and ends well. That is how
        // the sweep learns it has covered them all, and such a run must leave no failure on
        // record.
        if (result != E_FAIL) {
            ClipwerkFailure none{};
            EXPECT_EQ(S_FALSE, ClipwerkGetLastFailure(object.get(), &none));
            return false;
        }
        *failure = LastFailure(object.get());
        EXPECT_FALSE(log.Lines().empty());
        return true;
    }
};

TEST_P(FailureSweep, EveryFailedOperationIsRecordedOnItsFile) {
    ClipwerkFailure failure{};
    std::vector<std::string> files;
    uint64_t n = 1;
    // The bound is tested first, so a job that never succeeds stops the loop at 200. If a job had
    // 30 operations, runs 1 to 30 would fail, run 31 would succeed, and `n` would stay at 31.
    for (; n < 200 && RunFailing(n, &failure, &files); ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        const std::string name = failure.name;
        // The folder is among the accepted names because a failed free-space query is recorded on
        // it rather than on a file.
        EXPECT_NE(files.end(), std::find(files.begin(), files.end(), name)) << name;
        EXPECT_EQ(name + ": ", Sentence(failure).substr(0, name.size() + 2));
        EXPECT_NE(CLIPWERK_FAILED_NOTHING, failure.step);
        // Some failures may be recorded without a system error; those that do have a kind must
        // carry the injected EIO and be classed as an I/O error.
        if (failure.kind != CLIPWERK_ERROR_NONE) {
            EXPECT_EQ(EIO, failure.nativeCode);
            EXPECT_EQ(CLIPWERK_ERROR_IO, failure.kind);
        }
        if (failure.step == CLIPWERK_FAILED_CREATE) {
            EXPECT_TRUE(failure.role == CLIPWERK_ROLE_PIECE ||
                        failure.role == CLIPWERK_ROLE_OUTPUT);
        }
        if (failure.role == CLIPWERK_ROLE_PIECE || failure.role == CLIPWERK_ROLE_INPUT) {
            // Every job of the sweep has two pieces or two inputs, counted from 1.
            EXPECT_GE(failure.index, 1);
            EXPECT_LE(failure.index, 2);
        }
    }
    // Guards against a sweep that proves nothing: had the faults missed the job, the first run
    // would succeed and `n` would still be 1.
    EXPECT_GT(n, 5u) << "the job met the faults";
    EXPECT_LT(n, 200u) << "the job never succeeded";
}

INSTANTIATE_TEST_SUITE_P(Jobs, FailureSweep,
                         ::testing::Values(Sweep{"Divide", false, false},
                                           Sweep{"DivideInPlace", false, true},
                                           Sweep{"Combine", true, false},
                                           Sweep{"CombineInPlace", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
