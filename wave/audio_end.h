// Where the audio of a file ends when its sizes do not say: what lies at its end (an ID3v1 tag,
// whole chunks such as a LIST of tags or an "id3 " chunk that run from the audio to the end of
// the file or to the tag), so that a tag or a chunk is never counted as audio.
#pragma once

#include <cstdint>

#include "wave/positioned_reader.h"

namespace clipwerk::wave {

inline constexpr uint64_t kId3v1Bytes = 128;

struct AudioEnd {
    bool readFailed = false;
    int error = 0;             // of a failed read or move
    uint64_t tail = 0;         // where the RIFF chunk is to end: the file's end or the tag's start
    uint64_t chunksStart = 0;  // where whole chunks begin that run exactly to `tail`, else `tail`
    uint64_t chunks = 0;       // how many of them follow one another from there
    // A known chunk right behind the audio that the data size counts, whose chunks do not run
    // to `tail` (the file was cut inside them).
    bool broken = false;
    char brokenId[4] = {};
    uint64_t brokenAt = 0;
    uint32_t brokenSize = 0;  // as its size field declares
};

// The end of a file of `fileSize` bytes whose audio begins at `dataPos` and whose data size is
// `dataSize`; `id3v1Tag` tells whether its last 128 bytes are an ID3v1 tag. Whole chunks are
// looked for right behind the audio that the data size counts; when that audio does not end at
// the tail, the file's last 8 MiB are searched for the chunks that run to it.
AudioEnd FindAudioEnd(PositionedReader& in, uint64_t fileSize, uint64_t dataPos, uint32_t dataSize,
                      bool id3v1Tag);

// Whether a known chunk lies at `at` from which whole chunks run to exactly `end`: what a program
// that did not count them in the RIFF size leaves behind the RIFF chunk. Its id goes to `id`.
// False too when the file cannot be read there.
bool KnownChunksAt(PositionedReader& in, uint64_t at, uint64_t end, char id[4]);

}  // namespace clipwerk::wave
