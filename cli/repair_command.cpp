// clipwerk repair: brings the two size fields of a file that an interrupted job left behind up
// to the audio it holds. Nothing else of the file is written.
#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/lengths.h"
#include "cli/repair_plan.h"
#include "cli/repair_tail.h"
#include "cli/system.h"
#include "cli/wave_probe.h"

namespace clipwerk::cli {

namespace {

// A RIFF file starts with the four letters RIFF, and its size field follows them.
constexpr uint64_t kRiffSizePos = 4;

std::string Count(uint64_t value) { return std::to_string(value); }

void ShowState(const Context& context, const std::string& path, const WaveProbe& probe) {
    const uint32_t frameBytes = probe.FrameBytes();
    // The RIFF size leaves out the first 8 bytes of the file, hence the 8 added. It is widened to
    // 64 bits first, since a size near the 32-bit limit would wrap around. Both frame counts
    // divide by the frame size, so this runs only once RunRepair has turned refused files away.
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
    // The leftover bytes are reported because the data size will not count them: with 4-byte
    // frames, 1003 bytes make 250 frames and 3 bytes over.
    if (plan.partialBytes != 0) {
        line += "; the last " + Count(plan.partialBytes) +
                (plan.partialBytes == 1 ? " byte" : " bytes") +
                ", less than a frame, stays outside the audio";
    }
    context.Say(line);
    if (plan.chunks != 0) {
        const std::string chunks =
            plan.chunks == 1 ? "the chunk" : "the " + Count(plan.chunks) + " chunks";
        context.Say(path + ": " + chunks + " from byte " + Count(plan.chunksAt) +
                    (plan.chunks == 1 ? " on stays" : " on stay") + " behind the audio");
    }
    // Zero can stand for no tag, because byte 0 of the file belongs to the RIFF header.
    if (plan.tagAt != 0) {
        context.Say(path + ": the ID3v1 tag at byte " + Count(plan.tagAt) +
                    " stays behind the RIFF chunk");
    }
}

int Write(const Context& context, const std::string& path, const WaveProbe& probe,
          const RepairPlan& plan) {
    // The data size is the last field of its chunk's header, directly before the audio: with audio
    // from offset 44 it lies at 40. The count passed below must match this array.
    const sys::FieldPatch patches[] = {{kRiffSizePos, plan.riffSize},
                                       {probe.dataPos - 4, plan.dataSize}};
    int error = 0;
    if (!sys::PatchFields(path, patches, 2, &error)) {
        return context.Fail(path + ": " + WriteWords(error), {});
    }
    // The file is probed afresh, so success is reported from what it now holds and not from what
    // was meant to be written.
    const WaveProbe after = ProbeWave(path);
    if (!after.sound || after.dataSize != plan.dataSize) {
        return context.Fail(path +
                                ": the sizes were written but it still does not hold what its "
                                "header says: " +
                                after.soundReason,
                            {});
    }
    context.Say(path + ": repaired: " + Count(plan.frames) + " frames, " +
                FormatDuration(double(plan.frames) / probe.sampleRate));
    // The sizes are right at this point, so this is a remark and the exit status stays that of
    // success.
    if (!after.accepted) {
        context.Say(path +
                    ": clipwerk divide and combine refuse it while the tag follows its "
                    "RIFF chunk");
    }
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
    // Has to come before the other fields of the probe are used, as they describe a file that was
    // read.
    if (!probe.opened) {
        return context.Fail(path + ": " + OpenWords(probe.openError), {});
    }
    // The tail is scanned only when the chunks can be followed but the header and the content
    // disagree. Otherwise an empty tail goes into the plan, which then rests on the probe alone.
    const RepairTail tail =
        probe.layoutIntact && !probe.sound ? ScanRepairTail(path, probe) : RepairTail{};
    const RepairPlan plan = PlanRepair(probe, tail);
    // A refusal ends the command before ShowState, whose divisions and offsets need an intact
    // layout.
    if (plan.kind == RepairPlan::Kind::kRefused) {
        return context.Fail(path + ": not repairable: " + plan.reason, {});
    }
    ShowState(context, path, probe);
    if (plan.kind == RepairPlan::Kind::kNothing) {
        context.Say(path + ": nothing to repair: " + plan.reason);
        return kExitDone;
    }
    ShowPlan(context, path, probe, plan);
    // Without --yes the user has now seen the same plan that would be written, and the file is
    // untouched. That counts as done, not as a failure.
    if (!write) {
        context.Say(path + ": nothing written; run 'clipwerk repair --yes' to write these sizes");
        return kExitDone;
    }
    return Write(context, path, probe, plan);
}

}  // namespace clipwerk::cli
