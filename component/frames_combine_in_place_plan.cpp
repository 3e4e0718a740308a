// The size updates of a first input extended in place, planned before the job: every step
// leaves a file that reads as the first input or as the combined file, once its writes land.
#include <algorithm>

#include "component/frames_combine.h"
#include "wave/ds64.h"
#include "wave/le_bytes.h"

namespace clipwerk::component {

namespace {

// The ds64 chunk stands first, behind the 12 bytes of the container's head.
constexpr uint64_t kRiffField = 4;
constexpr uint64_t kRoomId = 12;
constexpr uint64_t kRoomBody = 20;
constexpr uint64_t kDs64Riff = 20;
constexpr uint64_t kDs64Data = 28;
constexpr uint64_t kDs64Samples = 36;

wave::Patch At(uint64_t offset, uint64_t value, size_t width) {
    wave::Patch patch{offset, {}};
    wave::AppendLe(patch.bytes, value, width);
    return patch;
}

wave::Patch Bytes(uint64_t offset, std::vector<uint8_t> bytes) {
    return {offset, std::move(bytes)};
}

wave::Patch Id(uint64_t offset, const char* id) { return {offset, {id, id + 4}}; }

// The sizes of the file as it stands between the steps.
struct Sizes {
    uint64_t riff = 0;
    uint64_t data = 0;
    uint64_t samples = 0;
};

// The ds64 chunk's RIFF size, data size and sample count, side by side.
wave::Patch Ds64Sizes(const Sizes& sizes) {
    wave::Patch patch{kDs64Riff, {}};
    wave::AppendLe(patch.bytes, sizes.riff, 8);
    wave::AppendLe(patch.bytes, sizes.data, 8);
    wave::AppendLe(patch.bytes, sizes.samples, 8);
    return patch;
}

// The fact count rides with the data size, where there is one.
void AddFact(std::vector<wave::Patch>& patches, const TargetFields& fields, uint64_t value) {
    if (fields.factAt != 0) {
        patches.push_back(At(fields.factAt, value, 4));
    }
}

class StepPlan {
public:
    StepPlan(const wave::WaveLayout& layout, const TargetFields& fields, FramesTarget* target)
        : layout_(layout), fields_(fields), target_(*target), dataField_(layout.data.offset + 4) {}

    TargetPlan Run(uint64_t combinedData) {
        const uint64_t block = layout_.format.blockAlign;
        const uint64_t own = layout_.frames() * block;
        target_.keptEnd = layout_.data.body() + own;
        target_.combinedData = combinedData;
        target_.combinedEnd = layout_.data.body() + combinedData + combinedData % 2;
        target_.steps.clear();
        target_.keptSizes.clear();
        target_.applied = 0;
        const Sizes combined{target_.combinedEnd - 8, combinedData, combinedData / block};
        const Sizes kept{target_.keptEnd - 8, own, own / block};
        if (layout_.container == wave::Container::kRiff) {
            PlanRiffSizes(kept, Sizes{fields_.riff, fields_.data, 0}, &target_.keptSizes, true);
            if (combined.data < wave::kDeferredSize && combined.riff < wave::kDeferredSize) {
                PlanRiffSizes(combined, Sizes{fields_.riff, fields_.data, 0}, &target_.steps,
                              false);
                return TargetPlan::kOk;
            }
            if (!fields_.room) {
                return TargetPlan::kNoRoom;
            }
            BecomeRf64(block);
        } else {
            PlanRf64Kept(kept);
            DeferFields(block);
        }
        // The three sizes side by side, in one write of the first sector.
        const Sizes now = Sixty4Now(block);
        Step({Ds64Sizes(combined)}, {Ds64Sizes(now)});
        return TargetPlan::kOk;
    }

private:
    void Step(std::vector<wave::Patch> write, std::vector<wave::Patch> undo) {
        target_.steps.push_back({std::move(write), std::move(undo)});
    }

    // A RIFF file's two sizes: growing, the RIFF size first, so that the data chunk always lies
    // inside the RIFF chunk; shrinking, the data size first.
    void PlanRiffSizes(const Sizes& to, const Sizes& was, std::vector<TargetStep>* steps,
                       bool shrink) const {
        if (!fields_.head.empty()) {
            steps->push_back({{HeadWith(to)}, {Bytes(kRiffField, Slice(fields_.head))}});
            return;
        }
        TargetStep riff{{At(kRiffField, to.riff, 4)}, {At(kRiffField, was.riff, 4)}};
        TargetStep data{{At(dataField_, to.data, 4)}, {At(dataField_, was.data, 4)}};
        AddFact(data.write, fields_, to.data / layout_.format.blockAlign);
        AddFact(data.undo, fields_, fields_.fact);
        if (shrink) {
            std::swap(riff, data);
        }
        steps->push_back(std::move(riff));
        steps->push_back(std::move(data));
    }

