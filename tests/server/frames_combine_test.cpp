// IClipwerkFrames' combine: any PCM WAVE layout in, a new output with the first input's fmt
// chunk and descriptive chunks, the audio of every input byte for byte, inputs that differ
// refused by the field they differ in; IClipwerk's combine refuses what it always refused.
// The output is read by the test's own chunk walk, not the library's reader.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/narrow.h"
#include "platform/volume.h"
#include "tests/support/frames_client.h"
#include "tests/support/space_clock.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {
namespace {

// What a written file holds, chunk by chunk, with the 64-bit sizes of a ds64 chunk applied.
struct Walked {
    std::string container;
    std::vector<std::string> order;
    std::map<std::string, Bytes> bodies;  // the first chunk of each id
    Bytes audio;
};

uint64_t GetU64(const Bytes& bytes, size_t offset) {
    return GetU32(bytes, offset) | uint64_t{GetU32(bytes, offset + 4)} << 32;
}

Walked Walk(const Bytes& file) {
    Walked walked;
    walked.container.assign(file.begin(), file.begin() + 4);
    uint64_t riffEnd = uint64_t{GetU32(file, 4)} + 8;
    uint64_t dataSize = 0;
    for (size_t at = 12; at + 8 <= file.size() && at < riffEnd;) {
        const std::string id(file.begin() + at, file.begin() + at + 4);
        uint64_t size = GetU32(file, at + 4);
        if (id == "ds64") {
            riffEnd = GetU64(file, at + 8) + 8;
            dataSize = GetU64(file, at + 16);
        }
        if (id == "data" && size == 0xFFFFFFFFu) {
            size = dataSize;
        }
        const Bytes body(file.begin() + at + 8,
                         file.begin() + std::min<size_t>(file.size(), at + 8 + size));
        if (id == "data") {
            walked.audio = body;
        } else if (walked.bodies.count(id) == 0) {
            walked.bodies[id] = body;
        }
        walked.order.push_back(id);
        at += 8 + size + (size % 2);
    }
    return walked;
}

std::string LastFailure(IClipwerkFrames* frames) {
    BSTR text = nullptr;
    std::string narrow;
    EXPECT_EQ(S_OK, frames->get_LastFailure(&text));
    const bool converted = text != nullptr && platform::ToNarrow(text, &narrow);
    SysFreeString(text);
    return converted ? narrow : "";
}

struct Made {
    Bytes file;
    Bytes audio;
};

// The two kinds of inputs a case combines: the first with its descriptive chunks, a later one
// with others that the output must not carry.
using Maker = Made (*)(uint32_t seed, bool first);

Made Plain(const PcmFormat& format, uint32_t frames, uint32_t seed, bool first) {
    const Bytes audio = PatternAudio(frames * format.blockAlign, seed);
    WaveBuilder builder;
    builder.Fmt(format);
    if (format.formatTag == 3) {
        builder.Fact(frames);
    }
    builder.Data(audio);
    if (first) {
        builder.Chunk("LIST", ListBody("INFO", {{"INAM", "first"}}));
    }
    return {builder.Build(), audio};
}

Made Extensible24Six(uint32_t seed, bool first) {
    const PcmFormat format = PcmFormat::Of(0xFFFE, 6, 48000, 24);
    const Bytes audio = PatternAudio(1001 * format.blockAlign, seed);
    WaveBuilder builder;
    builder.Chunk("fmt ", ExtensibleFmtBody(format, 24, 0x3F, 1));
    if (first) {
        builder.Chunk("iXML", Bytes{'<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>'});
    }
    builder.Data(audio);
    return {builder.Build(), audio};
}

Made Float32(uint32_t seed, bool first) {
    return Plain(PcmFormat::Of(3, 2, 44100, 32), 777, seed, first);
}

// An odd count of 8-bit mono frames: the data chunk is padded.
Made Pcm8(uint32_t seed, bool first) {
    return Plain(PcmFormat::Of(1, 1, 8000, 8), 501, seed, first);
}

// A field recorder's layout: JUNK, bext and iXML before fmt, a LIST INFO behind the audio.
Made Broadcast(uint32_t seed, bool first) {
    const PcmFormat format = PcmFormat::Of(1, 2, 48000, 24);
    const Bytes audio = PatternAudio(1200 * format.blockAlign, seed);
    WaveBuilder builder;
    builder.Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(first ? 172800000 : 999, first ? "take 1" : "take 2"))
        .Chunk("iXML", first ? Bytes{'<', 'a', '/', '>'} : Bytes{'<', 'b', '/', '>'})
        .Fmt(format)
        .Data(audio)
        .Chunk("LIST", ListBody("INFO", {{"IART", first ? "one" : "two"}}));
    return {builder.Build(), audio};
}

