// The second door's divide of any PCM WAVE file: integer and float samples of any width, any
// channel count, plain or extensible, chunks before fmt, RF64, tags behind the RIFF chunk. Each
// piece is read back by sox and ffprobe as well as by the library's own layout reader, and its
// metadata (bext time reference, cue points, iXML, LIST INFO) is checked against the source's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "component/clipwerk.h"
#include "tests/support/child_output.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_reads.h"
#include "tests/support/wave_builder.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::test {
namespace {

namespace w = clipwerk::wave;

constexpr uint64_t kTimeReference = 172800000;  // 1 h in at 48 kHz

struct Read {
    w::WaveLayout layout;
    w::Metadata metadata;
    Bytes audio;
};

// The library's own reading of a file: its layout, metadata and audio.
bool ReadWave(const Bytes& file, Read* read) {
    w::MemoryByteSource source(file);
    if (!w::ReadWaveLayout(source, &read->layout).accepted()) {
        return false;
    }
    w::MemoryByteSource again(file);
    if (!w::ExtractMetadata(again, 0, read->layout, &read->metadata).accepted()) {
        return false;
    }
    const uint64_t from = read->layout.data.body();
    read->audio.assign(file.begin() + static_cast<long>(from),
                       file.begin() + static_cast<long>(from + read->layout.data.size));
    return true;
}

Bytes Slice(const Bytes& bytes, uint64_t from, uint64_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

// The audio bytes sox reads, written raw in the file's own encoding.
Bytes SoxAudio(const std::string& path, const std::string& raw) {
    const ChildRun run = RunChild({"sox", "-V1", path, "-t", "raw", raw}, true);
    EXPECT_EQ(0, run.status) << run.output;
    return FileExists(raw) ? ReadFile(raw) : Bytes{};
}

// The audio Python's wave module reads, for the plain PCM form it takes.
Bytes PythonAudio(const std::string& path, const std::string& raw) {
    const ChildRun run = RunChild({"python3", "-c",
                                   "import sys, wave\nw = wave.open(sys.argv[1])\n"
                                   "open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))",
                                   path, raw},
                                  true);
    EXPECT_EQ(0, run.status) << run.output;
    return FileExists(raw) ? ReadFile(raw) : Bytes{};
}

PcmFormat Extensible(uint16_t channels, uint32_t rate, uint16_t bits) {
    PcmFormat format = PcmFormat::Of(0xFFFE, channels, rate, bits);
    return format;
}

Bytes ExtensibleFmt(const PcmFormat& format, uint16_t subTag, uint32_t mask) {
    return ExtensibleFmtBody(format, format.bitsPerSample, mask, subTag);
}

struct Source {
    const char* name;
    // Makes the source in the folder and gives its path and its audio (frames x block align).
    std::function<std::string(const TempDir&, Bytes* audio, uint16_t* blockAlign)> make;
    bool tagged;  // bext, iXML, LIST INFO and cue points with labels
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

std::string Put(const TempDir& dir, const Bytes& file) {
    const std::string path = dir.File("source.wav");
    WriteFile(path, file);
    return path;
}

// The descriptive chunks every tagged source carries: cue points at 100, 4000 and 9000 frames.
WaveBuilder& Described(WaveBuilder& builder) {
    return builder.Chunk("bext", BextBody(kTimeReference))
        .Chunk("iXML", Bytes{'<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>'})
        .Chunk("LIST", ListBody("INFO", {{"INAM", "take"}, {"IART", "band"}}));
}

WaveBuilder& Cues(WaveBuilder& builder) {
    return builder.Chunk("cue ", CueBody({{1, 100}, {2, 4000}, {3, 9000}}))
        .Chunk("LIST",
               ListBody("adtl", {{"labl", "one"}, {"labl", "two"}, {"labl", "three"}}, {1, 2, 3}));
}

Bytes Frames(uint64_t frames, uint16_t blockAlign) { return PatternAudio(frames * blockAlign, 9); }

// Float samples that every reader carries exactly (multiples of 2^-23 in [-1, 1)), so that
// sox's integer path gives the bytes back as they were.
Bytes FloatFrames(uint64_t samples, bool wide) {
    Bytes out;
    const Bytes pattern = PatternAudio(samples * 3, 5);
    for (uint64_t i = 0; i < samples; ++i) {
        const int32_t n = static_cast<int32_t>(uint32_t{pattern[3 * i]} << 8 |
                                               uint32_t{pattern[3 * i + 1]} << 16 |
                                               uint32_t{pattern[3 * i + 2]} << 24) >>
                          8;
        const double value = n / 8388608.0;
        uint8_t bytes[8];
        if (wide) {
            std::memcpy(bytes, &value, 8);
        } else {
            const float narrow = static_cast<float>(value);
            std::memcpy(bytes, &narrow, 4);
        }
        out.insert(out.end(), bytes, bytes + (wide ? 8 : 4));
    }
    return out;
}

std::string FromTool(const TempDir& dir, const std::vector<std::string>& args, Bytes* audio,
                     uint16_t* blockAlign) {
    const std::string path = dir.File("source.wav");
    std::vector<std::string> command = args;
    for (std::string& arg : command) {
        arg = arg == "OUT" ? path : arg;
    }
    const ChildRun run = RunChild(command, true);
    EXPECT_EQ(0, run.status) << run.output;
    Read read;
    EXPECT_TRUE(ReadWave(ReadFile(path), &read)) << args[0] << " wrote what the reader refuses";
    *audio = read.audio;
    *blockAlign = read.layout.format.blockAlign;
    return path;
}

const Source kSources[] = {
    {"JunkBextIxmlBeforeFmt24BitExtensible",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         const PcmFormat format = Extensible(6, 48000, 24);
         *align = format.blockAlign;
         *audio = Frames(12000, *align);
         WaveBuilder builder;
         builder.Chunk("JUNK", Bytes(28, 0));
         Described(builder).Chunk("fmt ", ExtensibleFmt(format, 1, 0x3F)).Data(*audio);
         Cues(builder);
         return Put(dir, builder.Build());
     },
     true},
    {"Float32WithCuesAndId3v1Behind",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         const PcmFormat format = PcmFormat::Of(3, 2, 48000, 32);
         *align = format.blockAlign;
         *audio = FloatFrames(12000 * 2, false);
         WaveBuilder builder;
         builder.Fmt(format, 2).Fact(12000);
         Described(builder).Data(*audio);
         Cues(builder).Trailing(Id3v1Tag());
         return Put(dir, builder.Build());
     },
     true},
    {"Float64Mono",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         const PcmFormat format = PcmFormat::Of(3, 1, 44100, 64);
         *align = format.blockAlign;
         *audio = FloatFrames(12001, true);
         return Put(dir, WaveBuilder().Fmt(format, 2).Data(*audio).Build());
     },
     false},
    {"EightBitMonoOddFrames",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         const PcmFormat format = PcmFormat::Of(1, 1, 8000, 8);
         *align = format.blockAlign;
         *audio = Frames(12001, *align);
         WaveBuilder builder;
         Described(builder.Fmt(format)).Data(*audio);
         return Put(dir, builder.Build());
     },
     false},
    {"Rf64Stereo16",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         const PcmFormat format = PcmFormat::Stereo44k();
         *align = format.blockAlign;
         *audio = Frames(12000, *align);
         WaveBuilder builder;
         builder.Container("RF64").RiffSize(0xFFFFFFFF);
         const uint64_t riff = 4 + 36 + 24 + 8 + audio->size();
         builder.Chunk("ds64", Ds64Body(riff, audio->size(), 12000)).Fmt(format);
         builder.DataClaiming(0xFFFFFFFF, *audio);
         return Put(dir, builder.Build());
     },
     false},
    {"Sox24BitStereo",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         return FromTool(dir,
                         {"sox", "-V1", "-n", "-r", "48000", "-b", "24", "-c", "2", "-e",
                          "signed-integer", "OUT", "synth", "0.25", "sine", "440"},
                         audio, align);
     },
     false},
    {"FfmpegRf64Bext",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         return FromTool(
             dir,
             {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.25",
              "-c:a", "pcm_s24le", "-rf64", "always", "-write_bext", "1", "OUT"},
             audio, align);
     },
     false},
    {"FfmpegSixChannelExtensible",
     [](const TempDir& dir, Bytes* audio, uint16_t* align) {
         return FromTool(
             dir,
             {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.25",
              "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le", "OUT"},
             audio, align);
     },
     false},
};

