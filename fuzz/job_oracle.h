// What the job fuzzer knows of a file without the component: its header as the reader sees it
// in memory, the plan of a divide, and the checks that a finished output must pass.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wave/wave_format.h"

namespace clipwerk::fuzz {

using Bytes = std::vector<uint8_t>;

// Aborts with `what` when the condition does not hold, so that libFuzzer keeps the input.
void Require(bool condition, const char* what);

bool Exists(const std::string& path);
Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, std::span<const uint8_t> bytes);
void Remove(const std::string& path);

struct Parsed {
    bool accepted = false;
    wave::WaveFormatInfo info{};
    wave::HeaderPositions positions;
    uint32_t frameBytes = 0;
};
Parsed Parse(std::span<const uint8_t> bytes);

// One piece of a divide, as byte offsets into the source.
struct Piece {
    uint64_t offset = 0;
    uint64_t bytes = 0;
};
// The divide plan for these lengths in ms; empty when the lengths ask for more than the source.
std::vector<Piece> PlanDivide(const Parsed& source, std::span<const uint16_t> lengths);

// The source bytes [offset, offset + bytes), or nothing when they lie beyond it.
bool Slice(std::span<const uint8_t> source, uint64_t offset, uint64_t bytes, Bytes* out);

// A file the component created: a canonical header of the source's format and `audio`.
void CheckCanonicalFile(const std::string& path, const Parsed& format, const Bytes& audio);
// A file the component changed in place: the original's header with its two size fields
// rewritten, ending right behind `audio`.
void CheckPatchedFile(const std::string& path, std::span<const uint8_t> original,
                      const Parsed& parsed, const Bytes& audio);

}  // namespace clipwerk::fuzz
