// File names a client may pass that are odd, malformed or name something other than a regular
// file. Each one works, or fails with a clear result and log line; none hangs, and no file in
// the folder but the job's own is created or changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/narrow.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& text) { return platform::ToWide(text); }

const PcmFormat kFormat = PcmFormat::Mono(8000);

// Each test gets a fresh folder holding two sound sources, the decoy neighbours, a directory and a
// FIFO. SetUp takes a snapshot once these exist, and the tests end by comparing the folder with
// it, so a file added to SetUp must be written before the snapshot or it counts as created by the
// job.
class HostileNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reports 2^40 bytes free for whatever path is asked, so the free space of the machine
        // running the tests can't decide a result.
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            space->availableToUser = space->free = space->total = uint64_t{1} << 40;
            return true;
        });
        // Two seconds at 8000 frames a second and 2 bytes a frame, 32000 bytes in all.
        audio_ = PatternAudio(kFormat.blockAlign * kFormat.sampleRate * 2);
        WriteFile(dir_.File("source.wav"), CanonicalWave(kFormat, audio_));
        WriteFile(dir_.File("second.wav"), CanonicalWave(kFormat, PatternAudio(800, 7)));
        // Neighbours that a wrong reading of a malformed name could reach: the name before an
        // embedded NUL, the replacement character, and a lone surrogate's bytes in CESU-8.
        WriteFile(dir_.File("a.wav"), CanonicalWave(kFormat, PatternAudio(400, 3)));
        WriteFile(dir_.File("lone\xEF\xBF\xBD.wav"), CanonicalWave(kFormat, PatternAudio(400, 4)));
        WriteFile(dir_.File("lone\xED\xA0\x80.wav"), CanonicalWave(kFormat, PatternAudio(400, 5)));
        fs::create_directory(dir_.File("folder"));
        ASSERT_EQ(0, ::mkfifo(dir_.File("fifo").c_str(), 0600));
        before_ = Snapshot();
        window_.Attach(object_.get());
        object_->SetAutoStopDiskRemainSize(0);
    }
    // The hook is not tied to the fixture object, so it has to be taken out here or it would go on
    // answering for tests that run later.
    void TearDown() override { platform::SetVolumeSpaceHook(nullptr); }

    // Every regular file in the folder with its bytes, the log's own files left out.
    std::map<std::string, Bytes> Snapshot() const {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            const std::string path = entry.path().string();
            // The FIFO is skipped by the regular-file check, as reading it could block. The log's
            // files are left out because a test that expects a log line would otherwise see them
            // change.
            if (entry.is_regular_file() && path != log_.registryPath() && path != log_.logPath()) {
                files[path] = ReadFile(path);
            }
        }
        return files;
    }

    // No file of the folder changed, and only `created` are new.
    void ExpectOnlyCreated(const std::set<std::string>& created) const {
        // Files known from before are erased from this copy as they are checked, so what remains
        // afterwards is exactly the new files.
        std::map<std::string, Bytes> after = Snapshot();
        for (const auto& [path, bytes] : before_) {
            ASSERT_TRUE(after.count(path)) << path << " vanished";
            EXPECT_TRUE(after[path] == bytes) << path << " changed";
            after.erase(path);
        }
        for (const auto& entry : after) {
            // This checks in one direction only: a name in `created` that does not exist raises no
            // failure, so a test that needs the file must read it as well.
            EXPECT_TRUE(created.count(entry.first)) << entry.first << " was created";
        }
    }

    // The independent reader, through a plain name, since the file's own name may be anything.
    IndependentRead ReadAnyName(const std::string& path) const {
        // The copy goes to a folder of its own, so it never shows up in a later snapshot, and it
        // is removed when the function returns.
        TempDir scratch;
        fs::copy_file(path, scratch.File("copy.wav"));
        return ReadIndependently(scratch.File("copy.wav"));
    }

    // The order of these members matters: log_ is built from dir_, and destruction runs in
    // reverse, so the window, the object and the log are gone before the folder is.
    TempDir dir_;
    LogCapture log_{dir_};
    ObjectRef object_;
    ClientWindow window_;
    Bytes audio_;
    std::map<std::string, Bytes> before_;
};

// --- Names that work -----------------------------------------------------------------------

struct WorkingName {
    // Used as the test's name, where GoogleTest takes only letters, digits and underscores; the
    // stem itself could not serve.
    const char* label;
    std::string stem;  // every name of the case begins with it
};

class WorkingNames : public HostileNamesTest, public ::testing::WithParamInterface<WorkingName> {};

