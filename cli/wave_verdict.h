// Whether a file holds what its header says: the verdict that `info` shows and `repair` goes by.
// It is the library's verdict with two differences. Bytes behind the end of the RIFF chunk are
// no part of the file's audio: a job killed after it patched a source's sizes but before it cut
// the source leaves the file so, and players read it as its header says. The library's jobs
// still refuse such a file. And a data size that counts more than the file holds makes the sizes
// wrong, although the library's jobs accept it. Bytes behind the audio inside the RIFF chunk
// that belong to no chunk are no part of the audio either (readers stop at the data chunk): a
// divide killed between its two size fields leaves its source so, reading as its first piece.
#pragma once

#include <string>

#include "cli/wave_probe.h"

namespace clipwerk::cli {

struct WaveVerdict {
    bool sound = false;
    std::string reason;  // why not, in plain words
};

WaveVerdict JudgeWave(const WaveProbe& probe);

// Bytes behind the audio inside the RIFF chunk that are neither chunks nor less than a frame.
uint64_t UncountedBytes(const WaveProbe& probe);

// "its data chunk claims X bytes but the file holds only Y of them (Z s)"
std::string ClaimWords(const WaveProbe& probe);

}  // namespace clipwerk::cli
