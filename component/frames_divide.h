// The second door's divide over any PCM WAVE layout: the source's layout and metadata, the
// plan in 64-bit frames, and the header of the piece being written.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/header_writer.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::component {

// One 1- to 8-byte little-endian field of the source that an in-place divide rewrites.
struct SizeField {
    uint64_t offset = 0;
    uint8_t width = 0;
    uint64_t original = 0;
    uint64_t value = 0;
};

// The fields one step rewrites: at most two, held without allocating on the job's thread.
struct SizeFields {
    SizeField field[2] = {};
    size_t count = 0;

    void Add(const SizeField& one) { field[count++] = one; }
    const SizeField* begin() const { return field; }
    const SizeField* end() const { return field + count; }
};

struct FramesDivide {
    bool active = false;  // the prepared divide came through the second door
    wave::WaveLayout layout;
    wave::Metadata metadata;
    // The source's size fields as they stand: its own 32-bit RIFF and data sizes, and an RF64
    // file's ds64 sizes.
    uint32_t riffField = 0;
    uint32_t dataField = 0;
    uint64_t ds64Riff = 0;
    uint64_t ds64Data = 0;
    uint64_t ds64Samples = 0;
    std::vector<uint64_t> starts;  // each piece's first frame
    std::vector<uint64_t> counts;  // and its frames
    wave::WaveHeader header;       // of the piece being written
    size_t piece = 0;              // and its place in the plan
    // A source that IClipwerk's header check takes and that has no descriptive chunk to carry:
    // its pieces keep the canonical 44-byte header of IClipwerk's, which callers rely on.
    bool canonical = false;

    uint64_t audioBytes() const { return layout.data.size; }
    uint64_t wholeFrames() const { return layout.frames(); }
    uint64_t frameBytes() const { return layout.format.blockAlign; }
    uint64_t pieceBytes(size_t k) const { return counts[k] * frameBytes(); }
    // Where an in-place source ends once it holds only the first piece: behind its audio and
    // the pad byte of an odd size, where the file has that byte.
    uint64_t firstPieceEnd() const {
        const uint64_t end = layout.data.body() + pieceBytes(0);
        return end + (end % 2 == 1 && end < layout.fileSize ? 1 : 0);
    }
    void Clear() { *this = FramesDivide{}; }
};

// Whether the source's pieces are written with the canonical header: a source IClipwerk's check
// takes (16-bit PCM, mono or stereo, fmt first, nothing behind the RIFF chunk) whose metadata
// holds nothing a piece would carry. Any bext, iXML, LIST INFO or cue point keeps the layout's
// header, so that no piece loses them.
bool TakesCanonicalPieces(const wave::WaveLayout& layout, const wave::Metadata& metadata);

// The header of piece k: the source's format, its metadata for that piece, sizes for none.
wave::WaveHeader FramesPieceHeader(const FramesDivide& divide, size_t k);

// The fields an in-place divide rewrites so that the source holds only its first
// `pieceBytes` of audio and ends at `end`: the data size (with an RF64 file's sample count)
// first, then the RIFF size, each in the field that holds it (ds64 where the 32-bit one defers).
SizeFields InPlaceDataFields(const FramesDivide& divide, uint64_t pieceBytes);
SizeFields InPlaceRiffFields(const FramesDivide& divide, uint64_t end);

}  // namespace clipwerk::component
