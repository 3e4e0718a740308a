// A WAVE file's first bytes as its fixed header, whatever the header reader made of them: the
// ids that a refused file holds in place of "RIFF", "WAVE" and "fmt ", the format fields behind
// the one the reader refused, and what the WAVE_FORMAT_EXTENSIBLE form adds behind them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wave/header_reader.h"

namespace clipwerk::wave {

// The RIFF header (12 bytes), the fmt chunk's id and size (8), its PCM fields (16) and the
// extensible form's additions (24).
inline constexpr size_t kFixedHeaderBytes = 60;
inline constexpr uint64_t kPcmFieldsEnd = 36;
inline constexpr uint16_t kExtensibleTag = 0xFFFE;

struct FixedHeader {
    std::array<uint8_t, kFixedHeaderBytes> bytes{};
    size_t got = 0;  // how many of them the file holds and were read

    uint16_t U16(size_t at) const;
    uint32_t U32(size_t at) const;
};

// The format fields in the widths of the fmt chunk's PCM part.
struct PcmFields {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

struct FormatExtension {
    bool read = false;  // the fmt chunk and the file hold all of it
    uint16_t validBits = 0;
    uint32_t channelMask = 0;
    std::array<uint8_t, 16> subFormat{};  // the GUID as the file holds it
    // Whether the GUID names an ordinary format tag in the frame that the extensible form keeps
    // for them (0000xxxx-0000-0010-8000-00AA00389B71), and which.
    bool tagged = false;
    uint16_t subFormatTag = 0;
};

// How far ReadWaveHeader gets through the fixed header before it stops with `fault`: the fields
// before that offset were read, those behind it not.
uint64_t ReaderReach(HeaderFault fault);

// Whether the reader stopped at a format field it refuses.
bool RefusesFormat(HeaderFault fault);

// The PCM fields of the fmt chunk that lie before `end`; those behind it stay zero.
PcmFields FieldsBefore(const FixedHeader& header, uint64_t end);

// The extensible form's additions, read when the fmt chunk of `fmtSize` bytes holds them.
FormatExtension ReadExtension(const FixedHeader& header, uint32_t fmtSize);

}  // namespace clipwerk::wave