TEST_P(WorkingNames, DivideAndCombineBackInPlace) {
    const std::string& stem = GetParam().stem;
    const std::string first = dir_.File(stem + "1.wav");
    const std::string second = dir_.File(stem + "2.wav");
    Bstr source(dir_.File("source.wav"));
    BstrArray outputs({first, second});
    // A length of 0 for the last piece means the rest. The first piece gets 700 ms, which is 11200
    // bytes, and the second the remaining 20800.
    ULONG lengths[] = {700, 0};
    ASSERT_EQ(S_OK, object_->InitMultiDivideWave(source.get(), 2, outputs.data(), lengths))
        << ::testing::PrintToString(log_.Lines());
    ASSERT_EQ(S_OK, object_->DoMultiDivide());
    // S_FALSE is how a job that ended well reports itself, S_OK being the answer of the calls that
    // prepare and start it.
    ASSERT_EQ(S_FALSE, WaitForJob(object_.get())) << ::testing::PrintToString(log_.Lines());
    // The last number is the piece, counted from 1.
    const std::vector<Posted> done = {{kFileDoneMessage, NOTIFY_FILE_DONE, 1},
                                      {kFileDoneMessage, NOTIFY_FILE_DONE, 2}};
    EXPECT_EQ(done, window_.Drain());

    // The output named like the first input: the pieces join again in place.
    BstrArray inputs({first, second});
    Bstr output(first);
    ASSERT_EQ(S_OK, object_->InitMultiCombineWave(inputs.data(), 2, output.get()))
        << ::testing::PrintToString(log_.Lines());
    ASSERT_EQ(S_OK, object_->DoMultiCombine());
    ASSERT_EQ(S_FALSE, WaitForJob(object_.get())) << ::testing::PrintToString(log_.Lines());
    const IndependentRead read = ReadAnyName(first);
    ASSERT_TRUE(read.ok) << read.error;
    // Joining the two pieces must give back the whole source, which also shows that the cut lost
    // or repeated nothing.
    EXPECT_EQ(audio_, read.audio);
    EXPECT_TRUE(log_.Lines().empty()) << ::testing::PrintToString(log_.Lines());
    ExpectOnlyCreated({first, second});
}

