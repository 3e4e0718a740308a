// clipwerk repair on what an interrupted job leaves: an output whose header still counts no
// audio, an in-place divide source cut but not patched or stopped between its two size fields.
// Before the repair `info` and Python's wave module each refuse or misread the file; after it, both
// read the expected frames and every byte but the two size fields is as it was. A tag or a chunk
// behind the audio is never counted as audio. Bytes behind the RIFF chunk of a header that counts
// its audio are no part of it, but the jobs refuse the file while they are there: an in-place
// divide killed between patching the source's sizes and cutting it leaves the first piece so, the
// rest of the old audio already in the other pieces, and an in-place combine killed before it
// patched its target leaves the first input so. Repair cuts them off, and nothing else; it never
// cuts an ID3v1 tag. A file that holds what its header says is left alone.

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr uint32_t kRiffSizePos = 4;

struct LeftBehind {
    Bytes file;
    size_t dataPos = 0;  // first audio byte
    Bytes audio;         // the whole frames the repaired file must hold
    size_t riffEnd = 0;  // where the repaired RIFF chunk must end; 0: at the end of the file
};

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Head(const Bytes& audio, size_t bytes) {
    return Bytes(audio.begin(), audio.begin() + static_cast<long>(bytes));
}

// A divide output, or a new combine output, killed while its audio was copied: the header
// written first still says 0 bytes. `partial` bytes of a frame end the file.
LeftBehind KilledOutput(uint32_t partial) {
    const Bytes audio = PatternAudio(4000 * 4, 3);
    LeftBehind left{CanonicalWave(PcmFormat::Stereo44k(), {}), 44, audio};
    left.file = Join(left.file, Join(audio, Bytes(partial, 0x5A)));
    return left;
}

// The first input of an in-place combine, with a fact chunk, so its audio begins at 56.
Bytes CombineFirstAudio() { return PatternAudio(1000 * 2, 5); }
Bytes CombineFirstInput() {
    return WaveBuilder().Fmt(PcmFormat::Mono(22050)).Fact(1000).Data(CombineFirstAudio()).Build();
}

// The first input of an in-place combine with the second input's audio appended behind its own,
// the sizes not yet patched or only the RIFF size. Either way the file still reads as the first
// input did. Unpatched, the appended bytes lie behind its RIFF chunk, and repair cuts them;
// with its RIFF size patched they lie inside it, and repair leaves the file alone.
LeftBehind CombineTarget(bool riffPatched) {
    const Bytes appended = PatternAudio(2500 * 2, 6);
    LeftBehind left{Join(CombineFirstInput(), appended), 56, Join(CombineFirstAudio(), appended)};
    if (riffPatched) {
        SetU32(left.file, kRiffSizePos, static_cast<uint32_t>(left.file.size() - 8));
    }
    return left;
}

// An in-place divide source (stereo, a LIST chunk before its audio, or a LIST behind it) killed
// once it patched its data size to count its first piece, and its RIFF size too or not yet,
// before it cut the rest of the old audio off.
constexpr size_t kSourceFrames = 6000;
constexpr size_t kFirstPiece = 2500 * 4;
Bytes SourceAudio() { return PatternAudio(kSourceFrames * 4, 7); }
Bytes DividePatchedNotCut(bool riffPatched, bool listBehind = false) {
    WaveBuilder builder;
    builder.Fmt(PcmFormat::Stereo44k());
    if (listBehind) {
        builder.Data(SourceAudio()).Chunk("LIST", Bytes(30, 't'));
    } else {
        builder.Chunk("LIST", Bytes(26, 'i')).Data(SourceAudio());
    }
    Bytes file = builder.Build();
    const size_t dataPos = listBehind ? 44 : 78;
    SetU32(file, dataPos - 4, static_cast<uint32_t>(kFirstPiece));
    if (riffPatched) {
        SetU32(file, kRiffSizePos, static_cast<uint32_t>(dataPos + kFirstPiece - 8));
    }
    return file;
}

