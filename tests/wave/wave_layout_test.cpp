// The layout reader takes any PCM WAVE file that recorders and editors write: chunks before
// fmt, between fmt and data and behind data, odd chunks with and without their pad, a tag
// behind the RIFF chunk, plain and extensible formats of every sample size, RF64 and BW64.
// Every file it refuses gets its own reason, and the fields in which two formats differ are
// named.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/wave_builder.h"
#include "wave/format_match.h"
#include "wave/wave_layout.h"

namespace clipwerk::test {
namespace {

using wave::Container;
using wave::FormatFault;
using wave::LayoutFault;

// The source exists only during this call, while the tests go on using the layout afterwards, so
// the layout has to hold positions and values rather than anything borrowed from the source.
wave::LayoutVerdict Read(const Bytes& file, wave::WaveLayout* layout) {
    wave::MemoryByteSource source(file);
    return wave::ReadWaveLayout(source, layout);
}

// Joins the listed ids in file order, repeats included. The expected strings in AcceptedFiles
// never name fmt or data, so a file with nothing else gives an empty string.
std::string Ids(const wave::WaveLayout& layout) {
    std::string ids;
    for (const wave::ChunkPlace& chunk : layout.chunks) {
        // Takes exactly four characters and needs no terminator, so an id such as "cue " keeps its
        // trailing space.
        ids += (ids.empty() ? "" : ",") + std::string(chunk.id, 4);
    }
    return ids;
}

// 600 bytes are 150 frames of 16-bit stereo (4 bytes each) or 75 frames of 32-bit float stereo (8
// bytes each). The sample counts passed to Fact and Ds64Body below follow from this length.
const Bytes kAudio = PatternAudio(600);

// The size field of the first chunk with this id behind the ds64 chunk's table.
size_t SizeFieldOf(const Bytes& file, const std::string& id) {
    // The search starts at 60 to step over the table entry that carries the same id: 12 bytes of
    // RIFF header, 8 of ds64 chunk header, 28 of fixed fields and 12 for one table entry. The id
    // has to occur behind that point, because a failed search yields a position past the end of
    // the file.
    const auto at = std::search(file.begin() + 60, file.end(), id.begin(), id.end());
    return static_cast<size_t>(at - file.begin()) + 4;
}
// One frame takes 6 * 24 / 8 = 18 bytes, which does not divide the 600 bytes of kAudio evenly.
const PcmFormat k24Six = PcmFormat::Of(1, 6, 48000, 24);

// One file together with what the reader must report for it. The chunks string is compared with
// the result of Ids, and trailing counts the bytes behind the RIFF chunk.
struct Accepted {
    const char* name;
    Bytes file;
    Container container;
    // The tag is the one stored in the file, so extensible files expect 0xFFFE and their sample
    // type shows only in kind. Plain formats expect 0 for both validBits and mask.
    uint16_t tag, channels, bits, validBits;
    uint32_t mask;
    wave::SampleKind kind;
    std::string chunks;
    uint64_t trailing;
    bool id3;
};

std::vector<Accepted> AcceptedFiles() {
    using K = wave::SampleKind;
    // Five bytes, an odd length, so the next chunk starts at an even offset only if a pad byte
    // follows. The rows below use it both ways.
    const Bytes odd = {'<', 'x', '/', '>', 0x0A};
    // The rows vary one aspect of the file at a time. In the extensible rows the arguments behind
    // the format are the valid bits, the channel mask and the subformat code, where 1 must read as
    // integer and 3 as float.
    return {
        {"canonical", CanonicalWave(PcmFormat::Stereo44k(), kAudio), Container::kRiff, 1, 2, 16, 0,
         0, K::kInteger, "", 0, false},
        {"junk bext ixml before fmt",
         WaveBuilder()
             .Chunk("JUNK", Bytes(28, 0))
             .Chunk("bext", BextBody(1000))
             .Chunk("iXML", odd)
             .Fmt(PcmFormat::Stereo44k())
             .Data(kAudio)
             .Build(),
         Container::kRiff, 1, 2, 16, 0, 0, K::kInteger, "JUNK,bext,iXML", 0, false},
        {"odd chunk without its pad",
         WaveBuilder().Chunk("iXML", odd, false).Fmt(PcmFormat::Stereo44k()).Data(kAudio).Build(),
         Container::kRiff, 1, 2, 16, 0, 0, K::kInteger, "iXML", 0, false},
        {"fact and LIST between fmt and data, cue and labels behind",
         WaveBuilder()
             .Fmt(PcmFormat::Stereo44k())
             .Fact(150)
             .Chunk("LIST", ListBody("INFO", {{"INAM", "Take"}}))
             .Data(kAudio)
             .Chunk("cue ", CueBody({{1, 10}, {2, 100}}))
             .Chunk("LIST", ListBody("adtl", {{"labl", "one"}, {"labl", "two"}}, {1, 2}))
             .Chunk("id3 ", Bytes(10, 0))
             .Build(),
         Container::kRiff, 1, 2, 16, 0, 0, K::kInteger, "fact,LIST,cue ,LIST,id3 ", 0, false},
        {"ID3v1 behind the RIFF chunk",
         WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).Trailing(Id3v1Tag()).Build(),
         Container::kRiff, 1, 2, 16, 0, 0, K::kInteger, "", 128, true},
        {"data before fmt", WaveBuilder().Data(kAudio).Fmt(PcmFormat::Stereo44k()).Build(),
         Container::kRiff, 1, 2, 16, 0, 0, K::kInteger, "", 0, false},
        {"24-bit six channels extensible",
         WaveBuilder().Chunk("fmt ", ExtensibleFmtBody(k24Six, 20, 0x3F, 1)).Data(kAudio).Build(),
         Container::kRiff, 0xFFFE, 6, 24, 20, 0x3F, K::kInteger, "", 0, false},
        {"24-bit plain six channels", WaveBuilder().Fmt(k24Six).Data(kAudio).Build(),
         Container::kRiff, 1, 6, 24, 0, 0, K::kInteger, "", 0, false},
        {"32-bit float plain",
         WaveBuilder().Fmt(PcmFormat::Of(3, 2, 48000, 32), 2).Fact(75).Data(kAudio).Build(),
         Container::kRiff, 3, 2, 32, 0, 0, K::kFloat, "fact", 0, false},
        {"64-bit float extensible",
         WaveBuilder()
             .Chunk("fmt ", ExtensibleFmtBody(PcmFormat::Of(3, 1, 96000, 64), 64, 4, 3))
             .Data(kAudio)
             .Build(),
         Container::kRiff, 0xFFFE, 1, 64, 64, 4, K::kFloat, "", 0, false},
        {"8-bit mono odd data",
         WaveBuilder().Fmt(PcmFormat::Of(1, 1, 8000, 8)).Data(PatternAudio(601)).Build(),
         Container::kRiff, 1, 1, 8, 0, 0, K::kInteger, "", 0, false},
        {"32-bit integer", WaveBuilder().Fmt(PcmFormat::Of(1, 2, 44100, 32)).Data(kAudio).Build(),
         Container::kRiff, 1, 2, 32, 0, 0, K::kInteger, "", 0, false},
    };
}

TEST(WaveLayout, ReadsEveryLayoutAndFormat) {
    for (const Accepted& c : AcceptedFiles()) {
        SCOPED_TRACE(c.name);
        // A new layout for each file, so that no field left from the previous case can satisfy an
        // expectation.
        wave::WaveLayout layout;
        const wave::LayoutVerdict verdict = Read(c.file, &layout);
        // A refusal ends the whole test here, since the fields checked below mean nothing without
        // an accepted layout. The trace names the file that caused it.
        ASSERT_TRUE(verdict.accepted()) << wave::DescribeLayoutFault(verdict);
        EXPECT_EQ(c.container, layout.container);
        EXPECT_EQ(c.tag, layout.format.formatTag);
        EXPECT_EQ(c.channels, layout.format.channels);
        EXPECT_EQ(c.bits, layout.format.bitsPerSample);
        EXPECT_EQ(c.validBits, layout.format.validBits);
        EXPECT_EQ(c.mask, layout.format.channelMask);
        EXPECT_EQ(c.kind, layout.format.kind);
        // Compares order as well as content: the file with two LIST chunks must list both, one on
        // each side of "cue ".
        EXPECT_EQ(c.chunks, Ids(layout));
        EXPECT_EQ(c.trailing, layout.trailingBytes);
        EXPECT_EQ(c.id3, layout.id3v1Behind);
        // The audio is where the builder put it, byte for byte.
        const size_t audio = c.file.size() > 601 && c.bits == 8 ? 601 : kAudio.size();
        ASSERT_EQ(audio, layout.data.size);
        const Bytes expected = c.bits == 8 ? PatternAudio(601) : kAudio;
        // body() is an offset from the start of the file. This form of std::equal compares as many
        // bytes as expected holds and does not look at where the data ends, which is why the size
        // is asserted first.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                               c.file.begin() + static_cast<ptrdiff_t>(layout.data.body())));
        // Integer division drops an incomplete last frame: the 24-bit six-channel files have 600 /
        // 18 = 33 frames, with 6 bytes left over.
        EXPECT_EQ(layout.data.size / layout.format.blockAlign, layout.frames());
    }
}

// An RF64 (or BW64) file takes its sizes from ds64: the RIFF and data chunks' 32-bit fields say
// 0xFFFFFFFF, and any other chunk that says so finds its size in the table.
TEST(WaveLayout, ReadsRf64AndBw64SizesFromDs64) {
    for (const char* id : {"RF64", "BW64"}) {
        SCOPED_TRACE(id);
        // An even length, so no pad byte comes into play. A reader that lost its place inside this
        // body would meet bytes of value 7, which cannot pass for a printable chunk id.
        const Bytes big(70000, 7);
        // The RIFF size in ds64 starts as 0 because the file's length is known only after Build.
        // The chunk is built with its true size for the same kind of reason: the marker is patched
        // in afterwards, and the table alone then holds 70000.
        Bytes file = WaveBuilder()
                         .Container(id)
                         .Chunk("ds64", Ds64Body(0, kAudio.size(), 150, {{"iXML", big.size()}}))
                         .Fmt(PcmFormat::Stereo44k())
                         .Chunk("iXML", big)
                         .DataClaiming(0xFFFFFFFF, kAudio)
                         .RiffSize(0xFFFFFFFF)
                         .Build();
        // Offset 20 is the start of the ds64 body, behind 12 bytes of RIFF header and 8 of chunk
        // header. The field is 64 bits wide and little-endian, so writing the low half is enough
        // while the high half stays 0. The 8 bytes taken off are the RIFF id and its size field.
        SetU32(file, 20, static_cast<uint32_t>(file.size() - 8));  // ds64's RIFF size
        SetU32(file, SizeFieldOf(file, "iXML"), 0xFFFFFFFF);       // it defers to the table
        wave::WaveLayout layout;
        const wave::LayoutVerdict verdict = Read(file, &layout);
        ASSERT_TRUE(verdict.accepted()) << wave::DescribeLayoutFault(verdict);
        EXPECT_EQ(std::string(id) == "RF64" ? Container::kRf64 : Container::kBw64,
                  layout.container);
        EXPECT_EQ(kAudio.size(), layout.data.size);
        // The data chunk is the last one and its length is even, so the audio must begin exactly
        // 600 bytes before the end of the file. A wrong size for iXML would shift this position.
        EXPECT_EQ(file.size() - kAudio.size(), layout.data.body());
        // The count comes from ds64 itself: 600 bytes / 4 bytes per frame = 150.
        EXPECT_EQ(150u, layout.sampleCount);
        // Stops the test on a null result, because the next line dereferences it.
        ASSERT_NE(nullptr, layout.Find("iXML"));
        EXPECT_EQ(big.size(), layout.Find("iXML")->size);
        // Unlike fmt and data, ds64 is listed among the chunks.
        EXPECT_EQ("ds64,iXML", Ids(layout));
    }
}

// One broken file with the reason it must be refused for. The format reason is given only along
// with LayoutFault::kFormat; the other rows keep the default and so also require that no format
// fault is reported.
struct Refused {
    const char* name;
    Bytes file;
    LayoutFault fault;
    FormatFault format = FormatFault::kNone;
};

// Puts a raw body into the fmt chunk, for bodies that are too short or whose extension is wrong.
// The chunk's own size matches the body, so the reader can get as far as judging the format.
Bytes WithFmtBody(const Bytes& body) {
    return WaveBuilder().Chunk("fmt ", body).Data(kAudio).Build();
}

Bytes Fmt(const PcmFormat& format) { return WaveBuilder().Fmt(format).Data(kAudio).Build(); }

// Each file should have one defect, or at least one that the reader meets first, since a verdict
// carries a single reason. Keep that in mind when adding a row or reordering checks in the reader.
std::vector<Refused> RefusedFiles() {
    const Bytes good = CanonicalWave(PcmFormat::Stereo44k(), kAudio);
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes notWave = good;
    notWave[8] = 'X';
    Bytes cut = good;
    // In the canonical file the fmt body covers bytes 20 to 35, so a length of 30 ends inside it.
    cut.resize(30);
    PcmFormat badAlign = PcmFormat::Of(1, 2, 44100, 24);
    // Two channels of 24 bits need 2 * 24 / 8 = 6 bytes per frame, not 4.
    badAlign.blockAlign = 4;
    PcmFormat badRate = PcmFormat::Of(1, 6, 48000, 24);
    // Claims 4 bytes per sample, 1152000 bytes a second, where 48000 frames of 18 bytes make
    // 864000. The block align stays right, so that the byte rate is what gets reported.
    badRate.avgBytesPerSec = 48000 * 6 * 4;
    Bytes shortExtension = ExtensibleFmtBody(k24Six, 24, 0x3F, 1);
    // A full extensible body has 40 bytes: 16 of common fields, 2 for the extension size and 22 of
    // extension. Cutting at 30 leaves 12 bytes of the extension.
    shortExtension.resize(30);
    Bytes unknownSub = ExtensibleFmtBody(k24Six, 24, 0x3F, 2);
    // 25 valid bits do not fit into a 24-bit sample; the accepted case with 20 shows that fewer
    // are fine.
    Bytes tooManyValid = ExtensibleFmtBody(k24Six, 25, 0x3F, 1);
    Bytes badId = good;
    // The first byte of the data chunk's id: 12 bytes of RIFF header, 8 of fmt header and 16 of
    // fmt body come before it.
    badId[36] = 0x01;
    Bytes dataRiffBeyond = good;
    dataRiffBeyond.resize(good.size() - 100);
    // The RIFF size is brought in line with the shortened file, which leaves the data chunk as the
    // only one claiming too much: 600 bytes with 500 present. With the old RIFF size the RIFF
    // chunk would reach past the end as well, which is the separate kTruncated case.
    SetU32(dataRiffBeyond, 4, static_cast<uint32_t>(dataRiffBeyond.size() - 8));
    // Similar rows differ in which limit is crossed. RiffSize(10000) goes past the end of the
    // file, while RiffSize(100) ends the RIFF chunk inside audio that is present. The bit depths
    // depend on the sample kind: 16 bits is accepted for integers but refused for float.
    return {
        {"not RIFF", notRiff, LayoutFault::kNotRiff},
        {"not WAVE", notWave, LayoutFault::kNotWave},
        {"cut inside fmt", cut, LayoutFault::kTruncated},
        {"data past the end", dataRiffBeyond, LayoutFault::kDataPastEnd},
        {"RIFF chunk past the end",
         WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).RiffSize(10000).Build(),
         LayoutFault::kTruncated},
        {"chunk past the RIFF chunk",
         WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).RiffSize(100).Build(),
         LayoutFault::kChunkPastRiff},
        {"chunk id not printable", badId, LayoutFault::kChunkId},
        {"no fmt", WaveBuilder().Chunk("JUNK", Bytes(4)).Data(kAudio).Build(), LayoutFault::kNoFmt},
        {"no data", WaveBuilder().Fmt(PcmFormat::Stereo44k()).Build(), LayoutFault::kNoData},
        {"two fmt",
         WaveBuilder().Fmt(PcmFormat::Stereo44k()).Fmt(PcmFormat::Stereo44k()).Data(kAudio).Build(),
         LayoutFault::kTwoFmt},
        {"two data", WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(kAudio).Data(kAudio).Build(),
         LayoutFault::kTwoData},
        {"fmt too large", WaveBuilder().Fmt(PcmFormat::Stereo44k(), 5000).Data(kAudio).Build(),
         LayoutFault::kFmtTooLarge},
        {"RF64 without ds64",
         WaveBuilder().Container("RF64").Fmt(PcmFormat::Stereo44k()).Data(kAudio).Build(),
         LayoutFault::kNoDs64},
        {"ds64 table past its chunk",
         WaveBuilder()
             .Container("RF64")
             .Chunk("ds64",
                    [] {
                        Bytes body = Ds64Body(0, 600, 150);
                        // The table's entry count sits at offset 24 of the body. Three entries of
                        // 12 bytes would need 28 + 36 = 64 bytes, but the body ends after its 28
                        // fixed bytes.
                        SetU32(body, 24, 3);
                        return body;
                    }())
             .Fmt(PcmFormat::Stereo44k())
             .Data(kAudio)
             .Build(),
         LayoutFault::kDs64Table},
        {"ds64 data size past the end",
         WaveBuilder()
             .Container("RF64")
             .Chunk("ds64", Ds64Body(0, 600, 150))
             .Fmt(PcmFormat::Stereo44k())
             .DataClaiming(0xFFFFFFFF, {})
             .Build(),
         LayoutFault::kDataPastEnd},
        {"ADPCM", Fmt(PcmFormat::Of(2, 2, 44100, 16)), LayoutFault::kFormat,
         FormatFault::kFormatTag},
        {"12 bits", Fmt(PcmFormat::Of(1, 2, 44100, 12)), LayoutFault::kFormat,
         FormatFault::kBitsPerSample},
        {"16-bit float", Fmt(PcmFormat::Of(3, 2, 44100, 16)), LayoutFault::kFormat,
         FormatFault::kBitsPerSample},
        {"no channels", Fmt(PcmFormat::Of(1, 0, 44100, 16)), LayoutFault::kFormat,
         FormatFault::kChannels},
        {"rate 0", Fmt(PcmFormat::Of(1, 2, 0, 16)), LayoutFault::kFormat, FormatFault::kSampleRate},
        {"block align", Fmt(badAlign), LayoutFault::kFormat, FormatFault::kBlockAlign},
        {"byte rate", Fmt(badRate), LayoutFault::kFormat, FormatFault::kByteRate},
        {"fmt of 14 bytes", WithFmtBody(Bytes(14, 1)), LayoutFault::kFormat,
         FormatFault::kTooShort},
        {"extension cut", WithFmtBody(shortExtension), LayoutFault::kFormat,
         FormatFault::kExtensionSize},
        {"unknown subformat", WithFmtBody(unknownSub), LayoutFault::kFormat,
         FormatFault::kSubFormat},
        {"valid bits above bits", WithFmtBody(tooManyValid), LayoutFault::kFormat,
         FormatFault::kValidBits},
    };
}

