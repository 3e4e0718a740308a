/*
 * Builds a WAVE header in memory and works out which of its bytes depend on the amount of audio.
 * MakeWaveHeader lays the chunks out in file order, notes the offsets of the size fields it
 * passes, and leaves those fields zero. SizePatches turns the offsets and a data size into writes,
 * which MakeWaveHeader applies to its own buffer and a caller can apply to a file whose audio has
 * grown. The writes replace bytes in place, so the audio's start does not move.
 */
#include "wave/header_writer.h"

#include <algorithm>

#include "wave/ds64.h"
#include "wave/le_bytes.h"

namespace clipwerk::wave {

namespace {

std::vector<uint8_t> FmtBody(const AudioFormat& format) {
    std::vector<uint8_t> body;
    AppendLe(body, format.formatTag, 2);
    AppendLe(body, format.channels, 2);
    AppendLe(body, format.samplesPerSec, 4);
    AppendLe(body, format.avgBytesPerSec, 4);
    AppendLe(body, format.blockAlign, 2);
    AppendLe(body, format.bitsPerSample, 2);
    if (format.extensible()) {
        // Counts the bytes after this field: 2 of valid bits, 4 of channel mask and 16 of
        // subformat, which opens with the sample kind's tag.
        AppendLe(body, 22, 2);
        AppendLe(body, format.validBits, 2);
        AppendLe(body, format.channelMask, 4);
        AppendLe(body, format.kind == SampleKind::kFloat ? kFormatFloat : kFormatPcm, 4);
        body.insert(body.end(), std::begin(kSubFormatFrame), std::end(kSubFormatFrame));
    } else if (format.formatTag != kFormatPcm) {
        AppendLe(body, 0, 2);  // a non-PCM fmt chunk says it has no additions
    }
    return body;
}

void AppendChunk(std::vector<uint8_t>& out, const char* id, std::span<const uint8_t> body) {
    AppendId(out, id);
    // The declared size leaves the pad out: a 5-byte body declares 5 but takes 6.
    AppendLe(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) out.push_back(0);
}

std::vector<uint8_t> Le(uint64_t value, size_t width) {
    std::vector<uint8_t> bytes;
    AppendLe(bytes, value, width);
    return bytes;
}

std::vector<uint8_t> ContainerHead(const char* id, uint64_t riffSize) {
    std::vector<uint8_t> head;
    AppendId(head, id);
    AppendLe(head, riffSize, 4);
    return head;
}

uint64_t Frames(const WaveHeader& header, uint64_t dataSize) {
    // A partial last frame is not counted: 10 bytes at block align 4 make 2 frames.
    return header.blockAlign == 0 ? 0 : dataSize / header.blockAlign;
}

}  // namespace

uint64_t FileLength(const WaveHeader& header, uint64_t dataSize) {
    return header.dataOffset() + dataSize + dataSize % 2;
}

bool FitsInRiff(const WaveHeader& header, uint64_t dataSize) {
    // The frame count is held to the limit too, because the fact chunk stores it in 32 bits. The 8
    // bytes taken off are the container's id and size field, which a RIFF size does not count.
    return dataSize < kDeferredSize && FileLength(header, dataSize) - 8 < kDeferredSize &&
           Frames(header, dataSize) < kDeferredSize;
}

std::vector<Patch> SizePatches(const WaveHeader& header, uint64_t dataSize) {
    const uint64_t riffSize = FileLength(header, dataSize) - 8;
    const uint64_t frames = Frames(header, dataSize);
    std::vector<Patch> patches;
    std::vector<uint8_t> room;
    if (FitsInRiff(header, dataSize)) {
        AppendChunk(room, "JUNK", std::vector<uint8_t>(kDs64BodySize, 0));
        patches.push_back({kRoomOffset, room});
        if (header.factCount != 0) patches.push_back({header.factCount, Le(frames, 4)});
        patches.push_back({header.dataSizeField, Le(dataSize, 4)});
        patches.push_back({0, ContainerHead("RIFF", riffSize)});
        return patches;
    }
    AppendChunk(room, "ds64", Ds64Body(riffSize, dataSize, frames));
    patches.push_back({kRoomOffset, room});
    if (header.factCount != 0) patches.push_back({header.factCount, Le(kDeferredSize, 4)});
    patches.push_back({header.dataSizeField, Le(kDeferredSize, 4)});
    patches.push_back({0, ContainerHead("RF64", kDeferredSize)});
    return patches;
}

WaveHeader MakeWaveHeader(const AudioFormat& format, uint64_t dataSize,
                          std::span<const MetaChunk> chunks) {
    WaveHeader header;
    header.blockAlign = format.blockAlign;
    std::vector<uint8_t>& out = header.bytes;
    out.resize(kRoomOffset + 8 + kDs64BodySize);  // the head and the room, set by the patches
    std::copy_n("WAVE", 4, out.begin() + 8);
    AppendChunk(out, "fmt ", FmtBody(format));
    if (format.kind == SampleKind::kFloat) {
        // Taken before the append: the count lies behind the fact chunk's 4-byte id and 4-byte
        // size.
        header.factCount = out.size() + 8;
        AppendChunk(out, "fact", std::vector<uint8_t>(4, 0));
    }
    for (const MetaChunk& chunk : chunks)
        AppendChunk(out, chunk.id, chunk.body);
    AppendId(out, "data");
    header.dataSizeField = out.size();
    AppendLe(out, 0, 4);
    // Has to come after the last append, since SizePatches derives the file's length from the size
    // of `bytes`.
    for (const Patch& patch : SizePatches(header, dataSize)) {
        std::copy(patch.bytes.begin(), patch.bytes.end(),
                  out.begin() + static_cast<ptrdiff_t>(patch.offset));
    }
    return header;
}

}  // namespace clipwerk::wave
