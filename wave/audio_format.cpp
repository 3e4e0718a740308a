/*
 * Turns the body of a fmt chunk into an AudioFormat and accepts it only when its fields agree with
 * one another. ParseAudioFormat loads the plain fields, settles the sample kind from the format
 * tag or, through ReadExtension, from the subformat GUID, and ends in CheckSizes, so extensible
 * formats pass the same arithmetic checks as plain ones. The first rule broken decides the
 * verdict, and the output then keeps what was loaded up to that point.
 */
#include "wave/audio_format.h"

#include "wave/le_bytes.h"

namespace clipwerk::wave {

namespace {

constexpr size_t kPlainSize = 16;
// Valid bits (2), channel mask (4) and GUID (16). The 2-byte size field in front of them is not
// counted, so an extensible body needs 16 + 2 + 22 = 40 bytes.
constexpr size_t kExtensionSize = 22;
FormatVerdict Fault(FormatFault fault, uint32_t detail) { return {fault, detail}; }

bool FrameMatches(std::span<const uint8_t> guid) {
    for (size_t i = 0; i < sizeof kSubFormatFrame; ++i) {
        if (guid[4 + i] != kSubFormatFrame[i]) return false;
    }
    // Bytes 2 and 3 are the upper half of the 32-bit tag. Without this test a tag of 0x00010001
    // would be taken for 1, which is PCM.
    return LoadU16(guid, 2) == 0;
}

// The extensible additions: valid bits, channel mask, and a PCM or float subformat.
FormatVerdict ReadExtension(std::span<const uint8_t> body, AudioFormat* format) {
    if (body.size() < kPlainSize + 2) return Fault(FormatFault::kTooShort, body.size());
    const uint16_t declared = LoadU16(body, 16);
    // Both the declared size and the real one must suffice: a 30-byte body that declares 22 is
    // refused as well, with 22 as the detail.
    if (declared < kExtensionSize || body.size() < kPlainSize + 2 + kExtensionSize) {
        return Fault(FormatFault::kExtensionSize, declared);
    }
    format->validBits = LoadU16(body, 18);
    format->channelMask = LoadU32(body, 20);
    const std::span<const uint8_t> guid = body.subspan(24, 16);
    const uint16_t subTag = LoadU16(guid, 0);
    // The frame is judged before the tag, because the first two bytes name a format tag only
    // inside this frame; hence the detail 0 here.
    if (!FrameMatches(guid)) return Fault(FormatFault::kSubFormat, 0);
    if (subTag != kFormatPcm && subTag != kFormatFloat)
        return Fault(FormatFault::kSubFormat, subTag);
    format->kind = subTag == kFormatFloat ? SampleKind::kFloat : SampleKind::kInteger;
    return {};
}

bool BitsAllowed(SampleKind kind, uint16_t bits) {
    if (kind == SampleKind::kFloat) return bits == 32 || bits == 64;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

FormatVerdict CheckSizes(const AudioFormat& format) {
    if (format.channels == 0) return Fault(FormatFault::kChannels, 0);
    if (format.samplesPerSec == 0) return Fault(FormatFault::kSampleRate, 0);
    if (!BitsAllowed(format.kind, format.bitsPerSample)) {
        return Fault(FormatFault::kBitsPerSample, format.bitsPerSample);
    }
    // Zero is what some writers put for "all of them".
    if (format.validBits > format.bitsPerSample) {
        return Fault(FormatFault::kValidBits, format.validBits);
    }
    // The bits are a multiple of 8 by now, so the division is exact. The product needs 32 bits:
    // 65535 channels of 8 bytes give 524280, which cut to 16 bits could equal a wrong block align.
    const uint32_t align = uint32_t{format.channels} * (format.bitsPerSample / 8u);
    if (format.blockAlign != align) return Fault(FormatFault::kBlockAlign, format.blockAlign);
    // Multiplied in 64 bits, since a rate of 0x80000000 with block align 2 would wrap to 0 in 32
    // bits and match a declared byte rate of 0.
    if (uint64_t{format.samplesPerSec} * format.blockAlign != format.avgBytesPerSec) {
        return Fault(FormatFault::kByteRate, format.avgBytesPerSec);
    }
    return {};
}

}  // namespace

FormatVerdict ParseAudioFormat(std::span<const uint8_t> body, AudioFormat* format) {
    *format = AudioFormat{};
    if (body.size() < kPlainSize) return Fault(FormatFault::kTooShort, body.size());
    format->formatTag = LoadU16(body, 0);
    format->channels = LoadU16(body, 2);
    format->samplesPerSec = LoadU32(body, 4);
    format->avgBytesPerSec = LoadU32(body, 8);
    format->blockAlign = LoadU16(body, 12);
    format->bitsPerSample = LoadU16(body, 14);
    // The plain tags use nothing beyond the first 16 bytes, so a longer body is accepted. In the
    // extensible case formatTag stays 0xFFFE and only `kind` tells integer from float.
    switch (format->formatTag) {
        case kFormatPcm:
            format->kind = SampleKind::kInteger;
            break;
        case kFormatFloat:
            format->kind = SampleKind::kFloat;
            break;
        case kFormatExtensible: {
            const FormatVerdict extension = ReadExtension(body, format);
            if (!extension.accepted()) return extension;
            break;
        }
        default:
            return Fault(FormatFault::kFormatTag, format->formatTag);
    }
    return CheckSizes(*format);
}

const char* FormatFaultText(FormatFault fault) {
    switch (fault) {
        case FormatFault::kNone:
            return "the format is accepted";
        case FormatFault::kTooShort:
            return "the fmt chunk is too short";
        case FormatFault::kFormatTag:
            return "the format is neither PCM nor IEEE float";
        case FormatFault::kExtensionSize:
            return "the extensible fmt chunk is too short";
        case FormatFault::kSubFormat:
            return "the extensible subformat is neither PCM nor IEEE float";
        case FormatFault::kChannels:
            return "the channel count is 0";
        case FormatFault::kSampleRate:
            return "the sample rate is 0";
        case FormatFault::kBitsPerSample:
            return "the bits per sample are not 8, 16, 24 or 32 (integer) or 32 or 64 (float)";
        case FormatFault::kValidBits:
            return "the valid bits exceed the bits per sample";
        case FormatFault::kBlockAlign:
            return "the block align is not channels x bytes per sample";
        case FormatFault::kByteRate:
            return "the byte rate is not sample rate x block align";
    }
    return "the format is refused";
}

}  // namespace clipwerk::wave
