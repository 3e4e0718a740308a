/*
 * Finds the first field in which two audio formats differ and gives the field's name as text.
 */
#include "wave/format_match.h"

namespace clipwerk::wave {

// The order decides which field is reported when several differ. The kind is compared instead of
// the format tag, so plain PCM matches extensible PCM with the same sizes; valid bits and channel
// mask do not count as differences.
FormatField FirstDifference(const AudioFormat& first, const AudioFormat& other) {
    if (first.kind != other.kind) return FormatField::kSampleKind;
    if (first.samplesPerSec != other.samplesPerSec) return FormatField::kSampleRate;
    if (first.channels != other.channels) return FormatField::kChannels;
    if (first.bitsPerSample != other.bitsPerSample) return FormatField::kBitsPerSample;
    if (first.blockAlign != other.blockAlign) return FormatField::kBlockAlign;
    return FormatField::kNone;
}

const char* FormatFieldName(FormatField field) {
    switch (field) {
        case FormatField::kNone:
            return "none";
        case FormatField::kSampleKind:
            return "format (integer or float)";
        case FormatField::kSampleRate:
            return "sample rate";
        case FormatField::kChannels:
            return "channels";
        case FormatField::kBitsPerSample:
            return "bits per sample";
        case FormatField::kBlockAlign:
            return "block align";
    }
    return "format";
}

}  // namespace clipwerk::wave
