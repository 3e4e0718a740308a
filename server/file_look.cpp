#include "server/file_look.h"

#include <algorithm>
#include <cstring>

#include "platform/error_kind.h"
#include "platform/last_error.h"

namespace clipwerk::server {

namespace {

// Enough for the headers met in the wild (bext, iXML and JUNK before fmt included) and for the
// tags at a file's end; small enough that a look at a short file copies little it never reads.
constexpr size_t kWindowBytes = 16 * 1024;

}  // namespace

bool FileLook::Open(const std::string& path) { return file_.OpenToLook(path, &size_); }

const FileLook::Window* FileLook::WindowAt(uint64_t offset, bool* failed) {
    *failed = false;
    if (offset >= size_) {
        return nullptr;
    }
    if (head_.Holds(offset)) {
        return &head_;
    }
    if (other_.Holds(offset)) {
        return &other_;
    }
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
        *failed = true;
        return nullptr;
    }
    window.loaded = true;
    // A file cut short since the open ends where its bytes end.
    return window.Holds(offset) ? &window : nullptr;
}

bool FileLook::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (*got < size) {
        const uint64_t at = offset + *got;
        bool failed = false;
        const Window* window = WindowAt(at, &failed);
        if (failed) {
            return false;
        }
        if (window == nullptr) {
            break;  // the end of the file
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
