// Reads the descriptive chunks of a source whose layout is known.
#include <cstring>

#include "wave/le_bytes.h"
#include "wave/metadata.h"
#include "wave/positioned_reader.h"

namespace clipwerk::wave {

namespace {

// iXML of a long take runs to some hundred kilobytes; more is not a description.
constexpr uint64_t kMaxBody = 16u << 20;

// Carries one reader across all chunks, so its idea of the source's position holds only while
// nothing else moves the source.
class Extraction {
public:
    Extraction(ByteSource& source, uint64_t position, Metadata* metadata)
        : in_(source, position), metadata_(*metadata) {}

    MetadataVerdict Take(const ChunkPlace& chunk) {
        const bool list = chunk.Is("LIST");
        // Other chunks are passed over before any read, so their size does not matter. A LIST has
        // to be read whole before its type is known, so the size limit applies to it whatever it
        // holds; a LIST that is neither INFO nor adtl is then dropped.
        if (!chunk.Is("bext") && !chunk.Is("iXML") && !chunk.Is("cue ") && !list) return {};
        ChunkBody body;
        if (MetadataVerdict v = ReadBody(chunk, &body); !v.accepted()) return v;
        if (chunk.Is("bext"))
            Keep(metadata_.bext, std::move(body));
        else if (chunk.Is("iXML"))
            Keep(metadata_.ixml, std::move(body));
        else if (chunk.Is("cue "))
            return TakeCue(chunk, body);
        else if (body.size() >= 4 && IdIs(body, 0, "INFO"))
            Keep(metadata_.listInfo, std::move(body));
        else if (body.size() >= 4 && IdIs(body, 0, "adtl"))
            return TakeAdtl(chunk, body);
        return {};
    }

private:
    static void Keep(std::optional<ChunkBody>& slot, ChunkBody&& body) {
        // A later chunk of the same kind is read but its body is discarded.
        if (!slot) slot = std::move(body);
    }

    MetadataVerdict ReadBody(const ChunkPlace& chunk, ChunkBody* body) {
        // Checked before the resize, so a declared size cannot demand more than 16 MiB of memory;
        // exactly 16 MiB still passes.
        if (chunk.size > kMaxBody) return {MetadataFault::kTooLarge, chunk.offset, 0};
        body->resize(static_cast<size_t>(chunk.size));
        bool complete = false;
        // A source that ends early counts as a failed read as well, but then no read error was
        // recorded and the verdict's error is 0.
        if (!in_.ReadAt(chunk.body(), body->data(), body->size(), &complete) || !complete) {
            return {MetadataFault::kReadFailed, chunk.offset, in_.firstError()};
        }
        return {};
    }

    MetadataVerdict TakeCue(const ChunkPlace& chunk, const ChunkBody& body) {
        // A flag rather than a test for an empty list: a first cue chunk with a count of 0 still
        // counts as the first, and a later one must not replace it.
        if (seenCue_) return {};
        seenCue_ = true;
        if (!ParseCue(body, &metadata_.cues)) return {MetadataFault::kCue, chunk.offset, 0};
        return {};
    }

    MetadataVerdict TakeAdtl(const ChunkPlace& chunk, const ChunkBody& body) {
        if (seenAdtl_) return {};
        seenAdtl_ = true;
        if (!ParseAdtl(body, &metadata_.labels)) return {MetadataFault::kAdtl, chunk.offset, 0};
        return {};
    }

    PositionedReader in_;
    Metadata& metadata_;
    bool seenCue_ = false;
    bool seenAdtl_ = false;
};

}  // namespace

std::optional<uint64_t> Metadata::timeReference() const {
    // The field takes bytes 338 to 345, so a bext body shorter than 346 bytes has no time
    // reference. The low word comes first: low 0 and high 1 read as 4294967296.
    if (!bext || bext->size() < kBextTimeReference + 8) return std::nullopt;
    return LoadU64(*bext, kBextTimeReference);
}

MetadataVerdict ExtractMetadata(ByteSource& source, uint64_t position, const WaveLayout& layout,
                                Metadata* metadata) {
    *metadata = Metadata{};
    Extraction extraction(source, position, metadata);
    for (const ChunkPlace& chunk : layout.chunks) {
        // The first fault ends the walk; what earlier chunks gave stays in `metadata`.
        if (MetadataVerdict v = extraction.Take(chunk); !v.accepted()) return v;
    }
    return {};
}

const char* MetadataFaultText(MetadataFault fault) {
    switch (fault) {
        case MetadataFault::kNone:
            return "the metadata is accepted";
        case MetadataFault::kReadFailed:
            return "a metadata chunk cannot be read";
        case MetadataFault::kTooLarge:
            return "a metadata chunk is too large";
        case MetadataFault::kCue:
            return "the cue chunk counts more points than it holds";
        case MetadataFault::kAdtl:
            return "a label of the LIST adtl chunk runs past its end";
    }
    // The switch has no default, so only a value outside the enumerators gets here.
    return "the metadata is refused";
}

}  // namespace clipwerk::wave
