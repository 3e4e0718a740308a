// A recording's descriptive chunks are read from wherever they lie and each piece gets its
// own: bext's time reference advanced by the piece's first frame, the cue points inside the
// piece moved to its start with their labels, the others gone, iXML and LIST INFO as they
// were. Written into a header, the piece's chunks read back as the same metadata.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/wave_builder.h"
#include "wave/header_writer.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kTimeReference = 0x1'2345'6789ull;  // beyond 32 bits: both halves count

const Bytes kIxml = {'<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>'};
const Bytes kInfo = ListBody("INFO", {{"INAM", "Take 3"}, {"IART", "Field"}});

// Chunks lie on both sides of fmt and data, so finding them takes a walk over the whole file. The
// 4,000 audio bytes are 1,000 stereo frames of 4 bytes. Cues 3 and 4, at frames 499 and 500, are
// neighbours across a cut at 500, and cue 5 lies on the last frame, 999.
Bytes Recording() {
    return WaveBuilder()
        .Chunk("JUNK", Bytes(28, 0))
        .Chunk("bext", BextBody(kTimeReference))
        .Chunk("iXML", kIxml)
        .Fmt(PcmFormat::Stereo44k())
        .Chunk("LIST", kInfo)
        .Data(PatternAudio(4 * 1000))
        .Chunk("cue ", CueBody({{1, 0}, {2, 250}, {3, 499}, {4, 500}, {5, 999}}))
        .Chunk(
            "LIST",
            ListBody(
                "adtl",
                {{"labl", "start"}, {"labl", "b"}, {"note", "c"}, {"labl", "d"}, {"labl", "end"}},
                {1, 2, 3, 4, 5}))
        .Build();
}

// The layout is read first because ExtractMetadata takes it as input, and a layout fault fails the
// test in either mode. An extraction fault fails it only without a verdict pointer; with one, the
// caller gets the verdict to judge. The checks are EXPECT because gtest's ASSERT needs a function
// that returns void.
wave::Metadata Extract(const Bytes& file, wave::MetadataVerdict* verdict = nullptr) {
    wave::MemoryByteSource source(file);
    wave::WaveLayout layout;
    const wave::LayoutVerdict read = wave::ReadWaveLayout(source, &layout);
    EXPECT_TRUE(read.accepted()) << wave::DescribeLayoutFault(read);
    wave::MemoryByteSource again(file);
    wave::Metadata metadata;
    const wave::MetadataVerdict extracted = wave::ExtractMetadata(again, 0, layout, &metadata);
    if (verdict != nullptr) {
        *verdict = extracted;
    } else {
        EXPECT_TRUE(extracted.accepted()) << wave::MetadataFaultText(extracted.fault);
    }
    return metadata;
}

std::vector<uint32_t> CueIds(const wave::Metadata& metadata) {
    std::vector<uint32_t> ids;
    for (const wave::CuePoint& cue : metadata.cues)
        ids.push_back(cue.id);
    return ids;
}

TEST(Metadata, ReadsEveryDescriptiveChunkWhereverItLies) {
    const wave::Metadata metadata = Extract(Recording());
    ASSERT_TRUE(metadata.bext.has_value());
    EXPECT_EQ(BextBody(kTimeReference), *metadata.bext);
    EXPECT_EQ(kTimeReference, metadata.timeReference());
    EXPECT_EQ(kIxml, metadata.ixml);
    EXPECT_EQ(kInfo, metadata.listInfo);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), CueIds(metadata));
    EXPECT_EQ(250u, metadata.cues[1].sampleOffset);
    ASSERT_EQ(5u, metadata.labels.size());
    EXPECT_EQ("note", std::string(metadata.labels[2].kind, 4));
    EXPECT_EQ(3u, metadata.labels[2].cueId);
}

