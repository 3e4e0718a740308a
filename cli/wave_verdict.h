// Whether a file holds what its header says: the verdict that `info` shows and `repair` goes by.
// It is the library's verdict with two differences. Bytes behind the end of the RIFF chunk are
// no part of the file's audio: a job killed after it patched a source's sizes but before it cut
// the source leaves the file so, and players read it as its header says. The library's jobs
// still refuse such a file. And a data size that counts more than the file holds, or bytes
// inside the RIFF chunk behind the audio that belong to no chunk, make the sizes wrong, although
// the library's jobs accept them.
#pragma once

#include <string>

#include "cli/wave_probe.h"

namespace clipwerk::cli {

struct WaveVerdict {
    bool sound = false;
    std::string reason;  // why not, in plain words
};

WaveVerdict JudgeWave(const WaveProbe& probe);

// "its data chunk claims X bytes but the file holds only Y of them (Z s)"
std::string ClaimWords(const WaveProbe& probe);

}  // namespace clipwerk::cli
