// One look at a file for the library's header readers: the file opened once, without a lock,
// and read a window at a time, so that IClipwerk's check, the frame-exact layout and the walks
// behind the audio all read the same bytes, and a small file costs one read of its head and one
// of its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"
#include "wave/byte_source.h"

namespace clipwerk::server {

class FileLook {
public:
    // Opens the file (platform::File::OpenToLook); false with the system's code left as the
    // last error.
    bool Open(const std::string& path);
    uint64_t size() const { return size_; }
    // Reads up to `size` bytes at `offset`; *got is fewer only at the end of the file.
    bool ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got);
    // The system's code of the last read that failed.
    int lastError() const { return error_; }

private:
    struct Window {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t start = 0;
        size_t filled = 0;
        bool loaded = false;
        bool Holds(uint64_t offset) const {
            return loaded && offset >= start && offset < start + filled;
        }
    };
    const Window* Holding(uint64_t offset) const;
    // Reads a window that holds `offset` (unless the file was cut short since the open); null
    // when the read fails.
    Window* Load(uint64_t offset);
    // Reads what is asked past the windows, straight into the caller's buffer.
    bool ReadThrough(uint64_t offset, uint8_t* out, size_t size, size_t* got);

    platform::File file_;
    uint64_t size_ = 0;
    // The head, from byte 0, where every reading begins; the other, wherever a reading goes
    // beyond it (ending at the end of the file when that is near, where the tags lie).
    Window head_;
    Window other_;
    int error_ = 0;
};

// A reading position over a look, as the header readers move. A claimed size stands in for the
// file's own when the length test is to be left out.
class LookSource : public wave::ByteSource {
public:
    explicit LookSource(FileLook& look, std::optional<uint64_t> claimedSize = std::nullopt)
        : look_(look), size_(claimedSize.value_or(look.size())) {}
    bool Read(void* buffer, size_t size, size_t* got) override;
    bool Skip(int64_t distance, uint64_t* position) override;
    bool Size(uint64_t* size) override {
        *size = size_;
        return true;
    }
    int LastError() const override { return error_; }

private:
    FileLook& look_;
    uint64_t size_;
    uint64_t position_ = 0;
    int error_ = 0;
};

}  // namespace clipwerk::server
