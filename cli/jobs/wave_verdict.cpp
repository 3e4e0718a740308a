#include "cli/jobs/wave_verdict.h"

#include <algorithm>

#include "cli/text/byte_words.h"
#include "cli/text/lengths.h"

namespace clipwerk::cli {

namespace {

constexpr uint64_t kId3v1Bytes = 128;

WaveVerdict Unsound(const std::string& reason) { return {false, reason}; }

std::string AfterWords(uint64_t bytes, const WaveProbe& probe) {
    return Counted(bytes, "byte follows", "bytes follow") + " its RIFF chunk (which ends at byte " +
           std::to_string(probe.RiffEnd()) + ")";
}

}  // namespace

uint64_t UncountedBytes(const WaveProbe& probe) {
    const uint64_t limit = std::min(probe.RiffEnd(), probe.fileSize);
    const uint64_t end = probe.chunksBehindEnd;
    const uint64_t strays = end != 0 && limit > end ? limit - end : 0;
    // Less than a frame is what a repair leaves of an incomplete last frame.
    return strays >= probe.FrameBytes() ? strays : 0;
}

AfterRiff JudgeAfterRiff(const WaveProbe& probe) {
    // Bytes behind the RIFF chunk are no part of the audio only behind a header that counts some
    // audio and keeps it inside the RIFF chunk; a header that counts none is one written before
    // its audio by a job that did not finish, and those bytes are its audio.
    if (!probe.layoutIntact || probe.fileSize <= probe.RiffEnd() || probe.dataSize == 0 ||
        probe.AudioEnd() > probe.RiffEnd()) {
        return AfterRiff::kNothing;
    }
    // A tag that begins inside the RIFF chunk is not one that follows it.
    const uint64_t after = probe.BytesAfterRiff();
    if (!probe.id3v1Tag || after < kId3v1Bytes) {
        return AfterRiff::kStray;
    }
    return after == kId3v1Bytes ? AfterRiff::kTag : AfterRiff::kStrayBeforeTag;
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
    switch (JudgeAfterRiff(probe)) {
        case AfterRiff::kTag:
            return {true, ""};
        case AfterRiff::kStray:
            return Unsound(AfterWords(probe.BytesAfterRiff(), probe) +
                           ": they are no part of its audio; 'clipwerk repair' cuts them");
        case AfterRiff::kStrayBeforeTag:
            return Unsound(AfterWords(probe.BytesAfterRiff() - kId3v1Bytes, probe) +
                           " before the ID3v1 tag that ends the file: they are no part of its "
                           "audio; 'clipwerk repair' never cuts a tag, so it cuts them only once "
                           "the tag is removed");
        case AfterRiff::kNothing:
            break;
    }
    return lengthWrong ? Unsound(probe.reason) : WaveVerdict{true, ""};
}

}  // namespace clipwerk::cli
