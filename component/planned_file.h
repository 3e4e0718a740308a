// What a file held when its job was planned: its size and its header (the first bytes, and the
// data chunk's own header), so that a job about to cut or patch the file can tell that another
// program changed it in the meantime, and what follows the audio that a job may write over.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace clipwerk::component {

// What a check of a file's header compares: the bytes from its start up to the audio at
// `dataPos` (at most kHeadBytes of them) into `head`, and the data chunk's own 8-byte header in
// front of the audio into `chunk` (nothing where the audio begins before byte 8). False, with the
// last error set, when a read fails or comes short. The file's position is left anywhere.
inline constexpr uint32_t kHeadBytes = 4096;
inline constexpr uint32_t kChunkHeaderBytes = 8;
bool ReadHeaderBytes(platform::File& file, uint32_t dataPos, uint8_t* head, uint8_t* chunk);

class PlannedFile {
public:
    // Reads the file's size and header through `file`; false, with the last error set, when a
    // read fails. The file's position is left anywhere.
    bool Take(platform::File& file, uint32_t dataPos);
    // *same tells whether the file now has `size` bytes and the header it had, or only other
    // values in the two size fields when `sizesWritten` (a job that patches them may do so more
    // than once). False when a read fails.
    bool Matches(platform::File& file, uint64_t size, bool* same, bool sizesWritten = false) const;

    uint64_t size() const { return size_; }

    // Keeps the bytes from `from` to the planned end (at most kTailLimit of them), which a job
    // may write over; false when they are more or no memory is left, and then none are kept.
    bool SaveTail(platform::File& file, uint64_t from);
    bool HasTail() const { return tail_ != nullptr; }
    // Writes the kept bytes back where they were and ends the file at its planned size.
    bool RestoreTail(platform::File& file) const;
    void DropTail();

    static constexpr uint64_t kTailLimit = uint64_t{1} << 20;

private:
    bool ReadHeader(platform::File& file, uint8_t* head, uint8_t* chunk) const;
    // Marks the bytes of the RIFF size and the data size as equal in both copies.
    void MaskSizes(uint8_t* head, uint8_t* chunk) const;

    uint64_t size_ = 0;
    uint32_t dataPos_ = 0;
    uint8_t head_[kHeadBytes] = {};
    uint8_t chunk_[kChunkHeaderBytes] = {};
    std::unique_ptr<uint8_t[]> tail_;
    uint64_t tailFrom_ = 0;
};

}  // namespace clipwerk::component