TEST(WaveLayout, RefusesEachMalformedFileWithItsReason) {
    for (const Refused& c : RefusedFiles()) {
        SCOPED_TRACE(c.name);
        wave::WaveLayout layout;
        const wave::LayoutVerdict verdict = Read(c.file, &layout);
        EXPECT_EQ(c.fault, verdict.fault) << wave::DescribeLayoutFault(verdict);
        // For faults in the chunk structure this expects kNone, so a format reason cannot appear
        // beside an unrelated layout fault.
        EXPECT_EQ(c.format, verdict.format.fault);
        EXPECT_FALSE(wave::DescribeLayoutFault(verdict).empty());
    }
}

// The deferred size of a chunk other than data must be in the table.
TEST(WaveLayout, RefusesADeferredSizeTheTableLacks) {
    // The data chunk defers its size too, but that is resolved from the data size field of ds64
    // and needs no table entry. The empty iXML chunk comes last, which puts its size field in the
    // file's last four bytes.
    const Bytes file = WaveBuilder()
                           .Container("RF64")
                           .Chunk("ds64", Ds64Body(0, 600, 150))
                           .Fmt(PcmFormat::Stereo44k())
                           .DataClaiming(0xFFFFFFFF, kAudio)
                           .Chunk("iXML", {})
                           .Build();
    Bytes deferred = file;
    SetU32(deferred, deferred.size() - 4, 0xFFFFFFFF);
    wave::WaveLayout layout;
    EXPECT_EQ(LayoutFault::kNoTableSize, Read(deferred, &layout).fault);
    // The same file without the patched size is accepted, which shows that the deferred size alone
    // causes the refusal.
    EXPECT_TRUE(Read(file, &layout).accepted());
}

