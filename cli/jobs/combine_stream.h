// A combine to standard output (-o -): the inputs' audio behind one canonical 44-byte header,
// written front to back so that an encoder can read it from a pipe. Every size is known from the
// inputs' headers before the first byte, so the header is never rewritten; the library, which
// writes and patches files, is not involved.
#pragma once

#include <string>
#include <vector>

#include "cli/jobs/context.h"
#include "cli/jobs/wave_probe.h"

namespace clipwerk::cli {

// The 44-byte header of a PCM WAVE file with `dataSize` bytes of audio in the probe's format.
std::string CanonicalHeader(const WaveProbe& format, uint32_t dataSize);

// Refuses what a combine refuses (an input that cannot be read or is no 16-bit PCM WAVE file,
// formats that differ, more than 2 GiB); else streams and returns the exit status.
int StreamCombine(const Context& context, const std::vector<std::string>& inputs,
                  const std::vector<WaveProbe>& probes, uint64_t largest);

}  // namespace clipwerk::cli
