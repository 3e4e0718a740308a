/*
 * Walks a RIFF, RF64 or BW64 file from its head to the end of its RIFF chunk and records where
 * each chunk lies, without asking for any audio. ReadWaveLayout clears the caller's WaveLayout and
 * hands it to a LayoutWalk, which fills it in three steps: head, chunks, final checks. For RF64
 * and BW64 the ds64 chunk is parsed in the first step, because the sizes met later may be looked
 * up in it. The first fault ends the walk and comes back as a LayoutVerdict, which
 * DescribeLayoutFault turns into a sentence.
 */
#include "wave/wave_layout.h"

#include <cstring>
#include <limits>

#include "wave/ds64.h"
#include "wave/le_bytes.h"
#include "wave/positioned_reader.h"

namespace clipwerk::wave {

// Compares exactly four bytes with no regard to a terminator, so `name` must hold at least four
// characters: "fmt " needs its space.
bool ChunkPlace::Is(const char* name) const { return std::memcmp(id, name, 4) == 0; }

// The first chunk in file order wins where an id repeats. The pointer goes into `chunks` and dies
// when that vector is changed or destroyed. Asking for "fmt " or "data" gives null, as Take keeps
// those two out of the list.
const ChunkPlace* WaveLayout::Find(const char* id) const {
    for (const ChunkPlace& chunk : chunks) {
        if (chunk.Is(id)) return &chunk;
    }
    return nullptr;
}

namespace {

// Room enough for any real file; a file of nothing but empty chunks must not grow the list
// without bound.
constexpr size_t kMaxChunks = 16384;
// This limit and the next bound the buffers that are allocated from sizes the file itself states.
constexpr uint64_t kMaxFmtBody = 4096;
constexpr uint64_t kMaxDs64Body = 65536;
constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();

LayoutVerdict Fault(LayoutFault fault, uint64_t offset = 0, uint64_t detail = 0) {
    return {fault, offset, detail, {}};
}

// Saturates instead of wrapping. With start 20 and a size of 2^64 - 1 a plain sum would be 19 and
// pass every end check; here it becomes kNoEnd, which lies past the end of the file.
uint64_t EndOf(uint64_t start, uint64_t size) {
    return size > kNoEnd - start ? kNoEnd : start + size;
}

class LayoutWalk {
public:
    LayoutWalk(ByteSource& source, WaveLayout* layout)
        : source_(source), in_(source, 0), layout_(*layout) {}

    // The order matters: WalkChunks needs riffEnd and the ds64 sizes from ReadHead, and Finish
    // relies on WalkChunks having refused a RIFF chunk that ends behind the file.
    LayoutVerdict Run() {
        LayoutVerdict verdict = ReadHead();
        if (verdict.accepted()) verdict = WalkChunks();
        if (verdict.accepted()) verdict = Finish();
        return verdict;
    }

private:
    LayoutVerdict ReadFailed() { return Fault(LayoutFault::kReadFailed, 0, in_.firstError()); }

    // Reads `bytes.size()` bytes at `offset`; a short read is a file cut short.
    LayoutVerdict Read(uint64_t offset, std::span<uint8_t> bytes) {
        bool complete = false;
        if (!in_.ReadAt(offset, bytes.data(), bytes.size(), &complete)) return ReadFailed();
        if (!complete) return Fault(LayoutFault::kTruncated, offset);
        return {};
    }

    LayoutVerdict ReadHead() {
        if (!source_.Size(&layout_.fileSize))
            return Fault(LayoutFault::kReadFailed, 0, source_.LastError());
        uint8_t head[12];
        if (LayoutVerdict v = Read(0, head); !v.accepted()) return v;
        if (IdIs(head, 0, "RIFF"))
            layout_.container = Container::kRiff;
        else if (IdIs(head, 0, "RF64"))
            layout_.container = Container::kRf64;
        else if (IdIs(head, 0, "BW64"))
            layout_.container = Container::kBw64;
        else
            return Fault(LayoutFault::kNotRiff);
        if (!IdIs(head, 8, "WAVE")) return Fault(LayoutFault::kNotWave, 8);
        // The RIFF size counts from byte 8, so a field of 36 puts riffEnd at 44. In a plain RIFF
        // file the field is taken as it stands, even at 0xFFFFFFFF.
        uint64_t riffSize = LoadU32(head, 4);
        if (layout_.container != Container::kRiff) {
            if (LayoutVerdict v = ReadDs64(); !v.accepted()) return v;
            if (riffSize == kDeferredSize) riffSize = ds64_.riffSize;
        }
        layout_.riffEnd = EndOf(8, riffSize);
        return {};
    }

