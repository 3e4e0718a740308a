/*
 * Reads a file's first 60 bytes at fixed offsets, whether or not the header reader accepted them.
 * ReaderReach turns the reader's fault into an offset of the kind FieldsBefore takes as its end,
 * and fields that cross that end stay zero. ReadExtension handles the bytes behind the PCM fields
 * and needs all of them.
 */
#include "wave/fixed_header.h"

#include <cstring>

namespace clipwerk::wave {

namespace {

constexpr uint32_t kExtensibleFmtSize = 40;
constexpr uint16_t kExtensionBytes = 22;
constexpr uint8_t kTagFrame[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                   0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Whether the field of `size` bytes at `at` lies before `end`.
bool Before(uint64_t at, uint64_t size, uint64_t end) { return at + size <= end; }

}  // namespace

// Built low byte first, whatever the host's byte order. `at + 1` must stay below 60, and `got` is
// not consulted here.
uint16_t FixedHeader::U16(size_t at) const {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t FixedHeader::U32(size_t at) const {
    return uint32_t{U16(at)} | uint32_t{U16(at + 2)} << 16;
}

uint64_t ReaderReach(HeaderFault fault) {
    switch (fault) {
        case HeaderFault::kNone:
        case HeaderFault::kSeekFailed:
        case HeaderFault::kNoData:
        case HeaderFault::kChunkTooLarge:
            return kPcmFieldsEnd;
        // For a refused format field the reach includes that field: the bits per sample lie at 34
        // and end at 36, the channels lie at 22 and end at 24.
        case HeaderFault::kBitsPerSample:
            return 36;
        case HeaderFault::kBlockAlign:
            return 34;
        case HeaderFault::kChannels:
            return 24;
        case HeaderFault::kFormatTag:
            return 22;
        case HeaderFault::kNotWave:
        case HeaderFault::kNotFmt:
            return 8;
        case HeaderFault::kReadFailed:
        case HeaderFault::kNotRiff:
        case HeaderFault::kFileSize:
            return 0;
    }
    return 0;
}

bool RefusesFormat(HeaderFault fault) {
    return fault == HeaderFault::kFormatTag || fault == HeaderFault::kChannels ||
           fault == HeaderFault::kBlockAlign || fault == HeaderFault::kBitsPerSample;
}

PcmFields FieldsBefore(const FixedHeader& header, uint64_t end) {
    PcmFields fields;
    if (Before(20, 2, end)) fields.formatTag = header.U16(20);
    if (Before(22, 2, end)) fields.channels = header.U16(22);
    if (Before(24, 4, end)) fields.sampleRate = header.U32(24);
    if (Before(28, 4, end)) fields.avgBytesPerSec = header.U32(28);
    if (Before(32, 2, end)) fields.blockAlign = header.U16(32);
    if (Before(34, 2, end)) fields.bitsPerSample = header.U16(34);
    return fields;
}

FormatExtension ReadExtension(const FixedHeader& header, uint32_t fmtSize) {
    FormatExtension extension;
    // 60 bytes are the 20 in front of the fmt body plus its 40. When one condition fails, `read`
    // stays false and the other members stay zero.
    if (fmtSize < kExtensibleFmtSize || header.got < kFixedHeaderBytes ||
        header.U16(kPcmFieldsEnd) < kExtensionBytes) {
        return extension;
    }
    extension.read = true;
    extension.validBits = header.U16(38);
    extension.channelMask = header.U32(40);
    std::memcpy(extension.subFormat.data(), header.bytes.data() + 44, 16);
    extension.tagged =
        header.U16(46) == 0 && std::memcmp(header.bytes.data() + 48, kTagFrame, 12) == 0;
    // Stored even when the frame did not match; it names a format only together with `tagged`.
    extension.subFormatTag = header.U16(44);
    return extension;
}

}  // namespace clipwerk::wave
