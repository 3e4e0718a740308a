#include "server/file_look.h"

#include <algorithm>
#include <cstring>

#include "platform/error_kind.h"
#include "platform/last_error.h"

namespace clipwerk::server {

namespace {

// Enough for a plain header and for the ID3v1 tag at a file's end, and small enough that a look
// at a short file copies little it never reads: copying costs a look more than a call does.
// Longer headers (bext, iXML and JUNK before fmt) take a window more; a read longer than a
// window goes straight to the caller's buffer.
constexpr size_t kWindowBytes = 4 * 1024;

}  // namespace

bool FileLook::Open(const std::string& path) { return file_.OpenToLook(path, &size_); }

const FileLook::Window* FileLook::Holding(uint64_t offset) const {
    if (head_.Holds(offset)) {
        return &head_;
    }
    return other_.Holds(offset) ? &other_ : nullptr;
}

FileLook::Window* FileLook::Load(uint64_t offset) {
    Window& window = offset < kWindowBytes && !head_.loaded ? head_ : other_;
    uint64_t start = &window == &head_ ? 0 : offset;
    // Near the end, the window ends at the end of the file, where the tags lie.
    if (&window == &other_ && size_ >= kWindowBytes) {
        start = std::min(start, size_ - kWindowBytes);
    }
    if (!window.bytes) {
        window.bytes = std::make_unique_for_overwrite<uint8_t[]>(kWindowBytes);
    }
    window.loaded = false;
    window.start = start;
    window.filled = 0;
    if (!file_.ReadAt(start, window.bytes.get(), kWindowBytes, &window.filled)) {
        error_ = platform::GetLastError();
        return nullptr;
    }
    window.loaded = true;
    return &window;
}

bool FileLook::ReadThrough(uint64_t offset, uint8_t* out, size_t size, size_t* got) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    size_t read = 0;
    if (!file_.ReadAt(offset, out, count, &read)) {
        error_ = platform::GetLastError();
        return false;
    }
    *got += read;
    return true;
}

bool FileLook::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (*got < size) {
        const uint64_t at = offset + *got;
        if (at >= size_) {
            break;  // the end of the file
        }
        const Window* window = Holding(at);
        if (window == nullptr && size - *got >= kWindowBytes) {
            return ReadThrough(at, out + *got, size - *got, got);
        }
        if (window == nullptr) {
            window = Load(at);
            if (window == nullptr) {
                return false;
            }
            if (!window->Holds(at)) {
                break;  // the file was cut short since the open
            }
        }
        const uint64_t ready = std::min(window->start + window->filled, size_) - at;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(size - *got, ready));
        std::memcpy(out + *got, window->bytes.get() + (at - window->start), count);
        *got += count;
    }
    return true;
}

bool LookSource::Read(void* buffer, size_t size, size_t* got) {
    if (!look_.ReadAt(position_, buffer, size, got)) {
        error_ = look_.lastError();
        return false;
    }
    position_ += *got;
    return true;
}

bool LookSource::Skip(int64_t distance, uint64_t* position) {
    if (distance < 0 && static_cast<uint64_t>(-distance) > position_) {
        error_ = platform::NativeError(platform::ErrorKind::kInvalid);
        return false;
    }
    position_ += static_cast<uint64_t>(distance);
    *position = position_;
    return true;
}

}  // namespace clipwerk::server
