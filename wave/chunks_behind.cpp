#include "wave/chunks_behind.h"

#include <cstring>

#include "wave/positioned_reader.h"

namespace clipwerk::wave {

namespace {

// The pad byte behind an odd-sized body: a zero there is the pad, anything else begins the next
// chunk, from writers that left the pad out (the header reader treats pads the same way).
bool SkipPad(PositionedReader& in, uint64_t* at, uint64_t limit, bool* failed) {
    if (*at % 2 == 0 || *at >= limit) {
        return true;
    }
    uint8_t pad = 1;
    bool complete = false;
    if (!in.ReadAt(*at, &pad, 1, &complete)) {
        *failed = true;
        return false;
    }
    if (complete && pad == 0) {
        ++*at;
    }
    return true;
}

}  // namespace

ChunksBehind WalkChunksBehind(ByteSource& source, uint64_t position, uint64_t audioEnd,
                              uint64_t limit) {
    PositionedReader in(source, position);
    ChunksBehind walk;
    walk.end = audioEnd;
    uint64_t at = audioEnd;
    bool failed = false;
    // The audio's own pad: a data chunk of odd size is padded like any other.
    if (!SkipPad(in, &at, limit, &failed)) {
        walk.readFailed = true;
        walk.error = in.LastError();
        return walk;
    }
    while (at + 8 <= limit) {
        uint8_t header[8] = {};
        bool complete = false;
        if (!in.ReadAt(at, header, sizeof header, &complete)) {
            failed = true;
            break;
        }
        uint32_t size = 0;
        std::memcpy(&size, header + 4, sizeof size);
        if (!complete || !PrintableId(header) || at + 8 + size > limit) {
            break;
        }
        at += 8 + uint64_t{size};
        walk.end = at;
        ++walk.chunks;
        if (size % 2 != 0 && !SkipPad(in, &at, limit, &failed)) {
            break;
        }
        walk.end = at;
    }
    if (failed) {
        walk.readFailed = true;
        walk.error = in.LastError();
    }
    return walk;
}

}  // namespace clipwerk::wave
