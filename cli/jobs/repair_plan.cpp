#include "cli/jobs/repair_plan.h"

#include "cli/jobs/wave_verdict.h"
#include "cli/text/lengths.h"

namespace clipwerk::cli {

namespace {

RepairPlan Refuse(RepairPlan::Kind kind, const std::string& reason) {
    RepairPlan plan;
    plan.kind = kind;
    plan.reason = reason;
    return plan;
}

std::string At(uint64_t offset) { return "byte " + std::to_string(offset); }

// Why a file that holds what its header says is left as it is.
std::string SoundWords(const WaveProbe& probe) {
    std::string words = "its header counts the audio it holds (" + std::to_string(probe.Frames()) +
                        " frames, " + FormatDuration(probe.Seconds()) + ")";
    // Only an ID3v1 tag may follow the RIFF chunk of a file that holds what its header says.
    if (probe.BytesAfterRiff() != 0) {
        words += "; the ID3v1 tag behind its RIFF chunk is no part of it";
    }
    return words;
}

// The bytes behind the RIFF chunk go; nothing of the header or the audio changes.
RepairPlan Cut(const WaveProbe& probe) {
    RepairPlan plan;
    plan.kind = RepairPlan::Kind::kCut;
    plan.cutAt = probe.RiffEnd();
    plan.cutBytes = probe.BytesAfterRiff();
    plan.frames = probe.Frames();
    plan.riffSize = probe.riffSize;
    plan.dataSize = probe.dataSize;
    return plan;
}

}  // namespace

RepairPlan PlanRepair(const WaveProbe& probe) {
    using Kind = RepairPlan::Kind;
    if (!probe.layoutIntact) {
        return Refuse(Kind::kRefused, probe.layoutReason);
    }
    if (probe.sound) {
        return Refuse(Kind::kNothing, SoundWords(probe));
    }
    switch (JudgeAfterRiff(probe)) {
        case AfterRiff::kStray:
            return Cut(probe);
        case AfterRiff::kStrayBeforeTag:
            return Refuse(Kind::kRefused,
                          std::to_string(probe.BytesAfterRiff() - 128) +
                              " bytes follow its RIFF chunk before the ID3v1 tag that ends the "
                              "file, and repair never cuts a tag; once the tag is removed, it "
                              "cuts them");
        case AfterRiff::kTag:
        case AfterRiff::kNothing:
            break;
    }
    const RepairTail& tail = probe.tail;
    if (tail.readFailed) {
        return Refuse(Kind::kRefused, "cannot read its end to tell where its audio ends");
    }
    if (!tail.brokenId.empty()) {
        return Refuse(Kind::kRefused, "a \"" + tail.brokenId + "\" chunk follows its audio at " +
                                          At(tail.brokenAt) + " and runs past the end of the file");
    }
    const uint64_t audio = tail.chunksStart - probe.dataPos;
    const uint32_t frameBytes = probe.FrameBytes();
    const bool chunksFollow = tail.chunksStart < tail.tail;
    if (chunksFollow && audio % frameBytes != 0) {
        return Refuse(Kind::kRefused, "a chunk follows its audio at " + At(tail.chunksStart) +
                                          ", but the bytes before it are not whole frames");
    }
    if (tail.tail - 8 > UINT32_MAX || audio > UINT32_MAX) {
        return Refuse(Kind::kRefused, "it is too long for the 32-bit sizes of a WAVE header");
    }
    RepairPlan plan;
    plan.kind = Kind::kRepair;
    plan.frames = audio / frameBytes;
    plan.partialBytes = static_cast<uint32_t>(audio % frameBytes);
    plan.dataSize = static_cast<uint32_t>(plan.frames * frameBytes);
    // A trailing part of a frame stays inside the RIFF chunk, so the length test passes; an
    // ID3v1 tag stays behind it, where taggers put it.
    plan.riffSize = static_cast<uint32_t>(tail.tail - 8);
    plan.chunksAt = chunksFollow ? tail.chunksStart : 0;
    plan.chunks = chunksFollow ? tail.chunks : 0;
    plan.tagAt = tail.tail < probe.fileSize ? tail.tail : 0;
    if (plan.riffSize == probe.riffSize && plan.dataSize == probe.dataSize) {
        return Refuse(Kind::kNothing, "its sizes already count all that it holds");
    }
    return plan;
}

}  // namespace clipwerk::cli
