// clipwerk info: the format, length and layout of each file, and the library's own verdict.
#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/job.h"
#include "cli/lengths.h"
#include "cli/system.h"
#include "cli/wide.h"

namespace clipwerk::cli {

namespace {

enum class Verdict { kAccepted, kRejected, kUnreadable, kUnknown };

// The library's verdict comes from a divide preparation into one piece in the private folder:
// it reads and checks the header and writes nothing. A refusal after the check (the free space
// of that folder) still means the header was accepted.
Verdict AskLibrary(Context& context, const std::string& path, LogLines* lines) {
    const auto wide = Utf8ToUtf16(path);
    const auto scratch = Utf8ToUtf16(context.log().Scratch("verdict.wav"));
    if (!wide || !scratch) {
        return Verdict::kUnknown;
    }
    IClipwerk* object = nullptr;
    if (FAILED(ClipwerkCreateObject(&object))) {
        return Verdict::kUnknown;
    }
    object->SetAutoStopDiskRemainSize(0);
    WideName source(*wide);
    WideName output(*scratch);
    BSTR outputs[] = {output.get()};
    ULONG lengths[] = {0};
    const HRESULT prepared = object->InitMultiDivideWave(source.get(), 1, outputs, lengths);
    object->Release();
    *lines = context.log().TakeLines();
    if (SUCCEEDED(prepared)) {
        return Verdict::kAccepted;
    }
    const std::string prefix = "CClipwerk::InitMultiDivideWave() is failed by ";
    if (FindLine(*lines, prefix + "CreateFile()")) {
        return Verdict::kUnreadable;
    }
    if (FindLine(*lines, prefix + "CheckWaveFormat()")) {
        return Verdict::kRejected;
    }
    return context.log().HasLogModule() ? Verdict::kAccepted : Verdict::kUnknown;
}

std::string ChunkList(const WaveProbe& probe) {
    std::string text;
    for (const ChunkSeen& chunk : probe.chunks) {
        text += (text.empty() ? "" : ", ") + std::string("\"") + chunk.id + "\" at " +
                std::to_string(chunk.offset) + " (" + std::to_string(chunk.size) + " bytes)";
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
    LogLines lines;
    const Verdict verdict = AskLibrary(context, path, &lines);
    const bool accepted =
        verdict == Verdict::kAccepted || (verdict == Verdict::kUnknown && probe.accepted);
    if (!probe.opened || verdict == Verdict::kUnreadable) {
        const auto code =
            NumberAfter(lines, "CClipwerk::InitMultiDivideWave() is failed by CreateFile() ");
        context.Fail(path + ": " + OpenWords(code ? int(*code) : probe.openError), lines);
        return false;
    }
    if (!accepted) {
        const std::string reason = probe.reason.empty() ? "refused by the library" : probe.reason;
        std::printf("%s: rejected: %s\n", path.c_str(), reason.c_str());
        if (probe.formatTag != 0) {
            PrintFormat(probe);
        }
        std::printf("  chunks:   %s\n", ChunkList(probe).c_str());
        if (context.options().verbose) {
            for (const std::string& line : lines) {
                std::printf("  library:  %s\n", line.c_str());
            }
        }
        return false;
    }
    std::printf("%s: accepted\n", path.c_str());
    PrintAccepted(probe);
    return true;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, const CommonOptions& options) {
    Context context(options);
    if (!context.Open()) {
        return kExitFailed;
    }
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