// The longest stem has 250 bytes and "1.wav" adds 5, which makes 255, the most a Linux file system
// commonly allows in one component. A longer suffix in the test would push this case over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Names, WorkingNames,
    ::testing::Values(WorkingName{"Spaces", " two  spaces "},
                      WorkingName{"DoubleQuote", "say \"x\""}, WorkingName{"SingleQuote", "it's"},
                      WorkingName{"Newline", "line\nbreak"}, WorkingName{"Tab", "tab\t"},
                      WorkingName{"Latin", "Grüße-ça"}, WorkingName{"Japanese", "日本語の名前"},
                      WorkingName{"OutsideTheBmp", "note \xF0\x9F\x8E\xB5"},
                      WorkingName{"Backslash", "back\\slash\\"},
                      WorkingName{"FormatDirectives", "%s%n%d%08X"},
                      WorkingName{"LeadingDash", "-rf"},
                      WorkingName{"LongestComponent", std::string(250, 'n')}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Names that fail -----------------------------------------------------------------------

struct BadName {
    const char* label;
    // Builds the name at run time, as the folder is known only then, and in UTF-16, since an
    // unpaired surrogate has no valid UTF-8 form.
    std::u16string (*make)(const std::string& dir);
    // An errno value, compared with the number at the end of the log line.
    int asInput;         // the error of opening it for reading
    int asOutput;        // the error of creating it
    // Consulted only where the name is the combine's output. S_OK means that the folder can be
    // measured, so the failure comes later from one of the other checks.
    HRESULT asMeasured;  // the preparation's result when the free space is asked on its folder
    // Its folder is not one: the preparation refuses it as an output, as its create would.
    bool folderRefused = false;
};

// The unit is added as a counted string of length 1, so a zero unit is kept. With u"a.wav", 0 and
// u"x" the name part has 7 units, while a reader that stops at the zero would see the existing
// a.wav.
std::u16string WithUnit(const std::string& dir, const char16_t* before, char16_t unit,
                        const char16_t* after) {
    return Wide(dir + "/") + before + std::u16string(1, unit) + after;
}

// Names that have no UTF-8 form give EILSEQ. The length cases count bytes, not characters: 130
// times 'é' is 260 bytes, over the limit of 255. The FIFO differs by direction: a non-blocking
// open for reading succeeds without a peer and the file is then refused by its type with EINVAL,
// while one for writing already fails with ENXIO when nobody reads.
const BadName kBadNames[] = {
    {.label = "LoneHighSurrogate",
     .make = [](const std::string& d) { return WithUnit(d, u"lone", 0xD800, u".wav"); },
     .asInput = EILSEQ,
     .asOutput = EILSEQ,
     .asMeasured = E_UNEXPECTED},
    {.label = "LoneLowSurrogate",
     .make = [](const std::string& d) { return WithUnit(d, u"lone", 0xDC00, u".wav"); },
     .asInput = EILSEQ,
     .asOutput = EILSEQ,
     .asMeasured = E_UNEXPECTED},
    {.label = "HighSurrogateAtTheEnd",
     .make = [](const std::string& d) { return WithUnit(d, u"end", 0xDBFF, u""); },
     .asInput = EILSEQ,
     .asOutput = EILSEQ,
     .asMeasured = E_UNEXPECTED},
    {.label = "SwappedPair",
     .make = [](const std::string& d) { return WithUnit(d, u"x\xDC00", 0xD800, u".wav"); },
     .asInput = EILSEQ,
     .asOutput = EILSEQ,
     .asMeasured = E_UNEXPECTED},
    {.label = "EmbeddedNul",
     .make = [](const std::string& d) { return WithUnit(d, u"a.wav", 0, u"x"); },
     .asInput = EILSEQ,
     .asOutput = EILSEQ,
     .asMeasured = E_UNEXPECTED},
    {.label = "ComponentOverTheLimit",
     .make = [](const std::string& d) { return Wide(d + "/" + std::string(256, 'n')); },
     .asInput = ENAMETOOLONG,
     .asOutput = ENAMETOOLONG,
     .asMeasured = S_OK},
    {.label = "NonAsciiComponentOverTheLimit",
     .make = [](const std::string& d) { return Wide(d + "/") + std::u16string(130, u'é'); },
     .asInput = ENAMETOOLONG,
     .asOutput = ENAMETOOLONG,
     .asMeasured = S_OK},
    {.label = "PathOverTheLimit",
     .make =
         [](const std::string& d) {
             std::string path = d;
             // Each component is short, so only the total length is at fault: the loop stops at
             // 4200 bytes or more, past Linux's path limit of 4096. The folder part alone is
             // already too long, which is why measuring it fails too.
             while (path.size() < 4200) {
                 path += "/deeper";
             }
             return Wide(path + "/x.wav");
         },
     .asInput = ENAMETOOLONG,
     .asOutput = ENAMETOOLONG,
     .asMeasured = E_FAIL},
    {.label = "Directory",
     .make = [](const std::string& d) { return Wide(d + "/folder"); },
     .asInput = EISDIR,
     .asOutput = EISDIR,
     .asMeasured = S_OK},
    {.label = "DirectoryWithSlash",
     .make = [](const std::string& d) { return Wide(d + "/folder/"); },
     .asInput = EISDIR,
     .asOutput = EISDIR,
     .asMeasured = S_OK},
    {.label = "DevNull",
     .make = [](const std::string&) { return std::u16string(u"/dev/null"); },
     .asInput = EINVAL,
     .asOutput = EINVAL,
     .asMeasured = S_OK},
    {.label = "DevZero",
     .make = [](const std::string&) { return std::u16string(u"/dev/zero"); },
     .asInput = EINVAL,
     .asOutput = EINVAL,
     .asMeasured = S_OK},
    {.label = "FifoWithoutPeer",
     .make = [](const std::string& d) { return Wide(d + "/fifo"); },
     .asInput = EINVAL,
     .asOutput = ENXIO,
     .asMeasured = S_OK},
    {.label = "FileAsFolder",
     .make = [](const std::string& d) { return Wide(d + "/a.wav/x.wav"); },
     .asInput = ENOTDIR,
     .asOutput = ENOTDIR,
     .asMeasured = S_OK,
     .folderRefused = true},
};

// A name that is merely missing fails only where the file must exist.
const BadName kMissing = {.label = "Missing",
                          .make = [](const std::string& d) { return Wide(d + "/missing.wav"); },
                          .asInput = ENOENT,
                          .asOutput = 0,
                          .asMeasured = S_OK};

// The missing file is added for inputs only; as an output, a name that does not exist yet is the
// ordinary case.
std::vector<BadName> InputNames() {
    std::vector<BadName> names(std::begin(kBadNames), std::end(kBadNames));
    names.push_back(kMissing);
    return names;
}

class BadNames : public HostileNamesTest, public ::testing::WithParamInterface<BadName> {
protected:
    std::u16string Name() const { return GetParam().make(dir_.path()); }
    // The whole line is compared, so the method name also shows the stage that failed: an Init
    // method for the preparation, a CoreProcess method for the running job.
    std::string Line(const char* method, int error) const {
        return std::string("CClipwerk::") + method + "() is failed by CreateFile() " +
               std::to_string(error);
    }
};

// Two empty classes let the input and output tests run over different lists of names.
class BadInputs : public BadNames {};
class BadOutputs : public BadNames {};

TEST_P(BadInputs, AsTheDivideSource) {
    Bstr source(Name());
    BstrArray outputs({dir_.File("out1.wav"), dir_.File("out2.wav")});
    ULONG lengths[] = {500, 0};
    EXPECT_EQ(E_FAIL, object_->InitMultiDivideWave(source.get(), 2, outputs.data(), lengths));
    EXPECT_EQ(std::vector<std::string>{Line("InitMultiDivideWave", GetParam().asInput)},
              log_.Lines());
    // A bad divide source posts nothing to the window, unlike a bad combine input, which posts an
    // error event.
    EXPECT_TRUE(window_.Drain().empty());
    ExpectOnlyCreated({});
}

TEST_P(BadInputs, AsALaterCombineInput) {
    Bstr first(dir_.File("source.wav"));
    Bstr bad(Name());
    // The array only borrows the strings; `first` and `bad` own them and have to outlive the call.
    BSTR inputs[] = {first.get(), bad.get()};
    Bstr output(dir_.File("joined.wav"));
    EXPECT_EQ(E_FAIL, object_->InitMultiCombineWave(inputs, 2, output.get()));
    EXPECT_EQ(std::vector<std::string>{Line("InitMultiCombineWave", GetParam().asInput)},
              log_.Lines());
    // The combine reports its error with number 0, although the bad input is the second one.
    const std::vector<Posted> event = {{kEventMessage, NOTIFY_FILE_ERROR, 0}};
    EXPECT_EQ(event, window_.Drain());
    ExpectOnlyCreated({});
}

// The first piece is finished before the second output's name fails; one whose folder is not
// a folder fails the preparation, before anything is written.
TEST_P(BadOutputs, AsTheSecondDivideOutput) {
    const std::string first = dir_.File("out1.wav");
    Bstr source(dir_.File("source.wav"));
    Bstr firstName(first);
    Bstr bad(Name());
    BSTR outputs[] = {firstName.get(), bad.get()};
    ULONG lengths[] = {500, 0};
    const HRESULT prepared = object_->InitMultiDivideWave(source.get(), 2, outputs, lengths);
    if (GetParam().folderRefused) {
        EXPECT_EQ(E_FAIL, prepared);
        EXPECT_EQ(std::vector<std::string>{Line("InitMultiDivideWave", GetParam().asOutput)},
                  log_.Lines());
        EXPECT_TRUE(window_.Drain().empty());
        ExpectOnlyCreated({});
        return;
    }
    ASSERT_EQ(S_OK, prepared) << ::testing::PrintToString(log_.Lines());
    ASSERT_EQ(S_OK, object_->DoMultiDivide());
    EXPECT_EQ(E_FAIL, WaitForJob(object_.get()));
    // The numbers are pieces: the first is reported done, then the second as failed.
    const std::vector<Posted> posted = {{kFileDoneMessage, NOTIFY_FILE_DONE, 1},
                                        {kEventMessage, NOTIFY_FILE_ERROR, 2}};
    EXPECT_EQ(posted, window_.Drain());
    EXPECT_EQ(std::vector<std::string>{Line("MultiDivideCoreProcess", GetParam().asOutput)},
              log_.Lines());
    const IndependentRead read = ReadIndependently(first);
    ASSERT_TRUE(read.ok) << read.error;
    // 500 ms at 8000 frames a second is 4000 frames, or 8000 bytes.
    EXPECT_EQ(Bytes(audio_.begin(), audio_.begin() + 8000), read.audio);
    ExpectOnlyCreated({first});
}

// The output's folder is where the free space is measured, so a name whose folder cannot be
// told fails the preparation; any other fails the job when the output is created.
TEST_P(BadOutputs, AsTheCombineOutput) {
    BstrArray inputs({dir_.File("source.wav"), dir_.File("second.wav")});
    Bstr output(Name());
    const HRESULT prepared = object_->InitMultiCombineWave(inputs.data(), 2, output.get());
    // The cases are tested in the order the preparation meets them: a folder that can't be
    // measured, then one that is no folder, and what passes both has to fail in the job.
    if (GetParam().asMeasured != S_OK) {
        EXPECT_EQ(GetParam().asMeasured, prepared);
        const std::vector<std::string> formats = log_.Formats();
        ASSERT_FALSE(formats.empty());
        // The format string is compared because the result code would vary in the finished line,
        // and only the last entry is looked at, so earlier lines may precede it.
        EXPECT_EQ("CClipwerk::InitMultiCombineWave() is failed by GetHardDiskRemain() 0x%08X",
                  formats.back());
        EXPECT_TRUE(window_.Drain().empty());
        ExpectOnlyCreated({});
        return;
    }
    if (GetParam().folderRefused) {
        EXPECT_EQ(E_FAIL, prepared);
        EXPECT_EQ(std::vector<std::string>{Line("InitMultiCombineWave", GetParam().asOutput)},
                  log_.Lines());
        EXPECT_TRUE(window_.Drain().empty());
        ExpectOnlyCreated({});
        return;
    }
    ASSERT_EQ(S_OK, prepared) << ::testing::PrintToString(log_.Lines());
    ASSERT_EQ(S_OK, object_->DoMultiCombine());
    EXPECT_EQ(E_FAIL, WaitForJob(object_.get()));
    const std::vector<Posted> event = {{kEventMessage, NOTIFY_FILE_ERROR, 0}};
    EXPECT_EQ(event, window_.Drain());
    EXPECT_EQ(std::vector<std::string>{Line("MultiCombineCoreProcess", GetParam().asOutput)},
              log_.Lines());
    ExpectOnlyCreated({});
}

std::string Label(const ::testing::TestParamInfo<BadName>& info) { return info.param.label; }
INSTANTIATE_TEST_SUITE_P(Names, BadInputs, ::testing::ValuesIn(InputNames()), Label);
// Takes kBadNames directly, without the missing name, whose asOutput of 0 stands for no error.
INSTANTIATE_TEST_SUITE_P(Names, BadOutputs, ::testing::ValuesIn(kBadNames), Label);

// A FIFO that someone reads: the open succeeds, and the job must still refuse it before a byte
// reaches the reader.
TEST_F(HostileNamesTest, FifoWithAReaderAsTheOutputGetsNothing) {
    const std::string fifo = dir_.File("fifo");
    // O_NONBLOCK lets this open return without a writer. The reader must be there before the job
    // starts: without one the job's own open would fail with ENXIO, as in the table, and the check
    // of the file's type would not be reached.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    BstrArray inputs({dir_.File("source.wav"), dir_.File("second.wav")});
    Bstr output(fifo);
    // The preparation succeeds because it measures the folder, which is a good one; the FIFO
    // itself is first opened by the job.
    ASSERT_EQ(S_OK, object_->InitMultiCombineWave(inputs.data(), 2, output.get()));
    ASSERT_EQ(S_OK, object_->DoMultiCombine());
    EXPECT_EQ(E_FAIL, WaitForJob(object_.get()));
    EXPECT_EQ(std::vector<std::string>{"CClipwerk::MultiCombineCoreProcess() is failed by "
                                       "CreateFile() " +
                                       std::to_string(EINVAL)},
              log_.Lines());
    char byte = 0;
    // A result of 0 means no writer is left and -1 that nothing is waiting; only 1 would mean that
    // a byte got through.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the reader received audio";
    ::close(reader);
    ExpectOnlyCreated({});
}

// A malformed first output name leaves no folder to measure: the preparation fails before any
// file is opened for writing.
TEST_F(HostileNamesTest, MalformedFirstDivideOutputFailsThePreparation) {
    Bstr source(dir_.File("source.wav"));
    Bstr bad(WithUnit(dir_.path(), u"lone", 0xD800, u".wav"));
    Bstr second(dir_.File("out2.wav"));
    // Here the bad name comes first, because the divide measures the free space on the first
    // output's folder; the same name in second place lets the preparation pass and fails in the
    // job.
    BSTR outputs[] = {bad.get(), second.get()};
    ULONG lengths[] = {500, 0};
    EXPECT_EQ(E_UNEXPECTED, object_->InitMultiDivideWave(source.get(), 2, outputs, lengths));
    const std::vector<std::string> formats = log_.Formats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ("CClipwerk::InitMultiDivideWave() is failed by GetHardDiskRemain() 0x%08X",
              formats.back());
    EXPECT_TRUE(window_.Drain().empty());
    ExpectOnlyCreated({});
}

}  // namespace
}  // namespace clipwerk::test