// A header written before its audio by a writer that never came back to its sizes (0, or the
// streaming value 0xFFFFFFFF), the audio, then tags that a tagger appended: a LIST chunk and an
// "id3 " chunk, an ID3v1 tag at the very end, or both.
LeftBehind TaggedAfterTheAudio(uint32_t sizes, bool chunks, bool id3v1) {
    const Bytes audio = PatternAudio(3000 * 4, 9);
    WaveBuilder builder;
    builder.Fmt(PcmFormat::Stereo44k()).DataClaiming(sizes, audio);
    if (chunks) {
        Bytes info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 7, 0, 0, 0};
        const std::string title = "A title";  // odd: padded
        info.insert(info.end(), title.begin(), title.end());
        info.push_back(0);
        builder.Chunk("LIST", info).Chunk("id3 ", Bytes(33, 'I'));
    }
    const size_t riffEnd = builder.Build().size();
    if (id3v1) {
        builder.Trailing(Id3v1Tag());
    }
    LeftBehind left{builder.RiffSize(sizes == 0 ? 36 : sizes).Build(), 44, audio};
    left.riffEnd = id3v1 ? riffEnd : 0;
    return left;
}

// An in-place divide source with a LIST chunk before its audio, cut behind its first piece; its
// sizes still describe the whole source, or only the data size does.
LeftBehind DivideSource(bool riffPatched) {
    const Bytes audio = PatternAudio(6000 * 4, 7);
    Bytes file =
        WaveBuilder().Fmt(PcmFormat::Stereo44k()).Chunk("LIST", Bytes(26, 'i')).Data(audio).Build();
    const size_t dataPos = 78;
    const size_t kept = 2500 * 4;
    file.resize(dataPos + kept);
    if (riffPatched) {
        SetU32(file, kRiffSizePos, static_cast<uint32_t>(file.size() - 8));
    }
    return {file, dataPos, Head(audio, kept)};
}

// A header whose RIFF size was never written but whose data size counts the audio to the end of
// the file: the audio stays as the data size counts it, even where its last bytes read as a
// chunk (an id of letters and a size that ends it at the end of the file).
LeftBehind AudioEndingLikeAChunk() {
    Bytes audio = PatternAudio(3000 * 4, 11);
    const Bytes chunk = {'J', 'U', 'N', 'K', 8, 0, 0, 0, 'j', 'j', 'j', 'j', 'j', 'j', 'j', 'j'};
    std::copy(chunk.begin(), chunk.end(), audio.end() - static_cast<long>(chunk.size()));
    LeftBehind left{WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(audio).RiffSize(36).Build(), 44,
                    audio};
    return left;
}

struct RepairCase {
    const char* name;
    LeftBehind (*make)();
};

void PrintTo(const RepairCase& value, std::ostream* out) { *out << value.name; }

class RepairFixture : public ::testing::Test {
protected:
    RepairFixture() { options_.workDir = dir_.path(); }
    CommandResult Run(const std::vector<std::string>& args) { return RunCommand(args, options_); }
    // Whether the library accepts the file with the frames of `audio`.
    bool LibraryReadsRight(const std::string& path, const Bytes& audio, int channels) {
        const CommandResult info = Run({"info", path});
        const std::string frames = "frames:   " + std::to_string(audio.size() / (2 * channels));
        return info.status == 0 && info.out.find(frames) != std::string::npos;
    }
    // Whether Python's wave module reads exactly `audio`, with a frame count to match.
    static bool PythonReadsRight(const std::string& path, const Bytes& audio, int channels) {
        const IndependentRead read = ReadIndependently(path);
        return read.ok && read.channels == channels && read.frames * 2 * channels == audio.size() &&
               read.audio == audio;
    }

    TempDir dir_;
    CommandOptions options_;
};

class Repair : public RepairFixture, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, WritesTheTwoSizesAndNothingElse) {
    const LeftBehind left = GetParam().make();
    const std::string path = dir_.File("left.wav");
    WriteFile(path, left.file);
    const int channels = GetU16(left.file, 22);
    EXPECT_FALSE(LibraryReadsRight(path, left.audio, channels));
    EXPECT_FALSE(PythonReadsRight(path, left.audio, channels));