Made CueLabels(uint32_t seed, bool first) {
    const PcmFormat format = PcmFormat::Stereo44k();
    const Bytes audio = PatternAudio(3000 * format.blockAlign, seed);
    WaveBuilder builder;
    builder.Fmt(format)
        .Chunk("cue ", first ? CueBody({{1, 0}, {2, 1500}}) : CueBody({{1, 7}}))
        .Chunk("LIST", ListBody("adtl", {{"labl", "start"}, {"labl", "middle"}}, {1, 2}))
        .Data(audio);
    return {builder.Build(), audio};
}

Made Rf64(uint32_t seed, bool) {
    const PcmFormat format = PcmFormat::Stereo44k();
    const Bytes audio = PatternAudio(2048 * format.blockAlign, seed);
    WaveBuilder builder;
    const uint64_t riffSize = 4 + (8 + 28) + (8 + 16) + (8 + audio.size());
    builder.Container("RF64")
        .RiffSize(0xFFFFFFFFu)
        .Chunk("ds64", Ds64Body(riffSize, audio.size(), 2048))
        .Fmt(format)
        .DataClaiming(0xFFFFFFFFu, audio);
    return {builder.Build(), audio};
}

Made Id3Behind(uint32_t seed, bool) {
    const PcmFormat format = PcmFormat::Mono(22050);
    const Bytes audio = PatternAudio(999 * format.blockAlign, seed);
    return {WaveBuilder().Fmt(format).Data(audio).Trailing(Id3v1Tag()).Build(), audio};
}

