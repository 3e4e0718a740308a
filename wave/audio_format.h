// The sample format of any PCM WAVE file: integer or float samples of any size the format
// allows, any channel count, in a plain or a WAVE_FORMAT_EXTENSIBLE fmt chunk.
#pragma once

#include <cstdint>
#include <span>

namespace clipwerk::wave {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Behind its first four bytes (the format tag as a 32-bit value), the GUID of an extensible
// subformat that names an ordinary format tag has this frame.
constexpr uint8_t kSubFormatFrame[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

enum class SampleKind { kInteger, kFloat };

struct AudioFormat {
    uint16_t formatTag = kFormatPcm;  // as declared: PCM, float or extensible
    SampleKind kind = SampleKind::kInteger;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The extensible form's additions; a plain fmt chunk has neither (0).
    uint16_t validBits = 0;
    uint32_t channelMask = 0;

    bool extensible() const { return formatTag == kFormatExtensible; }
    bool operator==(const AudioFormat&) const = default;
};

enum class FormatFault {
    kNone,
    kTooShort,       // detail: the fmt chunk's size
    kFormatTag,      // detail: the tag
    kExtensionSize,  // detail: the declared size of the extensible additions
    kSubFormat,      // detail: the subformat GUID's first two bytes, when its frame is right
    kChannels,       // detail: the channel count
    kSampleRate,     // detail: the rate
    kBitsPerSample,  // detail: the bits per sample
    kValidBits,      // detail: the valid bits
    kBlockAlign,     // detail: the declared block align
    kByteRate,       // detail: the declared average bytes per second
};

struct FormatVerdict {
    FormatFault fault = FormatFault::kNone;
    uint32_t detail = 0;

    bool accepted() const { return fault == FormatFault::kNone; }
};

// Reads and checks a fmt chunk's body. Block align must be channels x bytes per sample and
// the byte rate rate x block align: a copy by frames relies on both.
FormatVerdict ParseAudioFormat(std::span<const uint8_t> body, AudioFormat* format);

// A plain sentence for a refused format, naming the value.
const char* FormatFaultText(FormatFault fault);

}  // namespace clipwerk::wave
