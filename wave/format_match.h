// Whether two inputs may be combined: their frames must be alike byte for byte.
#pragma once

#include "wave/audio_format.h"

namespace clipwerk::wave {

enum class FormatField { kNone, kSampleKind, kSampleRate, kChannels, kBitsPerSample, kBlockAlign };

// The first field in which `other` differs from `first`, or kNone. The sample kind is the
// format tag of a plain fmt chunk and the subformat of an extensible one, so 16-bit PCM in
// either form combines; valid bits and channel mask are the first input's.
FormatField FirstDifference(const AudioFormat& first, const AudioFormat& other);

// The field's name, as a sentence names it: "sample rate", "channels" and so on.
const char* FormatFieldName(FormatField field);

}  // namespace clipwerk::wave
