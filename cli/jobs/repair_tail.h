// What ends a file that `repair` is to mend, so that it never counts a tag or a chunk as audio:
// an ID3v1 tag in the last 128 bytes, and whole chunks (a LIST of tags, an "id3 " chunk) that
// run from the end of the audio to the end of the file, or to the tag.
#pragma once

#include <cstdint>
#include <string>

#include "cli/jobs/wave_probe.h"

namespace clipwerk::cli {

struct RepairTail {
    bool readFailed = false;
    int error = 0;
    uint64_t tail = 0;         // where the RIFF chunk is to end: the file's end or the tag's start
    uint64_t chunksStart = 0;  // where whole chunks begin that run exactly to `tail`, else `tail`
    uint64_t chunks = 0;       // how many of them follow one another from there
    // A known chunk right behind the audio that the data size counts, whose chunks do not run
    // to `tail` (the file was cut inside them): its id and offset. Empty when there is none.
    std::string brokenId;
    uint64_t brokenAt = 0;
};

// Reads the end of the file at `path`; `probe` is its layout, read intact.
RepairTail ScanRepairTail(const std::string& path, const WaveProbe& probe);

// The id of a known chunk (a LIST of tags, an "id3 " chunk, ...) at `at` from which whole chunks
// run to exactly `end`: what a program that did not count them in the RIFF size leaves behind the
// RIFF chunk. Empty when there is none, or when the file cannot be read.
std::string KnownChunksAt(const std::string& path, uint64_t at, uint64_t end);

}  // namespace clipwerk::cli
