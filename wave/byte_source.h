// What the header reader reads from: an open file, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace clipwerk::wave {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; *got is what arrived (fewer only at the end).
    virtual bool Read(void* buffer, size_t size, size_t* got) = 0;
    // Moves the position by `distance`; *position is the new position.
    virtual bool Skip(int64_t distance, uint64_t* position) = 0;
    virtual bool Size(uint64_t* size) = 0;
    // The error code of the last failed operation.
    virtual int LastError() const = 0;
};

class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Read(void* buffer, size_t size, size_t* got) override;
    bool Skip(int64_t distance, uint64_t* position) override;
    bool Size(uint64_t* size) override;
    int LastError() const override { return error_; }

private:
    std::span<const uint8_t> bytes_;
    uint64_t position_ = 0;
    int error_ = 0;
};

}  // namespace clipwerk::wave
