#include "wave/audio_end.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace clipwerk::wave {

namespace {

// The tail that is searched for chunks behind the audio when the data size cannot tell where
// they begin. Tags with pictures larger than this are found only right behind a data size that
// counts the audio exactly.
constexpr uint64_t kSearchedBytes = 8 * 1024 * 1024;
// Chunks walked one read each from the end of the counted audio.
constexpr int kWalkedChunks = 4096;

// Ids met behind the audio of real files: tags, cue points, broadcast and sampler data, padding.
constexpr const char* kKnownIds[] = {"LIST", "id3 ", "ID3 ", "JUNK", "PAD ", "bext", "cue ",
                                     "smpl", "inst", "acid", "iXML", "_PMX", "DISP", "axml",
                                     "fact", "plst", "labl", "note", "ltxt", "umid", "cart"};

bool Known(const uint8_t* id) {
    return std::any_of(std::begin(kKnownIds), std::end(kKnownIds),
                       [id](const char* known) { return std::memcmp(id, known, 4) == 0; });
}

uint32_t U32(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The end of a chunk whose header is at `at`, with the pad of an odd size when it fits.
uint64_t ChunkEnd(uint64_t at, uint32_t size, uint64_t tail) {
    const uint64_t end = at + 8 + size;
    return size % 2 != 0 && end < tail ? end + 1 : end;
}

// Reads that either deliver all their bytes or do not count; a failure is kept in `end`.
class TailReader {
public:
    TailReader(PositionedReader& in, AudioEnd* end) : in_(in), end_(end) {}

    bool Read(uint64_t at, void* buffer, size_t size) {
        bool complete = false;
        if (!in_.ReadAt(at, buffer, size, &complete)) {
            end_->readFailed = true;
            end_->error = in_.LastError();
            return false;
        }
        return complete;
    }

private:
    PositionedReader& in_;
    AudioEnd* end_;
};

// How many whole chunks follow one another from `at` to exactly `tail`; 0 when they do not.
uint64_t WalkToTail(TailReader& in, uint64_t at, uint64_t tail) {
    uint64_t chunks = 0;
    for (int walked = 0; walked < kWalkedChunks && at + 8 <= tail; ++walked) {
        uint8_t header[8];
        if (!in.Read(at, header, sizeof header) || !PrintableId(header)) {
            return 0;
        }
        at = ChunkEnd(at, U32(header + 4), tail);
        ++chunks;
        if (at == tail) {
            return chunks;
        }
    }
    return 0;
}

// The lowest offset in [from, tail) from which whole chunks run to exactly `tail`, else `tail`.
// A chunk there is a printable id and a size that ends it at `tail` or where such a run begins;
// the lowest one is the outermost, a LIST rather than the last entry inside it.
uint64_t SearchBackwards(TailReader& in, uint64_t from, uint64_t tail) {
    if (tail < from + 8) {
        return tail;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(tail - from));
    if (!in.Read(from, bytes.data(), bytes.size())) {
        return tail;
    }
    std::vector<bool> runs(bytes.size() + 1, false);
    runs[bytes.size()] = true;
    uint64_t lowest = tail;
    for (size_t i = bytes.size() - 8 + 1; i-- > 0;) {
        if (!PrintableId(&bytes[i])) {
            continue;
        }
        const uint64_t end = ChunkEnd(from + i, U32(&bytes[i + 4]), tail);
        if (end <= tail && runs[static_cast<size_t>(end - from)]) {
            runs[i] = true;
            lowest = from + i;
        }
    }
    return lowest;
}

// Whole chunks, or a known chunk cut short, right behind the audio that the data size counts.
bool BehindCountedAudio(TailReader& in, uint64_t counted, AudioEnd* end) {
    uint8_t header[8];
    if (counted + 8 > end->tail || !in.Read(counted, header, sizeof header)) {
        return false;
    }
    if (const uint64_t chunks = WalkToTail(in, counted, end->tail)) {
        end->chunksStart = counted;
        end->chunks = chunks;
        return true;
    }
    if (Known(header)) {
        end->broken = true;
        std::memcpy(end->brokenId, header, 4);
        end->brokenAt = counted;
        end->brokenSize = U32(header + 4);
        return true;
    }
    return false;
}

}  // namespace

AudioEnd FindAudioEnd(PositionedReader& reader, uint64_t fileSize, uint64_t dataPos,
                      uint32_t dataSize, bool id3v1Tag) {
    AudioEnd end;
    TailReader in(reader, &end);
    end.tail = fileSize;
    if (id3v1Tag && fileSize >= dataPos + kId3v1Bytes) {
        end.tail -= kId3v1Bytes;
    }
    end.chunksStart = end.tail;
    // Right behind the audio that the data size counts, and its pad.
    const uint64_t counted = ChunkEnd(dataPos - 8, dataSize, end.tail);
    // Audio that the data size counts to the tail leaves nothing to look for.
    if (counted == end.tail || BehindCountedAudio(in, counted, &end)) {
        return end;
    }
    const uint64_t from =
        std::max(dataPos, end.tail > kSearchedBytes ? end.tail - kSearchedBytes : 0);
    end.chunksStart = SearchBackwards(in, from, end.tail);
    if (end.chunksStart < end.tail) {
        end.chunks = WalkToTail(in, end.chunksStart, end.tail);
    }
    return end;
}

bool KnownChunksAt(PositionedReader& reader, uint64_t at, uint64_t end, char id[4]) {
    AudioEnd ignored;
    TailReader in(reader, &ignored);
    uint8_t header[4];
    if (at + 8 > end || !in.Read(at, header, sizeof header) || !Known(header) ||
        WalkToTail(in, at, end) == 0) {
        return false;
    }
    std::memcpy(id, header, 4);
    return true;
}

}  // namespace clipwerk::wave
