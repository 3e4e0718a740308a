// Test seam: a record of the file-system operations that change what storage holds (a file
// created or emptied, a write, a flush, a cut, a rename, a folder flush, a removal), so that a test
// can build every state a power cut could leave behind. The copy moves its batches as it does
// without a recorder (spliced where the system allows), and a spliced write is recorded with the
// bytes read back from where it landed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clipwerk::platform::fs_trace {

enum class Op {
    kCreate,       // path created (or, when it existed, emptied)
    kWrite,        // bytes written at offset
    kFlush,        // the file's data and size reached stable storage
    kCut,          // the file now ends at offset
    kRename,       // path renamed to target
    kFolderFlush,  // the folder's entries reached stable storage
    kRemove,       // path removed
};

struct Event {
    Op op = Op::kWrite;
    std::string path;  // as the file was opened; for kFolderFlush the folder
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    std::string target;
    bool existed = false;  // kCreate: the name led to a file already
};

using Recorder = std::function<void(const Event&)>;

// Calls `recorder` for every operation from now on, on the thread that makes it.
void Start(Recorder recorder);
void Stop();
bool Active();
void Record(const Event& event);
// A write of `count` bytes at `at` of `path`; nothing when no recorder is set or nothing lands.
void RecordWrite(const std::string& path, uint64_t at, const uint8_t* bytes, size_t count);

}  // namespace clipwerk::platform::fs_trace
