// The states that a power cut could leave behind a job, built from the file-system operations
// the job made (platform/fs_trace.h) under a weak model of storage:
// - a write not yet followed by a flush of its file may be lost, or torn: only its first k
//   512-byte sectors of the file land (k = 1, half its sectors, all but its last); or, for a
//   write past the end, only the file's new length lands, the bytes there reading as zeros;
// - a cut, or the emptying of an existing file, not yet flushed may be lost;
// - a new file's entry in its folder lasts only once that folder is flushed: before, the file
//   may be missing whatever was flushed of its data;
// - order holds only across a flush of the file: the operations since its last flush land in
//   any subset, bounded to every subset of up to `everySubsetUpTo` operations and, beyond that,
//   every prefix and everything but one; in any of those one write may be torn, or leave only
//   its length. A flush makes everything before it on that file durable.
// Files are independent of each other: a state is any combination of each file's images at the
// same crash point, and a crash point lies before the first operation or after any one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fs_trace.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test::crash {

using Event = platform::fs_trace::Event;

// A file as storage holds it after the cut: missing, or these bytes.
struct Image {
    bool exists = false;
    Bytes bytes;
    bool operator==(const Image&) const = default;
};

struct Bounds {
    size_t everySubsetUpTo = 5;
    bool tornWrites = true;
    bool lengthBeforeData = true;
};

struct CrashStates {
    // The files involved: those given and those the operations name, in name order.
    std::vector<std::string> paths;
    // Per file, every distinct image met.
    std::vector<std::vector<Image>> images;
    struct State {
        std::vector<uint32_t> image;   // per file, an index into images
        std::vector<std::string> how;  // per file, which of its operations landed
        size_t crashPoint = 0;         // the crash came after this many operations
    };
    std::vector<State> states;  // distinct states
    // Per crash point, the states it may leave (a state is listed under the first that does).
    std::vector<std::vector<size_t>> at;
    size_t crashPoints = 0;
    size_t built = 0;  // states built, duplicates included
    // Every file once every operation has landed: what the job left on a machine that stayed up.
    std::vector<Image> final;
    // Empty, or the operation the model cannot take (a rename).
    std::string unsupported;
};

// `initial` holds the files as they were before the job (a missing file as exists = false).
CrashStates EnumerateCrashStates(const std::map<std::string, Image>& initial,
                                 const std::vector<Event>& events, const Bounds& bounds = {});

// One line for an operation, files named by their last path component.
std::string Describe(const Event& event);

}  // namespace clipwerk::test::crash