// A layout refused before its format was known has no frame size to divide by.
TEST(WaveLayout, ARefusedFileHasNoFrames) {
    for (const Refused& c : RefusedFiles()) {
        const std::string name = c.name;
        // These names must match rows of RefusedFiles. Change them in both places, because a name
        // that matches nothing is simply not checked here.
        if (name == "not RIFF" || name == "fmt of 14 bytes" || name == "no channels") {
            wave::WaveLayout layout;
            Read(c.file, &layout);
            EXPECT_EQ(0u, layout.frames()) << name;
        }
    }
}

TEST(WaveLayout, NamesTheFaultAndWhereItIs) {
    Bytes file = CanonicalWave(PcmFormat::Stereo44k(), kAudio);
    file[36] = 0x01;
    wave::WaveLayout layout;
    EXPECT_EQ("a chunk's id is not four printable characters (at byte 36)",
              wave::DescribeLayoutFault(Read(file, &layout)));
    // The position is the start of the fmt chunk, not of the channel field, which lies at byte 22.
    // The number in brackets before it is the value that was found.
    EXPECT_EQ("the channel count is 0 (0) (at byte 12)",
              wave::DescribeLayoutFault(Read(Fmt(PcmFormat::Of(1, 0, 44100, 16)), &layout)));
}

