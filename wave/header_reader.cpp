#include "wave/header_reader.h"

#include <bit>
#include <cstring>

namespace clipwerk::wave {

namespace {

// Fields are copied straight from the file's little-endian bytes.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kMaxChunkSize = 0x7FFFFFFFu;

class Walker {
public:
    Walker(ByteSource& source, ChunkLog* chunks) : source_(source), chunks_(chunks) {}

    // Reads up to `size` bytes into `field`, whose undelivered bytes stay as they were.
    bool Field(void* field, size_t size, size_t* got = nullptr) {
        uint8_t bytes[8] = {};
        size_t delivered = 0;
        if (!source_.Read(bytes, size, &delivered)) {
            return false;
        }
        std::memcpy(field, bytes, delivered);
        offset_ += delivered;
        if (got != nullptr) {
            *got = delivered;
        }
        return true;
    }

    // Reads exactly `size` bytes; *complete tells whether all of them arrived.
    bool Exact(void* field, size_t size, bool* complete) {
        size_t got = 0;
        const bool ok = Field(field, size, &got);
        *complete = got == size;
        return ok;
    }

    bool Skip(int64_t distance) {
        uint64_t position = 0;
        if (!source_.Skip(distance, &position)) {
            return false;
        }
        offset_ = position;
        return true;
    }

    void Saw(const char* id, uint64_t at, uint32_t size) {
        if (chunks_ != nullptr) {
            ChunkSeen seen{};
            std::memcpy(seen.id, id, 4);
            seen.offset = at;
            seen.size = size;
            chunks_->Add(seen);
        }
    }

