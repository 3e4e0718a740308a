// Whether a file holds what its header says: the verdict that `info` shows and `repair` goes by.
// It is the library's verdict with a few differences. A data size that counts more than the file
// holds makes the sizes wrong, although the library's jobs accept it. Bytes behind the audio
// inside the RIFF chunk that belong to no chunk are no part of the audio (readers stop at the data
// chunk): a divide killed between its two size fields leaves its source so, reading as its first
// piece, and the jobs accept it. Bytes behind the end of the RIFF chunk are no part of the audio
// either, but the jobs refuse the file while they are there, and so does this verdict: a divide
// killed after it patched its source's sizes and before it cut the source leaves it so, and a
// combine killed before it patched its target's sizes. `repair` cuts such bytes off. Only an
// ID3v1 tag that makes up all of them is accepted: it belongs there, and is never cut.
#pragma once

#include <cstdint>
#include <string>

#include "cli/jobs/wave_probe.h"

namespace clipwerk::cli {

struct WaveVerdict {
    bool sound = false;
    std::string reason;  // why not, in plain words
};

WaveVerdict JudgeWave(const WaveProbe& probe);

// Bytes behind the audio inside the RIFF chunk that are neither chunks nor less than a frame.
uint64_t UncountedBytes(const WaveProbe& probe);

// What follows the RIFF chunk of a file whose header otherwise counts what it holds: nothing
// (the file has none, or another fault), only an ID3v1 tag, stray bytes that the file is cut
// before, or stray bytes before an ID3v1 tag, which no cut can take without the tag.
enum class AfterRiff { kNothing, kTag, kStray, kStrayBeforeTag };
AfterRiff JudgeAfterRiff(const WaveProbe& probe);

// "its data chunk claims X bytes but the file holds only Y of them (Z s)"
std::string ClaimWords(const WaveProbe& probe);

}  // namespace clipwerk::cli
