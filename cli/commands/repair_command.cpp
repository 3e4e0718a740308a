// clipwerk repair: brings the two size fields of a file that an interrupted job left behind up
// to the audio it holds, or cuts the bytes that follow the RIFF chunk of a header that counts its
// audio. Nothing else of the file is written.
#include <algorithm>
#include <cstdio>

#include "cli/commands/command_entry.h"
#include "cli/commands/commands.h"
#include "cli/jobs/context.h"
#include "cli/jobs/divide_report.h"
#include "cli/jobs/explain.h"
#include "cli/jobs/repair_plan.h"
#include "cli/jobs/wave_mend.h"
#include "cli/jobs/wave_probe.h"
#include "cli/system/system.h"
#include "cli/text/lengths.h"

namespace clipwerk::cli {

namespace {

// Accepts exactly one file: NeedWords refuses none, the test below refuses more. Without --yes the
// run shows its plan and leaves the file as it is.
int RepairLine(const CommandLine& line) {
    NeedWords(line, 1, "a file");
    if (line.words.size() > 1) {
        throw UsageError("repair takes one file");
    }
    return RunRepair(line.words[0], line.yes, line.common);
}

// Long names without their dashes, as the option table spells them.
const char* const kRepairOptions[] = {"yes", "json"};

}  // namespace

const CommandEntry kRepairCommand = {
    .name = "repair",
    .usage = "repair FILE [--yes]",
    .summary =
        "for a file that an interrupted job left behind (its header\n"
        "does not count the audio it holds), show what the header says\n"
        "and what the file holds; with --yes, rewrite the header's two\n"
        "size fields to match the audio.",
    .options = kRepairOptions,
    .run = RepairLine,
};

namespace {

// The RIFF size field follows the four bytes of the chunk's id.
constexpr uint64_t kRiffSizePos = 4;

std::string Count(uint64_t value) { return std::to_string(value); }

// Prints what the header claims, then what the file holds, so that the user can compare them
// before a plan is shown. The frame size is a divisor and must not be zero; RunRepair gets here
// only after a refused plan has returned.
void ShowState(const Context& context, const std::string& path, const WaveProbe& probe,
               const RepairPlan& plan) {
    const uint32_t frameBytes = probe.FrameBytes();
    // The RIFF size leaves out its own eight bytes of id and size, so a size of 36 means a file of
    // 44 bytes. The sum is made in 64 bits because a size near 0xFFFFFFFF would wrap in 32.
    context.Say(path + ": the header says: RIFF size " + Count(probe.riffSize) + " (a file of " +
                Count(uint64_t{probe.riffSize} + 8) + " bytes), data " + Count(probe.dataSize) +
                " bytes (" + Count(probe.dataSize / frameBytes) + " frames) at offset " +
                Count(probe.dataPos));
    if ((plan.kind == RepairPlan::Kind::kCut || probe.sound) && probe.BytesAfterRiff() != 0) {
        // The header counts its audio: only what follows the RIFF chunk is in question.
        context.Say(path + ": the file holds: " + Count(probe.fileSize) + " bytes, " +
                    Count(probe.BytesAfterRiff()) + " of them behind its RIFF chunk");
        return;
    }
    // Integer division drops a torn last frame: 1003 bytes in frames of 4 count as 250 whole
    // frames.
    const uint64_t behind = probe.BytesBehindData();
    context.Say(path + ": the file holds: " + Count(probe.fileSize) + " bytes, " + Count(behind) +
                " of them behind the data chunk's header (" + Count(behind / frameBytes) +
                " whole frames)");
}

// Runs before the test for --yes, so a run that only shows its plan also warns about chunks that
// the cut would take along.
void ShowCut(const Context& context, const std::string& path, const WaveProbe& probe,
             const RepairPlan& plan) {
    context.Say(path + ": repair cuts the file at byte " + Count(plan.cutAt) + ": the " +
                Count(plan.cutBytes) +
                " bytes behind its RIFF chunk go; its header and audio stay as they are");
    if (!probe.chunkAfterRiff.empty()) {
        context.Say(path + ": those bytes read as chunks, the first a \"" + probe.chunkAfterRiff +
                    "\" chunk, that the RIFF size does not count; they go with the cut");
    }
}

void ShowPlan(const Context& context, const std::string& path, const WaveProbe& probe,
              const RepairPlan& plan) {
    // The frame count is made a double before the division to keep fractions of a second: 66150
    // frames at 44100 a second give 1.5.
    std::string line = path + ": repair sets RIFF size " + Count(plan.riffSize) +
                       " and data size " + Count(plan.dataSize) + " (" + Count(plan.frames) +
                       " frames, " + FormatDuration(double(plan.frames) / probe.sampleRate) + ")";
    // Bytes that do not fill a frame are left in the file but not counted in the new data size.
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
    // Zero stands for no tag; no real tag can start there, since the RIFF header does.
    if (plan.tagAt != 0) {
        context.Say(path + ": the ID3v1 tag at byte " + Count(plan.tagAt) +
                    " stays behind the RIFF chunk");
    }
}

// `written`: whether the file was changed, also when what it then holds is refused.
int Write(const Context& context, const std::string& path, const WaveProbe& probe,
          const RepairPlan& plan, bool* written) {
    // The data size field is the four bytes just before the audio: with audio at 44 it is at 40.
    // Both fields go in one call, and its count must match the array.
    const sys::FieldPatch patches[] = {{kRiffSizePos, plan.riffSize},
                                       {probe.dataPos - 4, plan.dataSize}};
    int error = 0;
    if (!sys::PatchFields(path, patches, 2, &error)) {
        return context.Fail(path + ": " + WriteWords(error), {});
    }
    *written = true;
    // The file is read again, so success is reported from what it now holds and not from the write
    // having returned.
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
    // A sound file that is still not accepted counts as repaired here, with a note, because this
    // kind of repair leaves a trailing tag in place. Cut is stricter and fails in that case.
    if (!after.accepted) {
        context.Say(path +
                    ": clipwerk divide and combine refuse it while the tag follows its "
                    "RIFF chunk");
    }
    return kExitDone;
}

// Shortens the file to plan.cutAt and leaves its header alone. The size from the probe goes along
// so that a file whose length changed in between is left uncut; `changed` tells that case from a
// system error.
int Cut(const Context& context, const std::string& path, const WaveProbe& probe,
        const RepairPlan& plan, bool* written) {
    bool changed = false;
    int error = 0;
    if (!sys::CutFile(path, plan.cutAt, probe.fileSize, &changed, &error)) {
        return context.Fail(path + (changed ? ": its length changed since it was read; nothing "
                                              "written"
                                            : ": " + WriteWords(error)),
                            {});
    }
    *written = true;
    const WaveProbe after = ProbeWave(path);
    // With the trailing bytes gone nothing excuses a refusal, so the file must be both sound and
    // accepted. The message takes its reason from whichever test failed.
    if (!after.sound || !after.accepted) {
        return context.Fail(path + ": cut at byte " + Count(plan.cutAt) +
                                ", but it still does not hold what its header says: " +
                                (after.sound ? after.reason : after.soundReason),
                            {});
    }
    // The counts come from the new probe, which read them from the file after the cut.
    context.Say(path + ": repaired: cut at byte " + Count(plan.cutAt) + "; it holds " +
                Count(after.Frames()) + " frames, " + FormatDuration(after.Seconds()));
    return kExitDone;
}

// These words appear as "action" in the JSON document, so changing one changes what readers of
// --json see.
const char* ActionName(RepairPlan::Kind kind) {
    switch (kind) {
        case RepairPlan::Kind::kRepair:
            return "sizes";
        case RepairPlan::Kind::kCut:
            return "cut";
        case RepairPlan::Kind::kNothing:
            return "none";
        // Leaves the switch for the return below it, which also covers a value outside the listed
        // kinds.
        case RepairPlan::Kind::kRefused:
            break;
    }
    return "refused";
}

// A plan's fields for the --json document, whichever reader made it.
struct PlanFields {
    // PlanJson and MendJson fill this struct by position. Several neighbours share a type, so a
    // swapped or inserted field would compile and put numbers under the wrong keys; change both
    // callers together with it.
    const char* action = "";
    bool sizes = false;  // the sizes are rewritten
    uint64_t riffSize = 0;
    uint64_t dataSize = 0;
    uint64_t frames = 0;
    uint32_t sampleRate = 0;
    bool cut = false;  // the file is cut
    uint64_t cutAt = 0;
    uint64_t cutBytes = 0;
};

// The plan for the --json document: every field always, null where the action has none.
JsonValue PlanJson(const PlanFields& plan, bool written) {
    // Both arguments are evaluated before the choice is made, so the seconds are computed even
    // where they do not apply. That is why the divisor below is raised to at least 1 although a
    // rate of zero ends as null.
    const auto when = [](bool applies, JsonValue value) { return applies ? value : JsonValue(); };
    return JsonValue::Object()
        .Set("action", plan.action)
        .Set("written", written)
        .Set("riff_size", when(plan.sizes, plan.riffSize))
        .Set("data_size", when(plan.sizes, plan.dataSize))
        .Set("frames", when(plan.sizes, plan.frames))
        .Set("seconds", when(plan.sizes && plan.sampleRate != 0,
                             double(plan.frames) / std::max(1u, plan.sampleRate)))
        .Set("cut_at", when(plan.cut, plan.cutAt))
        .Set("cut_bytes", when(plan.cut, plan.cutBytes));
}

// A plan has one kind, so here either the sizes or the cut fields are filled, or neither; the
// others become null.
JsonValue PlanJson(const WaveProbe& probe, const RepairPlan& plan, bool written) {
    const bool sizes = plan.kind == RepairPlan::Kind::kRepair;
    const bool cut = plan.kind == RepairPlan::Kind::kCut;
    return PlanJson({ActionName(plan.kind), sizes, plan.riffSize, plan.dataSize, plan.frames,
                     probe.sampleRate, cut, plan.cutAt, plan.cutBytes},
                    written);
}

// Uses the same words as ActionName. There is no "cut" among them, because a mend that cuts also
// rewrites the sizes and reports as "sizes".
const char* MendAction(WaveMend::Kind kind) {
    return kind == WaveMend::Kind::kMend      ? "sizes"
           : kind == WaveMend::Kind::kNothing ? "none"
                                              : "refused";
}

// Unlike the plan above, a mend can fill the size and the cut fields together. "cut_at" is
// mend.length, the length the file is cut to, and applies only when there are bytes to cut.
JsonValue MendJson(const WaveMend& mend, bool written) {
    const bool sizes = mend.kind == WaveMend::Kind::kMend;
    return PlanJson({MendAction(mend.kind), sizes, mend.riffSize, mend.dataSize, mend.frames,
                     mend.sampleRate, sizes && mend.cutBytes != 0, mend.length, mend.cutBytes},
                    written);
}

// The counterpart of ShowState and ShowPlan for a mend. It needs a plan of kind kMend: the block
// size and sample rate are divisors, and dataStart must not lie past fileSize, or the unsigned
// difference would wrap.
void ShowMend(const Context& context, const std::string& path, uint64_t fileSize,
              const WaveMend& mend) {
    const uint64_t behind = fileSize - mend.dataStart;
    context.Say(path + ": the header says: " + mend.container + " size " +
                Count(mend.saidRiffSize) + ", data " + Count(mend.saidDataSize) + " bytes (" +
                Count(mend.saidDataSize / mend.blockAlign) + " frames) at offset " +
                Count(mend.dataStart));
    context.Say(path + ": the file holds: " + Count(fileSize) + " bytes, " + Count(behind) +
                " of them behind the data chunk's header (" + Count(behind / mend.blockAlign) +
                " whole frames)");
    // Names the container as it will be after the repair, while the first line above names it as
    // the header has it now.
    std::string line = path + ": repair sets " + (mend.becomesRf64 ? "RF64" : mend.container) +
                       " size " + Count(mend.riffSize) + " and data size " + Count(mend.dataSize) +
                       " (" + Count(mend.frames) + " frames, " +
                       FormatDuration(double(mend.frames) / mend.sampleRate) + ")";
    if (mend.hasFact) line += " and the fact chunk's sample count";
    if (mend.cutBytes != 0) {
        line += "; the last " + Count(mend.cutBytes) + (mend.cutBytes == 1 ? " byte" : " bytes") +
                ", no whole frame its data chunk can count, are cut off";
    }
    context.Say(line);
    if (mend.becomesRf64) {
        context.Say(path +
                    ": past 4 GiB the sizes go in a ds64 chunk, which its JUNK chunk becomes, "
                    "and the file becomes RF64");
    }
}

// The cut first, then the sizes, then the id that makes the file RF64 once its ds64 is there:
// a repair cut short leaves a file that a repair still mends.
bool WriteMend(const std::string& path, uint64_t fileSize, const WaveMend& mend,
               std::string* fault) {
    bool changed = false;
    int error = 0;
    // `fileSize` is the length the plan was made from; if the file no longer has it, the function
    // returns before any size is patched.
    if (mend.cutBytes != 0 && !sys::CutFile(path, mend.length, fileSize, &changed, &error)) {
        *fault =
            changed ? "its length changed since it was read; nothing written" : WriteWords(error);
        return false;
    }
    // The && keeps the order: the id is patched only once the sizes are in place, and an empty id
    // list means that the container keeps its name. `error` belongs to whichever patch failed.
    const bool ok =
        sys::PatchFields(path, mend.sizes.data(), mend.sizes.size(), &error) &&
        (mend.id.empty() || sys::PatchFields(path, mend.id.data(), mend.id.size(), &error));
    if (!ok) *fault = WriteWords(error);
    return ok;
}

// Plans from the probe's layout and the start of the file, shows the plan, and with `write`
// carries it out and probes again. Each way out goes through Fail or Finish, whose result is the
// exit status.
int RunMend(const Context& context, const std::string& path, const WaveProbe& probe, bool write) {
    std::string head;
    int error = 0;
    const sys::TextRead read = sys::ReadText(path, kWaveMendHeadBytes, &head, &error);
    // kTooLong is the usual result for a file with audio in it, as just the first
    // kWaveMendHeadBytes are wanted. Any other result but a failed read is reported as stopped.
    if (read != sys::TextRead::kWhole && read != sys::TextRead::kTooLong) {
        return context.Fail(
            path + ": " + (read == sys::TextRead::kFailed ? ReadWords(error) : "stopped"), {});
    }
    const WaveMend mend = PlanWaveMend(probe.layout, head, probe.fileSize);
    // Set before the branches so that a refused, needless or merely planned repair carries its
    // plan too; it is set again after the write.
    context.document().Set("repair", MendJson(mend, false));
    if (mend.kind == WaveMend::Kind::kRefused) {
        return context.Fail(path + ": not repairable: " + mend.reason, {});
    }
    if (mend.kind == WaveMend::Kind::kNothing) {
        context.Say(path + ": nothing to repair: " + mend.reason);
        return context.Finish("done", kExitDone);
    }
    ShowMend(context, path, probe.fileSize, mend);
    if (!write) {
        context.Say(path + ": nothing written; run 'clipwerk repair --yes' to write these sizes");
        return context.Finish("planned", kExitDone);
    }
    std::string fault;
    const bool written = WriteMend(path, probe.fileSize, mend, &fault);
    context.document().Set("repair", MendJson(mend, written));
    if (!written) return context.Fail(path + ": " + fault, {});
    const FramesLayout after = ProbeWave(path).layout;
    // Three things must hold after the write: the layout is accepted, the data size is the planned
    // one, and nothing follows the RIFF chunk.
    if (!after.accepted || after.dataSize != mend.dataSize || after.bytesAfterRiff != 0) {
        return context.Fail(path +
                                ": the sizes were written but it still does not hold what its "
                                "header says: " +
                                after.reason,
                            {});
    }
    context.Say(path + ": repaired: " + Count(mend.frames) + " frames, " +
                FormatDuration(double(mend.frames) / mend.sampleRate));
    return context.Finish("done", kExitDone);
}

}  // namespace

// Probes the file, picks one of two planners, shows the plan and writes only when `write` is set.
// The JSON document is filled along the way, so an early failure still has the parts known by
// then.
int RunRepair(const std::string& file, bool write, const CommonOptions& options) {
    // No job runs, so there are no library lines for --verbose to show.
    CommonOptions plain = options;
    plain.verbose = false;
    const Context context(plain);
    context.document() = JsonDocument("repair");
    const std::string path = AbsolutePath(file);
    const WaveProbe probe = ProbeIdleWave(path);
    context.document().Set("file", SourceJson(path, probe));
    if (!probe.opened) {
        return context.Fail(path + ": " + OpenWords(probe.openError), {});
    }
    // Files that the mend handles go to it unless their layout is intact and their sizes are
    // sound; those, and the rest, go on to PlanRepair, which can still find trailing bytes to cut.
    if (TakesWaveMend(probe) && !(probe.layoutIntact && probe.sound)) {
        return RunMend(context, path, probe, write);
    }
    const RepairPlan plan = PlanRepair(probe);
    context.document().Set("repair", PlanJson(probe, plan, false));
    if (plan.kind == RepairPlan::Kind::kRefused) {
        return context.Fail(path + ": not repairable: " + plan.reason, {});
    }
    ShowState(context, path, probe, plan);
    if (plan.kind == RepairPlan::Kind::kNothing) {
        context.Say(path + ": nothing to repair: " + plan.reason);
        // An ID3v1 tag is exactly 128 bytes long, so this holds when the tag is all that follows
        // the RIFF chunk. The note explains why a file with nothing to repair is still refused
        // elsewhere.
        if (!probe.accepted && probe.id3v1Tag && probe.BytesAfterRiff() == 128) {
            context.Say(path +
                        ": clipwerk divide and combine refuse it while the ID3v1 tag follows "
                        "its RIFF chunk; repair never cuts a tag");
        }
        return context.Finish("done", kExitDone);
    }
    const bool cut = plan.kind == RepairPlan::Kind::kCut;
    if (cut) {
        ShowCut(context, path, probe, plan);
    } else {
        ShowPlan(context, path, probe, plan);
    }
    if (!write) {
        context.Say(path + ": nothing written; run 'clipwerk repair --yes' to " +
                    (cut ? "cut it" : "write these sizes"));
        return context.Finish("planned", kExitDone);
    }
    // Set by Cut or Write once the file was changed, also when the check after it fails, so the
    // status alone cannot tell whether anything was written.
    bool written = false;
    const int status = cut ? Cut(context, path, probe, plan, &written)
                           : Write(context, path, probe, plan, &written);
    context.document().Set("repair", PlanJson(probe, plan, written));
    // A failing status has already been through context.Fail, so Finish is kept for success.
    return status == kExitDone ? context.Finish("done", status) : status;
}

}  // namespace clipwerk::cli
