// clipwerk info: the format, length and layout of each file, and whether it holds what its
// header says (cli/wave_verdict.h), with what the library's jobs make of it where they differ.
#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/lengths.h"
#include "cli/system.h"
#include "cli/wave_verdict.h"

namespace clipwerk::cli {

namespace {

std::string ChunkList(const WaveProbe& probe) {
    std::string text;
    for (const ChunkSeen& chunk : probe.chunks) {
        text += (text.empty() ? "" : ", ") + std::string("\"") + chunk.id + "\" at " +
                std::to_string(chunk.offset) + " (" + std::to_string(chunk.size) + " bytes)";
    }
    if (probe.chunkCount > probe.chunks.size()) {
        text += " and " + std::to_string(probe.chunkCount - probe.chunks.size()) + " more chunks";
    }
    return text.empty() ? "none" : text;
}

void PrintFormat(const WaveProbe& probe) {
    std::printf("  format:   tag %u, %u-bit, %s, %u Hz, block align %u, %u bytes/s\n",
                probe.formatTag, probe.bitsPerSample, ChannelWords(probe.channels).c_str(),
                probe.sampleRate, probe.blockAlign, probe.avgBytesPerSec);
}

std::string Bytes(uint64_t count) { return std::to_string(count) + " bytes"; }

// What follows the audio of a file whose header reads right.
void PrintBehindAudio(const WaveProbe& probe) {
    if (const uint64_t uncounted = UncountedBytes(probe)) {
        std::printf(
            "  behind:   %s from byte %llu on, inside its RIFF chunk, are neither audio it "
            "counts nor a chunk\n",
            Bytes(uncounted).c_str(), static_cast<unsigned long long>(probe.chunksBehindEnd));
    }
    const uint64_t after = probe.BytesAfterRiff();
    if (after == 0) {
        return;
    }
    const bool onlyTag = probe.id3v1Tag && after == 128;
    std::printf("  after:    %s follow its RIFF chunk, which ends at byte %llu: %s\n",
                Bytes(after).c_str(), static_cast<unsigned long long>(probe.RiffEnd()),
                onlyTag          ? "an ID3v1 tag"
                : probe.id3v1Tag ? "no part of its audio, the last 128 of them an ID3v1 tag"
                                 : "no part of its audio");
    if (!probe.accepted) {
        std::printf("  jobs:     clipwerk divide and combine refuse it while they are there\n");
    }
}

// The layout of a file whose header reads right: all of it for an accepted file, and for one
// whose only fault is what follows its RIFF chunk.
void PrintLayout(const WaveProbe& probe) {
    PrintFormat(probe);
    std::printf("  frames:   %llu\n", static_cast<unsigned long long>(probe.Frames()));
    std::printf("  duration: %s\n", FormatDuration(probe.Seconds()).c_str());
    std::printf("  audio:    %u bytes at offset %llu\n", probe.dataSize,
                static_cast<unsigned long long>(probe.dataPos));
    std::printf("  file:     %llu bytes\n", static_cast<unsigned long long>(probe.fileSize));
    std::printf("  chunks:   %s\n", ChunkList(probe).c_str());
    PrintBehindAudio(probe);
}

void PrintRejected(const WaveProbe& probe) {
    if (probe.formatTag != 0) {
        PrintFormat(probe);
    }
    std::printf("  chunks:   %s\n", ChunkList(probe).c_str());
    if (!probe.layoutIntact) {
        return;
    }
    if (probe.AudioPresent() < probe.dataSize) {
        std::printf("  audio:    %s\n", ClaimWords(probe).c_str());
    }
    std::printf(
        "  repair:   its sizes do not count what it holds; if a job was interrupted, see "
        "'clipwerk repair'\n");
}

// One file; true when it holds what its header says.
bool Describe(Context& context, const std::string& name) {
    const std::string path = AbsolutePath(name);
    const WaveProbe probe = ProbeIdleWave(path);
    if (!probe.opened) {
        context.Fail(path + ": " + OpenWords(probe.openError), {});
        return false;
    }
    if (!probe.sound) {
        std::printf("%s: rejected: %s\n", path.c_str(), probe.soundReason.c_str());
        const AfterRiff after = JudgeAfterRiff(probe);
        if (after == AfterRiff::kStray || after == AfterRiff::kStrayBeforeTag) {
            PrintLayout(probe);
        } else {
            PrintRejected(probe);
        }
        return false;
    }
    std::printf("%s: accepted\n", path.c_str());
    PrintLayout(probe);
    return true;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, const CommonOptions& options) {
    // No job runs, so there are no library lines for --verbose to show.
    CommonOptions plain = options;
    plain.verbose = false;
    Context context(plain);
    bool all = true;
    for (const std::string& file : files) {
        if (sys::StopRequested()) {
            return kExitStopped;
        }
        all = Describe(context, file) && all;
    }
    std::fflush(stdout);
    return all ? kExitDone : kExitFailed;
}

}  // namespace clipwerk::cli