// The base is consistent: 2 * 24 / 8 = 6 bytes per frame and 48000 * 6 = 288000 bytes per second.
TEST(FormatMatch, NamesTheFirstFieldThatDiffers) {
    wave::AudioFormat base;
    base.channels = 2;
    base.samplesPerSec = 48000;
    base.bitsPerSample = 24;
    base.blockAlign = 6;
    base.avgBytesPerSec = 288000;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(wave::AudioFormat&);
        wave::FormatField field;
    };
    // Most rows change a single field and leave the dependent ones alone, so the rate of 44100
    // keeps the old byte rate and the expected answer has to come first. The extensible row
    // changes tag, valid bits and mask together and still expects no difference: those three do
    // not stop two formats from matching.
    const Case cases[] = {
        {"same", [](wave::AudioFormat&) {}, wave::FormatField::kNone},
        {"extensible PCM",
         [](wave::AudioFormat& f) {
             f.formatTag = wave::kFormatExtensible;
             f.validBits = 20;
             f.channelMask = 3;
         },
         wave::FormatField::kNone},
        {"float", [](wave::AudioFormat& f) { f.kind = wave::SampleKind::kFloat; },
         wave::FormatField::kSampleKind},
        {"rate", [](wave::AudioFormat& f) { f.samplesPerSec = 44100; },
         wave::FormatField::kSampleRate},
        {"channels", [](wave::AudioFormat& f) { f.channels = 1; }, wave::FormatField::kChannels},
        {"bits", [](wave::AudioFormat& f) { f.bitsPerSample = 16; },
         wave::FormatField::kBitsPerSample},
        {"block align", [](wave::AudioFormat& f) { f.blockAlign = 8; },
         wave::FormatField::kBlockAlign},
    };
    for (const Case& c : cases) {
        // Starts again from the base, so changes do not add up across cases.
        wave::AudioFormat other = base;
        c.change(other);
        EXPECT_EQ(c.field, wave::FirstDifference(base, other)) << c.name;
    }
    EXPECT_STREQ("sample rate", wave::FormatFieldName(wave::FormatField::kSampleRate));
}

}  // namespace
}  // namespace clipwerk::test
