// An open file as the header readers of wave/ read it.
#pragma once

#include "platform/file.h"
#include "platform/last_error.h"
#include "wave/byte_source.h"

namespace clipwerk::component {

// Holds a reference and does not own the file, which must outlive this object. Read and Skip move
// the file's own position, shared with its other users.
class FileByteSource : public wave::ByteSource {
public:
    explicit FileByteSource(platform::File& file) : file_(file) {}
    bool Read(void* buffer, size_t size, size_t* got) override {
        return file_.Read(buffer, size, got);
    }
    bool Skip(int64_t distance, uint64_t* position) override {
        return file_.SeekRelative(distance, position);
    }
    bool Size(uint64_t* size) override { return file_.Size(size); }
    // Not stored here: ask before another platform call replaces it.
    int LastError() const override { return platform::GetLastError(); }

private:
    platform::File& file_;
};

}  // namespace clipwerk::component
