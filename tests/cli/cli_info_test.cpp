// `clipwerk info` reads a header through the library's own reader (ClipwerkInspectWave), so its
// layout agrees with what a job does with the file: chunk pad bytes, a fact chunk longer than
// its sample count, and a file whose length no longer matches its header. Its verdict says
// whether the file holds what its header says, and is the jobs' verdict but where it names its
// two differences: bytes inside the RIFF chunk behind the audio are no part of it (readers stop
// at the data chunk), and a data size that claims more than the file holds is named with what is
// there. Bytes behind the RIFF chunk are no part of the audio either, but the jobs refuse such a
// file and so does info, pointing to `clipwerk repair`, which cuts them; only an ID3v1 tag there
// is accepted (and the refusal of the jobs named). A refused header shows only the fields that
// were read, and its reason names what was found.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "clipwerk/wave_check.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tests/cli/run_command.h"
#include "tests/cli/writing_job.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

class Info : public ::testing::Test {
protected:
    Info() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }

    TempDir dir_;
    CommandOptions options_;
};

struct LayoutCase {
    const char* name;
    Bytes file;
    const char* offset;  // where info says the audio begins
};

void PrintTo(const LayoutCase& value, std::ostream* out) { *out << value.name; }

class InfoLayout : public Info, public ::testing::WithParamInterface<LayoutCase> {};

Bytes Audio() { return PatternAudio(8000 * 2, 4); }