    // The ds64 chunk must come first: every size behind it may defer to it.
    LayoutVerdict ReadDs64() {
        uint8_t header[8];
        if (LayoutVerdict v = Read(12, header); !v.accepted()) {
            // A file that ends within these eight bytes has no ds64 chunk at all, hence kNoDs64;
            // one that ends within the body below stays kTruncated.
            return v.fault == LayoutFault::kTruncated ? Fault(LayoutFault::kNoDs64, 12) : v;
        }
        const uint32_t size = LoadU32(header, 4);
        if (!IdIs(header, 0, "ds64") || size < kDs64BodySize || size > kMaxDs64Body) {
            return Fault(LayoutFault::kNoDs64, 12);
        }
        std::vector<uint8_t> body(size);
        if (LayoutVerdict v = Read(20, body); !v.accepted()) return v;
        if (ParseDs64(body, &ds64_) != Ds64Parse::kOk) return Fault(LayoutFault::kDs64Table, 12);
        layout_.sampleCount = ds64_.sampleCount;
        return {};
    }

    // A 32-bit size of 0xFFFFFFFF in RF64 defers to ds64: the data chunk's to its data size,
    // any other's to its table.
    bool SizeOf(const uint8_t* id, uint32_t field, uint64_t* size) const {
        *size = field;
        if (layout_.container == Container::kRiff || field != kDeferredSize) return true;
        if (std::memcmp(id, "data", 4) == 0) {
            *size = ds64_.dataSize;
            return true;
        }
        // The first entry with the id is used, so two deferring chunks of the same id get the same
        // size.
        for (const Ds64::Entry& entry : ds64_.table) {
            if (std::memcmp(entry.id, id, 4) == 0) {
                *size = entry.size;
                return true;
            }
        }
        return false;
    }

    LayoutVerdict WalkChunks() {
        const uint64_t limit =
            layout_.riffEnd < layout_.fileSize ? layout_.riffEnd : layout_.fileSize;
        // The walk starts at the first chunk again, so a ds64 chunk already parsed is also listed
        // in `chunks`. A RIFF size of 0 gives a limit of 8, below this start; the loop's first
        // test then keeps `limit - at` from wrapping.
        uint64_t at = 12;
        size_t count = 0;
        // Fewer than a chunk header's bytes at the end are pad, as some writers leave it.
        while (at <= limit && limit - at >= 8) {
            if (++count > kMaxChunks) return Fault(LayoutFault::kTooManyChunks, at, kMaxChunks);
            ChunkPlace chunk;
            if (LayoutVerdict v = ReadChunkHeader(at, &chunk); !v.accepted()) return v;
            if (LayoutVerdict v = Take(chunk); !v.accepted()) return v;
            if (LayoutVerdict v = SkipPad(chunk, limit, &at); !v.accepted()) return v;
        }
        // Tested after the walk, so that a chunk which itself runs past the file is reported
        // first, with its own offset. Passing it guarantees riffEnd <= fileSize.
        if (layout_.riffEnd > layout_.fileSize)
            return Fault(LayoutFault::kTruncated, layout_.fileSize);
        return {};
    }

    LayoutVerdict ReadChunkHeader(uint64_t at, ChunkPlace* chunk) {
        uint8_t header[8];
        if (LayoutVerdict v = Read(at, header); !v.accepted()) return v;
        if (!PrintableId(header)) return Fault(LayoutFault::kChunkId, at);
        std::memcpy(chunk->id, header, 4);
        chunk->offset = at;
        if (!SizeOf(header, LoadU32(header, 4), &chunk->size))
            return Fault(LayoutFault::kNoTableSize, at);
        const uint64_t end = EndOf(chunk->body(), chunk->size);
        // The file's end is tested before the RIFF chunk's. In a file of 1000 bytes, a data chunk
        // at 36 with size 2000 would end at 2044 and is reported as kDataPastEnd, whatever riffEnd
        // is.
        if (end > layout_.fileSize) {
            const bool data = chunk->Is("data");
            return Fault(data ? LayoutFault::kDataPastEnd : LayoutFault::kTruncated, at,
                         chunk->size);
        }
        if (end > layout_.riffEnd) return Fault(LayoutFault::kChunkPastRiff, at, chunk->size);
        return {};
    }

    // RIFF pads odd chunks to even length. No chunk id begins with a zero byte, so a zero
    // there is the pad; any other byte begins the next id, from writers that left it out.
    LayoutVerdict SkipPad(const ChunkPlace& chunk, uint64_t limit, uint64_t* next) {
        *next = chunk.body() + chunk.size;
        // An odd chunk that ends right at the limit needs no pad. Otherwise, a body at 20 with
        // size 5 ends at 25: a zero there moves the next chunk to 26, any other byte leaves it at
        // 25.
        if (chunk.size % 2 == 0 || *next >= limit) return {};
        uint8_t pad[1];
        if (LayoutVerdict v = Read(*next, pad); !v.accepted()) return v;
        if (pad[0] == 0) ++*next;
        return {};
    }

    // fmt and data may come in either order but just once each, while other ids may repeat.
    LayoutVerdict Take(const ChunkPlace& chunk) {
        if (chunk.Is("fmt ")) return TakeFmt(chunk);
        if (chunk.Is("data")) {
            if (haveData_) return Fault(LayoutFault::kTwoData, chunk.offset);
            haveData_ = true;
            layout_.data = chunk;
            return {};
        }
        layout_.chunks.push_back(chunk);
        return {};
    }