class FramesDivideAnyWave : public ::testing::TestWithParam<Source> {
protected:
    FramesDivideAnyWave() { object_.get()->SetAutoStopDiskRemainSize(0); }

    component::CClipwerk& object() { return *static_cast<component::CClipwerk*>(object_.get()); }

    TempDir dir_;
    ObjectRef object_;
};

// Three pieces of 3000, 4500 and the rest of the frames: each one's audio byte for byte the
// source's at that place (as sox, ffprobe and the layout reader see it), in the source's fmt
// form, with its metadata moved to its own start.
TEST_P(FramesDivideAnyWave, EveryPieceHoldsItsFramesAndItsMetadata) {
    Bytes audio;
    uint16_t align = 0;
    const std::string sourcePath = GetParam().make(dir_, &audio, &align);
    ASSERT_NE(0, align);
    Read source;
    ASSERT_TRUE(ReadWave(ReadFile(sourcePath), &source));
    const uint64_t total = audio.size() / align;
    const std::vector<uint64_t> frames = {3000, 4500, total - 7500};
    const std::vector<uint64_t> starts = {0, 3000, 7500};
    std::vector<std::string> names;
    for (size_t k = 0; k < frames.size(); ++k) {
        names.push_back(dir_.File("piece" + std::to_string(k) + ".wav"));
    }
    BstrArray bstrs(names);
    Bstr in(sourcePath);
    ASSERT_EQ(S_OK, object().InitDivideInFrames(in.get(), 3, bstrs.data(), frames.data()));
    ASSERT_EQ(S_OK, object_.get()->DoMultiDivide());
    ASSERT_EQ(S_FALSE, WaitForJob(object_.get()));
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const Bytes expected = Slice(audio, starts[k] * align, frames[k] * align);
        Read piece;
        ASSERT_TRUE(ReadWave(ReadFile(names[k]), &piece));
        EXPECT_EQ(source.layout.format, piece.layout.format);
        EXPECT_EQ(expected, piece.audio);
        EXPECT_EQ(std::to_string(frames[k]), FfprobeFrames(names[k]));
        EXPECT_EQ(expected, SoxAudio(names[k], dir_.File("sox" + std::to_string(k) + ".raw")));
        if (piece.layout.format.formatTag == w::kFormatPcm) {
            EXPECT_EQ(expected,
                      PythonAudio(names[k], dir_.File("py" + std::to_string(k) + ".raw")));
        }
        EXPECT_EQ(source.metadata.ixml, piece.metadata.ixml);
        EXPECT_EQ(source.metadata.listInfo, piece.metadata.listInfo);
        if (source.metadata.timeReference()) {
            EXPECT_EQ(*source.metadata.timeReference() + starts[k], piece.metadata.timeReference());
        }
        std::vector<uint32_t> cues;
        for (const w::CuePoint& cue : piece.metadata.cues) {
            cues.push_back(cue.sampleOffset);
        }
        const std::vector<std::vector<uint32_t>> shifted = {{100}, {1000}, {1500}};
        EXPECT_EQ(GetParam().tagged ? shifted[k] : std::vector<uint32_t>{}, cues);
        EXPECT_EQ(cues.size(), piece.metadata.labels.size());
    }
    EXPECT_EQ(true, GetParam().tagged ? source.metadata.bext.has_value() : true);
}