    std::vector<uint8_t> Slice(const std::vector<uint8_t>& head) const {
        return std::vector<uint8_t>(head.begin() + kRiffField, head.end());
    }

    // The first sector's bytes from the RIFF size to the data size, with `to`'s sizes.
    wave::Patch HeadWith(const Sizes& to) const {
        std::vector<uint8_t> head = fields_.head;
        wave::StoreLe(head, kRiffField, to.riff, 4);
        wave::StoreLe(head, dataField_, to.data, 4);
        if (fields_.factAt != 0) {
            wave::StoreLe(head, fields_.factAt, to.data / layout_.format.blockAlign, 4);
        }
        return Bytes(kRiffField, Slice(head));
    }

    // The own audio counted in an RF64 file's own fields, as the restore leaves them.
    void PlanRf64Kept(const Sizes& kept) {
        const bool riff64 = fields_.riff == wave::kDeferredSize;
        const bool data64 = fields_.data == wave::kDeferredSize;
        target_.keptSizes.push_back(
            {data64 ? std::vector{At(kDs64Data, kept.data, 8), At(kDs64Samples, kept.samples, 8)}
                    : std::vector{At(dataField_, kept.data, 4)},
             {}});
        target_.keptSizes.push_back(
            {{riff64 ? At(kDs64Riff, kept.riff, 8) : At(kRiffField, kept.riff, 4)}, {}});
    }

    // The RIFF file made an RF64 file of its own audio: the sizes into the room while it is
    // still JUNK, then its id, then the container's, then the 32-bit fields deferred to it.
    void BecomeRf64(uint64_t block) {
        Step({Bytes(kRoomBody, wave::Ds64Body(fields_.riff, fields_.data, fields_.data / block))},
             {Bytes(kRoomBody, fields_.roomBytes)});
        Step({Id(kRoomId, "ds64")}, {Id(kRoomId, "JUNK")});
        std::vector<uint8_t> head{'R', 'F', '6', '4'};
        wave::AppendLe(head, wave::kDeferredSize, 4);
        std::vector<uint8_t> was{'R', 'I', 'F', 'F'};
        wave::AppendLe(was, fields_.riff, 4);
        Step({Bytes(0, head)}, {Bytes(0, was)});
        TargetStep data{{At(dataField_, wave::kDeferredSize, 4)},
                        {At(dataField_, fields_.data, 4)}};
        AddFact(data.write, fields_, wave::kDeferredSize);
        AddFact(data.undo, fields_, fields_.fact);
        target_.steps.push_back(std::move(data));
    }

    // An RF64 file whose own 32-bit fields hold a size: the size into ds64, then the field
    // deferred to it, so that every size can grow past 4 GiB.
    void DeferFields(uint64_t block) {
        if (fields_.riff != wave::kDeferredSize) {
            Step({At(kDs64Riff, fields_.riff, 8)}, {At(kDs64Riff, fields_.ds64Riff, 8)});
            Step({At(kRiffField, wave::kDeferredSize, 4)}, {At(kRiffField, fields_.riff, 4)});
        }
        if (fields_.data != wave::kDeferredSize) {
            Step({At(kDs64Data, fields_.data, 8), At(kDs64Samples, fields_.data / block, 8)},
                 {At(kDs64Data, fields_.ds64Data, 8), At(kDs64Samples, fields_.ds64Samples, 8)});
            Step({At(dataField_, wave::kDeferredSize, 4)}, {At(dataField_, fields_.data, 4)});
        }
    }

    // The ds64 sizes once the earlier steps have landed.
    Sizes Sixty4Now(uint64_t block) const {
        if (layout_.container == wave::Container::kRiff) {
            return {fields_.riff, fields_.data, fields_.data / block};
        }
        const bool riff64 = fields_.riff == wave::kDeferredSize;
        const bool data64 = fields_.data == wave::kDeferredSize;
        return {riff64 ? fields_.ds64Riff : fields_.riff, data64 ? fields_.ds64Data : fields_.data,
                data64 ? fields_.ds64Samples : fields_.data / block};
    }

    const wave::WaveLayout& layout_;
    const TargetFields& fields_;
    FramesTarget& target_;
    const uint64_t dataField_;
};

}  // namespace

TargetPlan PlanTargetSteps(const wave::WaveLayout& layout, const TargetFields& fields,
                           uint64_t combinedData, FramesTarget* target) {
    return StepPlan(layout, fields, target).Run(combinedData);
}

}  // namespace clipwerk::component