// info accepts the file where the divide accepts it, and both find the audio at one offset.
TEST_P(InfoLayout, AgreesWithTheJobs) {
    const LayoutCase& param = GetParam();
    WriteFile(dir_.File("file.wav"), param.file);
    const CommandResult info = Run({"info", "file.wav"});
    EXPECT_EQ(0, info.status) << info.out << info.err;
    EXPECT_NE(std::string::npos, info.out.find("file.wav: accepted")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find(param.offset)) << info.out;
    const CommandResult divide =
        Run({"divide", "file.wav", "-l", "500", "a.wav", "b.wav", "-q", "--floor", "0"});
    ASSERT_EQ(0, divide.status) << divide.err;
    const IndependentRead read = ReadIndependently(dir_.File("a.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    const Bytes audio = Audio();
    EXPECT_TRUE(std::equal(read.audio.begin(), read.audio.end(), audio.begin()));
}

INSTANTIATE_TEST_SUITE_P(Files, InfoLayout,
                         ::testing::Values(LayoutCase{"OddChunkWithItsPad",
                                                      WaveBuilder()
                                                          .Fmt(PcmFormat::Mono(8000))
                                                          .Chunk("LIST", Bytes(25, 'p'))
                                                          .Data(Audio())
                                                          .Build(),
                                                      "at offset 78"},
                                           LayoutCase{"FactLongerThanItsCount",
                                                      WaveBuilder()
                                                          .Fmt(PcmFormat::Mono(8000))
                                                          .Chunk("fact", Bytes(12, 0))
                                                          .Data(Audio())
                                                          .Build(),
                                                      "at offset 64"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Info, ALengthThatNoLongerMatchesShowsTheLayoutAndPointsToRepair) {
    Bytes file = CanonicalWave(PcmFormat::Stereo44k(), {});
    const Bytes audio = PatternAudio(4000);
    file.insert(file.end(), audio.begin(), audio.end());
    WriteFile(dir_.File("left.wav"), file);
    const CommandResult info = Run({"info", "left.wav"});
    EXPECT_EQ(1, info.status);
    for (const char* expected :
         {"left.wav: rejected: its length (4044 bytes) does not match its RIFF header",
          "16-bit, stereo, 44100 Hz", "\"data\" at 36 (0 bytes)", "clipwerk repair"}) {
        EXPECT_NE(std::string::npos, info.out.find(expected)) << expected << "\n" << info.out;
    }
}

TEST_F(Info, InspectionReportsWhatItCannotOpenAndKeepsTheFirstChunks) {
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    EXPECT_EQ(E_POINTER, ClipwerkInspectWave(nullptr, &seen));
    EXPECT_EQ(E_POINTER, ClipwerkInspectWave("x", nullptr));
    EXPECT_EQ(E_FAIL, ClipwerkInspectWave(dir_.File("missing.wav").c_str(), &seen));
    EXPECT_EQ(0, seen.opened);
    EXPECT_EQ(ENOENT, seen.openError);
    EXPECT_EQ(E_FAIL, ClipwerkInspectWave(dir_.path().c_str(), &seen));
    EXPECT_EQ(EISDIR, seen.openError);

    WaveBuilder many;
    many.Fmt(PcmFormat::Mono(8000));
    for (int i = 0; i < 40; ++i) {
        many.Chunk("JUNK", Bytes(2, 0));
    }
    WriteFile(dir_.File("many.wav"), many.Data(Audio()).Build());
    ASSERT_EQ(S_OK, ClipwerkInspectWave(dir_.File("many.wav").c_str(), &seen));
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, seen.verdict);
    EXPECT_EQ(42u, seen.chunkCount);
    EXPECT_EQ(0, std::memcmp(seen.chunks[CLIPWERK_INSPECT_MAX_CHUNKS - 1].id, "JUNK", 4));
    EXPECT_EQ(36u + 40 * 10 + 8, seen.dataPos);
    EXPECT_EQ(Audio().size(), seen.dataSize);
}

struct OpenFailure {
    const char* name;
    // Makes what the inspection meets in `dir`; returns the name given to it.
    std::function<std::string(const TempDir& dir)> make;
    int error;  // errno
    int folder;
};

void PrintTo(const OpenFailure& value, std::ostream* out) { *out << value.name; }

class InspectionOpen : public ::testing::TestWithParam<OpenFailure> {
protected:
    TempDir dir_;
};

std::string Wave(const TempDir& dir) {
    const std::string path = dir.File("a.wav");
    WriteFile(path, CanonicalWave(PcmFormat::Mono(8000), Audio()));
    return path;
}

// An inspection that cannot open the file hands up the system's own code, says whether the
// name is a folder, and does not wait for a FIFO's writer.
TEST_P(InspectionOpen, HandsUpTheSystemsCode) {
    const std::string path = GetParam().make(dir_);
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    EXPECT_EQ(E_FAIL, ClipwerkInspectWave(path.c_str(), &seen));
    EXPECT_EQ(0, seen.opened);
    EXPECT_EQ(GetParam().error, seen.openError) << std::strerror(seen.openError);
    EXPECT_EQ(GetParam().folder, seen.openFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Names, InspectionOpen,
    ::testing::Values(
        OpenFailure{"Missing", [](const TempDir& d) { return d.File("missing.wav"); }, ENOENT, 0},
        OpenFailure{"Folder", [](const TempDir& d) { return d.path(); }, EISDIR, 1},
        OpenFailure{"FolderWithItsSeparator", [](const TempDir& d) { return d.path() + "/"; },
                    EISDIR, 1},
        OpenFailure{"InsideAFile", [](const TempDir& d) { return Wave(d) + "/x.wav"; }, ENOTDIR, 0},
        OpenFailure{"Fifo",
                    [](const TempDir& d) {
                        const std::string path = d.File("fifo.wav");
                        EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
                        return path;
                    },
                    EINVAL, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that a job writes is busy for an inspection, whether the job is another process (its
// lock) or this one (its handle); the inspection takes nothing from the job, and keeps nothing
// open once it has returned.
TEST_F(Info, InspectionOfAFileThatAJobWritesIsBusy) {
    const std::string path = Wave(dir_);
    const Bytes before = ReadFile(path);
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    {
        const WritingJob job(path);
        ASSERT_TRUE(job.held());
        EXPECT_EQ(E_FAIL, ClipwerkInspectWave(path.c_str(), &seen));
        EXPECT_EQ(EBUSY, seen.openError);
    }
    platform::File writer;
    ASSERT_TRUE(writer.Open(path, platform::Access::kReadWrite, platform::Share::kRead,
                            platform::Disposition::kOpenExisting));
    EXPECT_EQ(E_FAIL, ClipwerkInspectWave(path.c_str(), &seen));
    EXPECT_EQ(EBUSY, seen.openError);
    EXPECT_EQ(0, seen.openFolder);
    ASSERT_TRUE(writer.Close());
    ASSERT_EQ(S_OK, ClipwerkInspectWave(path.c_str(), &seen));
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, seen.verdict);
    EXPECT_TRUE(writer.Open(path, platform::Access::kWrite, platform::Share::kNone,
                            platform::Disposition::kOpenExisting))
        << "the inspection kept the file open";
    EXPECT_EQ(before, ReadFile(path));
}

// Every file operation of an inspection that fails is reported with the system's code: as the
// open's error, or as the verdict's detail. None is taken for the end of the file.
TEST_F(Info, InspectionReportsEveryFailedOperationWithTheSystemsCode) {
    const std::string path = Wave(dir_);
    const Bytes before = ReadFile(path);
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        ClipwerkWaveInspection seen{};
        seen.size = sizeof seen;
        platform::faults::Arm(n, platform::faults::Kind::kFail, platform::ErrorKind::kIo);
        const HRESULT result = ClipwerkInspectWave(path.c_str(), &seen);
        const bool reached = platform::faults::Count() >= n;
        platform::faults::Disarm();
        if (!reached) {
            EXPECT_EQ(S_OK, result);
            EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, seen.verdict);
            EXPECT_GE(n, 3u) << "the open and a read of the head at least";
            break;
        }
        if (result == E_FAIL) {
            EXPECT_EQ(EIO, seen.openError);
            continue;
        }
        ASSERT_EQ(S_OK, result);
        EXPECT_TRUE(seen.verdict == CLIPWERK_WAVE_READ_FAILED ||
                    seen.verdict == CLIPWERK_WAVE_SEEK_FAILED)
            << seen.verdict;
        EXPECT_EQ(EIO, seen.detail);
    }
    EXPECT_EQ(before, ReadFile(path));
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A mono 8 kHz file of 8000 frames (1 s) whose header then counts only the first 2000 of them,
// as an in-place divide leaves its source once it patched the sizes and before it cut it.
Bytes CountsItsFirstQuarter() {
    Bytes file = CanonicalWave(PcmFormat::Mono(8000), Audio());
    SetU32(file, 4, 36 + 4000);
    SetU32(file, 40, 4000);
    return file;
}

struct VerdictCase {
    const char* name;
    Bytes file;
    int status;
    std::vector<std::string> lines;
    bool jobsTake;  // whether a divide of the file succeeds
};

void PrintTo(const VerdictCase& value, std::ostream* out) { *out << value.name; }

class InfoVerdict : public Info, public ::testing::WithParamInterface<VerdictCase> {};

// What info says, and what a divide does with the same file: where the two verdicts differ, the
// table says so.
TEST_P(InfoVerdict, SaysWhetherTheFileHoldsWhatItsHeaderSays) {
    const VerdictCase& param = GetParam();
    WriteFile(dir_.File("file.wav"), param.file);
    const CommandResult info = Run({"info", "file.wav"});
    EXPECT_EQ(param.status, info.status) << info.out << info.err;
    for (const std::string& expected : param.lines) {
        EXPECT_NE(std::string::npos, info.out.find(expected)) << expected << "\n" << info.out;
    }
    const CommandResult divide =
        Run({"divide", "file.wav", "-l", "100", "a.wav", "b.wav", "-q", "--floor", "0"});
    EXPECT_EQ(param.jobsTake, divide.status == 0) << divide.err;
    EXPECT_EQ(param.file, ReadFile(dir_.File("file.wav")));
}

// The file an in-place divide leaves when it was killed between its RIFF size and its cut, with
// an ID3v1 tag that a tagger added behind it.
Bytes CountsItsFirstQuarterThenATag() { return Join(CountsItsFirstQuarter(), Id3v1Tag()); }

INSTANTIATE_TEST_SUITE_P(
    Files, InfoVerdict,
    ::testing::Values(
        VerdictCase{
            .name = "BytesBehindTheRiffChunk",
            .file = CountsItsFirstQuarter(),
            .status = 1,
            .lines = {"file.wav: rejected: 12000 bytes follow its RIFF chunk (which ends at byte "
                      "4044): they are no part of its audio; 'clipwerk repair' cuts them",
                      "frames:   2000", "duration: 0.250 s", "audio:    4000 bytes at offset 44",
                      "file:     16044 bytes", "\"data\" at 36 (4000 bytes)",
                      "after:    12000 bytes follow its RIFF chunk, which ends at byte 4044: no "
                      "part of its audio",
                      "jobs:     clipwerk divide and combine refuse it"},
            .jobsTake = false},
        VerdictCase{
            .name = "BytesBehindTheRiffChunkBeforeAnId3v1Tag",
            .file = CountsItsFirstQuarterThenATag(),
            .status = 1,
            .lines = {"file.wav: rejected: 12000 bytes follow its RIFF chunk (which ends at byte "
                      "4044) before the ID3v1 tag that ends the file: they are no part of its "
                      "audio; 'clipwerk repair' never cuts a tag",
                      "frames:   2000",
                      "after:    12128 bytes follow its RIFF chunk, which ends at byte 4044: no "
                      "part of its audio, the last 128 of them an ID3v1 tag"},
            .jobsTake = false},
        VerdictCase{
            .name = "AnId3v1TagBehindTheRiffChunk",
            .file = Join(CanonicalWave(PcmFormat::Mono(8000), Audio()), Id3v1Tag()),
            .status = 0,
            .lines = {"file.wav: accepted", "frames:   8000",
                      "after:    128 bytes follow its RIFF chunk, which ends at byte 16044: an "
                      "ID3v1 tag",
                      "jobs:     clipwerk divide and combine refuse it"},
            .jobsTake = true},  // through the frame-exact interface
        VerdictCase{
            .name = "DataClaimsMoreThanTheFileHolds",
            .file = WaveBuilder().Fmt(PcmFormat::Mono(8000)).DataClaiming(64000, Audio()).Build(),
            .status = 1,
            .lines = {"file.wav: rejected: its data chunk claims 64000 bytes but the file holds "
                      "only 16000 of them (1.000 s)"},
            .jobsTake = false},  // the library takes its header, but the divide runs out of audio
        VerdictCase{
            .name = "FileCutShortOfItsHeader",
            .file =
                [] {
                    Bytes file = CanonicalWave(PcmFormat::Mono(8000), Audio());
                    file.resize(44 + 6001);
                    return file;
                }(),
            .status = 1,
            .lines = {"file.wav: rejected: its length (6045 bytes) does not match its RIFF header",
                      "audio:    its data chunk claims 16000 bytes but the file holds only 6001 of "
                      "them (0.375 s)",
                      "clipwerk repair"},
            .jobsTake = false},
        VerdictCase{
            .name = "UncountedBytesInsideTheRiffChunk",
            .file =
                [] {
                    Bytes file = CountsItsFirstQuarter();
                    SetU32(file, 4, static_cast<uint32_t>(file.size() - 8));
                    return file;
                }(),
            .status = 0,
            .lines = {"file.wav: accepted", "frames:   2000",
                      "behind:   12000 bytes from byte 4044 on, inside its RIFF chunk, are neither "
                      "audio it counts nor a chunk"},
            .jobsTake = true},
        VerdictCase{
            .name = "AHeaderThatCountsNoAudioBeforeIt",
            .file = Join(CanonicalWave(PcmFormat::Mono(8000), {}), Audio()),
            .status = 1,
            .lines = {"file.wav: rejected: its length (16044 bytes) does not match its RIFF header",
                      "\"data\" at 36 (0 bytes)", "repair:   its sizes do not count what it holds"},
            .jobsTake = false},
        VerdictCase{.name = "ChunksBehindTheAudio",
                    .file = WaveBuilder()
                                .Fmt(PcmFormat::Mono(8000))
                                .Data(Audio())
                                .Chunk("LIST", Bytes(25, 'n'))
                                .Chunk("id3 ", Bytes(10, 'i'))
                                .Build(),
                    .status = 0,
                    .lines = {"file.wav: accepted", "frames:   8000"},
                    .jobsTake = true}),
    [](const auto& info) { return std::string(info.param.name); });

// The body of a WAVE_FORMAT_EXTENSIBLE fmt chunk (40 bytes) whose sub-format GUID names an
// ordinary format tag: 1 for PCM, 3 for IEEE float.
Bytes ExtensibleFmt(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subFormat) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    Bytes body;
    PutU16(body, 0xFFFE);
    PutU16(body, channels);
    PutU32(body, rate);
    PutU32(body, rate * align);
    PutU16(body, align);
    PutU16(body, bits);
    PutU16(body, 22);    // the extension's size
    PutU16(body, bits);  // valid bits
    PutU32(body, channels == 1 ? 0x4 : 0x3);
    PutU32(body, subFormat);
    PutU16(body, 0x0000);
    PutU16(body, 0x0010);
    for (const uint8_t byte : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        body.push_back(byte);
    }
    return body;
}

PcmFormat Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return {tag, channels, rate, rate * align, align, bits};
}

Bytes WithFormat(const PcmFormat& format) {
    return WaveBuilder().Fmt(format).Data(Bytes(24 * 10, 0)).Build();
}

Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

struct RefusalCase {
    const char* name;
    Bytes file;
    std::vector<std::string> reason;  // each in the rejected line
    const char* format;               // the whole format line, or null when it has none
    std::vector<std::string> lines;   // further lines, each whole
};

void PrintTo(const RefusalCase& value, std::ostream* out) { *out << value.name; }

class InfoRefusal : public Info, public ::testing::WithParamInterface<RefusalCase> {};

// The lines of `text` that begin with `start`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, start.size(), start) == 0) {
            found.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return found;
}

// A refused file shows what its header holds and nothing it did not read: no zero stands for a
// field that the file ends before or that the reading never reached, and the reason names what
// was found. A divide of each fails as well.
TEST_P(InfoRefusal, ShowsOnlyWhatWasReadAndNamesIt) {
    const RefusalCase& param = GetParam();
    WriteFile(dir_.File("file.wav"), param.file);
    const CommandResult info = Run({"info", "file.wav"});
    // A file that only the frame-exact interface takes is accepted, as the command's jobs take
    // it, and the line that says that IClipwerk would refuse it gives IClipwerk's reason.
    const std::vector<std::string> iclipwerk =
        LinesStarting(info.out, "  IClipwerk: the COM interface IClipwerk would refuse it: ");
    const bool framesTake = !iclipwerk.empty();
    EXPECT_EQ(framesTake ? 0 : 1, info.status) << info.out << info.err;
    const std::vector<std::string> verdict = LinesStarting(info.out, dir_.File("file.wav: "));
    ASSERT_EQ(1u, verdict.size()) << info.out;
    const std::string said = framesTake ? iclipwerk[0] : verdict[0];
    if (framesTake) {
        EXPECT_EQ(dir_.File("file.wav: accepted: clipwerk divide and combine take it, through the "
                            "frame-exact interface IClipwerkFrames"),
                  verdict[0]);
    } else {
        EXPECT_EQ(0u, verdict[0].find(dir_.File("file.wav: rejected: "))) << verdict[0];
    }
    for (const std::string& expected : param.reason) {
        EXPECT_NE(std::string::npos, said.find(expected)) << expected << "\n" << said;
    }
    const std::vector<std::string> format = LinesStarting(info.out, "  format:   ");
    if (param.format == nullptr) {
        EXPECT_TRUE(format.empty()) << info.out;
    } else {
        ASSERT_EQ(1u, format.size()) << info.out;
        EXPECT_EQ(std::string("  format:   ") + param.format, format[0]);
    }
    if (param.format == nullptr) {  // nor a chunk, as the fmt chunk was never reached
        EXPECT_TRUE(LinesStarting(info.out, "  chunks:").empty()) << info.out;
    }
    for (const std::string& expected : param.lines) {
        const std::vector<std::string> found = LinesStarting(info.out, expected);
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), expected)) << expected << "\n"
                                                                                << info.out;
    }
    // Zeros that no header here holds: each would stand for a field that was not read.
    for (const char* unread : {", 0-bit", " 0 bits", " 0 Hz", "block align 0", " 0 bytes/s",
                               "0 channels", "tag 0,", "frames:   0", "duration: 0"}) {
        EXPECT_EQ(std::string::npos, info.out.find(unread)) << unread << "\n" << info.out;
    }
    // Nor does a byte of the file reach the terminal as a control code.
    EXPECT_EQ(
        info.out.end(),
        std::find_if(info.out.begin(), info.out.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }))
        << info.out;
    EXPECT_TRUE(info.err.empty()) << info.err;
    // A file that only the frame-exact interface takes is divided through it.
    const CommandResult divide =
        Run({"divide", "file.wav", "-l", "1", "a.wav", "b.wav", "-q", "--floor", "0"});
    if (framesTake) {
        EXPECT_EQ(std::string::npos, divide.err.find(param.reason[0])) << divide.err;
    } else {
        EXPECT_EQ(1, divide.status) << divide.err;
    }
}

