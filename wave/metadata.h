// The descriptive chunks of a recording that its pieces and combined files carry: bext with
// its time reference, iXML, LIST INFO, and the cue points with their LIST adtl labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wave/byte_source.h"
#include "wave/header_writer.h"
#include "wave/wave_layout.h"

namespace clipwerk::wave {

using ChunkBody = std::vector<uint8_t>;

struct CuePoint {
    uint32_t id = 0;
    uint32_t position = 0;  // in play order; writers set it to the sample offset
    char chunk[4] = {'d', 'a', 't', 'a'};
    uint32_t chunkStart = 0;
    uint32_t blockStart = 0;
    uint32_t sampleOffset = 0;  // the frame it marks

    bool operator==(const CuePoint&) const = default;
};

// A labl, note or ltxt entry of LIST adtl; its body begins with the cue point's id.
struct CueLabel {
    char kind[4] = {};
    uint32_t cueId = 0;
    ChunkBody body;
};

struct Metadata {
    std::optional<ChunkBody> bext;
    std::optional<ChunkBody> ixml;
    std::optional<ChunkBody> listInfo;  // the LIST body, "INFO" first
    std::vector<CuePoint> cues;
    std::vector<CueLabel> labels;

    // bext's time reference: the recording's first frame, counted in frames since midnight.
    std::optional<uint64_t> timeReference() const;
};

constexpr size_t kBextTimeReference = 338;  // TimeReferenceLow, then TimeReferenceHigh

enum class MetadataFault { kNone, kReadFailed, kTooLarge, kCue, kAdtl };

struct MetadataVerdict {
    MetadataFault fault = MetadataFault::kNone;
    uint64_t offset = 0;  // of the chunk
    int error = 0;        // of a failed read

    bool accepted() const { return fault == MetadataFault::kNone; }
};

// The cue chunk's points; false when its count runs past its body.
bool ParseCue(std::span<const uint8_t> body, std::vector<CuePoint>* cues);
// The labels of a LIST adtl body ("adtl" first); false when an entry runs past it.
bool ParseAdtl(std::span<const uint8_t> body, std::vector<CueLabel>* labels);

// Their bodies again, for the chunks written.
ChunkBody CueBody(const std::vector<CuePoint>& cues);
ChunkBody AdtlBody(const std::vector<CueLabel>& labels);

// Reads the descriptive chunks of a file whose layout was read. The source stands at
// `position`; where it is left is unspecified. The first chunk of each kind counts.
MetadataVerdict ExtractMetadata(ByteSource& source, uint64_t position, const WaveLayout& layout,
                                Metadata* metadata);

// A piece's metadata: the time reference advanced by its first frame, the cue points within
// [firstFrame, firstFrame + frames) shifted to its start with their labels, the rest copied.
Metadata PieceMetadata(const Metadata& source, uint64_t firstFrame, uint64_t frames);

// The chunks to write between fmt and data, in the order bext, iXML, LIST INFO, cue, LIST adtl.
std::vector<MetaChunk> MetadataChunks(const Metadata& metadata);

const char* MetadataFaultText(MetadataFault fault);

}  // namespace clipwerk::wave