TEST(Metadata, EachPieceKeepsItsPlaceInTheRecording) {
    const wave::Metadata source = Extract(Recording());
    struct Piece {
        uint64_t first, frames;
        std::vector<uint32_t> cues;
        std::vector<uint32_t> offsets;
    };
    // A cue belongs to a piece when first <= offset < first + frames, and first is then subtracted
    // from its offset. The piece of 250 frames at 250 covers 250 to 499: cue 2 moves to 0, cue 3
    // to 249, and cue 4 at 500 is out. The last piece covers 1 to 249, just missing the cues at 0
    // and 250.
    const Piece pieces[] = {
        {0, 500, {1, 2, 3}, {0, 250, 499}},
        {500, 500, {4, 5}, {0, 499}},
        {250, 250, {2, 3}, {0, 249}},
        {1, 249, {}, {}},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.first);
        const wave::Metadata piece = wave::PieceMetadata(source, p.first, p.frames);
        EXPECT_EQ(kTimeReference + p.first, piece.timeReference());
        EXPECT_EQ(p.cues, CueIds(piece));
        std::vector<uint32_t> offsets, positions, labelled;
        for (const wave::CuePoint& cue : piece.cues) {
            offsets.push_back(cue.sampleOffset);
            positions.push_back(cue.position);
        }
        for (const wave::CueLabel& label : piece.labels)
            labelled.push_back(label.cueId);
        EXPECT_EQ(p.offsets, offsets);
        EXPECT_EQ(p.offsets, positions);
        // Recording() gives each cue one label in the same order, so the kept labels must name
        // exactly the kept cues.
        EXPECT_EQ(p.cues, labelled);
        EXPECT_EQ(source.ixml, piece.ixml);
        EXPECT_EQ(source.listInfo, piece.listInfo);
        // Only the time reference changes in bext.
        Bytes bext = *piece.bext;
        // The source's 8 bytes are put back over the piece's, so comparing the whole chunks shows
        // a change in any other byte.
        std::copy_n(source.bext->begin() + wave::kBextTimeReference, 8,
                    bext.begin() + wave::kBextTimeReference);
        EXPECT_EQ(*source.bext, bext);
    }
}

TEST(Metadata, APiecesChunksReadBackAsItsMetadata) {
    // The piece covers frames 250 to 749, so cues 2, 3 and 4 remain, at 0, 249 and 250.
    const wave::Metadata piece = wave::PieceMetadata(Extract(Recording()), 250, 500);
    // The fields agree with each other: 2 channels of 16 bits make a 4-byte block, and 44,100
    // blocks make 176,400 bytes per second.
    wave::AudioFormat format;
    format.channels = 2;
    format.samplesPerSec = 44100;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.avgBytesPerSec = 176400;
    const Bytes audio = PatternAudio(4 * 500);
    Bytes file = wave::MakeWaveHeader(format, audio.size(), wave::MetadataChunks(piece)).bytes;
    file.insert(file.end(), audio.begin(), audio.end());
    const wave::Metadata back = Extract(file);
    EXPECT_EQ(piece.bext, back.bext);
    EXPECT_EQ(piece.ixml, back.ixml);
    EXPECT_EQ(piece.listInfo, back.listInfo);
    EXPECT_EQ(piece.cues, back.cues);
    ASSERT_EQ(piece.labels.size(), back.labels.size());
    for (size_t i = 0; i < back.labels.size(); ++i) {
        EXPECT_EQ(piece.labels[i].body, back.labels[i].body);
    }
}

// A piece without cue points gets no cue chunk and no labels.
TEST(Metadata, APieceWithoutCuePointsHasNoCueChunk) {
    const wave::Metadata piece = wave::PieceMetadata(Extract(Recording()), 1, 249);
    std::string ids;
    // The ids are joined in list order, so one comparison checks both which chunks exist and their
    // order. A label list would show as a second LIST; the one expected here is INFO.
    for (const wave::MetaChunk& chunk : wave::MetadataChunks(piece))
        ids += std::string(chunk.id, 4);
    EXPECT_EQ("bextiXMLLIST", ids);
}

TEST(Metadata, RefusesCueListsThatRunPastTheirChunk) {
    Bytes cue = CueBody({{1, 0}});
    // The count at offset 0 now claims 2 points while the body holds one.
    SetU32(cue, 0, 2);
    Bytes adtl = ListBody("adtl", {{"labl", "x"}}, {1});
    // Offset 8 is the label's size field, after the 4-byte list type and the 4-byte label id; 200
    // runs past the end of the list.
    SetU32(adtl, 8, 200);
    struct Case {
        const char* name;
        Bytes file;
        wave::MetadataFault fault;
    };
    const Case cases[] = {
        {"cue count",
         WaveBuilder().Fmt(PcmFormat::Stereo44k()).Data(PatternAudio(8)).Chunk("cue ", cue).Build(),
         wave::MetadataFault::kCue},
        {"label size",
         WaveBuilder()
             .Fmt(PcmFormat::Stereo44k())
             .Data(PatternAudio(8))
             .Chunk("LIST", adtl)
             .Build(),
         wave::MetadataFault::kAdtl},
    };
    for (const Case& c : cases) {
        wave::MetadataVerdict verdict;
        // Passing a verdict keeps the expected refusal from failing the test inside Extract, which
        // still requires the layout to be accepted.
        Extract(c.file, &verdict);
        EXPECT_EQ(c.fault, verdict.fault) << c.name;
    }
}

}  // namespace
}  // namespace clipwerk::test