    uint64_t offset() const { return offset_; }
    ByteSource& source() { return source_; }

private:
    ByteSource& source_;
    ChunkLog* chunks_;
    uint64_t offset_ = 0;
};

bool Is(const char* field, const char* id) { return std::memcmp(field, id, 4) == 0; }

HeaderVerdict Fault(HeaderFault fault, int32_t detail = 0) { return HeaderVerdict{fault, detail}; }

HeaderVerdict ReadFailed(Walker& walker) {
    return Fault(HeaderFault::kReadFailed, walker.source().LastError());
}

// The fixed part: RIFF, its size against the file's, WAVE, and the fmt chunk's PCM fields.
HeaderVerdict ReadFixedPart(Walker& in, WaveFormatInfo* info, HeaderPositions* positions) {
    if (!in.Field(info->szRiff, 4)) return ReadFailed(in);
    if (!Is(info->szRiff, "RIFF")) return Fault(HeaderFault::kNotRiff);
    positions->riffSize = 4;
    if (!in.Field(&info->dwRiffSize, 4)) return ReadFailed(in);
    uint64_t fileSize = 0;
    if (!in.source().Size(&fileSize)) return ReadFailed(in);
    if (fileSize != uint64_t{info->dwRiffSize} + 8) return Fault(HeaderFault::kFileSize);
    if (!in.Field(info->szWave, 4)) return ReadFailed(in);
    if (!Is(info->szWave, "WAVE")) return Fault(HeaderFault::kNotWave);
    const uint64_t fmtAt = in.offset();
    if (!in.Field(info->szFmt, 4)) return ReadFailed(in);
    if (!Is(info->szFmt, "fmt ")) return Fault(HeaderFault::kNotFmt);
    if (!in.Field(&info->dwFmtSize, 4)) return ReadFailed(in);
    in.Saw("fmt ", fmtAt, static_cast<uint32_t>(info->dwFmtSize));
    if (!in.Field(&info->wFormatTag, 2)) return ReadFailed(in);
    if (info->wFormatTag != 1) return Fault(HeaderFault::kFormatTag, info->wFormatTag);
    if (!in.Field(&info->nChannels, 2)) return ReadFailed(in);
    if (info->nChannels != 1 && info->nChannels != 2) {
        return Fault(HeaderFault::kChannels, info->nChannels);
    }
    if (!in.Field(&info->nSamplesPerSec, 4) || !in.Field(&info->nAvgBytesPerSec, 4)) {
        return ReadFailed(in);
    }
    if (!in.Field(&info->nBlockAlign, 2)) return ReadFailed(in);
    if (info->nBlockAlign != 2 && info->nBlockAlign != 4) {
        return Fault(HeaderFault::kBlockAlign, info->nBlockAlign);
    }
    if (!in.Field(&info->wBitsPerSample, 2)) return ReadFailed(in);
    if (info->wBitsPerSample != 16) return Fault(HeaderFault::kBitsPerSample, info->wBitsPerSample);
    // The rest of a longer fmt body is skipped; a shorter one moves back, as its size says.
    if (!in.Skip(int64_t{info->dwFmtSize} - 16)) {
        return Fault(HeaderFault::kSeekFailed, in.source().LastError());
    }
    return {};
}

// RIFF pads odd-sized chunks to even length. No chunk id begins with a zero byte, so a zero
// here is the pad; any other byte begins the next id, from writers that left the pad out.
HeaderVerdict SkipPad(Walker& in, uint32_t size) {
    if (size % 2 == 0) {
        return {};
    }
    uint8_t pad = 0;
    size_t got = 0;
    if (!in.Field(&pad, 1, &got)) return ReadFailed(in);
    if (got == 1 && pad != 0 && !in.Skip(-1)) {
        return Fault(HeaderFault::kSeekFailed, in.source().LastError());
    }
    return {};
}

// An odd-sized fmt chunk is padded like any other chunk; a size below 16 leaves no body to pad.
HeaderVerdict SkipFmtPad(Walker& in, int32_t fmtSize) {
    return fmtSize > 16 ? SkipPad(in, static_cast<uint32_t>(fmtSize)) : HeaderVerdict{};
}

// A fact chunk: its size, then the sample count as its first four body bytes.
HeaderVerdict ReadFact(Walker& in, WaveFormatInfo* info, uint32_t size) {
    const size_t countBytes = size < 4 ? size : 4;
    bool complete = false;
    if (!in.Exact(&info->dwSampleLength, countBytes, &complete)) return ReadFailed(in);
    if (!complete) return Fault(HeaderFault::kNoData);
    if (size > 4 && !in.Skip(int64_t{size} - 4)) {
        return Fault(HeaderFault::kSeekFailed, in.source().LastError());
    }
    return SkipPad(in, size);
}

HeaderVerdict WalkToData(Walker& in, WaveFormatInfo* info, HeaderPositions* positions) {
    for (;;) {
        const uint64_t at = in.offset();
        char id[4] = {};
        uint32_t size = 0;
        bool complete = false;
        if (!in.Exact(id, 4, &complete)) return ReadFailed(in);
        if (!complete) return Fault(HeaderFault::kNoData);
        const uint64_t sizeAt = in.offset();
        if (!in.Exact(&size, 4, &complete)) return ReadFailed(in);
        if (!complete) return Fault(HeaderFault::kNoData);
        in.Saw(id, at, size);
        if (Is(id, "data")) {
            // Positions are 32-bit file offsets; a data chunk beyond them cannot be patched.
            if (in.offset() > UINT32_MAX) {
                return Fault(HeaderFault::kChunkTooLarge, static_cast<int32_t>(size));
            }
            positions->dataSize = static_cast<uint32_t>(sizeAt);
            info->dwDataSize = size;
            positions->data = static_cast<uint32_t>(in.offset());
            return {};
        }
        if (size > kMaxChunkSize) {
            return Fault(HeaderFault::kChunkTooLarge, static_cast<int32_t>(size));
        }
        HeaderVerdict verdict;
        if (Is(id, "fact")) {
            info->dwFactSize = size;
            verdict = ReadFact(in, info, size);
        } else if (!in.Skip(size)) {
            verdict = Fault(HeaderFault::kSeekFailed, in.source().LastError());
        } else {
            verdict = SkipPad(in, size);
        }
        if (!verdict.accepted()) {
            return verdict;
        }
    }
}

}  // namespace

void ChunkLog::Add(const ChunkSeen& chunk) {
    if (kept_ < first_.size()) {
        first_[kept_++] = chunk;
    }
    last_ = chunk;
    ++count_;
}

HeaderVerdict ReadWaveHeader(ByteSource& source, WaveFormatInfo* info, HeaderPositions* positions,
                             ChunkLog* chunks) {
    Walker walker(source, chunks);
    const HeaderVerdict fixed = ReadFixedPart(walker, info, positions);
    if (!fixed.accepted()) {
        return fixed;
    }
    const HeaderVerdict padded = SkipFmtPad(walker, info->dwFmtSize);
    if (!padded.accepted()) {
        return padded;
    }
    return WalkToData(walker, info, positions);
}

}  // namespace clipwerk::wave
