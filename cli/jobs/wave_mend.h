// What `clipwerk repair` writes into a file whose header is not the canonical one (a JUNK room or
// a ds64 chunk first, metadata before the audio, as the frame-exact interface writes them) when
// a killed job left its sizes counting less than the audio it holds: the data size for the whole
// frames behind the data chunk's start, the RIFF size, the fact chunk's sample count, and the
// ds64 sizes of a file past 4 GiB, which its JUNK room becomes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"
#include "cli/system/system.h"

namespace clipwerk::cli {

struct WaveMend {
    enum class Kind { kMend, kNothing, kRefused };
    Kind kind = Kind::kRefused;
    std::string reason;     // why there is nothing to do, or why it cannot be done
    std::string container;  // "RIFF", "RF64" or "BW64", as the file begins
    bool becomesRf64 = false;
    bool hasFact = false;
    uint16_t blockAlign = 0;
    uint32_t sampleRate = 0;
    uint64_t dataStart = 0;     // the first audio byte
    uint64_t saidRiffSize = 0;  // as the header says, from ds64 where the field defers to it
    uint64_t saidDataSize = 0;
    uint64_t riffSize = 0;  // what the header is to say
    uint64_t dataSize = 0;
    uint64_t frames = 0;
    uint64_t length = 0;                 // where the file is to end
    uint64_t cutBytes = 0;               // the bytes of no whole frame behind `length`, cut off
    std::vector<sys::FieldPatch> sizes;  // written first
    std::vector<sys::FieldPatch> id;     // then the container's id, once ds64 is there
};

// Whether `probe` is for a file that this mend, not the canonical repair, is for: it begins
// RF64 or BW64, or RIFF/WAVE with a first chunk other than "fmt ".
bool TakesWaveMend(const WaveProbe& probe);

// The mend for the file whose first bytes are `head` (as many as were read) and whose length is
// `fileSize`; `layout` is the library's reading of it. The data chunk must be the file's last.
WaveMend PlanWaveMend(const FramesLayout& layout, const std::string& head, uint64_t fileSize);

// How many of the file's first bytes the plan needs at most.
constexpr size_t kWaveMendHeadBytes = size_t{1} << 20;

}  // namespace clipwerk::cli
