#include "cli/wave_verdict.h"

#include <algorithm>

#include "cli/lengths.h"

namespace clipwerk::cli {

namespace {

WaveVerdict Unsound(const std::string& reason) { return {false, reason}; }
}  // namespace

uint64_t UncountedBytes(const WaveProbe& probe) {
    const uint64_t limit = std::min(probe.RiffEnd(), probe.fileSize);
    const uint64_t end = probe.chunksBehindEnd;
    const uint64_t strays = end != 0 && limit > end ? limit - end : 0;
    // Less than a frame is what a repair leaves of an incomplete last frame.
    return strays >= probe.FrameBytes() ? strays : 0;
}

std::string ClaimWords(const WaveProbe& probe) {
    const uint64_t present = probe.AudioPresent();
    const uint32_t frameBytes = probe.FrameBytes();
    const uint64_t frames = frameBytes == 0 ? 0 : present / frameBytes;
    const double seconds = probe.sampleRate == 0 ? 0 : double(frames) / probe.sampleRate;
    return "its data chunk claims " + std::to_string(probe.dataSize) +
           " bytes but the file holds only " + std::to_string(present) + " of them (" +
           FormatDuration(seconds) + ")";
}

WaveVerdict JudgeWave(const WaveProbe& probe) {
    if (!probe.opened) {
        return Unsound("");
    }
    if (!probe.layoutIntact) {
        return Unsound(probe.reason);
    }
    // The layout reads right, so the library refuses the file for its length alone, if at all.
    const bool lengthWrong = !probe.accepted;
    if (probe.AudioEnd() > probe.fileSize) {
        return Unsound(lengthWrong ? probe.reason : ClaimWords(probe));
    }
    // Bytes behind the RIFF chunk are left alone only behind a header that counts some audio
    // and keeps it inside the RIFF chunk; a header that counts none is one written before its
    // audio, by a job that did not finish.
    if (lengthWrong && (probe.fileSize < probe.RiffEnd() || probe.AudioEnd() > probe.RiffEnd() ||
                        probe.dataSize == 0)) {
        return Unsound(probe.reason);
    }
    return {true, ""};
}

}  // namespace clipwerk::cli
