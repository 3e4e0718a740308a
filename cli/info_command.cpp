// clipwerk info: the format, length and layout of each file, and the library's own verdict.
#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/lengths.h"
#include "cli/system.h"

namespace clipwerk::cli {

namespace {

std::string ChunkList(const WaveProbe& probe) {
    std::string text;
    for (const ChunkSeen& chunk : probe.chunks) {
        text += (text.empty() ? "" : ", ") + std::string("\"") + chunk.id + "\" at " +
                std::to_string(chunk.offset) + " (" + std::to_string(chunk.size) + " bytes)";
    }
    if (probe.chunkCount > probe.chunks.size()) {
        text += " and " + std::to_string(probe.chunkCount - probe.chunks.size()) + " more";
    }
    return text.empty() ? "none" : text;
}

void PrintFormat(const WaveProbe& probe) {
    std::printf("  format:   tag %u, %u-bit, %s, %u Hz, block align %u, %u bytes/s\n",
                probe.formatTag, probe.bitsPerSample, ChannelWords(probe.channels).c_str(),
                probe.sampleRate, probe.blockAlign, probe.avgBytesPerSec);
}

void PrintAccepted(const WaveProbe& probe) {
    PrintFormat(probe);
    std::printf("  frames:   %llu\n", static_cast<unsigned long long>(probe.Frames()));
    std::printf("  duration: %s\n", FormatDuration(probe.Seconds()).c_str());
    std::printf("  audio:    %u bytes at offset %llu\n", probe.dataSize,
                static_cast<unsigned long long>(probe.dataPos));
    std::printf("  file:     %llu bytes\n", static_cast<unsigned long long>(probe.fileSize));
    std::printf("  chunks:   %s\n", ChunkList(probe).c_str());
    if (probe.AudioPresent() < probe.dataSize) {
        std::printf("  warning:  the data chunk claims %u bytes, the file holds %llu of them\n",
                    probe.dataSize, static_cast<unsigned long long>(probe.AudioPresent()));
    }
}

// One file; true when the library accepts it.
bool Describe(Context& context, const std::string& name) {
    const std::string path = AbsolutePath(name);
    const WaveProbe probe = ProbeWave(path);
    if (!probe.opened) {
        context.Fail(path + ": " + OpenWords(probe.openError), {});
        return false;
    }
    if (!probe.accepted) {
        std::printf("%s: rejected: %s\n", path.c_str(), probe.reason.c_str());
        if (probe.formatTag != 0) {
            PrintFormat(probe);
        }
        std::printf("  chunks:   %s\n", ChunkList(probe).c_str());
        if (probe.layoutIntact) {
            std::printf(
                "  repair:   its sizes do not match its length; if a job was "
                "interrupted, see 'clipwerk repair'\n");
        }
        return false;
    }
    std::printf("%s: accepted\n", path.c_str());
    PrintAccepted(probe);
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
