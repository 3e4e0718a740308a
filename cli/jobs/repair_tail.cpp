#include "cli/jobs/repair_tail.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

constexpr uint64_t kId3v1Bytes = 128;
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

bool Printable(const uint8_t* id) {
    return std::all_of(id, id + 4, [](uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; });
}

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

class TailReader {
public:
    TailReader(const std::string& path, RepairTail* scan) : path_(path), scan_(scan) {}

    bool Read(uint64_t at, void* buffer, size_t size) {
        size_t got = 0;
        if (!sys::ReadAt(path_, at, buffer, size, &got, &scan_->error)) {
            scan_->readFailed = true;
            return false;
        }
        return got == size;
    }

private:
    const std::string& path_;
    RepairTail* scan_;
};

// How many whole chunks follow one another from `at` to exactly `tail`; 0 when they do not.
uint64_t WalkToTail(TailReader& in, uint64_t at, uint64_t tail) {
    uint64_t chunks = 0;
    for (int walked = 0; walked < kWalkedChunks && at + 8 <= tail; ++walked) {
        uint8_t header[8];
        if (!in.Read(at, header, sizeof header) || !Printable(header)) {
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
        if (!Printable(&bytes[i])) {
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

}  // namespace

RepairTail ScanRepairTail(const std::string& path, const WaveProbe& probe) {
    RepairTail scan;
    TailReader in(path, &scan);
    scan.tail = probe.fileSize;
    if (probe.id3v1Tag && probe.fileSize >= probe.dataPos + kId3v1Bytes) {
        scan.tail -= kId3v1Bytes;
    }
    scan.chunksStart = scan.tail;
    // Right behind the audio that the data size counts, and its pad.
    const uint64_t counted = ChunkEnd(probe.dataPos - 8, probe.dataSize, scan.tail);
    uint8_t id[4];
    if (counted + 8 <= scan.tail && in.Read(counted, id, sizeof id)) {
        if (const uint64_t chunks = WalkToTail(in, counted, scan.tail)) {
            scan.chunksStart = counted;
            scan.chunks = chunks;
            return scan;
        }
        if (Known(id)) {
            scan.brokenId.assign(reinterpret_cast<const char*>(id), 4);
            scan.brokenAt = counted;
            return scan;
        }
    }
    const uint64_t from =
        std::max(probe.dataPos, scan.tail > kSearchedBytes ? scan.tail - kSearchedBytes : 0);
    scan.chunksStart = SearchBackwards(in, from, scan.tail);
    if (scan.chunksStart < scan.tail) {
        scan.chunks = WalkToTail(in, scan.chunksStart, scan.tail);
    }
    return scan;
}

std::string KnownChunksAt(const std::string& path, uint64_t at, uint64_t end) {
    RepairTail scan;
    TailReader in(path, &scan);
    uint8_t id[4];
    if (at + 8 > end || !in.Read(at, id, sizeof id) || !Known(id) || WalkToTail(in, at, end) == 0) {
        return "";
    }
    return std::string(reinterpret_cast<const char*>(id), 4);
}

}  // namespace clipwerk::cli