const char* const kRule = "only 16-bit PCM with 1 or 2 channels is accepted";

INSTANTIATE_TEST_SUITE_P(
    Headers, InfoRefusal,
    ::testing::Values(
        RefusalCase{
            .name = "Extensible24BitPcm",
            .file = WaveBuilder()
                        .Chunk("fmt ", ExtensibleFmt(2, 48000, 24, 1))
                        .Data(Bytes(600, 0))
                        .Build(),
            .reason = {"not a 16-bit PCM file: its samples are 24-bit PCM, stereo, in a "
                       "WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE)",
                       kRule, "in a plain PCM header (format tag 1)"},
            .format =
                "WAVE_FORMAT_EXTENSIBLE (format tag 0xFFFE) of PCM, 24-bit, stereo, 48000 Hz, "
                "block align 6, 288000 bytes/s",
            .lines = {"  chunks:   \"fmt \" at 12 (40 bytes)"}},
        RefusalCase{
            .name = "Extensible16BitPcm",
            .file = WaveBuilder()
                        .Chunk("fmt ", ExtensibleFmt(1, 44100, 16, 1))
                        .Data(Bytes(600, 0))
                        .Build(),
            .reason =
                {"it is 16-bit PCM, mono, in a WAVE_FORMAT_EXTENSIBLE header (format tag "
                 "0xFFFE); that form of header is not accepted, only the plain PCM one (format "
                 "tag 1)"},
            .format = "WAVE_FORMAT_EXTENSIBLE (format tag 0xFFFE) of PCM, 16-bit, mono, 44100 Hz, "
                      "block align 2, 88200 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "ExtensibleFloat",
            .file = WaveBuilder()
                        .Chunk("fmt ", ExtensibleFmt(2, 48000, 32, 3))
                        .Data(Bytes(800, 0))
                        .Build(),
            .reason = {"not a 16-bit PCM file: it is IEEE float, 32-bit, stereo, in a "
                       "WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE)",
                       kRule},
            .format = "WAVE_FORMAT_EXTENSIBLE (format tag 0xFFFE) of IEEE float, 32-bit, stereo, "
                      "48000 Hz, block align 8, 384000 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "Float",
            .file = WithFormat(Format(3, 2, 44100, 32)),
            .reason = {"not a 16-bit PCM file: it is IEEE float (format tag 3), 32-bit, stereo",
                       kRule},
            .format = "IEEE float (format tag 3), 32-bit, stereo, 44100 Hz, block align 8, 352800 "
                      "bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "ALaw",
            .file = WithFormat(Format(6, 1, 8000, 8)),
            .reason = {"it is A-law (format tag 6), 8-bit, mono", kRule},
            .format = "A-law (format tag 6), 8-bit, mono, 8000 Hz, block align 1, 8000 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "MuLaw",
            .file = WithFormat(Format(7, 2, 8000, 8)),
            .reason = {"it is mu-law (format tag 7), 8-bit, stereo", kRule},
            .format = "mu-law (format tag 7), 8-bit, stereo, 8000 Hz, block align 2, 16000 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "EightBitStereo",  // refused for its bits, its block align being 2
            .file = WithFormat(Format(1, 2, 22050, 8)),
            .reason = {"not a 16-bit PCM file: its samples are 8-bit PCM, stereo", kRule},
            .format = "PCM (format tag 1), 8-bit, stereo, 22050 Hz, block align 2, 44100 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "TwentyFourBitPlain",  // refused for its block align, 6
            .file = WithFormat(Format(1, 2, 48000, 24)),
            .reason = {"not a 16-bit PCM file: its samples are 24-bit PCM, stereo", kRule},
            .format = "PCM (format tag 1), 24-bit, stereo, 48000 Hz, block align 6, 288000 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "ThreeChannels",
            .file = WithFormat(Format(1, 3, 48000, 16)),
            .reason = {"not accepted: it is 16-bit PCM with 3 channels", kRule},
            .format = "PCM (format tag 1), 16-bit, 3 channels, 48000 Hz, block align 6, 288000 "
                      "bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "BlockAlignOfNeither",
            .file =
                [] {
                    PcmFormat format = Format(1, 2, 44100, 16);
                    format.blockAlign = 3;
                    return WithFormat(format);
                }(),
            .reason = {"not accepted: it is 16-bit PCM, stereo, but its block align is 3 bytes; "
                       "only a block align of 2 or 4 is accepted"},
            .format = "PCM (format tag 1), 16-bit, stereo, 44100 Hz, block align 3, 176400 bytes/s",
            .lines = {}},
        RefusalCase{
            .name = "EndsBeforeItsFmtChunk",
            .file = WaveBuilder().Build(),
            .reason = {"the file ends at byte 12, before its format chunk"},
            .format = nullptr,
            .lines = {"  riff:     its RIFF header announces 12 bytes", "  file:     12 bytes"}},
        RefusalCase{
            .name = "EndsBeforeTheFmtChunkItsRiffHeaderAnnounces",
            .file = WaveBuilder().RiffSize(36).Build(),
            .reason = {"the file ends at byte 12, before its format chunk",
                       "its length (12 bytes) does not match its RIFF header, which announces 44 "
                       "bytes"},
            .format = nullptr,
            .lines = {}},
        RefusalCase{.name = "FirstChunkIsNotFmt",
                    .file = WaveBuilder()
                                .Chunk("JUNK", Bytes(4, 0))
                                .Fmt(PcmFormat::Stereo44k())
                                .Data(Bytes(16, 0))
                                .Build(),
                    .reason = {"its first chunk is \"JUNK\", not the format chunk \"fmt \""},
                    .format = nullptr,
                    .lines = {}},
        RefusalCase{.name = "FirstChunkIdOfATerminalCode",  // ESC [2J would clear the screen
                    .file = WaveBuilder()
                                .Chunk("\x1B[2J", Bytes(4, 0))
                                .Fmt(PcmFormat::Stereo44k())
                                .Data(Bytes(16, 0))
                                .Build(),
                    .reason = {"its first chunk is \"\\x1B[2J\", not the format chunk \"fmt \""},
                    .format = nullptr,
                    .lines = {}},
        RefusalCase{.name = "EndsInsideItsFmtChunk",  // before its byte rate, block align and bits
                    .file = Cut(WaveBuilder().Fmt(PcmFormat::Stereo44k()).RiffSize(22).Build(), 30),
                    .reason = {"the file ends at byte 30, inside its format chunk"},
                    .format = "PCM (format tag 1), stereo, 44100 Hz",
                    .lines = {"  file:     30 bytes"}},
        RefusalCase{
            .name = "EndsInsideTheDataChunksHeader",
            .file = Cut(CanonicalWave(PcmFormat::Stereo44k(), Bytes(400, 0)), 42),
            .reason =
                {"the file ends at byte 42, inside the header of its \"data\" chunk at byte 36",
                 "its length (42 bytes) does not match its RIFF header, which announces 444 "
                 "bytes"},
            .format = "PCM (format tag 1), 16-bit, stereo, 44100 Hz, block align 4, 176400 bytes/s",
            .lines = {"  chunks:   \"fmt \" at 12 (16 bytes)"}},
        RefusalCase{
            .name = "DataChunkCutShort",
            .file = WaveBuilder()
                        .Fmt(PcmFormat::Mono(8000))
                        .DataClaiming(64000, PatternAudio(16000))
                        .Build(),
            .reason = {"its data chunk claims 64000 bytes but the file holds only 16000 of them"},
            .format = "PCM (format tag 1), 16-bit, mono, 8000 Hz, block align 2, 16000 bytes/s",
            .lines = {"  chunks:   \"fmt \" at 12 (16 bytes), \"data\" at 36 (64000 bytes)"}},
        RefusalCase{.name = "NotRiff",
                    .file = Bytes{'R', 'F', '6', '4', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
                    .reason = {"not a WAVE file: it begins with \"RF64\", not \"RIFF\""},
                    .format = nullptr,
                    .lines = {"  file:     12 bytes"}},
        RefusalCase{.name = "Empty",
                    .file = Bytes{},
                    .reason = {"the file is empty"},
                    .format = nullptr,
                    .lines = {"  file:     0 bytes"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The jobs' own refusal of a file with bytes behind its RIFF chunk says what they are, and
// points to the way out.
TEST_F(Info, TheJobsRefusalOfBytesBehindTheRiffChunkPointsToRepair) {
    WriteFile(dir_.File("file.wav"), CountsItsFirstQuarter());
    const CommandResult divide =
        Run({"divide", "file.wav", "-l", "100", "a.wav", "b.wav", "-q", "--floor", "0"});
    EXPECT_EQ(1, divide.status);
    EXPECT_NE(std::string::npos,
              divide.err.find("its length (16044 bytes) does not match its RIFF header, which "
                              "announces 4044 bytes: the 12000 bytes behind its RIFF chunk are no "
                              "part of its audio; 'clipwerk repair' cuts them"))
        << divide.err;
}

// The state an in-place divide leaves once it patched the source and before it cut it reads as
// its header says with Python's wave module and sox too.
TEST_F(Info, BytesBehindTheRiffChunkAreNoPartOfTheAudioForOtherReadersEither) {
    const std::string path = dir_.File("file.wav");
    WriteFile(path, CountsItsFirstQuarter());
    const IndependentRead read = ReadIndependently(path);
    ASSERT_TRUE(read.ok) << read.error;
    const Bytes audio = Audio();
    EXPECT_EQ(Bytes(audio.begin(), audio.begin() + 4000), read.audio);
    const SoxView sox = ReadWithSox(path);
    ASSERT_TRUE(sox.ok);
    EXPECT_EQ(2000, sox.frames);
}

// However many chunks precede the audio, the inspection keeps the first of them, counts all and
// remembers the last.
TEST_F(Info, KeepsABoundedNumberOfChunks) {
    constexpr uint32_t kEmpty = 100000;
    WaveBuilder many;
    many.Fmt(PcmFormat::Mono(8000));
    for (uint32_t i = 0; i < kEmpty; ++i) {
        many.Chunk(i + 1 == kEmpty ? "last" : "JUNK", {});
    }
    WriteFile(dir_.File("many.wav"), many.Data(Audio()).Build());
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    ASSERT_EQ(S_OK, ClipwerkInspectWave(dir_.File("many.wav").c_str(), &seen));
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, seen.verdict);
    EXPECT_EQ(kEmpty + 2, seen.chunkCount);
    EXPECT_EQ(0, std::memcmp(seen.lastChunk.id, "data", 4));
    EXPECT_EQ(36u + 8 * kEmpty, seen.lastChunk.offset);
    EXPECT_EQ(36u + 8 * kEmpty + 8, seen.dataPos);
    EXPECT_EQ(seen.dataPos + Audio().size(), seen.chunksBehindEnd);
    const CommandResult info = Run({"info", "many.wav"});
    EXPECT_EQ(0, info.status);
    EXPECT_NE(std::string::npos,
              info.out.find("and " + std::to_string(kEmpty + 2 - CLIPWERK_INSPECT_MAX_CHUNKS) +
                            " more chunks"))
        << info.out.substr(0, 400);
}

// A walk that ends in a chunk that runs past the end of the file names that chunk, however many
// came before it.
TEST_F(Info, NamesTheChunkThatRunsPastTheEndBehindManyChunks) {
    WaveBuilder many;
    many.Fmt(PcmFormat::Mono(8000));
    for (int i = 0; i < 100; ++i) {
        many.Chunk("JUNK", {});
    }
    Bytes file = many.Chunk("LIST", Bytes(100, 'l')).Build();
    file.resize(file.size() - 50);
    SetU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    WriteFile(dir_.File("cut.wav"), file);
    const CommandResult info = Run({"info", "cut.wav"});
    EXPECT_EQ(1, info.status);
    EXPECT_NE(
        std::string::npos,
        info.out.find("rejected: its \"LIST\" chunk at byte 836 runs past the end of the file"))
        << info.out.substr(0, 400);
}

}  // namespace
}  // namespace clipwerk::test
