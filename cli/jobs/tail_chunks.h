// Chunks behind the audio (LIST tags, an "id3 " chunk, an ID3v1 tag at the file's end). An
// in-place divide cuts its source behind the first piece and an in-place combine writes over what
// follows the first input's audio, so either would lose them: such a job is refused unless
// --drop-tags says to drop them, and then it says what it drops.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"

namespace clipwerk::cli {

// What follows the audio, in the file's order, for people; empty when nothing.
std::vector<std::string> ChunksBehindAudio(const WaveProbe& probe);

// The refusal for an in-place job on `name` (`job`: "divide" or "combine"), or nothing when it
// loses no chunk or `drop` allows it.
std::optional<std::string> TailRefusal(const std::string& name, const WaveProbe& probe,
                                       const std::string& job, bool drop);

// The parts joined for the line that says what is dropped.
std::string ChunkList(const std::vector<std::string>& chunks);

}  // namespace clipwerk::cli
