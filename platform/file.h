// File handles with the share modes the component relies on. A handle is open or none. Every
// operation returns false on failure and leaves the error code in GetLastError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/native_handle.h"
#include "platform/output_place.h"

namespace clipwerk::platform {

enum class Access { kRead, kWrite, kReadWrite };
// What other handles of the same file may do while this one is open.
enum class Share { kNone, kRead };
enum class Disposition { kOpenExisting, kCreateAlways };

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens a regular file. A create empties an existing file only after the share check has
    // passed, so a file that a live handle shares for reading only is never truncated
    // (ErrorKind::kBusy). The share modes hold between processes too; on POSIX every handle
    // also holds a lock of its open file description (shared for a reader, exclusive for a
    // writer), which the system releases with the descriptor, so a killed process holds nothing.
    bool Open(const std::string& path, Access access, Share share, Disposition disposition);
    // Opens an output as its plan says (platform/output_place.h), within the held folder: where
    // nothing stood, it is created exclusively, and anything found there by now fails the open
    // (ErrorKind::kExists); where a file stood, only that very file is opened and emptied, and
    // a name that now leads elsewhere fails (ErrorKind::kChanged); a link at the name is never
    // followed (ErrorKind::kLink, or kChanged where the plan saw a file). Nothing is truncated
    // before the share check has passed. A planned file gone by now is created exclusively.
    bool OpenOutput(const OutputPlace& place, Access access, Share share);
    // Opens a regular file only to look at it, as a reading of its header does: refused as busy
    // while a handle (in this process or another) has it open for writing, as an Open for
    // reading shared for reading is, but without a lock of its own across processes, so that a
    // look costs one open and never stands in the way of a job that starts while it reads.
    // *size is the file's size at the open.
    bool OpenToLook(const std::string& path, uint64_t* size);
    bool IsOpen() const { return native_ != kNoNativeFile; }

    // Reads up to `size` bytes; *got is what arrived (0 at the end of the file).
    bool Read(void* buffer, size_t size, size_t* got);
    // Reads up to `size` bytes at `offset` (*got fewer only at the end of the file); where the
    // position stands afterwards is not said.
    bool ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got);
    // Writes all `size` bytes or fails: a short write is an error.
    bool Write(const void* buffer, size_t size);
    bool Seek(uint64_t position);
    bool SeekRelative(int64_t distance, uint64_t* position);
    // Ends the file at the current position. A cut never makes a file longer: a position past
    // the end fails (ErrorKind::kInvalid).
    bool Truncate();
    bool Size(uint64_t* size);
    // Flushes the file's data to stable storage.
    bool Flush();
    // Starts writing the file's changed data to storage and returns at once, so that a later
    // Flush() has less to wait for. Only a hint: false when the system refused it, and Flush()
    // still reports any write that failed.
    bool StartWriteBack();
    // What the open file is, as IdentifyFile() tells it for a name that leads to this file, so
    // that a job can tell whether a name still leads to the file it holds.
    bool Identity(FileIdentity* identity);
    // *hole tells whether some byte in [from, to) holds no data: a hole that reads as zeros
    // (left by a cut that a later write went past), or the file's end before `to`.
    bool HasHole(uint64_t from, uint64_t to, bool* hole);
    bool Close();

private:
    // Moves bytes between the file's native handle and its batch.
    friend class TransferBuffer;

    // The backend's own operations, as the members above without the fault and trace seams,
    // which the shared layer puts around them. The opens leave *hadData telling whether the
    // file held data that the open emptied; a null hadData is not asked (it may cost a look).
    bool RawOpen(const std::string& path, Access access, Share share, Disposition disposition,
                 bool* hadData);
    bool RawOpenOutput(const OutputPlace& place, Access access, Share share, bool* hadData);
    bool RawOpenToLook(const std::string& path, uint64_t* size);
    bool RawRead(void* buffer, size_t size, size_t* got);
    bool RawReadAt(uint64_t offset, void* buffer, size_t size, size_t* got);
    bool RawWrite(const void* buffer, size_t size);
    bool RawPosition(uint64_t* position);
    bool RawSeek(uint64_t position);
    bool RawSeekRelative(int64_t distance, uint64_t* position);
    // Ends the file at `position`, never past its end.
    bool RawCutAt(uint64_t position);
    bool RawSize(uint64_t* size);
    bool RawFlush();
    bool RawIdentity(FileIdentity* identity);
    bool RawHasHole(uint64_t from, uint64_t to, bool* hole);

    // The common end of an open, once the handle is in native_: a regular file on a disk, the
    // share check, and then, when `truncate`, the file emptied.
    bool FinishOpen(const std::string& path, Access access, Share share, bool truncate,
                    bool* hadData);
    // Closes the file and leaves `error` as the last error.
    bool FailAndClose(int error);
    bool Register(Access access, Share share);
    bool LockAcrossProcesses(Access access);
    bool NoWriterElsewhere();

    NativeFile native_ = kNoNativeFile;
    uint64_t id_ = 0;
    std::string path_;  // as opened, for the trace seam
};

// True when both names lead to one existing file (links and other path forms included).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace clipwerk::platform