INSTANTIATE_TEST_SUITE_P(Sources, FramesDivideAnyWave, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// In place, the source keeps the first piece and its chunks before the audio as they were
// (the time reference is the first piece's: it starts at frame 0); the cue chunk keeps points
// past the cut, as rewriting it would move the audio. The other pieces are as out of place.
TEST(FramesDivideInPlace, TheSourceKeepsItsMetadataAndTheFirstPiece) {
    for (const bool rf64 : {false, true}) {
        SCOPED_TRACE(rf64 ? "RF64" : "RIFF");
        TempDir dir;
        const PcmFormat format = Extensible(6, 48000, 24);
        const Bytes audio = Frames(12000, format.blockAlign);
        WaveBuilder builder;
        if (rf64) {
            builder.Container("RF64").RiffSize(0xFFFFFFFF).Chunk("ds64", Ds64Body(0, 0, 0));
        } else {
            builder.Chunk("JUNK", Bytes(28, 0));
        }
        Cues(Described(builder)).Chunk("fmt ", ExtensibleFmt(format, 1, 0x3F));
        if (rf64) {
            builder.DataClaiming(0xFFFFFFFF, audio);
        } else {
            builder.Data(audio);
        }
        Bytes file = builder.Build();
        if (rf64) {
            // The ds64 sizes, now that the layout is known: RIFF size, data size, frames.
            const Bytes body = Ds64Body(file.size() - 8, audio.size(), 12000);
            std::copy(body.begin(), body.end(), file.begin() + 20);
        }
        const std::string path = Put(dir, file);
        Read before;
        ASSERT_TRUE(ReadWave(file, &before));
        const std::vector<std::string> names = {path, dir.File("b.wav"), dir.File("c.wav")};
        const std::vector<uint64_t> frames = {3000, 4500, 0};
        BstrArray bstrs(names);
        Bstr in(path);
        ObjectRef object;
        object.get()->SetAutoStopDiskRemainSize(0);
        auto* door = static_cast<component::CClipwerk*>(object.get());
        ASSERT_EQ(S_OK, door->InitDivideInFrames(in.get(), 3, bstrs.data(), frames.data()));
        ASSERT_EQ(S_OK, object.get()->DoMultiDivide());
        ASSERT_EQ(S_FALSE, WaitForJob(object.get()));
        Read after;
        ASSERT_TRUE(ReadWave(ReadFile(path), &after));
        EXPECT_EQ(before.layout.container, after.layout.container);
        EXPECT_EQ(Slice(audio, 0, 3000 * format.blockAlign), after.audio);
        EXPECT_EQ(before.metadata.bext, after.metadata.bext);
        EXPECT_EQ(before.metadata.ixml, after.metadata.ixml);
        EXPECT_EQ(before.metadata.listInfo, after.metadata.listInfo);
        EXPECT_EQ(before.metadata.cues, after.metadata.cues);
        EXPECT_EQ(std::to_string(3000), FfprobeFrames(path));
        if (rf64) {
            EXPECT_EQ(3000u, after.layout.sampleCount);
        }
        const uint64_t starts[] = {0, 3000, 7500};
        for (size_t k = 1; k < 3; ++k) {
            Read piece;
            ASSERT_TRUE(ReadWave(ReadFile(names[k]), &piece));
            EXPECT_EQ(Slice(audio, starts[k] * format.blockAlign, 4500 * format.blockAlign),
                      piece.audio);
            EXPECT_EQ(kTimeReference + starts[k], piece.metadata.timeReference());
        }
    }
}

// Divides `file` at frame 4000 through the second door into a.wav and b.wav.
void DivideAt4000(const TempDir& dir, const Bytes& file, const std::vector<std::string>& names) {
    const std::string path = Put(dir, file);
    const std::vector<uint64_t> frames = {4000, 0};
    BstrArray bstrs(names);
    Bstr in(path);
    ObjectRef object;
    object.get()->SetAutoStopDiskRemainSize(0);
    auto* door = static_cast<component::CClipwerk*>(object.get());
    ASSERT_EQ(S_OK, door->InitDivideInFrames(in.get(), 2, bstrs.data(), frames.data()));
    ASSERT_EQ(S_OK, object.get()->DoMultiDivide());
    ASSERT_EQ(S_FALSE, WaitForJob(object.get()));
}

// A source that IClipwerk takes (16-bit PCM, fmt first) and that has nothing to carry gives
// pieces with IClipwerk's canonical header, byte for byte.
TEST(FramesDivideDoors, ASourceIClipwerkTakesWithoutMetadataGivesCanonicalPieces) {
    TempDir dir;
    const PcmFormat format = PcmFormat::Stereo44k();
    const Bytes audio = Frames(9000, format.blockAlign);
    const std::vector<std::string> names = {dir.File("a.wav"), dir.File("b.wav")};
    ASSERT_NO_FATAL_FAILURE(
        DivideAt4000(dir, WaveBuilder().Fmt(format).Data(audio).Build(), names));
    EXPECT_EQ(CanonicalWave(format, Slice(audio, 0, 4000 * format.blockAlign)), ReadFile(names[0]));
    EXPECT_EQ(
        CanonicalWave(format, Slice(audio, 4000 * format.blockAlign, 5000 * format.blockAlign)),
        ReadFile(names[1]));
}

// The same source with tags behind its audio: every piece carries them, so the canonical header
// (which has no room for them) is not used.
TEST(FramesDivideDoors, ASourceIClipwerkTakesWithTagsGivesPiecesThatKeepThem) {
    TempDir dir;
    const PcmFormat format = PcmFormat::Stereo44k();
    const Bytes audio = Frames(9000, format.blockAlign);
    const Bytes tags = ListBody("INFO", {{"INAM", "take"}});
    const std::vector<std::string> names = {dir.File("a.wav"), dir.File("b.wav")};
    ASSERT_NO_FATAL_FAILURE(DivideAt4000(
        dir, WaveBuilder().Fmt(format).Data(audio).Chunk("LIST", tags).Build(), names));
    const uint64_t starts[] = {0, 4000};
    const uint64_t counts[] = {4000, 5000};
    for (size_t k = 0; k < 2; ++k) {
        Read piece;
        ASSERT_TRUE(ReadWave(ReadFile(names[k]), &piece)) << names[k];
        EXPECT_EQ(Slice(audio, starts[k] * format.blockAlign, counts[k] * format.blockAlign),
                  piece.audio);
        EXPECT_EQ(tags, piece.metadata.listInfo) << names[k];
        EXPECT_EQ(std::to_string(counts[k]), FfprobeFrames(names[k]));
    }
}

// IClipwerk's own divide keeps its 16-bit check: a 24-bit file is refused as before.
TEST(FramesDivideDoors, IClipwerkStillRefusesA24BitFile) {
    TempDir dir;
    const PcmFormat format = PcmFormat::Of(1, 2, 48000, 24);
    const std::string path = dir.File("source.wav");
    WriteFile(path, WaveBuilder().Fmt(format).Data(Frames(4800, format.blockAlign)).Build());
    ObjectRef object;
    BstrArray names(std::vector<std::string>{dir.File("a.wav"), dir.File("b.wav")});
    ULONG lengths[] = {50, 0};
    Bstr in(path);
    EXPECT_EQ(E_FAIL, object.get()->InitMultiDivideWave(in.get(), 2, names.data(), lengths));
    EXPECT_FALSE(FileExists(dir.File("a.wav")));
}

}  // namespace
}  // namespace clipwerk::test