struct LayoutCase {
    const char* name;
    Maker make;
    std::vector<std::string> kept;  // the first input's chunks the output carries
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

HRESULT Combine(const std::vector<std::string>& inputs, const std::string& output,
                IClipwerkFrames* frames) {
    Owned names(NameArray(inputs));
    Bstr out(output);
    return frames->InitCombine(names.get(), out.get());
}

class FramesCombine : public ::testing::TestWithParam<LayoutCase> {};

// Three inputs of one layout: the output is plain RIFF with its JUNK room first, the first
// input's fmt chunk as it was, its descriptive chunks and none of the later inputs', and the
// audio of all three in order.
TEST_P(FramesCombine, KeepsTheFirstInputsFormAndEveryFrame) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> inputs;
    std::vector<Made> made;
    Bytes audio;
    for (uint32_t i = 0; i < 3; ++i) {
        made.push_back(c.make(i + 1, i == 0));
        inputs.push_back(dir.File("in" + std::to_string(i) + ".wav"));
        WriteFile(inputs.back(), made.back().file);
        audio.insert(audio.end(), made.back().audio.begin(), made.back().audio.end());
    }
    const std::string output = dir.File("out.wav");
    ObjectRef object;
    FramesRef frames(object.get());
    ASSERT_EQ(S_OK, Combine(inputs, output, frames.get()));
    ASSERT_EQ(S_OK, frames->DoCombine());
    ASSERT_EQ(S_FALSE, WaitThroughProperty(frames.get()));
    const Bytes file = ReadFile(output);
    const Walked out = Walk(file);
    const Walked first = Walk(made[0].file);
    EXPECT_EQ("RIFF", out.container);
    EXPECT_EQ(file.size(), GetU32(file, 4) + 8u);
    ASSERT_FALSE(out.order.empty());
    EXPECT_EQ("JUNK", out.order[0]);
    // A plain fmt chunk of a format other than PCM is written with its cbSize of 0.
    const Bytes& fmt = first.bodies.at("fmt ");
    Bytes written = out.bodies.at("fmt ");
    ASSERT_GE(written.size(), fmt.size());
    EXPECT_EQ(Bytes(written.size() - fmt.size(), 0),
              Bytes(written.begin() + fmt.size(), written.end()));
    written.resize(fmt.size());
    EXPECT_EQ(fmt, written);
    EXPECT_TRUE(out.audio == audio) << "the audio is not the inputs' in order";
    for (const std::string& id : c.kept) {
        ASSERT_EQ(1u, out.bodies.count(id)) << id;
        EXPECT_EQ(first.bodies.at(id), out.bodies.at(id)) << id;
    }
    EXPECT_EQ(c.kept.size() + 2 + (out.bodies.count("fact") ? 1 : 0), out.order.size() - 1)
        << "chunks other than the first input's descriptive ones were written";
    if (out.bodies.count("fact")) {
        EXPECT_EQ(audio.size() / GetU16(out.bodies.at("fmt "), 12),
                  GetU32(out.bodies.at("fact"), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FramesCombine,
    ::testing::Values(LayoutCase{"Extensible24BitSixChannels", Extensible24Six, {"iXML"}},
                      LayoutCase{"Float32", Float32, {"LIST"}},
                      LayoutCase{"Pcm8OddFrames", Pcm8, {"LIST"}},
                      LayoutCase{"JunkBextIxmlBeforeFmt", Broadcast, {"bext", "iXML", "LIST"}},
                      LayoutCase{"CuePointsWithLabels", CueLabels, {"cue ", "LIST"}},
                      LayoutCase{"Rf64Input", Rf64, {}},
                      LayoutCase{"Id3v1BehindTheRiffChunk", Id3Behind, {}}));

struct Mismatch {
    const char* name;
    Bytes fmtBody;
    const char* field;
};

void PrintTo(const Mismatch& m, std::ostream* out) { *out << m.name; }

Bytes FmtOf(const PcmFormat& format) {
    Bytes body;
    PutU16(body, format.formatTag);
    PutU16(body, format.channels);
    PutU32(body, format.sampleRate);
    PutU32(body, format.avgBytesPerSec);
    PutU16(body, format.blockAlign);
    PutU16(body, format.bitsPerSample);
    return body;
}

class FramesCombineMismatch : public ::testing::TestWithParam<Mismatch> {};

// A 16-bit stereo 44.1 kHz first input; the third input differs in one field. The preparation
// fails naming the field and the input, and no output is made.
TEST_P(FramesCombineMismatch, NamesTheFieldAndTheInput) {
    const Mismatch& m = GetParam();
    TempDir dir;
    const PcmFormat base = PcmFormat::Stereo44k();
    const std::vector<std::string> inputs = {dir.File("a.wav"), dir.File("b.wav"),
                                             dir.File("c.wav")};
    WriteFile(inputs[0], CanonicalWave(base, PatternAudio(4000)));
    // The same frames in the extensible form combine with the plain one.
    WriteFile(inputs[1], WaveBuilder()
                             .Chunk("fmt ", ExtensibleFmtBody(base, 16, 3, 1))
                             .Data(PatternAudio(4000, 2))
                             .Build());
    WriteFile(inputs[2], WaveBuilder().Chunk("fmt ", m.fmtBody).Data(PatternAudio(4800)).Build());
    const std::string output = dir.File("out.wav");
    ObjectRef object;
    FramesRef frames(object.get());
    EXPECT_EQ(E_FAIL, Combine(inputs, output, frames.get()));
    const std::string text = LastFailure(frames.get());
    EXPECT_NE(std::string::npos, text.find(inputs[2])) << text;
    EXPECT_NE(std::string::npos, text.find(std::string("in its ") + m.field)) << text;
    EXPECT_FALSE(FileExists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FramesCombineMismatch,
    ::testing::Values(Mismatch{"Float", FmtOf(PcmFormat::Of(3, 1, 44100, 32)), "format"},
                      Mismatch{"Rate", FmtOf(PcmFormat::Of(1, 2, 48000, 16)), "sample rate"},
                      Mismatch{"Channels", FmtOf(PcmFormat::Of(1, 1, 44100, 16)), "channels"},
                      Mismatch{"Bits", FmtOf(PcmFormat::Of(1, 2, 44100, 24)), "bits per sample"},
                      Mismatch{"ExtensibleFloat",
                               ExtensibleFmtBody(PcmFormat::Of(0xFFFE, 2, 44100, 32), 32, 3, 3),
                               "format"}));

// What the layout reader refuses is refused with its reason, naming the input; a 24-bit file,
// which the second door takes, is refused by IClipwerk's combine as it always was.
TEST(FramesCombineRefusals, EachDoorRefusesWhatItDoesNotTake) {
    TempDir dir;
    const std::string text = dir.File("notes.wav");
    WriteFile(text, Bytes(64, 'x'));
    const std::string deep = dir.File("deep.wav");
    WriteFile(deep, CanonicalWave(PcmFormat::Of(1, 2, 48000, 24), PatternAudio(600)));
    const std::string output = dir.File("out.wav");
    ObjectRef object;
    FramesRef frames(object.get());
    EXPECT_EQ(E_FAIL, Combine({deep, text}, output, frames.get()));
    const std::string words = LastFailure(frames.get());
    EXPECT_NE(std::string::npos, words.find(text)) << words;
    EXPECT_NE(std::string::npos, words.find("RIFF")) << words;
    EXPECT_FALSE(FileExists(output));

    BstrArray names({deep, deep});
    Bstr out(output);
    EXPECT_EQ(E_FAIL, object->InitMultiCombineWave(names.data(), names.size(), out.get()));
    EXPECT_FALSE(FileExists(output));
    // The output may not be a later input, which it would empty before reading it, nor the
    // first input again among the later ones.
    EXPECT_EQ(E_FAIL, Combine({deep, deep}, deep, frames.get()));
    EXPECT_NE(std::string::npos, LastFailure(frames.get()).find("lead to one file"));
    const Bytes later = ReadFile(deep);
    const std::string copy = dir.File("copy.wav");
    WriteFile(copy, later);
    EXPECT_EQ(E_FAIL, Combine({deep, copy}, copy, frames.get()));
    EXPECT_NE(std::string::npos, LastFailure(frames.get()).find("lead to one file"));
    EXPECT_EQ(later, ReadFile(copy));
}

// The volume as the job sees it: ample space, and at the space query number `at` an action of
// the test's, run on the worker just before the write of that chunk.
class VolumeAt {
public:
    VolumeAt(int at, std::function<void()> action) : at_(at), action_(std::move(action)) {
        platform::SetVolumeSpaceHook([this](const std::string&, platform::VolumeSpace* space) {
            if (++calls_ == at_) {
                action_();
            }
            space->availableToUser = freeMB_.load() << 20;
            return true;
        });
    }
    ~VolumeAt() { platform::SetVolumeSpaceHook(nullptr); }
    void SetFreeMB(uint64_t mb) { freeMB_ = mb; }

private:
    std::atomic<int> calls_{0};
    int at_;
    std::function<void()> action_;
    std::atomic<uint64_t> freeMB_{100000};
};

struct StopScene {
    TempDir dir;
    std::vector<std::string> inputs;
    Bytes audio;
    std::string output = dir.File("out.wav");

    // Two inputs of five seconds of 24-bit six-channel audio: a chunk of the copy is a second.
    StopScene() {
        for (uint32_t i = 0; i < 2; ++i) {
            const PcmFormat format = PcmFormat::Of(0xFFFE, 6, 48000, 24);
            const Bytes part = PatternAudio(5 * 48000 * format.blockAlign, i + 1);
            inputs.push_back(dir.File("in" + std::to_string(i) + ".wav"));
            WriteFile(inputs.back(), WaveBuilder()
                                         .Chunk("fmt ", ExtensibleFmtBody(format, 24, 0x3F, 1))
                                         .Data(part)
                                         .Build());
            audio.insert(audio.end(), part.begin(), part.end());
        }
    }
};

// A stop met in the second input's copy: the output's header counts the audio written before
// it, which is the inputs' audio up to there, and the job reads as stopped.
TEST(FramesCombineJob, AStopLeavesAFileWhoseHeaderCountsWhatItHolds) {
    StopScene scene;
    // A query at every chunk, so that the volume's script acts at the chunk it names.
    SpaceClock clock{SpaceClock::Mode::kGapAtEveryReading};
    ObjectRef object;
    FramesRef frames(object.get());
    VolumeAt volume(7, [&frames] { frames->Stop(); });
    ASSERT_EQ(S_OK, Combine(scene.inputs, scene.output, frames.get()));
    ASSERT_EQ(S_OK, frames->DoCombine());
    ASSERT_EQ(S_FALSE, WaitThroughProperty(frames.get()));
    ULONG state = 0;
    EXPECT_EQ(S_OK, frames->get_State(&state));
    EXPECT_EQ(3u, state);
    const Bytes file = ReadFile(scene.output);
    const Walked out = Walk(file);
    EXPECT_EQ("RIFF", out.container);
    EXPECT_EQ(file.size(), GetU32(file, 4) + 8u);
    ASSERT_GT(out.audio.size(), scene.audio.size() / 2) << "the stop came before the second input";
    ASSERT_LT(out.audio.size(), scene.audio.size());
    EXPECT_TRUE(Bytes(scene.audio.begin(), scene.audio.begin() + out.audio.size()) == out.audio);
}

// The floor crossed in the middle of the copy fails the job, with the floor in its sentence.
TEST(FramesCombineJob, TheFloorCrossedFailsTheJob) {
    StopScene scene;
    // A query at every chunk, so that the volume's script acts at the chunk it names.
    SpaceClock clock{SpaceClock::Mode::kGapAtEveryReading};
    ObjectRef object;
    FramesRef frames(object.get());
    VolumeAt* hook = nullptr;
    VolumeAt volume(4, [&hook] { hook->SetFreeMB(10); });
    hook = &volume;
    ASSERT_EQ(S_OK, Combine(scene.inputs, scene.output, frames.get()));
    ASSERT_EQ(S_OK, frames->DoCombine());
    EXPECT_EQ(E_FAIL, WaitThroughProperty(frames.get()));
    ULONG state = 0;
    EXPECT_EQ(S_OK, frames->get_State(&state));
    EXPECT_EQ(4u, state);
    EXPECT_NE(std::string::npos, LastFailure(frames.get()).find("floor"));
}

// One object, one door after the other: IClipwerk's combine after the second door's writes its
// canonical header again, and the second door's after it its own.
TEST(FramesCombineJob, EachDoorKeepsItsHeaderOnOneObject) {
    TempDir dir;
    const PcmFormat format = PcmFormat::Stereo44k();
    const std::vector<std::string> inputs = {dir.File("a.wav"), dir.File("b.wav")};
    const Bytes a = PatternAudio(4000, 1);
    const Bytes b = PatternAudio(4400, 2);
    WriteFile(inputs[0], CanonicalWave(format, a));
    WriteFile(inputs[1], CanonicalWave(format, b));
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    ObjectRef object;
    FramesRef frames(object.get());
    for (int round = 0; round < 2; ++round) {
        const std::string framesOut = dir.File("frames" + std::to_string(round) + ".wav");
        ASSERT_EQ(S_OK, Combine(inputs, framesOut, frames.get()));
        ASSERT_EQ(S_OK, frames->DoCombine());
        ASSERT_EQ(S_FALSE, WaitThroughProperty(frames.get()));
        EXPECT_EQ("JUNK", Walk(ReadFile(framesOut)).order.at(0));
        EXPECT_TRUE(Walk(ReadFile(framesOut)).audio == both);

        const std::string classicOut = dir.File("classic" + std::to_string(round) + ".wav");
        BstrArray names(inputs);
        Bstr out(classicOut);
        ASSERT_EQ(S_OK, object->InitMultiCombineWave(names.data(), names.size(), out.get()));
        ASSERT_EQ(S_OK, object->DoMultiCombine());
        ASSERT_EQ(S_FALSE, WaitForJob(object.get()));
        EXPECT_EQ(CanonicalWave(format, both), ReadFile(classicOut));
    }
}

}  // namespace
}  // namespace clipwerk::test
