// clipwerk repair: brings the two size fields of a file that an interrupted job left behind up
// to the audio it holds. Nothing else of the file is written.
#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/lengths.h"
#include "cli/repair_plan.h"
#include "cli/system.h"
#include "cli/wave_probe.h"

namespace clipwerk::cli {

namespace {

constexpr uint64_t kRiffSizePos = 4;

std::string Count(uint64_t value) { return std::to_string(value); }

bool Printable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Whether a chunk header lies where the audio that the data size counts ends: a printable id
// and a size that fits in the file. Audio bytes seldom look like that, and a false match only
// makes the command refuse.
bool ChunkFollows(const std::string& path, const WaveProbe& probe) {
    const uint64_t end = probe.dataPos + probe.dataSize + (probe.dataSize % 2);
    if (end + 8 > probe.fileSize) {
        return false;
    }
    uint8_t header[8] = {};
    size_t got = 0;
    int error = 0;
    if (!sys::ReadAt(path, end, header, sizeof header, &got, &error) || got != sizeof header) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!Printable(header[i])) {
            return false;
        }
    }
    const uint32_t size =
        header[4] | (header[5] << 8) | (header[6] << 16) | (uint32_t{header[7]} << 24);
    return end + 8 + size <= probe.fileSize + 1;
}

void ShowState(const Context& context, const std::string& path, const WaveProbe& probe) {
    const uint32_t frameBytes = probe.FrameBytes();
    context.Say(path + ": the header says: RIFF size " + Count(probe.riffSize) + " (a file of " +
                Count(uint64_t{probe.riffSize} + 8) + " bytes), data " + Count(probe.dataSize) +
                " bytes (" + Count(probe.dataSize / frameBytes) + " frames) at offset " +
                Count(probe.dataPos));
    const uint64_t behind = probe.BytesBehindData();
    context.Say(path + ": the file holds: " + Count(probe.fileSize) + " bytes, " + Count(behind) +
                " of them behind the data chunk's header (" + Count(behind / frameBytes) +
                " whole frames)");
}

void ShowPlan(const Context& context, const std::string& path, const WaveProbe& probe,
              const RepairPlan& plan) {
    std::string line = path + ": repair sets RIFF size " + Count(plan.riffSize) +
                       " and data size " + Count(plan.dataSize) + " (" + Count(plan.frames) +
                       " frames, " + FormatDuration(double(plan.frames) / probe.sampleRate) + ")";
    if (plan.partialBytes != 0) {
        line += "; the last " + Count(plan.partialBytes) +
                (plan.partialBytes == 1 ? " byte" : " bytes") +
                ", less than a frame, stays outside the audio";
    }
    context.Say(line);
}

int Write(const Context& context, const std::string& path, const WaveProbe& probe,
          const RepairPlan& plan) {
    const sys::FieldPatch patches[] = {{kRiffSizePos, plan.riffSize},
                                       {probe.dataPos - 4, plan.dataSize}};
    int error = 0;
    if (!sys::PatchFields(path, patches, 2, &error)) {
        return context.Fail(path + ": " + WriteWords(error), {});
    }
    const WaveProbe after = ProbeWave(path);
    if (!after.accepted || after.dataSize != plan.dataSize) {
        return context.Fail(
            path + ": the sizes were written but the library still refuses it: " + after.reason,
            {});
    }
    context.Say(path + ": repaired: " + Count(plan.frames) + " frames, " +
                FormatDuration(double(plan.frames) / probe.sampleRate));
    return kExitDone;
}

}  // namespace

int RunRepair(const std::string& file, bool write, const CommonOptions& options) {
    // No job runs, so there are no library lines for --verbose to show.
    CommonOptions plain = options;
    plain.verbose = false;
    const Context context(plain);
    const std::string path = AbsolutePath(file);
    const WaveProbe probe = ProbeWave(path);
    if (!probe.opened) {
        return context.Fail(path + ": " + OpenWords(probe.openError), {});
    }
    const RepairPlan plan = PlanRepair(probe, probe.layoutIntact && ChunkFollows(path, probe));
    if (plan.kind == RepairPlan::Kind::kRefused) {
        return context.Fail(path + ": not repairable: " + plan.reason, {});
    }
    ShowState(context, path, probe);
    if (plan.kind == RepairPlan::Kind::kNothing) {
        context.Say(path + ": nothing to repair: " + plan.reason);
        return kExitDone;
    }
    ShowPlan(context, path, probe, plan);
    if (!write) {
        context.Say(path + ": nothing written; run 'clipwerk repair --yes' to write these sizes");
        return kExitDone;
    }
    return Write(context, path, probe, plan);
}

}  // namespace clipwerk::cli
