/*
 * Decides from a probed header whether its two size fields need rewriting, and computes the new
 * values without touching the file. Refusals come first, so the arithmetic at the end works on an
 * intact layout and on sizes that fit 32 bits.
 */
#include "cli/repair_plan.h"

namespace clipwerk::cli {

namespace {

// Serves kNothing as well as kRefused; the sizes stay 0 and must not be written.
RepairPlan Refuse(RepairPlan::Kind kind, const std::string& reason) {
    RepairPlan plan;
    plan.kind = kind;
    plan.reason = reason;
    return plan;
}

}  // namespace

RepairPlan PlanRepair(const WaveProbe& probe, bool chunkFollows) {
    using Kind = RepairPlan::Kind;
    if (!probe.layoutIntact) {
        return Refuse(Kind::kRefused, probe.layoutReason);
    }
    const uint64_t behind = probe.BytesBehindData();
    const bool lengthMatches = uint64_t{probe.riffSize} + 8 == probe.fileSize;
    if (chunkFollows) {
        // The bytes behind the audio are a chunk, not audio the header forgot.
        return lengthMatches && probe.dataSize <= behind
                   ? Refuse(Kind::kNothing, "its header counts the audio it holds")
                   : Refuse(Kind::kRefused,
                            "a chunk follows its audio, so not everything "
                            "behind the data chunk's header is audio");
    }
    if (probe.fileSize - 8 > UINT32_MAX || behind > UINT32_MAX) {
        return Refuse(Kind::kRefused, "it is too long for the 32-bit sizes of a WAVE header");
    }
    const uint32_t frameBytes = probe.FrameBytes();
    const bool overclaims = probe.dataSize > behind;
    // The subtraction would wrap if the header claimed too much, so that is tested first. Less
    // than one frame over is no missed audio: 3 bytes with 4-byte frames do not count.
    const bool uncounted = !overclaims && behind - probe.dataSize >= frameBytes;
    if (lengthMatches && !overclaims && !uncounted) {
        return Refuse(Kind::kNothing, "its header counts the audio it holds");
    }
    RepairPlan plan;
    plan.kind = Kind::kRepair;
    // With 4-byte frames and 1003 bytes behind a 44-byte header, this gives 250 frames, 3 partial
    // bytes, data size 1000 and RIFF size 1039.
    plan.frames = behind / frameBytes;
    plan.partialBytes = static_cast<uint32_t>(behind % frameBytes);
    plan.dataSize = static_cast<uint32_t>(plan.frames * frameBytes);
    // A trailing part of a frame stays inside the RIFF chunk, so the length test passes.
    plan.riffSize = static_cast<uint32_t>(probe.fileSize - 8);
    return plan;
}

}  // namespace clipwerk::cli