    LayoutVerdict TakeFmt(const ChunkPlace& chunk) {
        if (haveFmt_) return Fault(LayoutFault::kTwoFmt, chunk.offset);
        // Comes before the cast and the allocation, so the size fits size_t and the buffer stays
        // small.
        if (chunk.size > kMaxFmtBody)
            return Fault(LayoutFault::kFmtTooLarge, chunk.offset, chunk.size);
        std::vector<uint8_t> body(static_cast<size_t>(chunk.size));
        if (LayoutVerdict v = Read(chunk.body(), body); !v.accepted()) return v;
        // Prepared as a refusal that carries the parser's own verdict; it is dropped when the
        // format is accepted.
        LayoutVerdict verdict = Fault(LayoutFault::kFormat, chunk.offset);
        verdict.format = ParseAudioFormat(body, &layout_.format);
        if (!verdict.format.accepted()) return verdict;
        haveFmt_ = true;
        layout_.fmt = chunk;
        return {};
    }

    LayoutVerdict Finish() {
        if (!haveFmt_) return Fault(LayoutFault::kNoFmt);
        if (!haveData_) return Fault(LayoutFault::kNoData);
        layout_.trailingBytes = layout_.fileSize - layout_.riffEnd;
        // An ID3v1 tag is the last 128 bytes of a file and begins with "TAG". Asking for 128
        // trailing bytes keeps the test wholly behind the RIFF chunk, so audio that happens to
        // hold those letters is not taken for a tag.
        if (layout_.trailingBytes >= 128) {
            uint8_t tag[3];
            if (LayoutVerdict v = Read(layout_.fileSize - 128, tag); !v.accepted()) return v;
            layout_.id3v1Behind = std::memcmp(tag, "TAG", 3) == 0;
        }
        return {};
    }

    ByteSource& source_;
    PositionedReader in_;
    WaveLayout& layout_;
    // Keeps its defaults in a plain RIFF file, where SizeOf returns before looking at it.
    Ds64 ds64_;
    bool haveFmt_ = false;
    bool haveData_ = false;
};

// With no default case, compilers can warn when a new LayoutFault has no text; the last return
// catches values outside the enum.
const char* FaultText(LayoutFault fault) {
    switch (fault) {
        case LayoutFault::kNone:
            return "the file is accepted";
        case LayoutFault::kReadFailed:
            return "the file cannot be read";
        case LayoutFault::kNotRiff:
            return "the file is not a RIFF, RF64 or BW64 file";
        case LayoutFault::kNotWave:
            return "the RIFF file is not a WAVE file";
        case LayoutFault::kNoDs64:
            return "the RF64 file has no whole ds64 chunk first";
        case LayoutFault::kDs64Table:
            return "the ds64 chunk's table runs past its end";
        case LayoutFault::kNoTableSize:
            return "a chunk defers its size to the ds64 table, which has none for it";
        case LayoutFault::kChunkId:
            return "a chunk's id is not four printable characters";
        case LayoutFault::kTooManyChunks:
            return "the file holds too many chunks";
        case LayoutFault::kTruncated:
            return "the file is truncated: it ends inside a chunk";
        case LayoutFault::kDataPastEnd:
            return "the data chunk claims more bytes than the file holds";
        case LayoutFault::kChunkPastRiff:
            return "a chunk runs past the end of the RIFF chunk";
        case LayoutFault::kNoFmt:
            return "the file has no fmt chunk";
        case LayoutFault::kNoData:
            return "the file has no data chunk";
        case LayoutFault::kTwoFmt:
            return "the file has two fmt chunks";
        case LayoutFault::kTwoData:
            return "the file has two data chunks";
        case LayoutFault::kFmtTooLarge:
            return "the fmt chunk is too large";
        case LayoutFault::kFormat:
            return "the format is refused";
    }
    return "the file is refused";
}

}  // namespace

// The reset matters when a layout is used again, since chunks are appended to its list. After a
// refusal it holds what was gathered up to the fault, so check the verdict before using it.
LayoutVerdict ReadWaveLayout(ByteSource& source, WaveLayout* layout) {
    *layout = WaveLayout{};
    return LayoutWalk(source, layout).Run();
}

std::string DescribeLayoutFault(const LayoutVerdict& verdict) {
    std::string text = verdict.fault == LayoutFault::kFormat ? FormatFaultText(verdict.format.fault)
                                                             : FaultText(verdict.fault);
    if (verdict.fault == LayoutFault::kFormat) {
        text += " (" + std::to_string(verdict.format.detail) + ")";
    }
    // Offset 0 stands for no position, so kNoFmt gets none, while kNotWave ends in "(at byte 8)".
    if (verdict.offset != 0) text += " (at byte " + std::to_string(verdict.offset) + ")";
    return text;
}

}  // namespace clipwerk::wave
