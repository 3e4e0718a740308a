/*
 * Rounds lengths down to whole blocks and lets the last piece grow but never shrink, so TooLong
 * still sees an excess.
 */
#include "cli/divide_plan.h"

namespace clipwerk::cli {

DividePlan PlanDivide(const WaveProbe& source, const std::vector<uint32_t>& lengthsMs) {
    DividePlan plan;
    plan.sourceFrames = source.Frames();
    const uint64_t align = source.blockAlign == 0 ? 1 : source.blockAlign;
    for (const uint32_t ms : lengthsMs) {
        // Multiplying first keeps precision: 15 ms at 44100 Hz is 661 frames, or 660 in blocks of
        // 4.
        const uint64_t frames = uint64_t{ms} * source.sampleRate / 1000 / align * align;
        plan.frames.push_back(frames);
        plan.plannedFrames += frames;
    }
    if (!plan.frames.empty() && plan.sourceFrames > plan.plannedFrames) {
        plan.frames.back() += plan.sourceFrames - plan.plannedFrames;
    }
    return plan;
}

}  // namespace clipwerk::cli
