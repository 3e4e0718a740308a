/*
 * Works out from the file's first bytes and its length which 32-bit header fields must change so
 * that the sizes count the audio present; nothing is written here. PlanWaveMend first lets the
 * library's reading end the matter, then checks the container, walks the chunks up to "data",
 * computes the new sizes and collects them as patches, in RIFF or RF64 form. Refusals travel as
 * text, and an empty string means go on. Load and Printable read `head` without checking bounds,
 * so they rely on the length checks made before them.
 */
#include "cli/jobs/wave_mend.h"

#include <cstring>

#include "cli/jobs/held_frames.h"

namespace clipwerk::cli {

namespace {

constexpr uint32_t kDeferred = 0xFFFFFFFFu;  // RF64's "look in ds64"
constexpr uint64_t kRoomAt = 12;             // the JUNK room or the ds64 chunk, always first
constexpr uint32_t kDs64Body = 28;           // RIFF, data and sample count, and a table length
constexpr uint64_t kDs64Fields = kRoomAt + 8;

// Reads a little-endian number by starting at its highest byte: 1C 00 00 00 gives 28. The cast
// keeps bytes from 0x80 up from sign-extending, and the caller must know that `width` bytes lie in
// `head`.
uint64_t Load(const std::string& head, uint64_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(head[at + i]);
    }
    return value;
}

// Packs four letters so that a patch holding the value, written as a little-endian field, puts the
// same letters into the file.
uint32_t IdValue(const char* id) { return static_cast<uint32_t>(Load(id, 0, 4)); }

bool IdAt(const std::string& head, uint64_t at, const char* id) {
    return head.size() >= at + 4 && head.compare(at, 4, id) == 0;
}

bool Printable(const std::string& head, uint64_t at) {
    for (uint64_t i = at; i < at + 4; ++i) {
        if (head[i] < 0x20 || head[i] > 0x7E) return false;
    }
    return true;
}

std::string At(uint64_t offset) { return " at byte " + std::to_string(offset); }

// What the walk up to the data chunk finds.
struct Head {
    std::string reason;  // empty once the data chunk is found
    bool fmt = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint64_t factField = 0;  // the fact chunk's sample count; 0 when none
    uint64_t dataField = 0;  // the data chunk's size
};

// Only the formats the frame-exact interface writes: integer PCM of 8 to 32 bits, IEEE float
// of 32 and 64, plain or extensible, block align = channels x bytes per sample.
std::string FormatFault(const std::string& head, uint64_t body, uint32_t size, Head* found) {
    if (size < 16) return "its format chunk is too short";
    uint16_t tag = static_cast<uint16_t>(Load(head, body, 2));
    // An extensible header keeps its real tag in the first two bytes of the sub-format GUID, 24
    // bytes into the body, so the chunk must hold all 40 bytes.
    if (tag == 0xFFFE && size >= 40) tag = static_cast<uint16_t>(Load(head, body + 24, 2));
    const uint16_t bits = static_cast<uint16_t>(Load(head, body + 14, 2));
    found->channels = static_cast<uint16_t>(Load(head, body + 2, 2));
    found->rate = static_cast<uint32_t>(Load(head, body + 4, 4));
    found->blockAlign = static_cast<uint16_t>(Load(head, body + 12, 2));
    const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool real = tag == 3 && (bits == 32 || bits == 64);
    if (!pcm && !real) return "its format is neither integer PCM nor IEEE float";
    // The product is an int and cannot wrap to 16 bits, and passing means a block align of at
    // least 1, which PlanWaveMend divides by. Stereo at 24 bits must give 2 x 3 = 6.
    if (found->channels == 0 || found->rate == 0 ||
        found->blockAlign != found->channels * (bits / 8)) {
        return "its format chunk's channels, rate or block align are not those of a WAVE file";
    }
    found->fmt = true;
    return "";
}

// One chunk before the data chunk: its body must lie in the file's head.
std::string TakeChunk(const std::string& head, uint64_t at, uint32_t size, Head* found) {
    const std::string id = head.substr(at, 4);
    if (size == kDeferred) {
        return "the \"" + id + "\" chunk" + At(at) + " defers its size to the ds64 table";
    }
    // `at` is 64-bit, so the sum does not wrap for a huge size. FormatFault and the fact field
    // depend on this check to read inside `head`.
    if (at + 8 + size > head.size()) {
        return "the \"" + id + "\" chunk" + At(at) +
               " runs past what was read of the file, before any data chunk";
    }
    if (id == "fmt ") return FormatFault(head, at + 8, size, found);
    if (id == "fact" && size >= 4) found->factField = at + 8;
    return "";
}

// Each turn either sets a reason, returns at the data chunk or moves on by at least 8 bytes, so
// the loop ends. The data chunk's own size is left unread, since that is the value in doubt.
Head WalkToData(const std::string& head) {
    Head found;
    uint64_t at = kRoomAt;
    while (found.reason.empty()) {
        if (at + 8 > head.size()) {
            found.reason =
                "it holds no data chunk in its first " + std::to_string(head.size()) + " bytes";
        } else if (!Printable(head, at)) {
            found.reason = "a chunk id" + At(at) + " is not four printable characters";
        } else if (IdAt(head, at, "data")) {
            if (!found.fmt) found.reason = "its data chunk comes before any format chunk";
            found.dataField = at + 4;
            return found;
        } else {
            const uint32_t size = static_cast<uint32_t>(Load(head, at + 4, 4));
            found.reason = TakeChunk(head, at, size, &found);
            // A LIST of 5 bytes at 12 ends at 25; if byte 25 is zero the walk goes on at 26, else
            // at 25, where a writer left out the pad.
            at += 8 + uint64_t{size};
            // No chunk id begins with a zero byte: a zero there is the pad of an odd chunk.
            at += size % 2 == 1 && at < head.size() && head[at] == 0 ? 1 : 0;
        }
    }
    return found;
}

WaveMend Refuse(WaveMend::Kind kind, std::string reason) {
    WaveMend mend;
    mend.kind = kind;
    mend.reason = std::move(reason);
    return mend;
}

void Add(std::vector<sys::FieldPatch>& patches, uint64_t offset, uint64_t value) {
    patches.push_back({offset, static_cast<uint32_t>(value)});
}

// Low half first, as little-endian order needs: 0x100000010 becomes 0x10 at `offset` and 1 four
// bytes on.
void AddWide(std::vector<sys::FieldPatch>& patches, uint64_t offset, uint64_t value) {
    Add(patches, offset, value & 0xFFFFFFFFu);
    Add(patches, offset + 4, value >> 32);
}

// The 32-bit fields defer to ds64, which holds the sizes; a JUNK room becomes that chunk.
void Rf64Patches(const Head& found, bool fromRoom, WaveMend* mend) {
    // A file that already is RF64 or BW64 keeps its id, chunk size and table length. The id goes
    // into the separate list so that it changes only after the ds64 sizes are in place.
    if (fromRoom) {
        Add(mend->sizes, kRoomAt, IdValue("ds64"));
        Add(mend->sizes, kRoomAt + 4, kDs64Body);
        Add(mend->sizes, kDs64Fields + 24, 0);  // no table
    }
    AddWide(mend->sizes, kDs64Fields, mend->riffSize);
    AddWide(mend->sizes, kDs64Fields + 8, mend->dataSize);
    AddWide(mend->sizes, kDs64Fields + 16, mend->frames);
    if (found.factField != 0) Add(mend->sizes, found.factField, kDeferred);
    Add(mend->sizes, found.dataField, kDeferred);
    Add(mend->sizes, 4, kDeferred);
    if (fromRoom) Add(mend->id, 0, IdValue("RF64"));
}

void RiffPatches(const Head& found, WaveMend* mend) {
    if (found.factField != 0) Add(mend->sizes, found.factField, mend->frames);
    Add(mend->sizes, found.dataField, mend->dataSize);
    Add(mend->sizes, 4, mend->riffSize);
}

// The room must be exactly 28 bytes, since ds64 takes its place without moving what follows: 12 +
// 8 + 28 puts the next chunk at 48 either way.
bool JunkRoom(const std::string& head) {
    return IdAt(head, kRoomAt, "JUNK") && head.size() >= kDs64Fields + kDs64Body &&
           Load(head, kRoomAt + 4, 4) == kDs64Body;
}

bool Unchanged(const std::string& head, const WaveMend& mend) {
    for (const sys::FieldPatch& patch : mend.sizes) {
        if (Load(head, patch.offset, 4) != patch.value) return false;
    }
    return mend.id.empty() && mend.cutBytes == 0;
}

void SaidSizes(const std::string& head, const Head& found, WaveMend* mend) {
    mend->saidRiffSize = Load(head, 4, 4);
    mend->saidDataSize = Load(head, found.dataField, 4);
    // In a plain RIFF file 0xFFFFFFFF is taken as a size like another, as there is no ds64 to look
    // in.
    if (mend->container == "RIFF") return;
    if (mend->saidRiffSize == kDeferred) mend->saidRiffSize = Load(head, kDs64Fields, 8);
    if (mend->saidDataSize == kDeferred) mend->saidDataSize = Load(head, kDs64Fields + 8, 8);
}

std::string LayoutFault(const FramesLayout& layout) {
    // A reading that failed or refused the file proves nothing here, so the plan goes on from
    // `head`.
    if (!layout.read || !layout.accepted) return "";
    if (layout.bytesAfterRiff == 0) {
        return "its header counts the audio it holds (" + std::to_string(layout.frames) +
               " frames)";
    }
    for (const LayoutChunkSeen& chunk : layout.chunks) {
        if (chunk.offset > layout.dataOffset) {
            return "a \"" + chunk.id + "\" chunk" + At(chunk.offset) +
                   " follows its data chunk, and repair counts only a data chunk that ends the "
                   "file";
        }
    }
    if (layout.id3v1Tag) return "an ID3v1 tag ends it, which repair would count as audio";
    return "";
}

std::string ContainerFault(const std::string& head, const std::string& container) {
    if (head.size() < kRoomAt || !IdAt(head, 8, "WAVE")) return "it is not a WAVE file";
    if (container == "RIFF") return "";
    if (!IdAt(head, kRoomAt, "ds64") || head.size() < kDs64Fields + kDs64Body ||
        Load(head, kRoomAt + 4, 4) < kDs64Body) {
        return "its first chunk is not the whole ds64 chunk that an " + container + " file needs";
    }
    return "";
}

}  // namespace