    // Without --yes it only shows what it would write.
    CommandResult result = Run({"repair", "left.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("the header says")) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("nothing written")) << result.out;
    EXPECT_EQ(left.file, ReadFile(path));

    result = Run({"repair", "left.wav", "--yes"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("repaired")) << result.out;
    const Bytes after = ReadFile(path);
    ASSERT_EQ(left.file.size(), after.size());
    EXPECT_EQ((left.riffEnd != 0 ? left.riffEnd : after.size()) - 8, GetU32(after, kRiffSizePos));
    EXPECT_EQ(left.audio.size(), GetU32(after, left.dataPos - 4));
    Bytes expected = left.file;
    SetU32(expected, kRiffSizePos, GetU32(after, kRiffSizePos));
    SetU32(expected, left.dataPos - 4, GetU32(after, left.dataPos - 4));
    EXPECT_EQ(expected, after);
    EXPECT_TRUE(LibraryReadsRight(path, left.audio, channels));
    EXPECT_TRUE(PythonReadsRight(path, left.audio, channels));

    result = Run({"repair", "left.wav", "--yes"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("nothing to repair")) << result.out;
    EXPECT_EQ(after, ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Repair,
    ::testing::Values(RepairCase{"KilledOutput", [] { return KilledOutput(0); }},
                      RepairCase{"KilledOutputWithPartOfAFrame", [] { return KilledOutput(3); }},
                      RepairCase{"DivideSourceCutUnpatched", [] { return DivideSource(false); }},
                      RepairCase{"DivideSourceRiffOnly", [] { return DivideSource(true); }},
                      RepairCase{"StreamedSizesThenAnId3v1Tag",
                                 [] { return TaggedAfterTheAudio(0xFFFFFFFF, false, true); }},
                      RepairCase{"KilledOutputThenTagChunks",
                                 [] { return TaggedAfterTheAudio(0, true, false); }},
                      RepairCase{"StreamedSizesThenTagChunksAndAnId3v1Tag",
                                 [] { return TaggedAfterTheAudio(0xFFFFFFFF, true, true); }},
                      RepairCase{"RiffSizeUnwrittenAudioEndingLikeAChunk", AudioEndingLikeAChunk}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    Bytes file;
    int status;
    std::vector<std::string> words;  // each of them in what it says
};

// A file cut inside the LIST chunk behind its audio: the data size still tells where the audio
// ends, the LIST runs past the end of the file.
RefusalCase ListCutShort() {
    Bytes file = WaveBuilder()
                     .Fmt(PcmFormat::Mono(8000))
                     .Data(PatternAudio(400))
                     .Chunk("LIST", Bytes(40, 'q'))
                     .Build();
    file.resize(file.size() - 20);
    return {"ListCutShortBehindTheAudio",
            file,
            1,
            {"a \"LIST\" chunk follows its audio at byte 444 and runs past the end of the file"}};
}

void PrintTo(const RefusalCase& value, std::ostream* out) { *out << value.name; }

class RepairRefuses : public RepairFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RepairRefuses, LeavesTheFileAsItWas) {
    const RefusalCase& param = GetParam();
    const std::string path = dir_.File("file.wav");
    WriteFile(path, param.file);
    const CommandResult result = Run({"repair", "file.wav", "--yes"});
    EXPECT_EQ(param.status, result.status);
    for (const std::string& words : param.words) {
        EXPECT_NE(std::string::npos, (result.out + result.err).find(words))
            << words << "\n"
            << result.out << result.err;
    }
    EXPECT_EQ(param.file, ReadFile(path));
}

Bytes EightBit() {
    PcmFormat format = PcmFormat::Mono(8000);
    format.bitsPerSample = 8;
    format.blockAlign = 1;
    return Join(CanonicalWave(format, {}), Bytes(800, 0x80));
}

Bytes ChunkBehindTheRiffChunk() {
    return Join(WaveBuilder().Fmt(PcmFormat::Mono(8000)).Data(PatternAudio(400)).Build(),
                Bytes{'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd'});
}

INSTANTIATE_TEST_SUITE_P(
    Files, RepairRefuses,
    ::testing::Values(
        RefusalCase{"NotRiff", Bytes(100, 'x'), 1, {"not a WAVE file"}},
        RefusalCase{"EightBit", EightBit(), 1, {"not a 16-bit PCM file"}},
        RefusalCase{"NoDataChunk",
                    WaveBuilder().Fmt(PcmFormat::Mono(8000)).RiffSize(200).Build(),
                    1,
                    {"no data chunk"}},
        ListCutShort(),
        RefusalCase{"CombineTargetRiffOnly", CombineTarget(true).file, 0, {"nothing to repair"}},
        RefusalCase{
            "DivideSourceDataSizeOnly", DividePatchedNotCut(false), 0, {"nothing to repair"}},
        RefusalCase{"AnId3v1TagBehindTheRiffChunk",
                    Join(CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(4000)), Id3v1Tag()),
                    0,
                    {"nothing to repair: its header counts the audio it holds (1000 frames, "
                     "0.02267 s); the ID3v1 tag behind its RIFF chunk is no part of it",
                     "clipwerk divide and combine refuse it while the ID3v1 tag follows its RIFF "
                     "chunk; repair never cuts a tag"}},
        RefusalCase{"BytesBehindTheRiffChunkBeforeAnId3v1Tag",
                    Join(DividePatchedNotCut(true), Id3v1Tag()),
                    1,
                    {"not repairable: 14000 bytes follow its RIFF chunk before the ID3v1 tag that "
                     "ends the file, and repair never cuts a tag"}},
        RefusalCase{"Consistent",
                    CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(4000)),
                    0,
                    {"nothing to repair"}},
        RefusalCase{"ConsistentWithAListAfterTheData",
                    WaveBuilder()
                        .Fmt(PcmFormat::Mono(8000))
                        .Data(PatternAudio(400))
                        .Chunk("LIST", Bytes(9, 'q'))
                        .Build(),
                    0,
                    {"nothing to repair"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the RIFF size was patched, the old audio behind the first piece lies inside the RIFF
// chunk, where info, Python's wave module and sox all stop at the data chunk: they read the first
// piece, the jobs take the file, and repair leaves it as it is.
TEST_F(RepairFixture, LeavesADivideSourceWithOnlyItsDataSizePatchedAlone) {
    const Bytes file = DividePatchedNotCut(false);
    const std::string path = dir_.File("source.wav");
    WriteFile(path, file);
    const CommandResult info = Run({"info", "source.wav"});
    EXPECT_EQ(0, info.status) << info.out << info.err;
    for (const char* expected :
         {"source.wav: accepted", "frames:   2500",
          "behind:   14000 bytes from byte 10078 on, inside its RIFF chunk"}) {
        EXPECT_NE(std::string::npos, info.out.find(expected)) << expected << "\n" << info.out;
    }
    EXPECT_TRUE(PythonReadsRight(path, Head(SourceAudio(), kFirstPiece), 2));
    const SoxView sox = ReadWithSox(path);
    ASSERT_TRUE(sox.ok);
    EXPECT_EQ(2500, sox.frames);
}

struct CutCase {
    const char* name;
    Bytes file;
    size_t riffEnd;  // where the cut ends the file
    Bytes audio;     // what the file holds as its header says, before and after the cut
    int channels;
    const char* extra;  // a line that the plan shows besides the cut, or nullptr
};

void PrintTo(const CutCase& value, std::ostream* out) { *out << value.name; }

class RepairCuts : public RepairFixture, public ::testing::WithParamInterface<CutCase> {};

// info and the jobs refuse the file alike; repair shows the cut, and with --yes makes it, and
// the file is then exactly its bytes up to the end of its RIFF chunk, which info, Python's wave
// module, sox and a divide all take as the same audio.
TEST_P(RepairCuts, CutsTheBytesBehindTheRiffChunkAndNothingElse) {
    const CutCase& param = GetParam();
    const std::string path = dir_.File("left.wav");
    WriteFile(path, param.file);
    const std::string riffEnd = std::to_string(param.riffEnd);
    const std::string after = std::to_string(param.file.size() - param.riffEnd);
    const uint64_t frames = param.audio.size() / (2 * param.channels);

    const CommandResult info = Run({"info", "left.wav"});
    EXPECT_EQ(1, info.status) << info.out;
    EXPECT_NE(
        std::string::npos,
        info.out.find("rejected: " + after + " bytes follow its RIFF chunk (which ends at byte " +
                      riffEnd + "): they are no part of its audio; 'clipwerk repair' cuts them"))
        << info.out;
    EXPECT_NE(std::string::npos, info.out.find("frames:   " + std::to_string(frames))) << info.out;
    CommandResult divide =
        Run({"divide", "left.wav", "-l", "10", "a.wav", "b.wav", "-q", "--floor", "0"});
    EXPECT_EQ(1, divide.status);
    EXPECT_TRUE(PythonReadsRight(path, param.audio, param.channels));

    CommandResult result = Run({"repair", "left.wav"});
    ASSERT_EQ(0, result.status) << result.err;
    for (const std::string& expected :
         {"repair cuts the file at byte " + riffEnd + ": the " + after +
              " bytes behind its RIFF chunk go; its header and audio stay as they are",
          std::string("nothing written; run 'clipwerk repair --yes' to cut it"),
          std::string(param.extra != nullptr ? param.extra : "")}) {
        EXPECT_NE(std::string::npos, result.out.find(expected)) << expected << "\n" << result.out;
    }
    EXPECT_EQ(param.file, ReadFile(path));

    result = Run({"repair", "left.wav", "--yes"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos,
              result.out.find("repaired: cut at byte " + riffEnd + "; it holds " +
                              std::to_string(frames) + " frames"))
        << result.out;
    const Bytes cut = ReadFile(path);
    EXPECT_EQ(Head(param.file, param.riffEnd), cut);
    EXPECT_TRUE(LibraryReadsRight(path, param.audio, param.channels));
    EXPECT_TRUE(PythonReadsRight(path, param.audio, param.channels));
    const SoxView sox = ReadWithSox(path);
    ASSERT_TRUE(sox.ok);
    EXPECT_EQ(param.channels, sox.channels);
    EXPECT_EQ(static_cast<long long>(frames), sox.frames);

    divide = Run({"divide", "left.wav", "-l", "10", "a.wav", "b.wav", "-q", "--floor", "0"});
    ASSERT_EQ(0, divide.status) << divide.err;
    const IndependentRead first = ReadIndependently(dir_.File("a.wav"));
    const IndependentRead rest = ReadIndependently(dir_.File("b.wav"));
    ASSERT_TRUE(first.ok && rest.ok) << first.error << rest.error;
    EXPECT_EQ(param.audio, Join(first.audio, rest.audio));

    result = Run({"repair", "left.wav", "--yes"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("nothing to repair")) << result.out;
    EXPECT_EQ(cut, ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RepairCuts,
    ::testing::Values(
        CutCase{.name = "DivideSourcePatchedNotCut",
                .file = DividePatchedNotCut(true),
                .riffEnd = 78 + kFirstPiece,
                .audio = Head(SourceAudio(), kFirstPiece),
                .channels = 2,
                .extra = nullptr},
        CutCase{.name = "DivideSourceWithAListBehindItsAudio",
                .file = DividePatchedNotCut(true, true),
                .riffEnd = 44 + kFirstPiece,
                .audio = Head(SourceAudio(), kFirstPiece),
                .channels = 2,
                .extra = nullptr},
        CutCase{.name = "CombineTargetUnpatched",
                .file = CombineTarget(false).file,
                .riffEnd = CombineFirstInput().size(),
                .audio = CombineFirstAudio(),
                .channels = 1,
                .extra = nullptr},
        CutCase{
            .name = "ChunkBehindTheRiffChunk",
            .file = ChunkBehindTheRiffChunk(),
            .riffEnd = 444,
            .audio = PatternAudio(400),
            .channels = 1,
            .extra =
                "those bytes read as chunks, the first a \"LIST\" chunk, that the RIFF size does "
                "not count; they go with the cut"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
