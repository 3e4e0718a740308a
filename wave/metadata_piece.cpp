// A piece's descriptive chunks, made from its source's.
#include <algorithm>

#include "wave/le_bytes.h"
#include "wave/metadata.h"

namespace clipwerk::wave {

namespace {

bool Inside(const CuePoint& cue, uint64_t firstFrame, uint64_t frames) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids a sum that could
    // overflow. With firstFrame 1000 and 500 frames, offsets 1000 to 1499 are inside and 1500 is
    // not.
    return cue.sampleOffset >= firstFrame && cue.sampleOffset - firstFrame < frames;
}

// The points of the piece, moved to its start. A position that followed the sample offset
// (what writers set) follows it still; another one is kept as it was.
std::vector<CuePoint> PieceCues(const std::vector<CuePoint>& cues, uint64_t firstFrame,
                                uint64_t frames) {
    std::vector<CuePoint> kept;
    for (CuePoint cue : cues) {
        if (!Inside(cue, firstFrame, frames)) continue;
        const auto shifted = static_cast<uint32_t>(cue.sampleOffset - firstFrame);
        // Compared before the sample offset is overwritten, or the match would be lost. With
        // firstFrame 1000, a point with both at 1200 gets 200 for both.
        if (cue.position == cue.sampleOffset) cue.position = shifted;
        cue.sampleOffset = shifted;
        kept.push_back(cue);
    }
    return kept;
}

bool HasCue(const std::vector<CuePoint>& cues, uint32_t id) {
    return std::any_of(cues.begin(), cues.end(),
                       [id](const CuePoint& cue) { return cue.id == id; });
}

void Add(std::vector<MetaChunk>& chunks, const char* id, const ChunkBody& body) {
    MetaChunk chunk;
    std::copy_n(id, 4, chunk.id);
    chunk.body = body;
    chunks.push_back(std::move(chunk));
}

}  // namespace

Metadata PieceMetadata(const Metadata& source, uint64_t firstFrame, uint64_t frames) {
    Metadata piece = source;
    if (const std::optional<uint64_t> reference = source.timeReference()) {
        // A reference was found, so bext is present and long enough for the write; its length
        // stays the same.
        StoreLe(*piece.bext, kBextTimeReference, *reference + firstFrame, 8);
    }
    piece.cues = PieceCues(source.cues, firstFrame, frames);
    piece.labels.clear();
    for (const CueLabel& label : source.labels) {
        // Cue ids are not renumbered, so label bodies can be copied unchanged. Labels whose point
        // fell outside the piece are left out.
        if (HasCue(piece.cues, label.cueId)) piece.labels.push_back(label);
    }
    return piece;
}

std::vector<MetaChunk> MetadataChunks(const Metadata& metadata) {
    std::vector<MetaChunk> chunks;
    if (metadata.bext) Add(chunks, "bext", *metadata.bext);
    if (metadata.ixml) Add(chunks, "iXML", *metadata.ixml);
    if (metadata.listInfo) Add(chunks, "LIST", *metadata.listInfo);
    // Empty cue and label lists write no chunk, whereas a bext, iXML or INFO body is written
    // whenever it is present.
    if (!metadata.cues.empty()) Add(chunks, "cue ", CueBody(metadata.cues));
    if (!metadata.labels.empty()) Add(chunks, "LIST", AdtlBody(metadata.labels));
    return chunks;
}

}  // namespace clipwerk::wave
