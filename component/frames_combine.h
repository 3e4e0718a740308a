// What a combine of the second door holds beside the shared tables: every input's layout (64-bit
// places, any PCM format), the output's header with the first input's descriptive chunks, and
// the audio bytes of all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/header_writer.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::component {

// One step of the size updates of a first input extended in place: its writes land, then are
// flushed, before the next step's; `undo` puts back what they wrote over.
struct TargetStep {
    std::vector<wave::Patch> write;
    std::vector<wave::Patch> undo;
};

// The first input's size fields as they stand before the job.
struct TargetFields {
    uint32_t riff = 0;    // the 32-bit RIFF size
    uint32_t data = 0;    // the data chunk's 32-bit size
    uint64_t factAt = 0;  // the fact chunk's sample count, in a RIFF file; 0 when none
    uint32_t fact = 0;
    uint64_t ds64Riff = 0;  // an RF64 or BW64 file's ds64 sizes
    uint64_t ds64Data = 0;
    uint64_t ds64Samples = 0;
    // A RIFF file's first chunk is a JUNK chunk with room for a ds64 body: its first bytes.
    bool room = false;
    std::vector<uint8_t> roomBytes;
    // A RIFF file's bytes up to the end of its data size field, where that lies in the first
    // sector: its sizes are then set in one write of one sector, which lands whole or not at all.
    std::vector<uint8_t> head;
};

// The sector that a write lands in whole or not at all.
inline constexpr uint64_t kSectorBytes = 512;

// A combine whose output is its first input: the file keeps its header, the other inputs'
// audio is written behind its whole frames, and only then are its sizes updated, step by
// step, so that a power cut leaves it reading as it was or as the combined file.
struct FramesTarget {
    bool active = false;
    uint64_t keptEnd = 0;      // behind its own whole frames: the appended audio starts here
    uint64_t combinedEnd = 0;  // behind all the audio and the pad byte of an odd size
    uint64_t combinedData = 0;
    std::vector<TargetStep> steps;
    // Its sizes counting its own whole frames only, in its own fields: for a restore that
    // could not keep the bytes the appended audio wrote over.
    std::vector<TargetStep> keptSizes;
    size_t applied = 0;  // steps on storage
};

enum class TargetPlan { kOk, kNoRoom };

// The steps for `combinedData` audio bytes: a RIFF file that stays below 4 GiB has its RIFF
// size, data size and fact count set in one write of its first sector (where its data chunk
// begins farther on, the RIFF size first, then the others); one that outgrows it first becomes
// an RF64 file of its own audio (ds64 sizes in the JUNK room, the id ds64, the id RF64, the
// 32-bit fields deferred), then grows as an RF64 file does: its three ds64 sizes in one write.
// kNoRoom for a RIFF file that outgrows 4 GiB without the room.
TargetPlan PlanTargetSteps(const wave::WaveLayout& layout, const TargetFields& fields,
                           uint64_t combinedData, FramesTarget* target);

struct FramesCombine {
    bool active = false;
    std::vector<wave::WaveLayout> layouts;
    wave::WaveHeader header;
    uint64_t audioBytes = 0;
    TargetFields fields;  // in place: the first input's
    FramesTarget target;
};

// The data chunk's bytes that make whole frames.
inline uint64_t WholeFrameBytes(const wave::WaveLayout& layout) {
    return layout.frames() * layout.format.blockAlign;
}

}  // namespace clipwerk::component
