// Arbitrary bytes as a file for the layout reader of the second interface, and what a piece
// made from an accepted file would get. Beyond no crash and no hang: an accepted layout lies
// inside the file in order, its format is one a copy by frames can rely on, and a header
// written for a piece of it reads back with the same format, audio size and metadata.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "wave/byte_source.h"
#include "wave/header_writer.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace {

namespace w = clipwerk::wave;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "layout_fuzzer: %s\n", what);
        std::abort();
    }
}

w::LayoutVerdict Read(std::span<const uint8_t> bytes, w::WaveLayout* layout) {
    w::MemoryByteSource source(bytes);
    return w::ReadWaveLayout(source, layout);
}

void CheckFormat(const w::AudioFormat& f) {
    Require(f.channels > 0 && f.samplesPerSec > 0, "accepted no channels or no rate");
    Require(f.blockAlign == f.channels * (f.bitsPerSample / 8), "accepted a wrong block align");
    // The product is taken in 64 bits because a 32-bit one could wrap and match by chance:
    // 0x40000000 frames a second of 4 bytes would give 0.
    Require(uint64_t{f.samplesPerSec} * f.blockAlign == f.avgBytesPerSec,
            "accepted a wrong byte rate");
    Require(f.validBits <= f.bitsPerSample, "accepted more valid bits than bits");
}

void CheckPlaces(std::span<const uint8_t> bytes, const w::WaveLayout& layout) {
    const uint64_t end = layout.riffEnd < bytes.size() ? layout.riffEnd : bytes.size();
    Require(layout.fileSize == bytes.size() && layout.riffEnd <= bytes.size(),
            "RIFF past the file");
    Require(layout.data.body() + layout.data.size <= end, "audio past the RIFF chunk");
    Require(layout.fmt.body() + layout.fmt.size <= end, "fmt past the RIFF chunk");
    uint64_t last = 0;
    for (const w::ChunkPlace& chunk : layout.chunks) {
        // The RIFF header takes the first 12 bytes, so no chunk can begin before them. A gap
        // between chunks is allowed, since a chunk of odd size is followed by a pad byte: a body
        // at 20 with 5 bytes sets last to 25, and the next chunk at 26 passes.
        Require(chunk.offset >= 12 && chunk.offset >= last, "chunks out of order");
        Require(chunk.body() + chunk.size <= end, "a chunk past the RIFF chunk");
        last = chunk.body() + chunk.size;
    }
    // The subtraction cannot wrap, because riffEnd was required above to be at most the file's
    // size.
    Require(layout.trailingBytes == bytes.size() - layout.riffEnd, "trailing bytes miscounted");
}

// A piece of the middle third, written with its metadata, reads back as written.
void CheckPiece(std::span<const uint8_t> bytes, const w::WaveLayout& layout,
                const w::Metadata& source) {
    // The piece starts a third of the way in and runs to the last frame: 10 frames give first 3
    // and 7 frames. With 1 or 2 frames it is the whole audio, and with none it is empty.
    const uint64_t first = layout.frames() / 3;
    const uint64_t frames = layout.frames() - first;
    const w::Metadata piece = w::PieceMetadata(source, first, frames);
    const uint64_t size = frames * layout.format.blockAlign;
    const w::WaveHeader header = w::MakeWaveHeader(layout.format, size, w::MetadataChunks(piece));
    std::vector<uint8_t> file = header.bytes;
    // Nothing checks bounds here or in the insert below; both rely on CheckPlaces having shown
    // that the audio lies inside the bytes, so it must run before this function.
    const auto audio = bytes.begin() + static_cast<ptrdiff_t>(layout.data.body() +
                                                              first * layout.format.blockAlign);
    file.insert(file.end(), audio, audio + static_cast<ptrdiff_t>(size));
    // Whatever FileLength counts beyond the header and the audio is filled with zeros, so that the
    // file has the length belonging to its header before it is read back.
    file.resize(w::FileLength(header, size), 0);
    w::WaveLayout back;
    Require(Read(file, &back).accepted(), "a written header is refused");
    Require(back.format == layout.format && back.data.size == size,
            "a written header reads differently");
    w::MemoryByteSource again(file);
    w::Metadata read;
    Require(w::ExtractMetadata(again, 0, back, &read).accepted(), "written metadata is refused");
    // The label counts are compared here so that the loop below can index both lists with the same
    // i.
    Require(read.bext == piece.bext && read.ixml == piece.ixml && read.listInfo == piece.listInfo &&
                read.cues == piece.cues && read.labels.size() == piece.labels.size(),
            "written metadata reads differently");
    for (size_t i = 0; i < read.labels.size(); ++i) {
        Require(read.labels[i].body == piece.labels[i].body, "a written label reads differently");
    }
    for (const w::CuePoint& cue : read.cues) {
        // Offsets count from the piece's first frame, not the source's: a piece of 7 frames allows
        // 0 to 6, and an empty piece allows no cue point.
        Require(cue.sampleOffset < frames, "a cue point outside its piece");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    w::WaveLayout layout;
    const w::LayoutVerdict verdict = Read(bytes, &layout);
    w::WaveLayout again;
    // The second reading fills its own layout, so a verdict that hangs on leftover state or
    // uninitialised memory can show as a difference. The checks below use the first layout.
    const w::LayoutVerdict second = Read(bytes, &again);
    Require(verdict.fault == second.fault && verdict.offset == second.offset &&
                verdict.detail == second.detail,
            "two readings of the same bytes differ");
    // Stands before the return for refused files, so accepted and refused verdicts alike must have
    // a description.
    Require(!w::DescribeLayoutFault(verdict).empty(), "a verdict without words");
    if (!verdict.accepted()) return 0;
    CheckFormat(layout.format);
    CheckPlaces(bytes, layout);
    w::MemoryByteSource source(bytes);
    w::Metadata metadata;
    // Metadata may be refused although the layout was accepted; that is no failure, and only the
    // piece check is left out.
    if (w::ExtractMetadata(source, 0, layout, &metadata).accepted()) {
        CheckPiece(bytes, layout, metadata);
    }
    return 0;
}