bool TakesWaveMend(const WaveProbe& probe) {
    if (probe.riffId == "RF64" || probe.riffId == "BW64") return true;
    return probe.riffId == "RIFF" && probe.formType == "WAVE" && !probe.firstChunkId.empty() &&
           probe.firstChunkId != "fmt ";
}

WaveMend PlanWaveMend(const FramesLayout& layout, const std::string& head, uint64_t fileSize) {
    using Kind = WaveMend::Kind;
    if (const std::string sound = LayoutFault(layout); !sound.empty()) {
        return Refuse(layout.bytesAfterRiff == 0 ? Kind::kNothing : Kind::kRefused, sound);
    }
    const std::string container = head.substr(0, 4);
    if (const std::string fault = ContainerFault(head, container); !fault.empty()) {
        return Refuse(Kind::kRefused, fault);
    }
    const Head found = WalkToData(head);
    if (!found.reason.empty()) return Refuse(Kind::kRefused, found.reason);
    WaveMend mend;
    mend.kind = Kind::kMend;
    mend.container = container;
    mend.hasFact = found.factField != 0;
    mend.blockAlign = found.blockAlign;
    mend.sampleRate = found.rate;
    mend.dataStart = found.dataField + 4;
    SaidSizes(head, found, &mend);
    const HeldFrames held = HeldFramesOf(mend.dataStart, fileSize, found.blockAlign);
    mend.dataSize = held.dataSize;
    mend.frames = held.dataSize / found.blockAlign;
    mend.length = held.length;
    mend.cutBytes = fileSize - held.length;
    mend.riffSize = held.length - 8;
    // Strictly less, because 0xFFFFFFFF itself marks a deferred size and cannot stand for a
    // length.
    const bool fits = mend.dataSize < kDeferred && mend.riffSize < kDeferred;
    if (container == "RIFF" && fits) {
        RiffPatches(found, &mend);
    } else if (container == "RIFF" && !JunkRoom(head)) {
        return Refuse(Kind::kRefused,
                      "it holds more than 4 GiB, which needs the 64-bit sizes of RF64, and its "
                      "first chunk is no JUNK chunk of 28 bytes to make room for them");
    } else {
        mend.becomesRf64 = container == "RIFF";
        Rf64Patches(found, mend.becomesRf64, &mend);
    }
    // The plan is judged by its patches: when each field already holds its new value, the id stays
    // and no byte is cut, there is nothing to write.
    if (Unchanged(head, mend)) {
        return Refuse(Kind::kNothing, "its sizes already count all that it holds");
    }
    return mend;
}

}  // namespace clipwerk::cli
