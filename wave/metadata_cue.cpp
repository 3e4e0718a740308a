// The cue list and its labels, as bytes both ways.
#include <cstring>

#include "wave/le_bytes.h"
#include "wave/metadata.h"

namespace clipwerk::wave {

namespace {
constexpr size_t kCuePointSize = 24;
}  // namespace

bool ParseCue(std::span<const uint8_t> body, std::vector<CuePoint>* cues) {
    cues->clear();
    if (body.size() < 4) return false;
    const uint64_t count = LoadU32(body, 0);
    // Dividing the room instead of multiplying the count keeps a huge count from overflowing. A
    // 52-byte body has room for (52 - 4) / 24 = 2 points, so a count of 3 is refused; bytes beyond
    // the counted points are ignored.
    if (count > (body.size() - 4) / kCuePointSize) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 4 + i * kCuePointSize;
        CuePoint cue;
        cue.id = LoadU32(body, at);
        cue.position = LoadU32(body, at + 4);
        std::memcpy(cue.chunk, body.data() + at + 8, 4);
        cue.chunkStart = LoadU32(body, at + 12);
        cue.blockStart = LoadU32(body, at + 16);
        cue.sampleOffset = LoadU32(body, at + 20);
        cues->push_back(cue);
    }
    return true;
}

bool ParseAdtl(std::span<const uint8_t> body, std::vector<CueLabel>* labels) {
    labels->clear();
    if (body.size() < 4 || !IdIs(body, 0, "adtl")) return false;
    size_t at = 4;
    while (body.size() - at >= 8) {
        const uint64_t size = LoadU32(body, at + 4);
        // The size must cover at least the cue id read below, and is compared with what is left
        // after the 8-byte entry head. Labels parsed before a refusal stay in `labels`.
        if (size < 4 || size > body.size() - at - 8) return false;
        CueLabel label;
        std::memcpy(label.kind, body.data() + at, 4);
        const auto entry = body.subspan(at + 8, static_cast<size_t>(size));
        label.cueId = LoadU32(entry, 0);
        label.body.assign(entry.begin(), entry.end());
        labels->push_back(std::move(label));
        at += 8 + static_cast<size_t>(size) + static_cast<size_t>(size % 2);
        // Also keeps the subtraction in the loop condition from wrapping. A 5-byte entry at 4
        // moves `at` to 18; if the body ends at 17, `at` becomes 17 and the parse succeeds.
        if (at > body.size()) at = body.size();  // the last entry's pad may be left out
    }
    // One to seven stray bytes, too few for an entry head, make the body invalid.
    return at == body.size();
}

ChunkBody CueBody(const std::vector<CuePoint>& cues) {
    ChunkBody body;
    AppendLe(body, cues.size(), 4);
    // The field order mirrors ParseCue, 24 bytes a point.
    for (const CuePoint& cue : cues) {
        AppendLe(body, cue.id, 4);
        AppendLe(body, cue.position, 4);
        body.insert(body.end(), cue.chunk, cue.chunk + 4);
        AppendLe(body, cue.chunkStart, 4);
        AppendLe(body, cue.blockStart, 4);
        AppendLe(body, cue.sampleOffset, 4);
    }
    return body;
}

ChunkBody AdtlBody(const std::vector<CueLabel>& labels) {
    ChunkBody body;
    AppendId(body, "adtl");
    for (const CueLabel& label : labels) {
        body.insert(body.end(), label.kind, label.kind + 4);
        AppendLe(body, label.body.size(), 4);
        // The body already begins with the cue id, so a change to `cueId` alone would not reach
        // the file.
        body.insert(body.end(), label.body.begin(), label.body.end());
        if (label.body.size() % 2 == 1) body.push_back(0);
    }
    return body;
}

}  // namespace clipwerk::wave
